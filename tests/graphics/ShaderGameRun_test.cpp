// Games with a shader chunk run through the built player: a shader set with a uniform draws a vertex buffer in the
// uniform's colour (the frame the player wrote is read back), and committing a shader that failed to build ends
// the game with the shader form of the error report; uniforms set from buffers, integers and the world matrix, and
// corner ids in the colours of a quad.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ShaderChunkWriter.h"

namespace fs = std::filesystem;

namespace {

class ShaderGameRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_shader");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 64 x 48 game with the shaders sh_tint (id 0), sh_broken (id 1: only its pixel word, the build's error) and
    // sh_tex (id 2: a texture sampled with the sampler u_tex) and a texture page,
    // and one object whose Create and Step events run the scripts; the Step ends the game after its drawing.
    // With env given, the second script is the Draw event, the game does not end there and the environment says
    // when it ends. scripts is the assembler text of further code entries (the first .script is function 100000).
    EntryRunResult Run(const std::string& create, const std::string& step, std::vector<std::string> env = {},
                       const std::string& scripts = "") {
        const bool endInStep = env.empty();
        GameDataWriter w;
        w.general.gameName = "ShaderGame";
        if (!GameRun_AddOneObject(w, create, step, endInStep, 64, 48, !endInStep, scripts))
            return {};
        ShaderSpec tint;
        tint.name = "sh_tint";
        tint.vertex = ProgramContainer_Build(ShaderFixture_MatrixVS(2, 4));
        tint.pixel = ProgramContainer_Build(ShaderFixture_ColourPS("u_tint"));
        ShaderSpec broken;
        broken.name = "sh_broken";
        broken.pixelText = "error X3004: undeclared identifier 'colour'";
        ShaderSpec textured;
        textured.name = "sh_tex";
        textured.vertex = ProgramContainer_Build(ShaderFixture_MatrixVS());
        textured.pixel = ProgramContainer_Build(ShaderFixture_TexturePS("u_tex"));
        ShaderChunk_Add(w, {tint, broken, textured});
        // One texture page, 32 x 8: red on its left half, green on its right.
        std::vector<uint32_t> halves(32 * 8);
        for (size_t i = 0; i < halves.size(); ++i) halves[i] = (i % 32) < 16 ? 0xFF0000FFu : 0xFF00FF00u;
        w.AddTexturePage(32, 8, PNG_EncodeRGBA(halves.data(), 32, 8));
        const std::string path = (dir_ / "shader.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        env.push_back("TAVELL_TEST_FRAME=" + FramePath(!endInStep));
        env.push_back("TAVELL_GL_DEBUG=1");
        return EntryRun({"-noaudio", "-game", path}, dir_, env);
    }
    // One file per frame ('#' the frame's number) when the environment asks for more than the Step's one frame.
    std::string FramePath(bool numbered = false) const {
        return (dir_ / (numbered ? "frame#.ppm" : "frame.ppm")).string();
    }

    // Reads the frame the player wrote last (or frame n); At gives its pixel (x, y) as 0xBBGGRR.
    bool ReadFrame(int n = 0) {
        std::string path = FramePath(n > 0);
        if (n > 0) path.replace(path.find('#'), 1, std::to_string(n));
        frame_ = PlayerFrame_Read(path);
        return frame_.width > 0;
    }
    uint32_t At(int x, int y) const { return frame_.At(uint32_t(x), uint32_t(y)); }

    fs::path dir_;
    PlayerFrame frame_;
};

// A quad of (position, colour, texture coordinate) vertices from (x, y), 24 pixels wide, in a colour, with texture
// coordinates from 0 to 1 across it.
std::string Quad(const std::string& buffer, int x, int y, int colour) {
    std::string s = buffer + " = vertex_create_buffer()\nvertex_begin(" + buffer + ", fmt)\n";
    const int corners[4][2] = {{x, y}, {x + 24, y}, {x, y + 24}, {x + 24, y + 24}};
    for (const auto& c : corners)
        s += "vertex_position(" + buffer + ", " + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ")\n" +
             "vertex_colour(" + buffer + ", " + std::to_string(colour) + ", 1)\n" + "vertex_texcoord(" + buffer +
             ", " + std::to_string((c[0] - x) / 24) + ", " + std::to_string((c[1] - y) / 24) + ")\n";
    return s + "vertex_end(" + buffer + ")\n";
}

constexpr const char* kFormat = R"(
vertex_format_begin()
vertex_format_add_position()
vertex_format_add_colour()
vertex_format_add_texcoord()
fmt = vertex_format_end()
)";

