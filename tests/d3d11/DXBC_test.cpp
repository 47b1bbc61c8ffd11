// Compiled Direct3D programs through the layer: the demos' programs (made by the platform's compiler) and small
// programs of the test writer, translated, checked against the command-line translators where they are
// installed, and drawn on the software rasterizer.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "os/d3d11/DXBC.h"
#include "tests/d3d11/D3D11Fixture.h"
#include "tools/lib/DxbcWriter.h"

namespace fs = std::filesystem;

namespace {

// Takes compiled Direct3D bytecode, either found inside the installed demos or built token by
// token with the writer, and passes it through the layer in two ways. Some tests call the reader
// and translator directly and compare text, signatures or error messages. Others create shaders on
// the fixture's device, draw into a small target and compare pixels read back. The drawing tests
// make a target first, then bind programs and layout, then constants and textures, then draw and
// read back. Tests that need the demos or the command-line translators skip themselves when those
// are absent.
constexpr const char* kTriangleDemo = "/usr/bin/vkd3d-triangle";
constexpr const char* kGearsDemo = "/usr/bin/vkd3d-gears";

// Classifies by attempt: the signatures are read as those of a vertex program, and a refusal
// counts as no. False therefore means "pixel program" only for input already known to be well
// formed, which is how the callers use it. The error text is not wanted, hence the null.
bool IsVertexProgram(const std::vector<uint8_t>& p) {
    std::vector<DXBCElement> in, out;
    return DXBC_ReadSignatures(p.data(), p.size(), DXBCStage::Vertex, &in, &out, nullptr);
}

// Runs a program with arguments (no shell); its exit status, or -1.
int RunTool(const std::vector<std::string>& args) {
    // The first argument is both the path and argv[0]. execv does not search PATH, so it must be a
    // full path.
    pid_t pid = fork();
    if (pid == 0) {
        // execv wants a null-terminated array of mutable pointers. They point into the strings of
        // args, which the child holds in its own copy of the memory until the new program replaces
        // it.
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        std::freopen("/dev/null", "w", stderr);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and stdio flushing that the
        // child inherited from the test process, which would otherwise run twice; 127 is nonzero,
        // so the callers' comparison with 0 fails.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool killed by a signal has no exit status and gives -1, so it cannot pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// GLSL without its binding qualifiers: the command-line translators number bindings in their own way.
std::string WithoutBindings(const std::string& glsl) {
    // Two forms need two passes. A qualifier holding nothing but the binding goes whole:
    // "layout(binding = 3) uniform" becomes "uniform". Where others follow, only the binding goes:
    // "layout(binding = 3, std140)" becomes "layout(std140)".
    std::string s = std::regex_replace(glsl, std::regex(R"(layout\(binding = [0-9]+\) )"), "");
    return std::regex_replace(s, std::regex(R"(binding = [0-9]+, )"), "");
}

// A file that cannot be opened gives an empty string, which then shows up as a mismatch in the
// comparison.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Adds to the fixture what compiled programs need: shaders made from bytes instead of source text,
// constant buffers, and layouts checked against a program's inputs. Whatever the helpers create
// goes through Own, so the base class releases it at the end and tests hold plain pointers.
class DXBCTest : public D3D11Test {
protected:
    // The length comes from the vector because bytecode contains zero bytes; the fixture's VS
    // measures with strlen and would stop at the first one.
    ID3D11VertexShader* CompiledVS(const std::vector<uint8_t>& p) {
        ID3D11VertexShader* s = nullptr;
        EXPECT_EQ(device->CreateVertexShader(p.data(), p.size(), nullptr, &s), S_OK);
        return Own(s);
    }
    ID3D11PixelShader* CompiledPS(const std::vector<uint8_t>& p) {
        ID3D11PixelShader* s = nullptr;
        EXPECT_EQ(device->CreatePixelShader(p.data(), p.size(), nullptr, &s), S_OK);
        return Own(s);
    }
    // The initial data is read unconditionally, so data must point to at least the given number of
    // bytes. Direct3D 11 wants constant buffer sizes in multiples of 16; the callers pass 64 and
    // 16.
    ID3D11Buffer* ConstantBuffer(const void* data, UINT bytes) {
        D3D11_BUFFER_DESC d = {bytes, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
        D3D11_SUBRESOURCE_DATA init = {data, 0, 0};
        ID3D11Buffer* b = nullptr;
        EXPECT_EQ(device->CreateBuffer(&d, &init, &b), S_OK);
        return Own(b);
    }
    // The layout is created against the vertex program's bytes, since elements are matched to the
    // inputs named in its signature. It returns nothing because ASSERT_EQ can only be used in a
    // void function.
    void Layout(const std::vector<D3D11_INPUT_ELEMENT_DESC>& elements, const std::vector<uint8_t>& vs) {
        ID3D11InputLayout* layout = nullptr;
        ASSERT_EQ(device->CreateInputLayout(elements.data(), UINT(elements.size()), vs.data(), vs.size(), &layout),
                  S_OK);
        Own(layout);
        context->IASetInputLayout(layout);
    }
    // Draws with the pair, the vertices laid out as the elements say.
    void Use(const std::vector<D3D11_INPUT_ELEMENT_DESC>& elements, const std::vector<uint8_t>& vs,
             const std::vector<uint8_t>& ps) {
        Layout(elements, vs);
        context->VSSetShader(CompiledVS(vs), nullptr, 0);
        context->PSSetShader(CompiledPS(ps), nullptr, 0);
    }
    // Draws with the pair, each vertex a position of three floats and a colour of four bytes.
    void UsePositionColour(const std::vector<uint8_t>& vs, const std::vector<uint8_t>& ps) {
        Use({{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
             {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0}},
            vs, ps);
    }
    // Makes the target current, clears it to opaque black (0xFF000000 when read back) and fits the
    // viewport to it. The texture is returned rather than the view because ReadBack copies from
    // the texture.
    ID3D11Texture2D* RenderTo(UINT w, UINT h) {
        ID3D11Texture2D* t = Texture(w, h, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
        ID3D11RenderTargetView* v = Target(t);
        context->OMSetRenderTargets(1, &v, nullptr);
        const float black[4] = {0, 0, 0, 1};
        context->ClearRenderTargetView(v, black);
        SetViewport(0, 0, float(w), float(h));
        return t;
    }
};

TEST_F(DXBCTest, TheDemosHoldCompiledProgramsWithTheirChecksums) {
    if (!fs::exists(kTriangleDemo) || !fs::exists(kGearsDemo)) GTEST_SKIP() << "the demos are not installed";
    const auto triangle = Dxbc_FindInFile(kTriangleDemo), gears = Dxbc_FindInFile(kGearsDemo);
    ASSERT_EQ(triangle.size(), 2u);
    ASSERT_EQ(gears.size(), 3u);
    // One vertex program in each; every one has its two signatures and a program chunk.
    int vertex = 0;
    // The bool adds as 0 or 1, so the sum is the number of vertex programs.
    for (const auto& p : triangle) vertex += IsVertexProgram(p);
    EXPECT_EQ(vertex, 1);
    for (const auto* set : {&triangle, &gears})
        for (const auto& p : *set) {
            std::vector<DXBCElement> in, out;
            const DXBCStage stage = IsVertexProgram(p) ? DXBCStage::Vertex : DXBCStage::Pixel;
            std::string error;
            EXPECT_TRUE(DXBC_ReadSignatures(p.data(), p.size(), stage, &in, &out, &error)) << error;
            EXPECT_FALSE(in.empty());
            EXPECT_FALSE(out.empty());
        }
    // The writer's checksum is the one the platform's compiler stores.
    std::vector<uint8_t> copy = triangle[0];
    // Bytes 4 to 19 hold the stored checksum, after the four-byte tag. Clearing them first means
    // that the copy can equal the original again only if the writer computes the same sixteen
    // bytes.
    std::fill(copy.begin() + 4, copy.begin() + 20, 0);
    Dxbc_FixChecksum(&copy);
    EXPECT_EQ(copy, triangle[0]);
}

TEST_F(DXBCTest, TranslationsAgreeWithTheCommandLineTranslators) {
    const std::string compiler = "/usr/bin/vkd3d-compiler", cross = "/usr/bin/spirv-cross";
    if (!fs::exists(compiler) || !fs::exists(cross)) GTEST_SKIP() << "the translators are not installed";
    // The generated programs are compared as well as the demos', with register numbers that differ
    // between the vertex outputs and the pixel inputs.
    std::vector<std::vector<uint8_t>> programs = {Dxbc_ConstantColourPS(), Dxbc_MatrixVS(3, 1), Dxbc_PassVS(),
                                                  Dxbc_TextureSamplePS(2, 1)};
    for (const char* demo : {kTriangleDemo, kGearsDemo})
        for (auto& p : Dxbc_FindInFile(demo)) programs.push_back(p);
    // The process id keeps test processes running at the same time out of each other's files.
    const fs::path dir = fs::temp_directory_path() / ("tavell_dxbc_" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (size_t i = 0; i < programs.size(); ++i) {
        const std::vector<uint8_t>& p = programs[i];
        const fs::path in = dir / "p.dxbc", spv = dir / "p.spv", glsl = dir / "p.glsl";
        // The stream is a temporary, destroyed at the end of this statement, so the file is
        // flushed and closed before the compiler opens it. The same three file names are used
        // again for each program.
        std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
        // The reference text takes two steps, bytecode to SPIR-V and SPIR-V to GLSL 450. Each must
        // exit with 0 before the next reads its output; otherwise a file left by the previous
        // program could be compared.
        ASSERT_EQ(RunTool({compiler, "-x", "dxbc-tpf", "-b", "spirv-binary", "-o", spv.string(), in.string()}), 0) << i;
        ASSERT_EQ(RunTool({cross, "--version", "450", "--no-es", "--output", glsl.string(), spv.string()}), 0) << i;
        std::string error;
        auto ours = DXBC_Translate(p.data(), p.size(), IsVertexProgram(p) ? DXBCStage::Vertex : DXBCStage::Pixel,
                                   &error);
        ASSERT_TRUE(ours) << error;
        // Apart from the bindings the texts must be identical, down to names and spacing.
        EXPECT_EQ(WithoutBindings(ours->glsl), WithoutBindings(ReadText(glsl))) << "program " << i;
    }
    fs::remove_all(dir);
}

TEST_F(DXBCTest, TheTriangleDemosPairDrawsItsVertexColours) {
    if (!fs::exists(kTriangleDemo)) GTEST_SKIP() << "the demo is not installed";
    const auto programs = Dxbc_FindInFile(kTriangleDemo);
    ASSERT_EQ(programs.size(), 2u);
    // The order of the two programs in the file is not assumed. The size check above makes both
    // indexes valid.
    const auto& vs = IsVertexProgram(programs[0]) ? programs[0] : programs[1];
    const auto& ps = IsVertexProgram(programs[0]) ? programs[1] : programs[0];
    ID3D11Texture2D* target = RenderTo(32, 32);
    // The demo's program takes four floats for each input, so the colour starts at byte 16 and V
    // is 32 bytes long, which DrawVertices uses as the stride.
    Use({{"POSITION", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
         {"COLOR", 0, DXGI_FORMAT_R32G32B32A32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0}},
        vs, ps);
    struct V {
        float p[4], c[4];
    };
    // The top half red, the bottom half blue (a strip of two triangles per colour).
    DrawVertices<V>({{{-1, 0, 0, 1}, {1, 0, 0, 1}},
                     {{-1, 1, 0, 1}, {1, 0, 0, 1}},
                     {{1, 0, 0, 1}, {1, 0, 0, 1}},
                     {{1, 1, 0, 1}, {1, 0, 0, 1}}});
    // Nothing is cleared between the draws, so both halves end up in one target; they meet at y =
    // 0, the boundary between rows 15 and 16.
    DrawVertices<V>({{{-1, -1, 0, 1}, {0, 0, 1, 1}},
                     {{-1, 0, 0, 1}, {0, 0, 1, 1}},
                     {{1, -1, 0, 1}, {0, 0, 1, 1}},
                     {{1, 0, 0, 1}, {0, 0, 1, 1}}});
    const auto rows = ReadBack(target);
    // Pixel puts the first byte lowest, so red (FF 00 00 FF in memory) reads 0xFF0000FF and blue
    // 0xFFFF0000. Rows 3 and 28 lie well inside their halves.
    EXPECT_EQ(Pixel(rows, 32, 5, 3), 0xFF0000FFu);
    EXPECT_EQ(Pixel(rows, 32, 20, 28), 0xFFFF0000u);
}

TEST_F(DXBCTest, VertexOutputsReachPixelInputsBySemanticNotByRegister) {
    // The vertex program writes COLOR0 to o3 and TEXCOORD0 to o1; the pixel program reads COLOR0 from v1 and
    // TEXCOORD0 from v2.
    const auto vs = Dxbc_MatrixVS(3, 1), ps = Dxbc_TextureSamplePS(1, 2);
    ID3D11Texture2D* target = RenderTo(16, 16);
    // Position takes 12 bytes, colour 4 and texture coordinate 8, matching the 24-byte V below.
    Use({{"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
         {"COLOR", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
         {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0}},
        vs, ps);
    // The matrix's columns: a scale of 0.5 in x and y, then z and w as they are.
    const float columns[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    ID3D11Buffer* cb = ConstantBuffer(columns, sizeof columns);
    context->VSSetConstantBuffers(0, 1, &cb);
    // A 2 x 1 texture: white on the left, green on the right.
    const uint32_t texels[2] = {0xFFFFFFFFu, 0xFF00FF00u};
    // The row pitch is 8 bytes: two texels of four bytes.
    ID3D11ShaderResourceView* view = View(Texture(2, 1, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE,
                                                  texels, 8));
    context->PSSetShaderResources(0, 1, &view);
    // Point filtering with clamping gives each half of the target exactly one texel, with no blend
    // of white and green to blur the expected values.
    D3D11_SAMPLER_DESC s = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP,
                            D3D11_TEXTURE_ADDRESS_CLAMP, 0, 1, D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, 1000};
    ID3D11SamplerState* sampler = nullptr;
    ASSERT_EQ(device->CreateSamplerState(&s, &sampler), S_OK);
    Own(sampler);
    context->PSSetSamplers(0, 1, &sampler);
    struct V {
        float x, y, z;
        uint32_t rgba;
        float u, v;
    };
    // The quad (-2..2) scaled to the whole target, its colour magenta at half alpha.
    const uint32_t c = 0x80FF00FFu;
    DrawVertices<V>({{-2, -2, 0, c, 0, 1}, {-2, 2, 0, c, 0, 0}, {2, -2, 0, c, 1, 1}, {2, 2, 0, c, 1, 0}});
    const auto rows = ReadBack(target);
    // The centre of pixel 3 is at u = 3.5 / 16, about 0.22, in the white texel; pixel 12 is at
    // about 0.78, in the green one. Matching by register would feed v1 from o1, the texture
    // coordinate, and the colours would be wrong.
    EXPECT_EQ(Pixel(rows, 16, 3, 8), 0x80FF00FFu) << "white times the vertex colour";
    // Green (0, 1, 0, 1) times magenta (1, 0, 1, 0.5) leaves only the alpha: 0x80000000.
    EXPECT_EQ(Pixel(rows, 16, 12, 8), 0x80000000u) << "green times magenta";
}

TEST_F(DXBCTest, APixelProgramMayReadFewerComponentsThanAreWritten) {
    // COLOR0 is written whole to o1 and read as v2.xyz (the compiler declares only the components it reads).
    DxbcWriter w(DxbcWriter::kPixel);
    w.Input({"SV_POSITION", 0, 0, 0xF, kDxbcSV_Position});
    // The signature lists all four components at register 2, while the declaration below takes
    // only xyz (mask 0x7). That difference is what the test is about.
    w.Input({"COLOR", 0, 2, 0xF});
    w.Output({"SV_TARGET", 0, 0, 0xF});
    // The second argument of Dxbc_Op is the instruction's length in tokens, the opcode included:
    // here opcode, operand and register number make 3. It has to agree with the tokens that
    // follow, or the next instruction would be looked for in the wrong place.
    w.Emit({Dxbc_Op(kDxbcOp_DclInputPS, 3, kDxbcInterp_Linear), Dxbc_Dst(kDxbcReg_Input, 0x7), 2});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutput, 3), Dxbc_Dst(kDxbcReg_Output, 0xF), 0});
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 5), Dxbc_Dst(kDxbcReg_Output, 0x7), 0, Dxbc_Src(kDxbcReg_Input), 2});
    // Alpha (mask 0x8) is set to the constant 1, because the input's w is not declared and cannot
    // be copied.
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 8), Dxbc_Dst(kDxbcReg_Output, 0x8), 0, Dxbc_Imm4(), Dxbc_Float(1), Dxbc_Float(1),
            Dxbc_Float(1), Dxbc_Float(1)});
    w.Emit({Dxbc_Op(kDxbcOp_Ret, 1)});
    const auto vs = Dxbc_PassVS(), ps = w.Build();
    ID3D11Texture2D* target = RenderTo(8, 8);
    UsePositionColour(vs, ps);
    FillViewport(0x2000FF80u);
    // The vertex colour has alpha 0x20 but the result has 0xFF, from the constant, while red 0x80,
    // green 0xFF and blue 0 come through the narrower input.
    EXPECT_EQ(Pixel(ReadBack(target), 8, 4, 4), 0xFF00FF80u);
}

TEST_F(DXBCTest, ConstantBuffersAreReadAtTheirRegisters) {
    const auto vs = Dxbc_PassVS(), ps = Dxbc_ConstantColourPS(3);
    ID3D11Texture2D* target = RenderTo(8, 8);
    UsePositionColour(vs, ps);
    // The wrong colour is red, and so is the vertex colour drawn below. Reading slot 0 or passing
    // the vertex colour through would both give 0xFF0000FF instead of the expected cyan,
    // 0xFFFFFF00.
    const float wrong[4] = {1, 0, 0, 1}, right[4] = {0, 1, 1, 1};
    ID3D11Buffer* b0 = ConstantBuffer(wrong, 16);
    ID3D11Buffer* b3 = ConstantBuffer(right, 16);
    context->PSSetConstantBuffers(0, 1, &b0);
    context->PSSetConstantBuffers(3, 1, &b3);
    FillViewport(0xFF0000FFu);
    EXPECT_EQ(Pixel(ReadBack(target), 8, 4, 4), 0xFFFFFF00u);
}

TEST_F(DXBCTest, PixelPositionsCountFromTheTopRow) {
    // o0 = SV_POSITION.y / 64: row 0 is the top one, as on the platform.
    DxbcWriter w(DxbcWriter::kPixel);
    w.Input({"SV_POSITION", 0, 0, 0xF, kDxbcSV_Position});
    w.Output({"SV_TARGET", 0, 0, 0xF});
    // Only y is declared (mask 0x2); the multiplication below repeats it into all four channels
    // through the yyyy swizzle.
    w.Emit({Dxbc_Op(kDxbcOp_DclInputPSSiv, 4, 4 /* linear no perspective */), Dxbc_Dst(kDxbcReg_Input, 0x2), 0,
            kDxbcSV_Position});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutput, 3), Dxbc_Dst(kDxbcReg_Output, 0xF), 0});
    const uint32_t scale = Dxbc_Float(1.0f / 64);
    w.Emit({Dxbc_Op(kDxbcOp_Mul, 10), Dxbc_Dst(kDxbcReg_Output, 0xF), 0, Dxbc_Src(kDxbcReg_Input, kDxbcYYYY), 0,
            Dxbc_Imm4(), scale, scale, scale, scale});
    w.Emit({Dxbc_Op(kDxbcOp_Ret, 1)});
    const auto vs = Dxbc_PassVS(), ps = w.Build();
    ID3D11Texture2D* target = RenderTo(64, 64);
    UsePositionColour(vs, ps);
    FillViewport(0xFFFFFFFFu);
    const auto rows = ReadBack(target);
    // Positions are taken at pixel centres: row 0 gives 0.5 / 64 * 255, about 2, and row 63 gives
    // 63.5 / 64 * 255, about 253. Counting from the bottom would swap the two.
    EXPECT_LE(Pixel(rows, 64, 10, 0) & 0xFF, 3u);
    EXPECT_GE(Pixel(rows, 64, 10, 63) & 0xFF, 250u);
}

