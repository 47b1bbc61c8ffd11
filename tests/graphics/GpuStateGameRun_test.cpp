// Games run through the built player that set the gpu_* render and sampler states and read them back, save and
// restore them on the state stack, and draw under them into a surface whose pixels they read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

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

    // A 64 x 48 game with one object whose Create and Step events run the scripts; the Step ends the game.
    EntryRunResult Run(const std::string& create, const std::string& step) {
        GameDataWriter w;
        w.general.gameName = "GpuStateGame";
        if (!GameRun_AddOneObject(w, create, step))
            return {};
        const std::string path = (dir_ / "gpustate.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, dir_, {"TAVELL_GL_DEBUG=1"});
    }

    // The lines of the output between the line "begin" and the line "end".
    static std::vector<std::string> Between(const std::string& output) {
        std::vector<std::string> lines;
        bool on = false;
        for (size_t p = 0; p < output.size();) {
            size_t e = output.find('\n', p);
            if (e == std::string::npos)
                e = output.size();
            const std::string line = output.substr(p, e - p);
            p = e + 1;
            if (line == "end")
                break;
            if (on)
                lines.push_back(line);
            if (line == "begin")
                on = true;
        }
        return lines;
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
        const std::vector<std::string> got = Between(r.output);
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

}  // namespace
