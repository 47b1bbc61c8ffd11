// Games run through the built player that set the gpu_* render and sampler states and read them back, save and
// restore them on the state stack (also across a restart), draw under them into a surface whose pixels they read
// back, and work them in every frame without holding more memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/game/FrameScript.h"
#include "tests/game/GameRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class GpuStateGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_gpustate");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 64 x 48 game with one object whose Create and Step events run the scripts; the Step (which has one local,
    // for the errors a game catches) ends the game unless end is false.
    EntryRunResult Run(const std::string& create, const std::string& step, bool end = true) {
        GameDataWriter w;
        w.general.gameName = "GpuStateGame";
        w.general.windowFlags = windowFlags_;
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        if (!GameRun_AddCreateStepObject(w, "obj_gpu", create, end ? step + "\ngame_end()" : step))
            return {};
        GameRun_AddOneInstanceRoom(w, "rm_gpu", 64, 48);
        const std::string path = (dir_ / "gpustate.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, dir_, {"TAVELL_GL_DEBUG=1"});
    }

    // Runs the step script of (call, the line it prints) pairs and checks the lines: the call is printed, or only
    // run when its line is empty, or only run when its line starts with '!', the rest being what the call itself
    // writes on the console.
    void ExpectPrinted(const std::string& create, const std::vector<std::pair<std::string, std::string>>& cases) {
        std::string step = "print(\"begin\")\n";
        std::vector<std::string> want;
        for (const auto& [line, printed] : cases) {
            if (printed.empty() || printed[0] == '!') {
                step += line + "\n";
                if (!printed.empty())
                    want.push_back(printed.substr(1));
                continue;
            }
            step += "print(" + line + ")\n";
            want.push_back(printed);
        }
        step += "print(\"end\")\n";
        const EntryRunResult r = Run(create, step);
        EXPECT_TRUE(GameRun_EndedClean(r));
        const std::vector<std::string> got = GameRun_LinesBetween(r.output);
        ASSERT_EQ(got.size(), want.size()) << r.output;
        size_t i = 0;
        for (const auto& [line, printed] : cases) {
            if (printed.empty())
                continue;
            EXPECT_EQ(got[i], printed[0] == '!' ? printed.substr(1) : printed) << line;
            ++i;
        }
    }

    fs::path dir_;
    uint32_t windowFlags_ = 0;  // the game's window options
};

// What a game reads back at its start, before it sets anything: the defaults of every state.
TEST_F(GpuStateGameRun, AGameStartsFromTheDefaultStates) {
    ExpectPrinted("", {
                          {"gpu_get_alphatestenable()", "0"},
                          {"gpu_get_blendequation()", "1"},
                          {"gpu_get_blendequation_sepalpha()", "[ 1,1 ]"},
                          {"gpu_get_blendmode_src()", "5"},
                          {"gpu_get_blendmode_dest()", "6"},
                          {"gpu_get_blendmode_srcalpha()", "5"},
                          {"gpu_get_blendmode_destalpha()", "6"},
                          {"gpu_get_blendmode_ext()", "[ 5,6 ]"},
                          {"gpu_get_blendmode_ext_sepalpha()", "[ 5,6,5,6 ]"},
                          {"gpu_get_colorwriteenable()", "[ 1,1,1,1 ]"},
                          {"gpu_get_colourwriteenable()", "[ 1,1,1,1 ]"},
                          {"gpu_get_fog()", "[ 0,0,0,1 ]"},
                          {"gpu_get_sprite_cull()", "1"},
                          {"gpu_get_stencil_enable()", "0"},
                          {"gpu_get_stencil_fail()", "1"},
                          {"gpu_get_stencil_depth_fail()", "1"},
                          {"gpu_get_stencil_pass()", "1"},
                          {"gpu_get_stencil_func()", "8"},
                          {"gpu_get_stencil_ref()", "0"},
                          {"gpu_get_stencil_write_mask()", "4294967295"},
                          {"gpu_get_ztestenable()", "0"},
                          {"gpu_get_zfunc()", "4"},
                          {"gpu_get_tex_repeat()", "0"},
                          {"gpu_get_texrepeat_ext(7)", "0"},
                          {"gpu_get_tex_mip_filter()", "1"},
                          {"gpu_get_tex_mip_filter_ext(5)", "1"},
                          {"gpu_get_tex_min_mip()", "0"},
                          {"gpu_get_tex_max_mip()", "16"},
                          {"gpu_get_tex_max_mip_ext(7)", "16"},
                          {"gpu_get_tex_max_aniso()", "16"},
                          {"gpu_get_tex_mip_enable()", "2"},
                          {"gpu_get_tex_mip_enable_ext(3)", "2"},
                      });
}

