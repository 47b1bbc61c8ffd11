// Game shaders on the software rasterizer: program containers and back-end shaders, uniform and sampler lookup,
// the uniform write rules, input layouts made for vertex formats, the shader chunk and its records, the commit with
// the engine-defined uniforms and compile errors, and the shader built-ins.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "graphics/backend/Shaders.h"
#include "graphics/Shader.h"
#include "graphics/TextureArgument.h"
#include "graphics/TexturePage.h"
#include "instances/Event.h"
#include "os/d3d11/DXBC.h"
#include "tests/graphics/DrawFixture.h"
#include "tools/lib/DxbcWriter.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ShaderChunkWriter.h"

namespace {

// Index counts 4-byte values, not bytes, so component r of register c is read with index c * 4 +
// r: F(p, 5) takes bytes 20 to 23, register 1's y. The copy through memcpy is needed because a
// byte pointer carries no promise of a float's alignment or type.
float F(const uint8_t* p, int32_t index) {
    float f;
    std::memcpy(&f, p + 4 * index, 4);
    return f;
}
// Reads the stored bits as an integer and converts nothing, so it suits uniforms that were written
// as integers. A uniform holding the float 1 would read here as 1065353216.
int32_t I(const uint8_t* p, int32_t index) {
    int32_t v;
    std::memcpy(&v, p + 4 * index, 4);
    return v;
}

// A container of the given variables in one constant buffer of the pixel program (the colour program: it reads
// register 0 and nothing else).
ProgramContainerSpec PixelWith(std::vector<ProgramContainerSpec::Variable> variables, uint32_t bufferSize) {
    // The buffer list is replaced by a single buffer in slot 0, so each variable passed in must
    // name buffer 0. bufferSize has to reach past the end of the last variable and be a multiple
    // of 16: a last variable of 8 bytes at offset 224 ends at 232 and needs 240.
    ProgramContainerSpec p = ShaderFixture_ColourPS();
    p.buffers = {{"$Globals", 0, bufferSize}};
    p.variables = std::move(variables);
    return p;
}

// Starts and ends each test with no shaders loaded. A test fills g_Shaders through Load, commits
// by calling the script function shader_set, and then reads the bytes a uniform holds through
// Image instead of drawing. The pointers it gets this way belong to the loaded shaders, so they
// must be fetched again after another Load.
class ShaderTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        int32_t id;
        // The function table outlives a single test, so the shader functions are registered only
        // when shader_set is not yet found there.
        if (!Function_Find("shader_set", &id)) InitShaderFunctions();
        Shader_FreeAll();
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the shaders go first, while what DrawTest set up is still
        // there. The lights sit in global state and are put back to their defaults, or a light
        // switched on by one test would show up in the next test's uniforms.
        Shader_FreeAll();
        g_GRState.lights = GR_Lights{};
        DrawTest::TearDown();
    }

    // Loads a shader chunk of these entries from a file of its own (kept for the records' pointers).
    bool Load(const std::vector<ShaderSpec>& shaders, std::string* error = nullptr) {
        GameDataWriter w;
        ShaderChunk_Add(w, shaders);
        // The loaded records point into these bytes (attribute names, program texts), so the
        // buffer is a member that outlives the call. A second Load replaces it, and nothing taken
        // from the first load's records may be used after that.
        file_ = w.Build();
        const uint32_t at = w.ChunkOffset("SHDR");
        // A chunk is a four-letter tag, a 32-bit little-endian size and then the data, so the size
        // is at at + 4 and the data at at + 8. The bytes 10 01 00 00 give 0x110, which is 272.
        const uint32_t size = uint32_t(file_[at + 4]) | uint32_t(file_[at + 5]) << 8 | uint32_t(file_[at + 6]) << 16 |
                              uint32_t(file_[at + 7]) << 24;
        std::string why;
        const bool ok = Shader_Load(file_.data(), file_.size(), file_.data() + at + 8, size, &why);
        // Copied on success as well, so a string reused over several loads does not keep the
        // reason of an earlier failure.
        if (error) *error = why;
        return ok;
    }
    // The type decides how matrices are written to the uniforms: type 1, the default here, has
    // them transposed, while type 0 gets them copied as they stand.
    static ShaderSpec Pair(const std::string& name, const ProgramContainerSpec& vs, const ProgramContainerSpec& ps,
                           uint32_t type = 1) {
        ShaderSpec s;
        s.name = name;
        s.type = type;
        s.vertex = ProgramContainer_Build(vs);
        s.pixel = ProgramContainer_Build(ps);
        return s;
    }
    // The data image of uniform u of a shader's back end.
    static const uint8_t* Image(int32_t shader, int32_t u) {
        // The pointer leads into the back end's own copy of the constant buffer, so a test can
        // fetch it once and see later writes through it. It is null when the shader has no back
        // end or u is out of range, which includes the -1 of a failed lookup. The shader number
        // must name a filled slot.
        const D3DShader* d = GR_D3DShader_Get(g_Shaders[size_t(shader)]->backend);
        return d && u >= 0 && size_t(u) < d->uniforms.size() ? d->uniforms[size_t(u)].data : nullptr;
    }
    RValue Sh(int32_t id) { return Handle(REF_Shader, id); }
    // The handle of a uniform of shader 0 by name.
    static int32_t U(const char* name) { return GR_Shader_GetUniform(g_Shaders[0]->backend, name); }

    std::vector<uint8_t> file_;
};