TEST_F(DXBCTest, MalformedProgramsAreRefused) {
    const std::vector<uint8_t> good = Dxbc_ConstantColourPS();
    // A damaged program needs a fresh checksum, or it would be refused for the checksum and the
    // check meant by the case would never be reached.
    auto withChecksum = [](std::vector<uint8_t> p) {
        Dxbc_FixChecksum(&p);
        return p;
    };
    // Overwrites four bytes at an offset in the container, lowest byte first as the format stores
    // its words, then renews the checksum.
    auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> p = good;
        for (int i = 0; i < 4; ++i) p[at + size_t(i)] = uint8_t(value >> (8 * i));
        return withChecksum(p);
    };
    std::vector<uint8_t> badChecksum = good;
    // Byte 7 is inside the stored checksum, so the contents stay intact and only the stored sum is
    // wrong.
    badChecksum[7] ^= 0x55;
    std::vector<uint8_t> noProgram = good;
    // The third chunk's tag (SHDR) renamed.
    const uint32_t third = uint32_t(good[40]) | uint32_t(good[41]) << 8;
    // The table of chunk offsets starts at byte 32 with four bytes an entry, so the third entry is
    // at 40. Its two low bytes are enough for a program this small.
    noProgram[third] = 'X';
    // The version is at byte 20, the chunk count at 28 and the first chunk offset at 32. A count
    // of 0x40000000 times four bytes an entry is 2^32, which wraps to 0 in 32 bits, so a size
    // check in 32-bit arithmetic would let it through. The patched offset points exactly at the
    // end, where no chunk can start.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 32)},
        {"truncated", std::vector<uint8_t>(good.begin(), good.end() - 8)},
        {"checksum", badChecksum},
        {"version", patched(20, 2)},
        {"chunk count", patched(28, 0x40000000)},
        {"chunk offset", patched(32, uint32_t(good.size()))},
        {"no program", withChecksum(noProgram)},
    };
    for (const auto& [what, p] : cases) {
        ID3D11PixelShader* s = nullptr;
        EXPECT_EQ(device->CreatePixelShader(p.empty() ? nullptr : p.data(), p.size(), nullptr, &s), E_INVALIDARG)
            << what;
        // A refused call must leave no object behind, not merely return an error.
        EXPECT_EQ(s, nullptr) << what;
    }
    // Tokens the translator cannot take (an input declared at a relative register) stop it; the program is
    // refused and the caller goes on.
    DxbcWriter w(DxbcWriter::kVertex);
    w.Input({"POSITION", 0, 0, 0xF});
    w.Output({"SV_POSITION", 0, 0, 0xF, kDxbcSV_Position});
    // Five tokens: the opcode, the input operand with its index form changed, the immediate index
    // 0, then a temporary-register operand and its number, which supply the relative part.
    w.Emit({Dxbc_Op(kDxbcOp_DclInput, 5), Dxbc_Dst(kDxbcReg_Input, 0xF) | (3u << 22), 0,
            2u | (2u << 2) | (kDxbcReg_Temp << 12) | (1u << 20), 0});
    w.Emit({Dxbc_Op(kDxbcOp_Ret, 1)});
    const std::vector<uint8_t> relative = w.Build();
    ID3D11VertexShader* v = nullptr;
    EXPECT_EQ(device->CreateVertexShader(relative.data(), relative.size(), nullptr, &v), E_INVALIDARG);
    std::string error;
    // The device reports just E_INVALIDARG, so the translator is called directly to check its
    // message.
    EXPECT_FALSE(DXBC_Translate(relative.data(), relative.size(), DXBCStage::Vertex, &error));
    EXPECT_EQ(error, "the translator stopped on the program's tokens");
    // A pixel program is no vertex program.
    EXPECT_EQ(device->CreateVertexShader(good.data(), good.size(), nullptr, &v), E_INVALIDARG);
    // These bytes are valid as a pixel program, so the requested stage is the sole reason for this
    // refusal.
    EXPECT_FALSE(DXBC_Translate(good.data(), good.size(), DXBCStage::Vertex, &error));
    EXPECT_EQ(error, "the program is not a vertex program");
}