// Every setter's value read back by its getter, the aliases reading and writing the same state, the _ext forms
// changing their stage only, and out-of-range stages ignored.
TEST_F(GpuStateGameRun, WhatAGameSetsItReadsBack) {
    ExpectPrinted(
        "", {
                {"gpu_set_alphatestenable(true)", ""},
                {"gpu_get_alphatestenable()", "1"},
                {"gpu_set_alphatestref(300)", ""}, // not clamped to 255
                {"gpu_get_alphatestref()", "300"},
                // Script codes 1 add, 2 max, 3 reverse subtract, 4 min, 5 subtract; an unknown code adds.
                {"gpu_set_blendequation(2)", ""},
                {"gpu_get_blendequation()", "2"},
                {"gpu_get_blendequation_sepalpha()", "[ 2,2 ]"},
                {"gpu_set_blendequation(9)", ""},
                {"gpu_get_blendequation()", "1"},
                {"gpu_set_blendequation_sepalpha(3, 5)", ""},
                {"gpu_get_blendequation_sepalpha()", "[ 3,5 ]"},
                {"gpu_get_blendequation()", "3"},
                {"gpu_set_blendequation_sepalpha(4, 1)", ""},
                {"gpu_get_blendequation_sepalpha()", "[ 4,1 ]"},
                {"gpu_set_blendmode_ext_sepalpha(2, 1, 7, 8)", ""},
                {"gpu_get_blendmode_src()", "2"},
                {"gpu_get_blendmode_dest()", "1"},
                {"gpu_get_blendmode_srcalpha()", "7"},
                {"gpu_get_blendmode_destalpha()", "8"},
                {"gpu_get_blendmode_ext()", "[ 2,1 ]"},
                {"gpu_get_blendmode_ext_sepalpha()", "[ 2,1,7,8 ]"},
                {"gpu_get_blendmode()", "-1"},
                {"gpu_set_blendmode_ext(5, 2)", ""},
                {"gpu_get_blendmode_ext_sepalpha()", "[ 5,2,5,2 ]"},
                {"gpu_get_blendmode()", "1"},
                {"gpu_get_blendequation_sepalpha()", "[ 4,1 ]"}, // the factors leave the equations alone
                {"gpu_set_colorwriteenable(1, 0, 1, 0)", ""},
                {"gpu_get_colourwriteenable()", "[ 1,0,1,0 ]"},
                {"gpu_set_colourwriteenable(0, 1, 0, 1)", ""},
                {"gpu_get_colorwriteenable()", "[ 0,1,0,1 ]"},
                {"gpu_set_fog(true, 255, 5, 50)", ""},
                {"gpu_get_fog()", "[ 1,4278190335,5,50 ]"},
                {"gpu_set_fog(false, 65280, 1, 2)", ""}, // off: colour, start and end stay
                {"gpu_get_fog()", "[ 0,4278190335,5,50 ]"},
                {"gpu_set_sprite_cull(false)", ""},
                {"gpu_get_sprite_cull()", "0"},
                {"gpu_set_sprite_cull(true)", ""},
                {"gpu_get_sprite_cull()", "1"},
                {"gpu_set_stencil_enable(true)", ""},
                {"gpu_get_stencil_enable()", "1"},
                {"gpu_set_stencil_fail(3)", ""},
                {"gpu_set_stencil_depth_fail(4)", ""},
                {"gpu_set_stencil_pass(7)", ""},
                {"gpu_get_stencil_fail()", "3"},
                {"gpu_get_stencil_depth_fail()", "4"},
                {"gpu_get_stencil_pass()", "7"},
                {"gpu_set_stencil_ref(200)", ""},
                {"gpu_get_stencil_ref()", "200"},
                {"gpu_set_stencil_read_mask(15)", ""},
                {"gpu_get_stencil_read_mask()", "15"},
                {"gpu_set_stencil_write_mask(240)", ""},
                {"gpu_get_stencil_write_mask()", "240"},
                {"gpu_set_ztestenable(true)", ""},
                {"gpu_get_ztestenable()", "1"},
                {"gpu_set_zfunc(9)", ""}, // not checked
                {"gpu_get_zfunc()", "9"},
                {"gpu_set_zwriteenable(false)", ""},
                {"gpu_get_zwriteenable()", "0"},
                {"gpu_set_cullmode(2)", ""},
                {"gpu_get_cullmode()", "2"},
                // Filtering and repeat for every stage, then one stage.
                {"gpu_set_tex_filter(true)", ""},
                {"gpu_get_tex_filter()", "1"},
                {"gpu_get_texfilter_ext(7)", "1"},
                {"gpu_set_tex_filter_ext(2, false)", ""},
                {"gpu_get_tex_filter_ext(2)", "0"},
                {"gpu_get_texfilter()", "1"},
                {"gpu_set_texfilter(false)", ""},
                {"gpu_get_tex_filter_ext(5)", "0"},
                {"gpu_set_texfilter_ext(5, true)", ""},
                {"gpu_get_texfilter_ext(5)", "1"},
                {"gpu_get_texfilter_ext(4)", "0"},
                {"gpu_set_tex_filter_ext(8, true)", ""},
                {"gpu_get_tex_filter_ext(8)", "0"},
                {"gpu_set_tex_repeat(true)", ""},
                {"gpu_get_tex_repeat()", "1"},
                {"gpu_get_texrepeat_ext(6)", "1"},
                {"gpu_set_tex_repeat_ext(3, false)", ""},
                {"gpu_get_tex_repeat_ext(3)", "0"},
                {"gpu_get_texrepeat()", "1"},
                {"gpu_set_texrepeat(false)", ""},
                {"gpu_get_tex_repeat_ext(0)", "0"},
                {"gpu_set_texrepeat_ext(1, true)", ""},
                {"gpu_get_texrepeat_ext(1)", "1"},
                {"gpu_get_texrepeat_ext(2)", "0"},
                // Mip-mapping.
                {"gpu_set_tex_mip_filter(2)", ""},
                {"gpu_set_tex_mip_filter_ext(4, 0)", ""},
                {"gpu_get_tex_mip_filter()", "2"},
                {"gpu_get_tex_mip_filter_ext(4)", "0"},
                {"gpu_set_tex_mip_bias(0.5)", ""},
                {"gpu_set_tex_mip_bias_ext(1, -1.25)", ""},
                {"gpu_get_tex_mip_bias()", "0.50"},
                {"gpu_get_tex_mip_bias_ext(1)", "-1.25"},
                {"gpu_get_tex_mip_bias_ext(-1)", "-1"},
                {"gpu_set_tex_min_mip(1)", ""},
                {"gpu_set_tex_min_mip_ext(6, 2.5)", ""},
                {"gpu_get_tex_min_mip()", "1"},
                {"gpu_get_tex_min_mip_ext(6)", "2.50"},
                {"gpu_set_tex_max_mip(8)", ""},
                {"gpu_set_tex_max_mip_ext(7, 3.5)", ""},
                {"gpu_get_tex_max_mip()", "8"},
                {"gpu_get_tex_max_mip_ext(7)", "3.50"},
                {"gpu_get_tex_max_mip_ext(6)", "8"},
                {"gpu_set_tex_max_aniso_ext(6, 8)", ""},
                {"gpu_get_tex_max_aniso_ext(6)", "8"},
                {"gpu_get_tex_max_aniso()", "16"},
                {"gpu_set_tex_max_aniso_ext(6, 0)", "!gpu_set_tex_max_aniso() - value must be between 1 and 16"},
                {"gpu_get_tex_max_aniso_ext(6)", "8"},
                {"gpu_set_tex_mip_enable(1)", ""},
                {"gpu_set_tex_mip_enable_ext(2, 0)", ""},
                {"gpu_get_tex_mip_enable()", "1"},
                {"gpu_get_tex_mip_enable_ext(2)", "0"},
            });
}