TEST_F(ShaderTest, AContainerAroundTheDemosPairParsesIntoItsTables) {
    if (!std::filesystem::exists("/usr/bin/vkd3d-triangle")) GTEST_SKIP() << "the demo is not installed";
    const auto programs = Dxbc_FindInFile("/usr/bin/vkd3d-triangle");
    ASSERT_EQ(programs.size(), 2u);
    std::vector<DXBCElement> in, out;
    // The order of the two programs in the file is not assumed. The first is read as a vertex
    // program, and whether that succeeds decides which one goes into vs and which into ps.
    const bool firstIsVertex = DXBC_ReadSignatures(programs[0].data(), programs[0].size(), DXBCStage::Vertex, &in,
                                                   &out, nullptr);
    ProgramContainerSpec vs, ps;
    vs.headerWord = 0x12345678;
    vs.buffers = {{"$Globals", 0, 32, 7, 9}};
    vs.variables = {{"_tint", 0, 16, 16, kShaderFixture_Float, 4, 1, 0}, {"", 0, 0, 4, 0, 1, 1, 0}};
    vs.inputs = {{"POSITION", 0}, {"COLOR", 0}, {"BLAH", 3}, {"FOG", 0}};
    vs.bytecode = programs[firstIsVertex ? 0 : 1];
    ps.buffers = {{"$Globals", 2, 16}};
    ps.variables = {{"u_glow", 0, 0, 16, kShaderFixture_Float, 4, 1, 0}};
    ps.samplers = {{"sampler__tex", 3}, {"plain", 1}};
    ps.textureCount = 2;
    ps.bytecode = programs[firstIsVertex ? 1 : 0];

    const std::vector<uint8_t> bytes = ProgramContainer_Build(vs);
    GR_ProgramContainer parsed;
    std::string error;
    ASSERT_TRUE(GR_ProgramContainer_Parse(bytes.data(), bytes.size(), &parsed, &error)) << error;
    EXPECT_EQ(parsed.headerWord, 0x12345678u);
    ASSERT_EQ(parsed.buffers.size(), 1u);
    EXPECT_EQ(parsed.buffers[0].name, "$Globals");
    EXPECT_EQ(parsed.buffers[0].size, 32u);
    EXPECT_EQ(parsed.buffers[0].field2, 7u);
    ASSERT_EQ(parsed.variables.size(), 2u);
    EXPECT_EQ(parsed.variables[0].name, "_tint");
    EXPECT_EQ(parsed.variables[0].offset, 16u);
    EXPECT_FALSE(parsed.variables[1].named);
    ASSERT_EQ(parsed.inputs.size(), 4u);
    EXPECT_EQ(parsed.inputs[2].semantic, "BLAH");
    EXPECT_EQ(parsed.inputs[2].index, 3u);
    EXPECT_EQ(parsed.bytecode, vs.bytecode);

    const std::vector<uint8_t> psBytes = ProgramContainer_Build(ps);
    const int32_t index = GR_D3DShader_Create(bytes.data(), bytes.size(), psBytes.data(), psBytes.size());
    ASSERT_GE(index, 0);
    const D3DShader* s = GR_D3DShader_Get(index);
    ASSERT_EQ(s->buffers.size(), 2u);
    EXPECT_EQ(s->buffers[0].stage, 0);
    EXPECT_EQ(s->buffers[1].stage, 1);
    EXPECT_EQ(s->buffers[1].reg, 2);
    // The vertex program's two variables come first and the pixel program's one after them. The
    // entry without a name keeps its place in the list, which is why u_glow is number 2 and not 1.
    ASSERT_EQ(s->uniforms.size(), 3u);
    EXPECT_EQ(s->uniforms[2].buffer, 1) << "a pixel variable's buffer counts after the vertex program's";
    // A uniform's data pointer is its buffer's image plus its offset, here 16, so writing the
    // uniform changes the image directly and needs no second copy.
    EXPECT_EQ(s->uniforms[0].data, s->buffers[0].data.data() + 16);
    // BLAH is no semantic the engine knows, and such an input is taken as a texture coordinate.
    // Its own index, 3, is kept, as the check after the loop shows.
    const uint32_t usages[4] = {kVFUsage_Position, kVFUsage_Colour, kVFUsage_TexCoord, kVFUsage_Fog};
    ASSERT_EQ(s->attributes.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s->attributes[size_t(i)].usage, usages[i]) << i;
    EXPECT_EQ(s->attributes[2].index, 3u);
    // Lookups by the declared name, by the name without "_" or "sampler__"; a nameless entry is never found.
    EXPECT_EQ(GR_Shader_GetUniform(index, "tint"), 0);
    EXPECT_EQ(GR_Shader_GetUniform(index, "_tint"), 0);
    EXPECT_EQ(GR_Shader_GetUniform(index, "u_glow"), 2);
    EXPECT_EQ(GR_Shader_GetUniform(index, ""), -1);
    // Only a leading underscore may be left out of the name. The "u_" of u_glow is part of the
    // name proper.
    EXPECT_EQ(GR_Shader_GetUniform(index, "glow"), -1);
    EXPECT_EQ(GR_Shader_GetUniform(index, std::string(1023, 'x').c_str()), -1) << "does not fit the name buffer";
    EXPECT_EQ(GR_Shader_GetUniform(index + 1, "tint"), -1);
    // The result is the sampler's register, not its position in the table: "tex" is the first
    // entry and gives 3, the second entry gives 1.
    EXPECT_EQ(GR_Shader_GetSamplerIndex(index, "tex"), 3);
    EXPECT_EQ(GR_Shader_GetSamplerIndex(index, "plain"), 1);
    // The prefix is dropped from the declared name, not from the name asked for, so asking with a
    // prefix the declaration lacks finds nothing.
    EXPECT_EQ(GR_Shader_GetSamplerIndex(index, "sampler__plain"), -1);
}

TEST_F(ShaderTest, ContainersThatDoNotFitAndProgramsTheDeviceRefusesAreRefused) {
    const std::vector<uint8_t> vs = ProgramContainer_Build(ShaderFixture_MatrixVS());
    const std::vector<uint8_t> ps = ProgramContainer_Build(ShaderFixture_ColourPS());
    // Works on a copy of the container and overwrites four bytes at the given offset, lowest byte
    // first, so each case below starts from the intact program and differs in one field.
    auto patched = [](std::vector<uint8_t> c, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) c[at + size_t(i)] = uint8_t(v >> (8 * i));
        return c;
    };
    std::vector<uint8_t> unterminated = vs;
    // The 32-bit value at byte 48 is where the program starts. Its two low bytes are enough here
    // because this small container starts its program below 65536.
    unterminated.resize(size_t(vs[48]) | size_t(vs[49]) << 8);  // cut before the program
    unterminated.back() = 'X';                                     // the last name loses its terminator
    // Each entry damages one thing: a header cut short, a table offset or a count or a size far
    // beyond the file, a constant buffer too large for the device, and a name without an end. The
    // buffer size 65552 is one 16-byte register more than the 4096 registers (65536 bytes)
    // Direct3D 11 lets a shader see.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"header", std::vector<uint8_t>(vs.begin(), vs.begin() + 40)},
        {"variable table", patched(vs, 32, 0x7FFFFFF0u)},
        {"input count", patched(vs, 20, 0x10000000u)},
        {"program size", patched(vs, 24, 0xFFFFFF00u)},
        {"constant buffer size", patched(vs, 52 + 16, 65552)},
        {"name", unterminated},
    };
    for (const auto& [what, bytes] : cases) {
        // The result tells which program was refused: -1 for the vertex program, -2 for the pixel
        // program. The other program is intact in both calls, so the code can come only from the
        // damaged one.
        EXPECT_EQ(GR_D3DShader_Create(bytes.data(), bytes.size(), ps.data(), ps.size()), -1) << what;
        EXPECT_EQ(GR_D3DShader_Create(vs.data(), vs.size(), bytes.data(), bytes.size()), -2) << what;
    }
    // A refused pair leaves no entry behind, so the valid pair created at the end of the test gets
    // index 0.
    EXPECT_TRUE(g_D3DShaders.empty());
    // What the record gets: the refusals' texts, or a lone field's text as the build's error.
    const char text[] = "error X3004: undeclared identifier";
    // One row per kind of record. The first two rows hand a program to the wrong stage. The next
    // two have bytes in one field only, which are taken as the build's error text: the length
    // limits it, so 10 bytes give "error X300", and a terminator inside the length is not part of
    // the text. With both fields empty the creation fails but no error is recorded.
    const struct Case {
        GR_ShaderPrograms programs;
        bool hasError;
        const char* error;
        int32_t stage;
    } records[] = {
        {{ps.data(), ps.size(), ps.data(), ps.size()}, true, "Vertex shader not compatible with this device", 0},
        {{vs.data(), vs.size(), vs.data(), vs.size()}, true, "Pixel shader not compatible with this device", 1},
        {{reinterpret_cast<const uint8_t*>(text), sizeof text, nullptr, 0}, true, text, 0},
        {{nullptr, 0, reinterpret_cast<const uint8_t*>(text), 10}, true, "error X300", 1},
        {{nullptr, 0, nullptr, 0}, false, "", 0},
    };
    for (const Case& c : records) {
        GR_ShaderBackendResult r;
        EXPECT_FALSE(GR_Shader_CreateBackend(c.programs, &r)) << c.error;
        EXPECT_EQ(r.index, -1);
        EXPECT_EQ(r.hasError, c.hasError) << c.error;
        EXPECT_EQ(r.error, c.error);
        EXPECT_EQ(r.stage, c.stage) << c.error;
    }
    GR_ShaderBackendResult made;
    EXPECT_TRUE(GR_Shader_CreateBackend({vs.data(), vs.size(), ps.data(), ps.size()}, &made));
    EXPECT_EQ(made.index, 0);
}