TEST_F(DXBCTest, InputLayoutsNeedAnElementForEveryInput) {
    const auto vs = Dxbc_MatrixVS();
    // The lower-case "color" is deliberate input: semantic names match without regard to case. The
    // fourth element, TEXCOORD 1, is the surplus one.
    const D3D11_INPUT_ELEMENT_DESC all[] = {
        {"POSITION", 0, DXGI_FORMAT_R32G32B32_FLOAT, 0, 0, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"color", 0, DXGI_FORMAT_R8G8B8A8_UNORM, 0, 12, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 0, DXGI_FORMAT_R32G32_FLOAT, 0, 16, D3D11_INPUT_PER_VERTEX_DATA, 0},
        {"TEXCOORD", 1, DXGI_FORMAT_R32G32_FLOAT, 0, 24, D3D11_INPUT_PER_VERTEX_DATA, 0},
    };
    ID3D11InputLayout* layout = nullptr;
    EXPECT_EQ(device->CreateInputLayout(all, 4, vs.data(), vs.size(), &layout), S_OK) << "extra elements are fine";
    Own(layout);
    // The first layout stays in the owned list. Clearing the pointer lets the last check show that
    // the failing call produced nothing.
    layout = nullptr;
    // With two elements TEXCOORD 0 is missing, so one of the program's inputs has no source.
    EXPECT_EQ(device->CreateInputLayout(all, 2, vs.data(), vs.size(), &layout), E_INVALIDARG);
    EXPECT_EQ(layout, nullptr);
}