// The state stack holds 30 levels above the base entry a game starts on: the 31st push prints that the stack is
// full and keeps the levels, the pops give them back in reverse down to the base, and a pop below the base prints
// so and gives the base again. A pop restores every state a game changed after its push.
TEST_F(GpuStateGameRun, TheStateStackSavesThirtyLevelsAboveTheBase) {
    std::vector<std::pair<std::string, std::string>> cases;
    for (int i = 1; i <= 30; ++i) {
        cases.push_back({"gpu_set_stencil_ref(" + std::to_string(i) + ")", ""});
        cases.push_back({"gpu_push_state()", ""});
    }
    cases.push_back({"gpu_set_stencil_ref(31)", ""});
    cases.push_back({"gpu_push_state()", "!GPU state stack has run out of space"});
    cases.push_back({"gpu_set_stencil_ref(99)", ""});
    for (int i = 30; i >= 1; --i) {
        cases.push_back({"gpu_pop_state()", ""});
        cases.push_back({"gpu_get_stencil_ref()", std::to_string(i)});
    }
    cases.push_back({"gpu_pop_state()", ""});
    cases.push_back({"gpu_get_stencil_ref()", "0"});
    cases.push_back({"gpu_pop_state()", "!Attempting to drop below bottom of GPU state stack"});
    cases.push_back({"gpu_get_stencil_ref()", "0"});
    // One level: everything changed after the push is as it was after the pop.
    const std::vector<std::pair<std::string, std::string>> changes = {
        {"gpu_set_blendmode_ext_sepalpha(2, 1, 7, 8)", "gpu_get_blendmode_ext_sepalpha()"},
        {"gpu_set_blendequation_sepalpha(3, 5)", "gpu_get_blendequation_sepalpha()"},
        {"gpu_set_colourwriteenable(0, 1, 0, 1)", "gpu_get_colourwriteenable()"},
        {"gpu_set_fog(true, 255, 5, 50)", "gpu_get_fog()"},
        {"gpu_set_alphatestenable(true)", "gpu_get_alphatestenable()"},
        {"gpu_set_ztestenable(true)", "gpu_get_ztestenable()"},
        {"gpu_set_zfunc(2)", "gpu_get_zfunc()"},
        {"gpu_set_cullmode(1)", "gpu_get_cullmode()"},
        {"gpu_set_stencil_pass(3)", "gpu_get_stencil_pass()"},
        {"gpu_set_tex_repeat_ext(6, true)", "gpu_get_tex_repeat_ext(6)"},
        {"gpu_set_tex_max_mip_ext(2, 4)", "gpu_get_tex_max_mip_ext(2)"},
        {"gpu_set_tex_mip_enable(0)", "gpu_get_tex_mip_enable()"},
    };
    const std::vector<std::string> before = {"[ 5,6,5,6 ]", "[ 1,1 ]", "[ 1,1,1,1 ]", "[ 0,0,0,1 ]", "0", "0", "4",
                                             "0", "1", "0", "16", "2"};
    cases.push_back({"gpu_push_state()", ""});
    for (const auto& [set, get] : changes)
        cases.push_back({set, ""});
    cases.push_back({"gpu_pop_state()", ""});
    for (size_t i = 0; i < changes.size(); ++i)
        cases.push_back({changes[i].second, before[i]});
    ExpectPrinted("", cases);
}