// Each element or matrix row starts a new 16-byte register, and the last one is not padded. That
// gives the sizes declared here: float2[4] is 3 * 16 + 8 = 56 bytes, float3x3 is 2 * 16 + 12 = 44
// and float2x2 is 16 + 8 = 24.
TEST_F(ShaderTest, UniformWritesFollowTheirShapes) {
    // float2[4] (56 bytes), float4x4, float3x3, float2x2, a float3 and int2 at their registers.
    ProgramContainerSpec ps = PixelWith({{"u_pairs", 0, 0, 56, kShaderFixture_Float, 2, 1, 4},
                                         {"u_m4", 0, 64, 64, kShaderFixture_Matrix, 4, 4, 0},
                                         {"u_m3", 0, 128, 44, kShaderFixture_Matrix, 3, 3, 0},
                                         {"u_m2", 0, 176, 24, kShaderFixture_Matrix, 2, 2, 0},
                                         {"u_v3", 0, 208, 12, kShaderFixture_Float, 3, 1, 0},
                                         {"u_i2", 0, 224, 8, 2, 2, 1, 0}},
                                        240);
    // Type 1 runs first and type 0 last, so the type-0 shader is the one still loaded and
    // committed for the checks after the loop.
    for (int type : {1, 0}) {
        ASSERT_TRUE(Load({Pair("sh", ShaderFixture_MatrixVS(), ps, uint32_t(type))}));
        Do("shader_set", {Sh(0)});
        D3DShader* d = GR_D3DShader_Get(g_Shaders[0]->backend);
        ASSERT_NE(d, nullptr);
        const float m[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
        GR_Shader_SetUniformData(d, U("u_m4"), m, 64);
        GR_Shader_SetUniformData(d, U("u_m3"), m, 36);
        GR_Shader_SetUniformData(d, U("u_m2"), m, 16);
        const uint8_t* m4 = Image(0, U("u_m4"));
        const uint8_t* m3 = Image(0, U("u_m3"));
        const uint8_t* m2 = Image(0, U("u_m2"));
        if (type == 1) {
            // Transposed: element (r, c) at register c, component r.
            EXPECT_EQ(F(m4, 1), 5.0f);
            EXPECT_EQ(F(m4, 4), 2.0f);
            EXPECT_EQ(F(m4, 15), 16.0f);
            // The nine source floats are packed as rows 1 2 3, 4 5 6, 7 8 9. Register 0 receives
            // the first column, 1 4 7, and its fourth float stays 0. The loop stops at 11 floats
            // because the uniform's 44 bytes end there and the twelfth is not part of it.
            const float r3[12] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0};
            for (int i = 0; i < 11; ++i) EXPECT_EQ(F(m3, i), r3[i]) << i;
            const float r2[6] = {1, 3, 0, 0, 2, 4};
            for (int i = 0; i < 6; ++i) EXPECT_EQ(F(m2, i), r2[i]) << i;
        } else {
            for (int i = 0; i < 16; ++i) EXPECT_EQ(F(m4, i), m[i]) << "copied as it stands";
            // For type 0 the packed floats are not spread over the registers: the fourth source
            // float lands in register 0's w, which the transposed form left at 0.
            EXPECT_EQ(F(m3, 3), 4.0f);
        }
    }
    // Short-vector arrays: one register per element (the common copy; the array setters let no more floats
    // through than the uniform holds).
    const int32_t pairsHandle = U("u_pairs"), v3 = U("u_v3"), i2 = U("u_i2");
    const uint8_t* pairs = Image(0, pairsHandle);
    const float v[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // The amount is judged in whole float2 elements, and this is why the limits look uneven. 3
    // floats make 3 / 2 = 1 element and pass, with the odd third float still written. 9 floats
    // make 4 elements, which fit, and the ninth is dropped. 10 floats make 5 and are refused as
    // too much, and 1 float makes none and is refused as too little.
    const struct Case {
        int32_t floats;
        float expected[16];  // the 14 floats of the uniform's registers (-1: unchanged from 0)
        const char* message;
    } cases[] = {
        {3, {1, 2, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}, ""},
        {9, {1, 2, 0, 0, 3, 4, 0, 0, 5, 6, 0, 0, 7, 8}, ""},
        {10, {0}, "Trying to set too much data for shader uniform u_pairs...\n"},
        {1, {0}, "Trying to set too little data for shader uniform u_pairs...\n"},
    };
    for (const Case& c : cases) {
        // Clears four full registers, 64 bytes, though the uniform ends at 56. The float at index
        // 14 is thereby known to be 0 before the write, and a value found there afterwards means
        // the copy ran past the uniform.
        std::memset(const_cast<uint8_t*>(pairs), 0, 64);
        g_DrawConsole.clear();
        GR_Shader_SetUniformData(GR_D3DShader_Get(g_Shaders[0]->backend), pairsHandle, v, c.floats * 4);
        EXPECT_EQ(g_DrawConsole, c.message) << c.floats;
        for (int i = 0; i < 14; ++i) EXPECT_EQ(F(pairs, i), c.expected[i]) << c.floats << " float " << i;
        EXPECT_EQ(F(pairs, 14), 0.0f) << "past the uniform";
    }
    // Four floats into a float3 write three; integers truncate toward zero; the first values only.
    EXPECT_TRUE(GR_Shader_SetUniformFloat(v3, 4, 1, 2, 3, 4));
    EXPECT_EQ(F(Image(0, v3), 2), 3.0f);
    EXPECT_EQ(F(Image(0, v3), 3), 0.0f);
    EXPECT_TRUE(GR_Shader_SetUniformInt(i2, 2, -2.7, 3.9, 0, 0));
    EXPECT_EQ(I(Image(0, i2), 0), -2);
    EXPECT_EQ(I(Image(0, i2), 1), 3);
    // Refusals: a handle that names no uniform of the committed shader, or no shader committed.
    EXPECT_FALSE(GR_Shader_SetUniformFloat(-1, 1, 1, 0, 0, 0));
    EXPECT_FALSE(GR_Shader_SetUniformFloat(7, 1, 1, 0, 0, 0));
    Do("shader_reset", {Num(0)});
    EXPECT_FALSE(GR_Shader_SetUniformFloat(v3, 1, 1, 0, 0, 0));
    // Arrays larger than the uniform raise the built-in's error and write nothing.
    Do("shader_set", {Sh(0)});
    const int32_t ints[3] = {7, 8, 9};
    // Empties the collected errors, so the text taken after the next call belongs to that call
    // alone.
    errors.Take();
    EXPECT_FALSE(GR_Shader_SetUniformIntArray(i2, 3, ints));
    EXPECT_NE(errors.Take().find("shader_set_uniform_i_array: Array too large for shader"), std::string::npos);
    // The -2 comes from the integer write further up: a refused array leaves even the part that
    // would have fitted unwritten.
    EXPECT_EQ(I(Image(0, i2), 0), -2);
    EXPECT_TRUE(GR_Shader_SetUniformIntArray(i2, 2, ints));
    EXPECT_EQ(I(Image(0, i2), 1), 8);
    // A column count from the game data whose element size does not fit 32 bits holds no whole element.
    ASSERT_TRUE(Load({Pair("sh", ShaderFixture_MatrixVS(),
                           PixelWith({{"u_wide", 0, 0, 32, kShaderFixture_Float, 0x40000000, 1, 2}}, 32))}));
    Do("shader_set", {Sh(0)});
    g_DrawConsole.clear();
    // One element would take 0x40000000 * 4 bytes, which is 2^32 and becomes 0 when kept in 32
    // bits. The 16 bytes given must count as less than one element, and the size must not be used
    // as a divisor after wrapping.
    GR_Shader_SetUniformData(GR_D3DShader_Get(g_Shaders[0]->backend), U("u_wide"), v, 16);
    EXPECT_EQ(g_DrawConsole, "Trying to set too little data for shader uniform u_wide...\n");
}

TEST_F(ShaderTest, AnInputLayoutIsMadeOncePerFormatAndAMismatchIsReportedOnce) {
    // A vertex program that reads POSITION0 and TEXCOORD1.
    DxbcWriter w(DxbcWriter::kVertex);
    w.Input({"POSITION", 0, 0, 0x7});
    w.Input({"TEXCOORD", 1, 1, 0x3});
    w.Output({"SV_POSITION", 0, 0, 0xF, kDxbcSV_Position});
    w.Output({"TEXCOORD", 0, 1, 0x3});
    // The second argument of Dxbc_Op is the instruction's length in 32-bit words, the opcode word
    // included, and must match the words that follow: a register-to-register mov is opcode,
    // destination, its index, source, its index, so 5. The masks select components: 0x7 is xyz,
    // 0x3 is xy, 0x8 is w.
    w.Emit({Dxbc_Op(kDxbcOp_DclInput, 3), Dxbc_Dst(kDxbcReg_Input, 0x7), 0});
    w.Emit({Dxbc_Op(kDxbcOp_DclInput, 3), Dxbc_Dst(kDxbcReg_Input, 0x3), 1});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutputSiv, 4), Dxbc_Dst(kDxbcReg_Output, 0xF), 0, kDxbcSV_Position});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutput, 3), Dxbc_Dst(kDxbcReg_Output, 0x3), 1});
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 5), Dxbc_Dst(kDxbcReg_Output, 0x7), 0, Dxbc_Src(kDxbcReg_Input), 0});
    // The input position has three components, so w is set to 1 by a mov of its own. Its length is
    // 8: opcode, destination, index, the immediate marker and four floats.
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 8), Dxbc_Dst(kDxbcReg_Output, 0x8), 0, Dxbc_Imm4(), Dxbc_Float(1), Dxbc_Float(1),
            Dxbc_Float(1), Dxbc_Float(1)});
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 5), Dxbc_Dst(kDxbcReg_Output, 0x3), 1, Dxbc_Src(kDxbcReg_Input), 1});
    w.Emit({Dxbc_Op(kDxbcOp_Ret, 1)});
    ProgramContainerSpec vs;
    vs.inputs = {{"POSITION", 0}, {"TEXCOORD", 1}};
    vs.bytecode = w.Build();
    ASSERT_TRUE(Load({Pair("sh", vs, ShaderFixture_ColourPS())}));
    D3DShader* d = GR_D3DShader_Get(g_Shaders[0]->backend);
    ASSERT_NE(d, nullptr);
    // Asks for the layout as a draw would, with the shader's own cache, so a second call with the
    // same format is answered from d->layouts.
    auto layout = [&](uint32_t format) {
        return GR_VertexFormat_GetInputLayout(format, &d->layouts, d->attributes.data(), int32_t(d->attributes.size()),
                                              d->vertex.bytecode.data(), d->vertex.bytecode.size());
    };
    const uint32_t one = Format({"position_3d", "texcoord"}), two = Format({"position_3d", "texcoord", "texcoord"});
    g_DrawConsole.clear();
    EXPECT_EQ(layout(one), nullptr) << "TEXCOORD1 has no element in a format of one texture coordinate";
    EXPECT_EQ(layout(one), nullptr);
    EXPECT_EQ(g_DrawConsole,
              "Could not generate input layout (is there a mismatch between your shader and vertex format?)\n")
        << "reported once";
    // The second texture coordinate of this format counts as TEXCOORD1, which is what the program
    // reads. The earlier failure for the other format does not stand in the way.
    ID3D11InputLayout* made = layout(two);
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(layout(two), made);
    EXPECT_EQ(layout(one), nullptr);
    EXPECT_EQ(d->layouts.entries.size(), 2u) << "the failure is cached too";
    // The 24-byte built-in layout gives its texture coordinate the shader's semantic index.
    EXPECT_NE(layout(24), nullptr);
}

}  // namespace