TEST_F(ShaderGameRun, AShaderWithAUniformDrawsInTheUniformsColour) {
    const std::string create = std::string(kFormat) + Quad("a", 4, 4, 255) + Quad("b", 36, 4, 255);
    const std::string step = R"(
print(shader_is_compiled(0))
print(shader_is_compiled(1))
print(shader_get_name(0))
shader_set(0)
u = shader_get_uniform(0, "u_tint")
print(u)
shader_set_uniform_f(u, 0, 1, 0, 1)
vertex_submit(a, 5, -1)
shader_reset()
vertex_submit(b, 5, -1)
)";
    EntryRunResult r = Run(create, step);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n1\n0\nsh_tint\n1\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("D3D11 error"), std::string::npos) << r.output;
    ASSERT_TRUE(ReadFrame()) << r.output;
    ASSERT_EQ(frame_.width, 64u);
    EXPECT_EQ(At(16, 16), 0x00FF00u) << "the shader's uniform colour";
    EXPECT_EQ(At(48, 16), 0x0000FFu) << "the vertex colour once the shader is reset";
    EXPECT_EQ(At(16, 40), 0u) << "below both quads";
}

// The uniform is set once, before the first frame; the device is lost at the end of frame 2 and made again by its
// present, and the frames after it still draw in the uniform's colour: the shader's objects are made again on the
// new device from the values its constant-buffer images kept.
TEST_F(ShaderGameRun, AUniformSetBeforeALostDeviceStillDrawsAfterIt) {
    const std::string create = std::string(kFormat) + R"(
shader_set(0)
shader_set_uniform_f(shader_get_uniform(0, "u_tint"), 0, 1, 0, 1)
shader_reset()
)";
    const std::string step = Quad("a", 4, 4, 255) + "shader_set(0)\nvertex_submit(a, 5, -1)\nshader_reset()\n" +
                             "vertex_delete_buffer(a)\n";
    EntryRunResult r = Run(create, step, {"TAVELL_TEST_DEVICE_LOSS=2", "TAVELL_TEST_END_WHEN_LOADED=4"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Draw failed"), std::string::npos) << r.output;
    size_t devices = 0;
    for (size_t at = r.output.find("DirectX11: Using"); at != std::string::npos;
         at = r.output.find("DirectX11: Using", at + 1))
        ++devices;
    EXPECT_EQ(devices, 2u) << "the lost device is made again\n" << r.output;
    for (int frame : {1, 2, 3, 4}) {
        ASSERT_TRUE(ReadFrame(frame)) << frame << "\n" << r.output;
        EXPECT_EQ(At(16, 16), 0x00FF00u) << "frame " << frame;
        EXPECT_EQ(At(48, 16), 0u) << "frame " << frame;
    }
}

// A layer given a shader draws what is on it through that shader: the instance moved onto the layer draws its red
// rectangle in the shader's green; with the shader taken off again it draws red.
TEST_F(ShaderGameRun, ALayersShaderDrawsTheInstancesOnIt) {
    for (const bool shaded : {true, false}) {
        SCOPED_TRACE(shaded ? "shaded" : "not shaded");
        const std::string create = std::string(R"(
shader_set(0)
shader_set_uniform_f(shader_get_uniform(0, "u_tint"), 0, 1, 0, 1)
shader_reset()
l = layer_create(-5, "shaded")
layer_add_instance(l, 100001)
layer_shader(l, 0)
print(layer_get_shader(l))
)") + (shaded ? "" : "layer_shader(l, -1)\nprint(layer_get_shader(l))\n");
        const std::string draw = "draw_set_colour(255)\ndraw_rectangle(4, 4, 27, 27, false)\n";
        EntryRunResult r = Run(create, draw, {"TAVELL_TEST_END_WHEN_LOADED=2"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
        EXPECT_NE(r.output.find(shaded ? "ref shader sh_tint\n" : "ref shader sh_tint\nref shader -1\n"),
                  std::string::npos)
            << r.output;
        ASSERT_TRUE(ReadFrame(2)) << r.output;
        EXPECT_EQ(At(16, 16), shaded ? 0x00FF00u : 0x0000FFu);
        EXPECT_EQ(At(48, 16), 0u);
    }
}

// The texture page (texture id 1: id 0 is the white texture made at graphics start-up) is bound at the stage of
// the shader's own sampler: the quad shows the page's two halves.
TEST_F(ShaderGameRun, ATextureSetAtASamplersStageIsSampledByTheShader) {
    const std::string step = Quad("a", 4, 4, 0xFFFFFF) + R"(
shader_set(2)
stage = shader_get_sampler_index(2, "u_tex")
print(stage)
print(shader_get_sampler_index(2, "bv_BaseTexture"))
print(texture_get_texel_width(1))
texture_set_stage(stage, 1)
vertex_submit(a, 5, -1)
texture_set_stage(stage, -1)
shader_reset()
vertex_delete_buffer(a)
)";
    EntryRunResult r = Run(kFormat, step, {"TAVELL_TEST_END_WHEN_LOADED=3"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n0\n-1\n0.03\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Draw failed"), std::string::npos) << r.output;
    ASSERT_TRUE(ReadFrame(3)) << r.output;
    EXPECT_EQ(At(8, 16), 0x0000FFu) << "the page's left half";
    EXPECT_EQ(At(24, 16), 0x00FF00u) << "the page's right half";
    EXPECT_EQ(At(40, 16), 0u) << "beside the quad";
}

TEST_F(ShaderGameRun, CommittingAShaderThatFailedToBuildEndsTheGameWithItsReport) {
    EntryRunResult r = Run(kFormat, "print(\"before\")\nshader_set(1)\nprint(\"after\")");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("before"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("after"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("FATAL ERROR in Fragment Shader compilation\n\nShaderName: sh_broken\n\n\n"
                            "error X3004: undeclared identifier 'colour'"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
}

// An array element that is a struct runs its valueOf while the array setters read the array; one that empties
// the array leaves them reading 0 for the elements it lost (they read on through the freed items) and the game
// goes on.
TEST_F(ShaderGameRun, UniformArraysEmptiedByAnElementsValueOf) {
    const std::string create = std::string(kFormat) + Quad("a", 4, 4, 255) +
                               "v = @@NewObject@@(\"valueOf\", method(-1, 100000))\n";
    const std::string step = R"(
shader_set(0)
u = shader_get_uniform(0, "u_tint")
arr = array_create(4, 1)
array_set(arr, 0, v)
shader_set_uniform_f_array(u, arr)
print(array_length(arr))
arr = array_create(4, 1)
array_set(arr, 0, v)
shader_set_uniform_i_array(u, arr)
print(array_length(arr))
arr = array_create(16, 1)
array_set(arr, 0, v)
shader_set_uniform_matrix_array(u, arr)
print(array_length(arr))
vertex_submit(a, 5, -1)
shader_reset()
print("reached")
)";
    const std::string scripts = ".code bvl_Script_empty\n.script bvl_Script_empty\n" +
                                ScriptText::Body("array_resize(arr, 0)\nasm push.i 5\nasm conv.i.v\nasm ret.v\n");
    EntryRunResult r = Run(create, step, {}, scripts);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n0\n0\n0\nreached\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
}


// The tint shader's one uniform, a float4 colour, set from a buffer of four 32-bit floats, from integers (whose
// bits are those of the floats 0 and 1), and from the world matrix (its first row); each quad is drawn into a
// surface with blending off, so that the colour and alpha land as the uniform holds them, and read back.
TEST_F(ShaderGameRun, UniformsSetFromABufferIntegersAndTheWorldMatrixReachTheShader) {
    const std::string create = std::string(kFormat) + Quad("a", 0, 0, 255) + R"(
s = surface_create(8, 8)
b = buffer_create(16, 0, 4)
buffer_write(b, 8, 0)
buffer_write(b, 8, 0)
buffer_write(b, 8, 1)
buffer_write(b, 8, 1)
)";
    const std::string step = R"(
print(shaders_are_supported())
print(shader_current())
shader_set(0)
print(shader_current())
u = shader_get_uniform(0, "u_tint")
surface_set_target(s)
gpu_set_blendenable(false)
shader_set_uniform_f_buffer(u, b, 0, 4)
vertex_submit(a, 5, -1)
surface_reset_target()
print(surface_getpixel_ext(s, 4, 4))
surface_set_target(s)
shader_set_uniform_i(u, 0, 1065353216, 0, 1065353216)
vertex_submit(a, 5, -1)
surface_reset_target()
print(surface_getpixel_ext(s, 4, 4))
surface_set_target(s)
matrix_set(2, matrix_build(0, 0, 0, 0, 0, 0, 0.5, 1, 1))
shader_set_uniform_matrix(u)
shader_set_uniform_matrix(99)
vertex_submit(a, 5, -1)
surface_reset_target()
print(surface_getpixel_ext(s, 4, 4))
gpu_set_blendenable(true)
shader_reset()
print(shader_current())
)";
    EntryRunResult r = Run(create, step);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    // Blue from the buffer; green from the integers; from the matrix 0.5 red at alpha 0 (the row's fourth is 0).
    EXPECT_NE(r.output.find("\n1\n-1\nref shader sh_tint\n4294901760\n4278255360\n128\n-1\n"), std::string::npos)
        << r.output;
}

TEST_F(ShaderGameRun, ABufferTooShortForTheCountIsRefused) {
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"b = buffer_create(12, 0, 4)\nshader_set_uniform_f_buffer(0, b, 0, 4)",
         "Illegal Buffer Count 4. Trying to read outside of the buffer."},
        {"b = buffer_create(12, 0, 4)\nshader_set_uniform_f_buffer(0, b, -4, 1)", "Illegal Buffer Offset -4"},
        {"shader_set_uniform_f_buffer(0, 7, 0, 1)", "Illegal Buffer Index 7"},
    };
    for (const auto& [script, message] : refusals) {
        EntryRunResult r = Run(kFormat, script + "\nprint(\"went on\")");
        EXPECT_EQ(r.status, 1) << script << "\n" << r.output;
        EXPECT_NE(r.output.find(message), std::string::npos) << script << "\n" << r.output;
        EXPECT_EQ(r.output.find("went on"), std::string::npos) << script << "\n" << r.output;
    }
}

// With corner ids on, a surface drawn in grey carries its corner's number in bit 0 (red) and bit 16 (blue) of the
// vertex colours: 0 at the top-left, 1 at the top-right, 2 at the bottom-right, 3 at the bottom-left; with them off
// every corner is the grey.
TEST_F(ShaderGameRun, CornerIdsMarkEachCornerOfAQuadInItsColour) {
    const std::string create = R"(
w = surface_create(16, 16)
surface_set_target(w)
draw_clear(16777215)
surface_reset_target()
s = surface_create(16, 16)
)";
    std::string step;
    for (const char* on : {"true", "false"})
        step += std::string("shader_enable_corner_id(") + on +
                ")\nsurface_set_target(s)\ndraw_clear(0)\ndraw_surface_ext(w, 0, 0, 1, 1, 0, 8421504, 1)\n"
                "surface_reset_target()\nprint(surface_getpixel(s, 0, 0))\nprint(surface_getpixel(s, 15, 0))\n"
                "print(surface_getpixel(s, 15, 15))\nprint(surface_getpixel(s, 0, 15))\n";
    EntryRunResult r = Run(create, step);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n8421504\n8421505\n8487040\n8487041\n8421504\n8421504\n8421504\n8421504\n"),
              std::string::npos)
        << r.output;
}

}  // namespace