// Colour words as surface_getpixel gives them: red in the low byte.
constexpr int Rgb(int r, int g, int b) { return r | g << 8 | b << 16; }

// What is drawn follows the states: a rectangle of (32, 96, 0) added to, compared with and subtracted from a grey
// of 64 with factors one and one under each blend equation; the colour write mask keeping red and blue; the alpha
// test discarding an alpha at or below its reference; and culling dropping the clockwise triangle (as the screen
// shows it) for mode 1, the same triangle drawn for modes 2 and 0.
TEST_F(GpuStateGameRun, DrawingFollowsTheStatesAGameSets) {
    const std::string create = "s = surface_create(48, 24)\n";
    std::string step = R"(
surface_set_target(s)
draw_clear(4210752)
gpu_set_blendmode_ext(2, 2)
)";
    const int equations[5] = {1, 2, 4, 5, 3};
    for (int i = 0; i < 5; ++i) {
        const std::string c = std::to_string(Rgb(32, 96, 0));
        step += "gpu_set_blendequation(" + std::to_string(equations[i]) + ")\ndraw_rectangle_colour(" +
                std::to_string(i * 8) + ", 0, " + std::to_string(i * 8 + 5) + ", 7, " + c + ", " + c + ", " + c +
                ", " + c + ", false)\n";
    }
    step += R"(
gpu_set_blendequation(1)
gpu_set_blendmode(0)
gpu_set_colourwriteenable(false, true, false, true)
draw_rectangle_colour(0, 8, 5, 15, 16777215, 16777215, 16777215, 16777215, false)
gpu_set_colourwriteenable(true, true, true, true)
gpu_set_blendenable(false)
gpu_set_alphatestenable(true)
gpu_set_alphatestref(128)
draw_set_alpha(0.25)
draw_rectangle_colour(8, 8, 13, 15, 16777215, 16777215, 16777215, 16777215, false)
draw_set_alpha(0.75)
draw_rectangle_colour(16, 8, 21, 15, 16777215, 16777215, 16777215, 16777215, false)
draw_set_alpha(1)
gpu_set_alphatestenable(false)
gpu_set_blendenable(true)
gpu_set_cullmode(1)
draw_triangle_colour(0, 16, 7, 16, 0, 23, 255, 255, 255, false)
gpu_set_cullmode(2)
draw_triangle_colour(8, 16, 15, 16, 8, 23, 255, 255, 255, false)
gpu_set_cullmode(0)
draw_triangle_colour(16, 16, 23, 16, 16, 23, 255, 255, 255, false)
surface_reset_target()
print("begin")
)";
    const std::vector<std::pair<std::string, int>> probes = {
        {"2, 3", Rgb(96, 160, 64)},   // add
        {"10, 3", Rgb(64, 96, 64)},   // maximum
        {"18, 3", Rgb(32, 64, 0)},    // minimum
        {"26, 3", Rgb(0, 32, 0)},     // subtract: source minus destination
        {"34, 3", Rgb(32, 0, 64)},    // reverse subtract: destination minus source
        {"2, 11", Rgb(64, 255, 64)},  // green only
        {"10, 11", Rgb(64, 64, 64)},  // alpha 0.25 under the reference 128
        {"18, 11", Rgb(255, 255, 255)},
        {"1, 17", Rgb(64, 64, 64)},   // cull mode 1
        {"9, 17", Rgb(255, 0, 0)},    // cull mode 2
        {"17, 17", Rgb(255, 0, 0)},   // no culling
    };
    for (const auto& [at, colour] : probes)
        step += "print(surface_getpixel(s, " + at + "))\n";
    const EntryRunResult r = Run(create, step + "print(\"end\")\n");
    EXPECT_TRUE(GameRun_EndedClean(r));
    const std::vector<std::string> got = GameRun_LinesBetween(r.output);
    ASSERT_EQ(got.size(), probes.size()) << r.output;
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(got[i], std::to_string(probes[i].second)) << "pixel " << probes[i].first;
}