TEST_F(DXBCTest, EachProgramIsTranslatedOnceForEveryDevice) {
    DxbcWriter w(DxbcWriter::kPixel);
    w.Output({"SV_TARGET", 0, 0, 0xF});
    w.Emit({Dxbc_Op(kDxbcOp_DclOutput, 3), Dxbc_Dst(kDxbcReg_Output, 0xF), 0});
    // These constants make a program that no other test here builds. Were it already translated in
    // this process, the first creation below would add nothing to the count.
    w.Emit({Dxbc_Op(kDxbcOp_Mov, 8), Dxbc_Dst(kDxbcReg_Output, 0xF), 0, Dxbc_Imm4(), Dxbc_Float(0.25f),
            Dxbc_Float(0.5f), Dxbc_Float(0.75f), Dxbc_Float(1)});
    w.Emit({Dxbc_Op(kDxbcOp_Ret, 1)});
    const std::vector<uint8_t> p = w.Build();
    // The counter covers the whole process and other tests may have raised it, so only the
    // difference from here is compared.
    const uint64_t before = DXBC_TranslationCount();
    // Two shader objects from equal bytes should cost one translation.
    CompiledPS(p);
    CompiledPS(p);
    EXPECT_EQ(DXBC_TranslationCount(), before + 1);
    // A device made again finds the translation.
    for (IUnknown* o : owned) o->Release();
    // The list must be emptied after the releases, or TearDown would release the same objects
    // again.
    owned.clear();
    SafeRelease(context);
    SafeRelease(device);
    // The new device and context go into the fixture's own members, so CompiledPS uses them and
    // TearDown releases them.
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_WARP, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION, &device,
                                &level, &context),
              S_OK);
    CompiledPS(p);
    // The count has not moved although the first device was released, so the stored translation
    // does not depend on the device that first asked for it.
    EXPECT_EQ(DXBC_TranslationCount(), before + 1);
}

}  // namespace
