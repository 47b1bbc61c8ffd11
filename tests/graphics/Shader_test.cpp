// Game shaders on the software rasterizer: program containers and back-end shaders, uniform and sampler lookup,
// the uniform write rules, input layouts made for vertex formats, the shader chunk and its records, the commit with
// the engine-defined uniforms and compile errors, and the shader built-ins.
#include <cmath>
#include <filesystem>

#include "Files/Graphics_API/DirectX11/ShaderM.h"
#include "graphics/Shader.h"
#include "instances/Event.h"
#include "os/d3d11/DXBC.h"
#include "tests/graphics/DrawFixture.h"
#include "tools/lib/DxbcWriter.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ShaderChunkWriter.h"

namespace {

float F(const uint8_t* p, int32_t index) {
    float f;
    std::memcpy(&f, p + 4 * index, 4);
    return f;
}
int32_t I(const uint8_t* p, int32_t index) {
    int32_t v;
    std::memcpy(&v, p + 4 * index, 4);
    return v;
}

// A container of the given variables in one constant buffer of the pixel program (the colour program: it reads
// register 0 and nothing else).
ProgramContainerSpec PixelWith(std::vector<ProgramContainerSpec::Variable> variables, uint32_t bufferSize) {
    ProgramContainerSpec p = ShaderFixture_ColourPS();
    p.buffers = {{"$Globals", 0, bufferSize}};
    p.variables = std::move(variables);
    return p;
}

class ShaderTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        int32_t id;
        if (!Function_Find("shader_set", &id)) InitShaderFunctions();
        Shader_FreeAll();
    }
    void TearDown() override {
        Shader_FreeAll();
        g_GRState.lights = GR_Lights{};
        DrawTest::TearDown();
    }

    // Loads a shader chunk of these entries from a file of its own (kept for the records' pointers).
    bool Load(const std::vector<ShaderSpec>& shaders, std::string* error = nullptr) {
        GameDataWriter w;
        ShaderChunk_Add(w, shaders);
        file_ = w.Build();
        const uint32_t at = w.ChunkOffset("SHDR");
        const uint32_t size = uint32_t(file_[at + 4]) | uint32_t(file_[at + 5]) << 8 | uint32_t(file_[at + 6]) << 16 |
                              uint32_t(file_[at + 7]) << 24;
        std::string why;
        const bool ok = Shader_Load(file_.data(), file_.size(), file_.data() + at + 8, size, &why);
        if (error) *error = why;
        return ok;
    }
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
    ASSERT_EQ(s->uniforms.size(), 3u);
    EXPECT_EQ(s->uniforms[2].buffer, 1) << "a pixel variable's buffer counts after the vertex program's";
    EXPECT_EQ(s->uniforms[0].data, s->buffers[0].data.data() + 16);
    const uint32_t usages[4] = {kVFUsage_Position, kVFUsage_Colour, kVFUsage_TexCoord, kVFUsage_Fog};
    ASSERT_EQ(s->attributes.size(), 4u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s->attributes[size_t(i)].usage, usages[i]) << i;
    EXPECT_EQ(s->attributes[2].index, 3u);
    // Lookups by the declared name, by the name without "_" or "sampler__"; a nameless entry is never found.
    EXPECT_EQ(GR_Shader_GetUniform(index, "tint"), 0);
    EXPECT_EQ(GR_Shader_GetUniform(index, "_tint"), 0);
    EXPECT_EQ(GR_Shader_GetUniform(index, "u_glow"), 2);
    EXPECT_EQ(GR_Shader_GetUniform(index, ""), -1);
    EXPECT_EQ(GR_Shader_GetUniform(index, "glow"), -1);
    EXPECT_EQ(GR_Shader_GetUniform(index, std::string(1023, 'x').c_str()), -1) << "does not fit the name buffer";
    EXPECT_EQ(GR_Shader_GetUniform(index + 1, "tint"), -1);
    EXPECT_EQ(GR_Shader_GetSamplerIndex(index, "tex"), 3);
    EXPECT_EQ(GR_Shader_GetSamplerIndex(index, "plain"), 1);
    EXPECT_EQ(GR_Shader_GetSamplerIndex(index, "sampler__plain"), -1);
}