// A 2 x 1 surface of a red and a blue texel drawn 16 times as large: point filtering gives whole texels, linear
// filtering mixes them at the seam; drawn with texture coordinates running to 2, repeat shows the red texel again
// in the right half where clamping stretches the blue one.
TEST_F(GpuStateGameRun, TextureFilterAndRepeatShowInWhatIsDrawn) {
    const std::string create = R"(
t = surface_create(2, 1)
b = buffer_create(8, 0, 1)
buffer_write(b, 5, 4278190335)
buffer_write(b, 5, 4294901760)
buffer_set_surface(b, t, 0)
buffer_delete(b)
s = surface_create(32, 16)
)";
    std::string quad = "draw_primitive_begin_texture(5, surface_get_texture(t))\n"
                       "draw_vertex_texture(0, 8, 0, 0)\ndraw_vertex_texture(32, 8, 2, 0)\n"
                       "draw_vertex_texture(0, 16, 0, 1)\ndraw_vertex_texture(32, 16, 2, 1)\ndraw_primitive_end()\n";
    const std::string step = R"(
surface_set_target(s)
draw_clear(0)
gpu_set_tex_filter(false)
draw_surface_ext(t, 0, 0, 8, 8, 0, 16777215, 1)
surface_reset_target()
print("begin")
print(surface_getpixel(s, 7, 4))
print(surface_getpixel(s, 8, 4))
surface_set_target(s)
gpu_set_tex_filter_ext(0, true)
draw_surface_ext(t, 0, 0, 8, 8, 0, 16777215, 1)
gpu_set_tex_filter(false)
gpu_set_tex_repeat_ext(0, true)
)" + quad + R"(
surface_reset_target()
print(surface_getpixel(s, 7, 4))
print(surface_getpixel(s, 20, 12))
surface_set_target(s)
gpu_set_texrepeat(false)
)" + quad + R"(
surface_reset_target()
print(surface_getpixel(s, 20, 12))
print("end")
)";
    const EntryRunResult r = Run(create, step);
    EXPECT_TRUE(GameRun_EndedClean(r));
    const std::vector<std::string> got = GameRun_LinesBetween(r.output);
    ASSERT_EQ(got.size(), 5u) << r.output;
    EXPECT_EQ(got[0], std::to_string(Rgb(255, 0, 0))) << "point: the red texel up to the seam";
    EXPECT_EQ(got[1], std::to_string(Rgb(0, 0, 255))) << "point: the blue texel after it";
    const int mixed = std::stoi(got[2]);
    EXPECT_GT(mixed & 0xFF, 32) << "linear: red and blue mixed at the seam: " << got[2];
    EXPECT_GT(mixed >> 16 & 0xFF, 32) << "linear: red and blue mixed at the seam: " << got[2];
    EXPECT_EQ(got[3], std::to_string(Rgb(255, 0, 0))) << "repeat: the red texel again at u = 1.28";
    EXPECT_EQ(got[4], std::to_string(Rgb(0, 0, 255))) << "clamp: the blue texel stretched at u = 1.28";
}

// A white rectangle's pixel rows of a surface, x0 to x1 and y0 to y1.
std::string Rect(int x0, int y0, int x1, int y1, int colour) {
    const std::string c = std::to_string(colour);
    return "draw_rectangle_colour(" + std::to_string(x0) + ", " + std::to_string(y0) + ", " + std::to_string(x1) +
           ", " + std::to_string(y1) + ", " + c + ", " + c + ", " + c + ", " + c + ", false)\n";
}