namespace {

TEST_F(ShaderTest, ACommittedShaderDrawsItsUniformAndKeepsItThroughALostDevice) {
    ASSERT_TRUE(Load({Pair("sh_tint", ShaderFixture_MatrixVS(3, 1), ShaderFixture_ColourPS("u_tint"))}));
    ASSERT_GE(g_Shaders[0]->backend, 0);
    const uint32_t format = Format({"position", "colour", "texcoord"});
    const int32_t vb = Buffer();
    Do("vertex_begin", {VB(vb), VF(format)});
    // Strip order: top-left, top-right, bottom-left, bottom-right. The two triangles cover the
    // square from 8 to 40, so the pixel at (20, 20) lies inside and the one at (50, 20) lies to
    // its right.
    const float corners[4][2] = {{8, 8}, {40, 8}, {8, 40}, {40, 40}};
    for (const auto& c : corners) {
        Do("vertex_position", {VB(vb), Num(c[0]), Num(c[1])});
        // The vertices are red and the uniform is green, so the pixel read back tells whether the
        // shader or the plain vertex colour drew it.
        Do("vertex_colour", {VB(vb), Num(0x0000FF), Num(1)});
        Do("vertex_texcoord", {VB(vb), Num(0), Num(0)});
    }
    Do("vertex_end", {VB(vb)});
    Do("shader_set", {Sh(0)});
    RValue name = RValue_Undefined();
    RValue_SetString(&name, "u_tint");
    const double tint = Real("shader_get_uniform", {Sh(0), name});
    ASSERT_GE(tint, 0);
    Do("shader_set_uniform_f", {Num(tint), Num(0), Num(1), Num(0), Num(1)});
    Do("vertex_submit", {VB(vb), Num(kPrimitive_TriangleStrip), Num(-1)});
    EXPECT_EQ(At(20, 20), 0xFF00FF00u) << "the uniform's colour, at the place the view's matrices put it";
    EXPECT_EQ(At(50, 20) & 0xFFFFFFu, 0u);
    EXPECT_EQ(TakeError(), "");

    // The device goes; the next present makes a new one and the shader's objects again, its values kept.
    OS_D3D11_SimulateDeviceRemoved(GR_D3D_Device, DXGI_ERROR_DEVICE_HUNG);
    ASSERT_TRUE(End_Frame(true));
    ASSERT_EQ(GR_D3D_Device->GetDeviceRemovedReason(), S_OK);
    // A new device starts with Direct3D's default states, so all the render states are marked as
    // changed and applied again before anything is drawn.
    RenderStateManager::MarkAllDirty();
    RenderStateManager::ApplyStates();
    ASSERT_TRUE(Start_Frame());
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    GR_SetView(0, 0, float(kW), float(kH), 0);
    // Neither shader_set nor the uniform call is repeated after the loss: the shader must still be
    // the current one and its buffer must be filled from the kept image.
    Do("vertex_submit", {VB(vb), Num(kPrimitive_TriangleStrip), Num(-1)});
    EXPECT_EQ(At(20, 20), 0xFF00FF00u) << "the value set before the loss";
    // Without the shader the vertex colour shows.
    Do("shader_set", {Num(-1)});
    EXPECT_EQ(Real("shader_current", {}), -1);
    Do("vertex_submit", {VB(vb), Num(kPrimitive_TriangleStrip), Num(-1)});
    EXPECT_EQ(At(20, 20), 0xFF0000FFu);
}

TEST_F(ShaderTest, TheChunkKeepsItsSlotsRecordsAndErrors) {
    ShaderSpec pair = Pair("sh_pair", ShaderFixture_MatrixVS(), ShaderFixture_ColourPS());
    pair.attributes = {"in_Position", "", "in_TextureCoord"};
    pair.others[0] = "attribute vec3 in_Position;";
    ShaderSpec hole;
    // A slot without a shader still counts as an id. The shaders after it keep their numbers, and
    // for this reason the lookups below find sh_lone at 2 and sh_ext1 at 5.
    hole.present = false;
    ShaderSpec lone;
    lone.name = "sh_lone";
    lone.pixelText = "error X3000: unrecognized identifier 'flaot'";
    ShaderSpec none;
    none.name = "sh_none";
    ShaderSpec extendedZero = pair;
    extendedZero.name = "sh_ext0";
    extendedZero.extended = true;
    extendedZero.extendedVersion = 0;
    ShaderSpec extendedOne =
        Pair("sh_ext1", ShaderFixture_MatrixVS(), ShaderFixture_TexturePS("sampler__bv_BaseTexture"));
    extendedOne.extended = true;
    extendedOne.extendedText[1] = "effect";
    extendedOne.extendedValue[1] = 42;
    std::string error;
    g_DrawConsole.clear();
    ASSERT_TRUE(Load({pair, hole, lone, none, extendedZero, extendedOne}, &error)) << error;
    ASSERT_EQ(g_Shaders.size(), 6u);
    EXPECT_EQ(g_Shaders[1], nullptr);
    EXPECT_EQ(Shader_Find("sh_lone"), 2);
    EXPECT_EQ(Shader_Find("sh_ext1"), 5);
    EXPECT_EQ(Shader_Find("sh_missing"), -1);

    const Shader* p = g_Shaders[0];
    EXPECT_EQ(p->index, 0);
    EXPECT_EQ(p->type, 1);
    EXPECT_FALSE(p->hasErrorText);
    ASSERT_EQ(p->attributeNames.size(), 3u);
    EXPECT_STREQ(p->attributeNames[0], "in_Position");
    // An attribute with no name is kept as a null pointer, so the names after it stay at their own
    // positions.
    EXPECT_EQ(p->attributeNames[1], nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(p->programs[0]), "attribute vec3 in_Position;");
    EXPECT_EQ(p->builtins[kShaderBuiltin_Matrices], 0);
    for (int k = 1; k < kShaderBuiltinCount; ++k) EXPECT_EQ(p->builtins[k], -1) << kShaderBuiltinNames[k];
    EXPECT_EQ(p->baseTexture, -1) << "no bv_BaseTexture";

    // Only the pixel field of this record was filled, and as text. It becomes the error with stage
    // 1, and no back end is made.
    const Shader* l = g_Shaders[2];
    EXPECT_TRUE(l->hasErrorText);
    EXPECT_EQ(l->errorText, "error X3000: unrecognized identifier 'flaot'");
    EXPECT_EQ(l->errorStage, 1);
    EXPECT_EQ(l->backend, -1);
    EXPECT_EQ(l->baseTexture, 0) << "a shader that failed keeps its handles at 0";
    EXPECT_EQ(Real("shader_is_compiled", {Sh(2)}), 0);
    EXPECT_EQ(Real("shader_is_compiled", {Sh(0)}), 1);

    EXPECT_EQ(g_Shaders[3]->errorText, "Invalid shader");
    EXPECT_NE(g_DrawConsole.find("Invalid shader (is it marked as incompatible type for this target?) \"sh_none\":\n"),
              std::string::npos)
        << g_DrawConsole;

    // Version 0 of the extended block is read as no block; version 1 holds four pairs.
    EXPECT_GE(g_Shaders[4]->backend, 0);
    EXPECT_EQ(g_Shaders[4]->extended[0].pointer, nullptr);
    const Shader* e = g_Shaders[5];
    EXPECT_STREQ(reinterpret_cast<const char*>(e->extended[1].pointer), "effect");
    EXPECT_EQ(e->extended[1].value, 42);
    // The handle is a sampler register, so 0 here means s0 and not "none". A shader that lacks the
    // sampler has -1, as the first shader above shows.
    EXPECT_EQ(e->baseTexture, 0) << "bv_BaseTexture at s0, declared with its prefix";

    // A chunk whose entry table runs past it fails the load with the reason.
    GameDataWriter w;
    // The chunk says five entries but holds one offset. Its data is 8 bytes, while a count and
    // five offsets would need 4 + 5 * 4 = 24.
    ChunkBuilder& c = w.AddChunk("SHDR");
    c.U32(5);
    c.U32(0);
    file_ = w.Build();
    const uint32_t at = w.ChunkOffset("SHDR");
    EXPECT_FALSE(Shader_Load(file_.data(), file_.size(), file_.data() + at + 8, 8, &error));
    EXPECT_EQ(error, "SHDR: the entry table runs past the chunk");
    // An entry outside the file.
    const uint8_t bad[8] = {1, 0, 0, 0, 0xF0, 0xFF, 0xFF, 0x7F};
    // The eight bytes are a count of 1 and the little-endian offset 0x7FFFFFF0. The table itself
    // fits its chunk, so the load gets as far as the entry and refuses it for lying past the end
    // of file_.
    EXPECT_FALSE(Shader_Load(file_.data(), file_.size(), bad, sizeof bad, &error));
    EXPECT_EQ(error, "SHDR: shader 0 lies outside the file");
}

TEST_F(ShaderTest, TheCommitFillsTheEngineDefinedUniforms) {
    std::vector<ProgramContainerSpec::Variable> v;
    // Offsets are given by hand and must follow the register rules: an array of eight float4 takes
    // 8 * 16 = 128 bytes, so the three light arrays start at 0, 128 and 256.
    auto add = [&](const char* name, uint32_t offset, uint32_t size, uint32_t columns, uint32_t elements) {
        v.push_back({name, 0, offset, size, kShaderFixture_Float, columns, 1, elements});
    };
    add("bv_Lights_Direction", 0, 128, 4, 8);
    add("bv_Lights_PosRange", 128, 128, 4, 8);
    add("bv_Lights_Colour", 256, 128, 4, 8);
    add("bv_AmbientColour", 384, 16, 4, 0);
    add("bv_LightingEnabled", 400, 4, 1, 0);
    add("bv_VS_FogEnabled", 404, 4, 1, 0);
    add("bv_PS_FogEnabled", 408, 4, 1, 0);
    add("bv_FogStart", 412, 4, 1, 0);
    add("bv_RcpFogRange", 416, 4, 1, 0);
    // The four scalars from 400 to 412 fill one register and bv_RcpFogRange opens the next at 416.
    // A float4 must not cross a register border, so the fog colour starts at 432 instead of
    // directly behind it at 420.
    add("bv_FogColour", 432, 16, 4, 0);
    add("bv_AlphaTestEnabled", 448, 4, 1, 0);
    add("bv_AlphaRefValue", 452, 4, 1, 0);
    ASSERT_TRUE(Load({Pair("sh_all", ShaderFixture_MatrixVS(), PixelWith(v, 464))}));
    const Shader* s = g_Shaders[0];
    for (int k = 0; k < kShaderBuiltinCount; ++k) EXPECT_GE(s->builtins[k], 0) << kShaderBuiltinNames[k];

    // Light 1 directional and on, light 2 a point light that is off; fog from 10 to 10; alpha test at 128.
    GR_D3D_SetLight(1, kLight_Directional, 0, 0.6f, 0.8f, 0, 0xFF0000FF);
    GR_D3D_EnableLight(1, true);
    GR_D3D_SetLight(2, kLight_Point, 5, 6, 7, 50, 0xFF00FF00);
    GR_D3D_SetAmbientLight(0x00402010);
    RenderStateManager::SetRenderState(kRS_Lighting, 1);
    RenderStateManager::SetRenderState(kRS_FogEnable, 1);
    // Render states are 32-bit words, so a float is stored by its bits. Passing 10.0f itself would
    // convert it to the integer 10.
    RenderStateManager::SetRenderState(kRS_FogStart, __builtin_bit_cast(uint32_t, 10.0f));
    RenderStateManager::SetRenderState(kRS_FogEnd, __builtin_bit_cast(uint32_t, 10.0f));
    RenderStateManager::SetRenderState(kRS_FogColour, 0xFF336699u);
    RenderStateManager::SetRenderState(kRS_AlphaTest, 1);
    RenderStateManager::SetRenderState(kRS_AlphaRef, 128);
    // The view, the lights and the render states are all set before shader_set, because the commit
    // copies their values at that moment.
    GR_SetView(0, 0, 64, 48, 0);
    Do("shader_set", {Sh(0)});

    const uint8_t* m = Image(0, s->builtins[kShaderBuiltin_Matrices]);
    // WorldViewProjection is the fifth matrix, 4 * 64 bytes in. Its first float is the same
    // whether transposed or not, so this checks the position alone and the loop below checks the
    // order.
    EXPECT_EQ(std::memcmp(m + 4 * 64, &g_GRState.matrices[kMatrix_WorldViewProjection], 4), 0);
    // The view's matrices reach the uniform transposed (a type-1 shader): register c holds column c.
    const Matrix& wvp = g_GRState.matrices[kMatrix_WorldViewProjection];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(F(m, 64 + c * 4 + r), wvp.m[r * 4 + c]) << r << c;
    const uint8_t* dir = Image(0, s->builtins[kShaderBuiltin_LightsDirection]);
    // The direction is stored negated with 1 in w for a directional light that is on: (0, 0.6,
    // 0.8) becomes (0, -0.6, -0.8, 1). Each light has a register of its own, so light 1 starts at
    // float 4 and light 2 at float 8.
    const float light1[4] = {0, -0.6f, -0.8f, 1};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(F(dir, 4 + k), light1[k]) << k;
    EXPECT_EQ(F(dir, 8 + 3), 0.0f) << "a point light has no direction";
    EXPECT_EQ(F(dir, 3), 0.0f) << "a light that is off";
    const uint8_t* pos = Image(0, s->builtins[kShaderBuiltin_LightsPosRange]);
    // Position and colour of light 2 are written although it is off. What marks it as off is its
    // range of 0, where 50 was set.
    EXPECT_EQ(F(pos, 8), 5.0f);
    EXPECT_EQ(F(pos, 11), 0.0f) << "the range of a light that is off";
    const uint8_t* colour = Image(0, s->builtins[kShaderBuiltin_LightsColour]);
    EXPECT_EQ(F(colour, 4), 1.0f);
    EXPECT_EQ(F(colour, 9), 1.0f);
    const uint8_t* ambient = Image(0, s->builtins[kShaderBuiltin_AmbientColour]);
    // Red is the lowest byte of a colour: 0x00402010 gives 0x10 = 16 for red, 0x40 = 64 for blue
    // and 0 for alpha.
    EXPECT_FLOAT_EQ(F(ambient, 0), 16 / 255.0f);
    EXPECT_FLOAT_EQ(F(ambient, 2), 64 / 255.0f);
    EXPECT_EQ(F(ambient, 3), 0.0f) << "the ambient colour's own alpha byte";
    EXPECT_EQ(I(Image(0, s->builtins[kShaderBuiltin_LightingEnabled]), 0), 1);
    EXPECT_EQ(I(Image(0, s->builtins[kShaderBuiltin_VSFogEnabled]), 0), 1);
    EXPECT_EQ(I(Image(0, s->builtins[kShaderBuiltin_PSFogEnabled]), 0), 1);
    EXPECT_EQ(F(Image(0, s->builtins[kShaderBuiltin_FogStart]), 0), 10.0f);
    // The factor is one over fog end minus fog start. With both at 10 that would divide by zero,
    // and 1 is stored instead.
    EXPECT_EQ(F(Image(0, s->builtins[kShaderBuiltin_RcpFogRange]), 0), 1.0f) << "fog end equal to fog start";
    const uint8_t* fog = Image(0, s->builtins[kShaderBuiltin_FogColour]);
    EXPECT_FLOAT_EQ(F(fog, 0), 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(F(fog, 3), 1.0f);
    EXPECT_EQ(I(Image(0, s->builtins[kShaderBuiltin_AlphaTestEnabled]), 0), 1);
    EXPECT_FLOAT_EQ(F(Image(0, s->builtins[kShaderBuiltin_AlphaRefValue]), 0), 128 / 255.0f);
    // Changing a matrix while the shader stays committed reaches its matrix uniform.
    Matrix world;
    Matrix_Identity(&world);
    world.m[12] = 3;
    GR_D3D_SetMatrix(kMatrix_World, &world);
    // World is the third matrix, so it starts at float 32. Index 12 within it is where the
    // translation would sit if the matrix were copied untransposed.
    EXPECT_EQ(F(m, 2 * 16 + 12), 0.0f);
    EXPECT_EQ(F(m, 2 * 16 + 3), 3.0f) << "world's translation, transposed into register 0's w";
    // Lights change only at the next commit.
    GR_D3D_EnableLight(1, false);
    EXPECT_EQ(F(dir, 7), 1.0f);
    // Setting the shader that is already committed does nothing, so it is taken off first. The
    // second call is then a real commit and reads the lights again.
    Do("shader_set", {Num(-1)});
    Do("shader_set", {Sh(0)});
    EXPECT_EQ(F(dir, 7), 0.0f);
}

TEST_F(ShaderTest, BaseTextureStagesAndCompileErrorsAtEveryCommit) {
    ShaderSpec lone;
    lone.name = "sh_bad";
    lone.vertexText = "error X3501: 'main': entrypoint not found";
    ASSERT_TRUE(Load({Pair("sh_plain", ShaderFixture_MatrixVS(), ShaderFixture_ColourPS()),
                      Pair("sh_tex", ShaderFixture_MatrixVS(), ShaderFixture_TexturePS()), lone}));
    Do("shader_set", {Sh(0)});
    EXPECT_EQ(g_ShaderState.baseTextureStage, -1);
    EXPECT_EQ(GR_Batch_TextureStage(), -1) << "the batch binds no texture for a shader without bv_BaseTexture";
    Do("shader_set", {Sh(1)});
    EXPECT_EQ(GR_Batch_TextureStage(), 0);
    // The error has to come at each commit, not only the first. Taking the shader off between the
    // two rounds makes the second shader_set a new commit.
    for (int time = 0; time < 2; ++time) {
        EXPECT_EQ(Raised("shader_set", {Sh(2)}), "error X3501: 'main': entrypoint not found") << time;
        Do("shader_set", {Num(-1)});
    }
    // The report is the shader form of the error, naming the shader and the stage.
    errors.Take();
    // With throwing off, the full report can be read from errors. The commit is then asked for by
    // hand, by naming the pending shader and marking the state dirty, and Shader_Commit returns
    // here so the state it leaves can be checked.
    g_ErrorThrows = false;
    g_ShaderState.pending = g_Shaders[2];
    g_ShaderState.dirty = true;
    const int32_t event = g_EventType;
    Shader_Commit();
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the report begins with this text. What follows it is left open.
    EXPECT_EQ(errors.Take().rfind("FATAL ERROR in Vertex Shader compilation\n\nShaderName: sh_bad\n\n\n"
                                  "error X3501: 'main': entrypoint not found\n",
                                  0),
              0u);
    EXPECT_EQ(g_EventType, event) << "the event context is the script's again";
    EXPECT_EQ(GR_Batch_TextureStage(), 0) << "a shader without a back end";
    EXPECT_EQ(GR_Shader_Committed(), kShader_NoBackEnd);
}

TEST_F(ShaderTest, TheShaderBuiltIns) {
    std::vector<ProgramContainerSpec::Variable> v = {{"u_v", 0, 0, 64, kShaderFixture_Float, 4, 1, 4},
                                                     {"u_m", 0, 64, 128, kShaderFixture_Matrix, 4, 4, 2}};
    ShaderSpec empty;
    empty.present = false;
    ASSERT_TRUE(Load({Pair("sh_a", ShaderFixture_MatrixVS(), PixelWith(v, 192)), empty}));
    // Names, compile state and the invalid-reference error for what does not exist (an empty slot too).
    RValue name = Call("shader_get_name", {Sh(0)});
    EXPECT_EQ(std::string(ScriptString_Text(name.str)), "sh_a");
    RValue_Free(&name);
    // An empty slot is refused like a number past the end, yet it counts in the total: two slots,
    // so "max is 2" for both.
    EXPECT_EQ(Raised("shader_get_name", {Sh(1)}),
              "shader_get_name argument 1 invalid reference to (shader) - requested 1 max is 2");
    EXPECT_EQ(Raised("shader_is_compiled", {Num(5)}),
              "shader_is_compiled argument 1 invalid reference to (shader) - requested 5 max is 2");
    EXPECT_EQ(Real("shaders_are_supported", {}), 1);
    EXPECT_EQ(Raised("shader_set", {Num(2)}), "Illegal shader handle");
    EXPECT_EQ(Real("shader_current", {}), -1);

    // shader_set commits at once; setting the committed shader again submits nothing.
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    const int64_t draws = g_BatchStats.drawCalls;
    Do("shader_set", {Sh(0)});
    EXPECT_EQ(g_BatchStats.drawCalls, draws + 1) << "what was batched is drawn first";
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    Do("shader_set", {Sh(0)});
    // The count is still the one from the first shader_set, so the second quad is waiting in the
    // batch and was not drawn.
    EXPECT_EQ(g_BatchStats.drawCalls, draws + 1);
    RValue current = Call("shader_current", {});
    EXPECT_EQ(RValue_GetKind(&current), uint32_t(RVK_Ref));
    // With a shader set the result is a typed reference, while with none it is the plain number -1
    // seen above.
    EXPECT_EQ(RefHandle_Type(current.bits), uint32_t(REF_Shader));
    // Drops the quad still waiting, so it is not drawn by a later change of shader.
    GR_Batch_Clear();

    auto handle = [&](const char* n) {
        RValue s = RValue_Undefined();
        RValue_SetString(&s, n);
        return Real("shader_get_uniform", {Sh(0), s});
    };
    const double hv = handle("u_v"), hm = handle("u_m");
    ASSERT_GE(hv, 0);
    EXPECT_EQ(handle("nothing"), -1);
    RValue sampler = RValue_Undefined();
    RValue_SetString(&sampler, "bv_BaseTexture");
    EXPECT_EQ(Real("shader_get_sampler_index", {Sh(0), sampler}), -1);
    const uint8_t* data = Image(0, int32_t(hv));
    // The count passed is the number of values given.
    Do("shader_set_uniform_f", {Num(hv), Num(1.5)});
    EXPECT_EQ(F(data, 0), 1.5f);
    // Only as many floats are written as values were passed: one value leaves y, z and w of the
    // register as they were.
    EXPECT_EQ(F(data, 1), 0.0f);
    Do("shader_set_uniform_f", {Num(hv), Num(1), Num(2), Num(3), Num(4)});
    EXPECT_EQ(F(data, 3), 4.0f);
    Do("shader_set_uniform_i", {Num(hv), Num(-7.9)});
    // The value is cut toward zero, so -7.9 gives -7, and it is stored as an integer in the same
    // four bytes that held a float before.
    EXPECT_EQ(I(data, 0), -7);

    auto array = [&](std::vector<double> values) {
        RValue a = RValue_Undefined();
        RValue_SetArray(&a, ScriptArray_CreateLength(int32_t(values.size())));
        for (size_t i = 0; i < values.size(); ++i) a.arr->items[i] = RValue_Real(values[i]);
        return a;
    };
    Do("shader_set_uniform_f_array", {Num(hv), array({9, 8, 7, 6, 5})});
    // A float4 element fills its register, so the values follow each other without gaps and the
    // fifth is register 1's x.
    EXPECT_EQ(F(data, 4), 5.0f);
    EXPECT_EQ(Raised("shader_set_uniform_f_array", {Num(hv), Num(3)}), "Illegal argument type");
    EXPECT_EQ(Raised("shader_set_uniform_i_array", {Num(hv), array({})}), "Illegal array count");
    // u_v is a float4[4] and holds 16 values, so 17 is the smallest count that is refused.
    EXPECT_EQ(Raised("shader_set_uniform_i_array", {Num(hv), array(std::vector<double>(17, 1))}),
              "shader_set_uniform_i_array: Array too large for shader");
    // Matrices: whole ones only (20 numbers give one), transposed for this type-1 shader.
    std::vector<double> twenty(20);
    for (int i = 0; i < 20; ++i) twenty[size_t(i)] = i;
    Do("shader_set_uniform_matrix_array", {Num(hm), array(twenty)});
    const uint8_t* md = Image(0, int32_t(hm));
    // The source is 0 to 19 in order. Transposed, the second float of register 0 is the first of
    // the second row, which is 4.
    EXPECT_EQ(F(md, 1), 4.0f);
    EXPECT_EQ(F(md, 16), 0.0f) << "the second matrix is not written";
    // One number short of a matrix leaves no whole one to write, and that is an error, while the
    // surplus four of twenty were just left out.
    EXPECT_EQ(Raised("shader_set_uniform_matrix_array", {Num(hm), array(std::vector<double>(15, 1))}),
              "Illegal array count");
    Do("shader_set_uniform_matrix", {Num(hm)});
    EXPECT_EQ(F(md, 0), 1.0f) << "the world matrix (identity)";
    EXPECT_EQ(F(md, 1), 0.0f);
    EXPECT_EQ(Raised("shader_set_uniform_matrix", {Num(99)}), "") << "a handle it lacks is ignored quietly";

    // Floats read from a buffer, without moving it; the offset and count are checked against its size.
    static const float twelve[3] = {0.25f, 0.5f, 0.75f};
    // The hook is a plain function and can capture nothing, which is why the array it hands out is
    // static. It knows only buffer 4, so any other id comes out as an illegal index.
    g_VertexBufferHooks.binaryBuffer = [](int32_t id, GR_BinaryBufferView* out) {
        if (id != 4) return false;
        *out = GR_BinaryBufferView{reinterpret_cast<const uint8_t*>(twelve), 12, 12, false};
        return true;
    };
    RValue b4 = Handle(REF_Buffer, 4);
    Do("shader_set_uniform_f_buffer", {Num(hv), b4, Num(0), Num(3)});
    EXPECT_EQ(F(data, 2), 0.75f);
    // Four floats from offset 0 need 16 bytes and the buffer has 12. The count is named in the
    // message, not the size.
    EXPECT_EQ(Raised("shader_set_uniform_f_buffer", {Num(hv), Handle(REF_Buffer, 4), Num(0), Num(4)}),
              "Illegal Buffer Count 4. Trying to read outside of the buffer.");
    EXPECT_EQ(Raised("shader_set_uniform_f_buffer", {Num(hv), Handle(REF_Buffer, 4), Num(-4), Num(1)}),
              "Illegal Buffer Offset -4");
    EXPECT_EQ(Raised("shader_set_uniform_f_buffer", {Num(hv), Handle(REF_Buffer, 9), Num(0), Num(1)}),
              "Illegal Buffer Index 9");

    // Texture stages: -1 clears the stage; a reference is refused with its own message.
    Do("texture_set_stage", {Num(0), Num(-1)});
    EXPECT_EQ(GR_Texture_GetStage(0), nullptr);
    EXPECT_EQ(Raised("texture_set_stage", {Num(0), Sh(0)}),
              "texture_set_stage argument 2 incorrect type (ref) expecting a Number or Pointer");
    // Where there is no texture the texel size is 1, so a script that multiplies by it or divides
    // by it still gets a usable number.
    EXPECT_EQ(Real("texture_get_texel_width", {Num(-1)}), 1);
    EXPECT_EQ(Real("texture_get_texel_height", {Num(12345)}), 1) << "no texture of that id is ready";
    const std::vector<uint8_t> pixels(256 * 8 * 4, 0xFF);
    const int32_t wide = GR_Texture_CreateFromData(256, 8, pixels.data(), pixels.size(), kTexFormat_RGBA8);
    ASSERT_GE(wide, 0);
    // 1 / 256 and 1 / 8 have exact binary forms, so they can be compared for equality.
    EXPECT_EQ(Real("texture_get_texel_width", {Num(wide)}), 0.00390625);
    EXPECT_EQ(Real("texture_get_texel_height", {Num(wide)}), 0.125);
    Do("texture_set_stage", {Num(1), Num(wide)});
    EXPECT_EQ(GR_Texture_GetStage(1), GR_TextureId_Texture(wide));
    EXPECT_NE(GR_Texture_GetStage(1), nullptr);
    // The stage is cleared before the texture is released, so no stage is left pointing at it.
    Do("texture_set_stage", {Num(1), Num(-1)});
    EXPECT_EQ(GR_Texture_GetStage(1), nullptr);
    GR_Texture_Release(wide);

    // shader_reset submits and leaves no shader.
    Do("shader_reset", {Num(0)});
    EXPECT_EQ(g_ShaderState.committed, nullptr);
    EXPECT_EQ(GR_Shader_Committed(), kShader_None);
}

// A program container the fuzzer found (its first byte chose the container form) whose program keeps the translator
// library busy: the translation is refused with its reason once the time limit ends the translator's process, and
// a refused program is not translated again.
TEST_F(ShaderTest, AProgramThatKeepsTheTranslatorBusyIsRefusedAtTheTimeLimit) {
    std::ifstream in(std::string(TAVELL_SOURCE_DIR) + "/tests/graphics/found/translator-runs-past-its-limit.bin",
                     std::ios::binary);
    ASSERT_TRUE(in);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The first byte is the fuzzer's choice and not part of the container, so at least one more
    // byte must follow and parsing starts at the second.
    ASSERT_GT(file.size(), 1u);
    GR_ProgramContainer c;
    std::string error;
    ASSERT_TRUE(GR_ProgramContainer_Parse(file.data() + 1, file.size() - 1, &c, &error)) << error;
    std::vector<uint8_t> program = c.bytecode;
    // The checksum is computed again for the program's changed bytes, so that the program is not
    // turned away for it before the translator gets to run.
    Dxbc_FixChecksum(&program);
    DXBC_SetTranslationLimit(1);
    bool limited = false;
    // The program is tried as both stages and one of them running into the limit is enough. A
    // stage that does translate is passed over, and a refusal for another reason only has to give
    // that reason.
    for (DXBCStage stage : {DXBCStage::Vertex, DXBCStage::Pixel}) {
        std::string why;
        if (DXBC_Translate(program.data(), program.size(), stage, &why)) continue;
        EXPECT_FALSE(why.empty());
        limited = limited || why == "the translator ran past its time limit";
        // The count rises when the translator is really run. An unchanged count after the second
        // call shows that the refusal came from the cache, without waiting for the limit again.
        const uint64_t before = DXBC_TranslationCount();
        EXPECT_FALSE(DXBC_Translate(program.data(), program.size(), stage, &why));
        EXPECT_EQ(DXBC_TranslationCount(), before) << "a refusal is kept";
    }
    // The limit and the cache belong to the whole process. Both are reset so that later tests meet
    // neither the short limit nor a refusal it caused.
    DXBC_SetTranslationLimit(0);
    DXBC_ClearCache();
    EXPECT_TRUE(limited);
}

}  // namespace