TEST_F(ShaderTest, ContainersThatDoNotFitAndProgramsTheDeviceRefusesAreRefused) {
    const std::vector<uint8_t> vs = ProgramContainer_Build(ShaderFixture_MatrixVS());
    const std::vector<uint8_t> ps = ProgramContainer_Build(ShaderFixture_ColourPS());
    auto patched = [](std::vector<uint8_t> c, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) c[at + size_t(i)] = uint8_t(v >> (8 * i));
        return c;
    };
    std::vector<uint8_t> unterminated = vs;
    unterminated.resize(size_t(vs[48]) | size_t(vs[49]) << 8);  // cut before the program
    unterminated.back() = 'X';                                     // the last name loses its terminator
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"header", std::vector<uint8_t>(vs.begin(), vs.begin() + 40)},
        {"variable table", patched(vs, 32, 0x7FFFFFF0u)},
        {"input count", patched(vs, 20, 0x10000000u)},
        {"program size", patched(vs, 24, 0xFFFFFF00u)},
        {"constant buffer size", patched(vs, 52 + 16, 65552)},
        {"name", unterminated},
    };
    for (const auto& [what, bytes] : cases) {
        EXPECT_EQ(GR_D3DShader_Create(bytes.data(), bytes.size(), ps.data(), ps.size()), -1) << what;
        EXPECT_EQ(GR_D3DShader_Create(vs.data(), vs.size(), bytes.data(), bytes.size()), -2) << what;
    }
    EXPECT_TRUE(g_D3DShaders.empty());
    // What the record gets: the refusals' texts, or a lone field's text as the build's error.
    const char text[] = "error X3004: undeclared identifier";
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

TEST_F(ShaderTest, UniformWritesFollowTheirShapes) {
    // float2[4] (56 bytes), float4x4, float3x3, float2x2, a float3 and int2 at their registers.
    ProgramContainerSpec ps = PixelWith({{"u_pairs", 0, 0, 56, kShaderFixture_Float, 2, 1, 4},
                                         {"u_m4", 0, 64, 64, kShaderFixture_Matrix, 4, 4, 0},
                                         {"u_m3", 0, 128, 44, kShaderFixture_Matrix, 3, 3, 0},
                                         {"u_m2", 0, 176, 24, kShaderFixture_Matrix, 2, 2, 0},
                                         {"u_v3", 0, 208, 12, kShaderFixture_Float, 3, 1, 0},
                                         {"u_i2", 0, 224, 8, 2, 2, 1, 0}},
                                        240);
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
            const float r3[12] = {1, 4, 7, 0, 2, 5, 8, 0, 3, 6, 9, 0};
            for (int i = 0; i < 11; ++i) EXPECT_EQ(F(m3, i), r3[i]) << i;
            const float r2[6] = {1, 3, 0, 0, 2, 4};
            for (int i = 0; i < 6; ++i) EXPECT_EQ(F(m2, i), r2[i]) << i;
        } else {
            for (int i = 0; i < 16; ++i) EXPECT_EQ(F(m4, i), m[i]) << "copied as it stands";
            EXPECT_EQ(F(m3, 3), 4.0f);
        }
    }
    // Short-vector arrays: one register per element (the common copy; the array setters let no more floats
    // through than the uniform holds).
    const int32_t pairsHandle = U("u_pairs"), v3 = U("u_v3"), i2 = U("u_i2");
    const uint8_t* pairs = Image(0, pairsHandle);
    const float v[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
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
    errors.Take();
    EXPECT_FALSE(GR_Shader_SetUniformIntArray(i2, 3, ints));
    EXPECT_NE(errors.Take().find("shader_set_uniform_i_array: Array too large for shader"), std::string::npos);
    EXPECT_EQ(I(Image(0, i2), 0), -2);
    EXPECT_TRUE(GR_Shader_SetUniformIntArray(i2, 2, ints));
    EXPECT_EQ(I(Image(0, i2), 1), 8);
}

TEST_F(ShaderTest, AnInputLayoutIsMadeOncePerFormatAndAMismatchIsReportedOnce) {
    // A vertex program that reads POSITION0 and TEXCOORD1.
    DxbcWriter w(DxbcWriter::kVertex);
    w.Input({"POSITION", 0, 0, 0x7});
    w.Input({"TEXCOORD", 1, 1, 0x3});
    w.Output({"SV_POSITION", 0, 0, 0xF, kDxbcSV_Position});
    w.Output({"TEXCOORD", 0, 1, 0x3});
    w.Emit({Dxbc_Op(kDxbcOp_DclInput, 3), Dxbc_Dst(kDxbcReg_Input, 0x7), 0});
    w.Emit({Dxbc_Op(kDxbcOp_DclInput, 3), Dxbc_Dst(kDxbcReg_Input, 0x3), 1});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutputSiv, 4), Dxbc_Dst(kDxbcReg_Output, 0xF), 0, kDxbcSV_Position});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutput, 3), Dxbc_Dst(kDxbcReg_Output, 0x3), 1});
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 5), Dxbc_Dst(kDxbcReg_Output, 0x7), 0, Dxbc_Src(kDxbcReg_Input), 0});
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
    ID3D11InputLayout* made = layout(two);
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(layout(two), made);
    EXPECT_EQ(layout(one), nullptr);
    EXPECT_EQ(d->layouts.entries.size(), 2u) << "the failure is cached too";
    // The 24-byte built-in layout gives its texture coordinate the shader's semantic index.
    EXPECT_NE(layout(24), nullptr);
}

}  // namespace