// The stencil: a rectangle drawn with colour writes off and "always, replace" marks the left half with 1; "equal"
// then lets rectangles across the whole width through on the left half only, compared through the read mask (3
// and 1 read as 1), and a write mask of 0 keeps the mark under a later replace. Depth testing: a rectangle at a
// greater depth behind one drawn nearer is hidden where they overlap, and shows where the nearer one was drawn
// without depth writes. Fog: a fog that starts far before the drawing covers it with its colour, one that starts
// beyond it leaves it.
TEST_F(GpuStateGameRun, StencilDepthAndFogShowInWhatIsDrawn) {
    const int white = Rgb(255, 255, 255), red = Rgb(255, 0, 0), green = Rgb(0, 255, 0), blue = Rgb(0, 0, 255);
    const std::string create = "s = surface_create(48, 16)\n";
    const std::string step = R"(
surface_set_target(s)
draw_clear(4210752)
draw_clear_depth(1)
draw_clear_stencil(0)
gpu_set_stencil_enable(true)
gpu_set_stencil_func(8)
gpu_set_stencil_pass(3)
gpu_set_stencil_ref(1)
gpu_set_colourwriteenable(false, false, false, false)
)" + Rect(0, 0, 7, 15, white) + R"(
gpu_set_colourwriteenable(true, true, true, true)
gpu_set_stencil_func(3)
gpu_set_stencil_pass(1)
)" + Rect(0, 0, 15, 7, white) + R"(
gpu_set_stencil_ref(3)
gpu_set_stencil_read_mask(1)
)" + Rect(0, 4, 15, 7, red) + R"(
gpu_set_stencil_read_mask(255)
gpu_set_stencil_func(8)
gpu_set_stencil_pass(3)
gpu_set_stencil_ref(5)
gpu_set_stencil_write_mask(0)
gpu_set_colourwriteenable(false, false, false, false)
)" + Rect(0, 0, 15, 15, white) + R"(
gpu_set_colourwriteenable(true, true, true, true)
gpu_set_stencil_write_mask(255)
gpu_set_stencil_func(3)
gpu_set_stencil_ref(1)
)" + Rect(0, 8, 15, 15, green) + R"(
gpu_set_stencil_enable(false)
gpu_set_ztestenable(true)
gpu_set_zwriteenable(true)
gpu_set_depth(10)
)" + Rect(16, 0, 23, 7, red) + R"(
gpu_set_depth(20)
)" + Rect(16, 0, 31, 7, green) + R"(
gpu_set_zwriteenable(false)
gpu_set_depth(10)
)" + Rect(16, 8, 23, 15, red) + R"(
gpu_set_depth(20)
)" + Rect(16, 8, 31, 15, green) + R"(
gpu_set_zwriteenable(true)
gpu_set_ztestenable(false)
gpu_set_depth(0)
gpu_set_fog(true, 16711680, -100000, -99999)
)" + Rect(32, 0, 47, 7, white) + R"(
gpu_set_fog(true, 16711680, 100000, 200000)
)" + Rect(32, 8, 47, 15, white) + R"(
gpu_set_fog(false, 0, 0, 1)
surface_reset_target()
print("begin")
)";
    const std::vector<std::tuple<int, int, int, const char*>> probes = {
        {3, 2, white, "the stencil's mark lets the white through"},
        {11, 2, Rgb(64, 64, 64), "no mark, no white"},
        {3, 5, red, "3 read through the mask 1 equals 1"},
        {11, 5, Rgb(64, 64, 64), "no mark, no red"},
        {3, 12, green, "the mark kept by the write mask 0"},
        {11, 12, Rgb(64, 64, 64), "no mark, no green"},
        {19, 3, red, "the farther green hidden by the nearer red"},
        {27, 3, green, "the green where nothing nearer was drawn"},
        {19, 11, green, "the red wrote no depth"},
        {35, 3, blue, "all fog"},
        {43, 11, white, "no fog"},
    };
    std::string prints;
    for (const auto& [x, y, colour, what] : probes)
        prints += "print(surface_getpixel(s, " + std::to_string(x) + ", " + std::to_string(y) + "))\n";
    const EntryRunResult r = Run(create, step + prints + "print(\"end\")\n");
    EXPECT_TRUE(GameRun_EndedClean(r));
    const std::vector<std::string> got = GameRun_LinesBetween(r.output);
    ASSERT_EQ(got.size(), probes.size()) << r.output;
    for (size_t i = 0; i < probes.size(); ++i)
        EXPECT_EQ(got[i], std::to_string(std::get<2>(probes[i])))
            << "pixel (" << std::get<0>(probes[i]) << ", " << std::get<1>(probes[i]) << "): " << std::get<3>(probes[i]);
}

// The one-array forms take their values in the order of the separate arguments; arrays of the wrong length, and
// codes or counts the setters refuse, raise their messages (caught and printed by the game) and change nothing.
TEST_F(GpuStateGameRun, ArrayFormsAndRefusals) {
    // Arrays of 3, 4 and 16 numbers, made by the matrix built-ins.
    const std::string three = "matrix_transform_vertex(matrix_build_identity(), 1, 2, 3)";
    const auto four = [](const std::string& values) {
        return "matrix_transform_vertex(matrix_build_identity(), " + values + ")";
    };
    const std::string sixteen = "matrix_build(3, 4, 9, 10, 0, 0, 1, 1, 1)";
    std::vector<std::pair<std::string, std::string>> cases = {
        {"gpu_set_blendmode_ext(" + three + ")", ""},  // (1, 2, 3): the first two
        {"gpu_get_blendmode_ext_sepalpha()", "[ 1,2,1,2 ]"},
        {"gpu_set_colourwriteenable(" + four("1, 0, 1, 1") + ")", ""},
        {"gpu_get_colourwriteenable()", "[ 1,0,1,1 ]"},
        {"gpu_set_fog(" + four("1, 255, 5, 50") + ")", ""},
        {"gpu_get_fog()", "[ 1,4278190335,5,50 ]"},
        {"gpu_set_blendmode_ext_sepalpha(" + four("2, 1, 7, 8") + ")", ""},
        {"gpu_get_blendmode_ext_sepalpha()", "[ 2,1,7,8 ]"},
        {"gpu_set_colourwriteenable(" + three + ")",
         "!> caught: gpu_set_colourwriteenable() - invalid array (must be 4 values)"},
        {"gpu_set_fog(" + three + ")", "!> caught: gpu_set_fog() - invalid array (must be 4 values)"},
        {"gpu_set_blendmode_ext_sepalpha(" + sixteen + ")",
         "!> caught: gpu_set_blendmode_ext_sepalpha() - invalid array (must be 4 values)"},
        {"gpu_set_blendmode_ext(5)", "!> caught: gpu_set_blendmode_ext() - invalid array (must be 2 values)"},
        {"gpu_get_blendmode_ext_sepalpha()", "[ 2,1,7,8 ]"},
        {"gpu_get_colourwriteenable()", "[ 1,0,1,1 ]"},
        {"gpu_get_fog()", "[ 1,4278190335,5,50 ]"},
        {"gpu_set_stencil_fail(0)",
         "!> caught: Invalid argument stencil_op - should be one of the stencilop_* constants"},
        {"gpu_set_stencil_depth_fail(9)",
         "!> caught: Invalid argument stencil_op - should be one of the stencilop_* constants"},
        {"gpu_set_stencil_pass(-1)",
         "!> caught: Invalid argument stencil_op - should be one of the stencilop_* constants"},
        {"gpu_set_stencil_func(0)", "!> caught: Invalid argument cmp_func - should be one of the cmpfunc_* constants"},
        {"gpu_get_stencil_fail()", "1"},
        {"gpu_get_stencil_depth_fail()", "1"},
        {"gpu_get_stencil_pass()", "1"},
        {"gpu_get_stencil_func()", "8"},
        {"gpu_set_stencil_pass(8)", ""},
        {"gpu_get_stencil_pass()", "8"},
        {"gpu_set_tex_max_aniso(17)", "!gpu_set_tex_max_aniso() - value must be between 1 and 16"},
        {"gpu_set_tex_max_aniso_ext(9, 17)", "!gpu_set_tex_max_aniso() - value must be between 1 and 16"},
        {"gpu_set_tex_max_aniso(1)", ""},
        {"gpu_get_tex_max_aniso_ext(7)", "1"},
        {"gpu_set_blendequation_sepalpha(2)",
         "!> caught: gpu_set_blendequation() - should be passed two parameters"},
        {"gpu_set_tex_mip_bias_ext(1)",
         "!> caught: gpu_set_texmipbias_ext() - incorrect number of parameters, should be (stage,bias)"},
        {"gpu_get_tex_max_mip_ext()", "!> caught: gpu_get_texmaxmip_ext() - should take stage index"},
    };
    // Each line that can raise runs inside a try that prints what it caught.
    std::string step = "print(\"begin\")\n";
    std::vector<std::string> want;
    for (size_t i = 0; i < cases.size(); ++i) {
        const auto& [line, printed] = cases[i];
        if (printed.rfind("!> caught: ", 0) != 0) {
            step += (printed.empty() || printed[0] == '!' ? line : "print(" + line + ")") + "\n";
            if (!printed.empty())
                want.push_back(printed[0] == '!' ? printed.substr(1) : printed);
            continue;
        }
        const std::string guarded =
            gamesrc::TryPrintError("r" + std::to_string(i), ScriptText::Body(line + "\nprint(\"not refused\")"));
        for (size_t p = 0; p < guarded.size();) {
            const size_t e = guarded.find('\n', p);
            step += "asm " + guarded.substr(p, e - p) + "\n";
            p = e + 1;
        }
        want.push_back(printed.substr(1));
    }
    const EntryRunResult r = Run("", step + "print(\"end\")\n");
    EXPECT_TRUE(GameRun_EndedClean(r));
    EXPECT_EQ(GameRun_LinesBetween(r.output), want) << r.output;
}

// A game that in every frame builds, inverts and stacks matrices, reads the transforms, saves and restores the gpu
// state, takes the state as a map it destroys and reads the array getters holds as much memory at frame 1,000 as
// at frame 100.
TEST_F(GpuStateGameRun, StatesAndMatricesMadeEveryFrameLeaveNothingBehind) {
    using framescript::AtFrame;
    using framescript::kShowMemory;
    const std::string step = framescript::kCountFrame + std::string(R"(
look = matrix_build_lookat(10, 2, 3, 0, 2, 3, 0, 0, 1)
inverse = matrix_inverse(look)
matrix_stack_push(inverse)
matrix_stack_push()
top = matrix_stack_top()
matrix_stack_pop()
matrix_stack_pop()
view = matrix_get(0)
projection = matrix_build_projection_perspective_fov(60, 2, 1, 100)
gpu_push_state()
gpu_set_blendmode_ext_sepalpha(2, 1, 7, 8)
gpu_set_fog(true, 255, 5, 50)
gpu_pop_state()
state = gpu_get_state()
ds_map_destroy(state)
fog = gpu_get_fog()
mask = gpu_get_colourwriteenable()
factors = gpu_get_blendmode_ext_sepalpha()
equations = gpu_get_blendequation_sepalpha()
)") + AtFrame(100, kShowMemory) +
                             AtFrame(1000, kShowMemory + std::string("print(gpu_get_fog())\n"
                                                                     "print(matrix_stack_is_empty())\ngame_end()\n"));
    const EntryRunResult r = Run("game_set_speed(100000, 0)\nframe = 0\n", step, false);
    EXPECT_TRUE(GameRun_EndedClean(r));
    EXPECT_TRUE(framescript::MemoryFlat(r.output, 100, 1000));
    EXPECT_NE(r.output.find("\n[ 0,0,0,1 ]\n1\n"), std::string::npos) << r.output;
}

// A game that restarts with levels of the state stack still pushed starts again from the state the game was
// prepared with: its blend mode is the normal one, not the one saved on the levels it left. (The matrix stack,
// which a restart leaves as it was, tells the second run from the first.)
TEST_F(GpuStateGameRun, ARestartStartsFromThePreparedStateWhateverTheStackHeld) {
    const std::string create = R"(
asm call.i matrix_stack_is_empty 0
asm conv.v.b
asm bf second
gpu_set_blendmode(1)
gpu_set_tex_filter_ext(3, true)
gpu_set_stencil_ref(7)
gpu_push_state()
gpu_push_state()
gpu_push_state()
gpu_set_blendmode(2)
matrix_stack_push()
game_restart()
asm b done
asm second:
matrix_stack_pop()
print("begin")
print(gpu_get_blendmode())
print(gpu_get_stencil_ref())
print(gpu_get_tex_filter_ext(3))
gpu_pop_state()
print(gpu_get_stencil_ref())
print("end")
game_end()
asm done:
)";
    const EntryRunResult r = Run(create, "", false);
    EXPECT_TRUE(GameRun_EndedClean(r));
    EXPECT_EQ(GameRun_LinesBetween(r.output), (std::vector<std::string>{"0", "0", "0", "0"})) << r.output;
}

// Every stage starts with the filtering of the game's interpolation option (window option 8): linear with it,
// point without. A surface target saves the sprite-culling switch and its reset restores it.
TEST_F(GpuStateGameRun, TheInterpolationOptionAndTheSurfaceTargetsSwitches) {
    const std::vector<std::pair<std::string, std::string>> filters = {
        {"gpu_get_tex_filter()", "1"},
        {"gpu_get_tex_filter_ext(7)", "1"},
    };
    windowFlags_ = 8;
    ExpectPrinted("", filters);
    windowFlags_ = 0;
    ExpectPrinted("s = surface_create(8, 8)", {
                                                  {"gpu_get_tex_filter()", "0"},
                                                  {"gpu_get_tex_filter_ext(7)", "0"},
                                                  {"gpu_set_sprite_cull(false)", ""},
                                                  {"surface_set_target(s)", ""},
                                                  {"gpu_set_sprite_cull(true)", ""},
                                                  {"gpu_get_sprite_cull()", "1"},
                                                  {"surface_reset_target()", ""},
                                                  {"gpu_get_sprite_cull()", "0"},
                                              });
}

}  // namespace
