// Games run through the built player whose surface, sprite, font and camera calls take a struct argument: reading it
// runs its valueOf, which may free the surface, sprite, font or camera the call has already looked up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/game/EntryRun.h"
#include "tests/game/ScriptGame.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class ArgumentScriptGame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_argscript");
        fs::create_directories(dir_ / "home");
        fs::create_directories(dir_ / "xdg");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A game with a window (SDL's offscreen driver) whose one global script is the script text; scripts is
    // assembler text of further code entries (the first .script is function 100000).
    EntryRunResult RunScript(const std::string& script, const std::string& scripts) {
        const std::string path = (dir_ / "data.win").string();
        if (!ScriptGame_Write(path, script, scripts)) return {};
        return EntryRun({"-noaudio", "-game", path}, dir_,
                        {"HOME=" + (dir_ / "home").string(), "XDG_DATA_HOME=" + (dir_ / "xdg").string()});
    }

    fs::path dir_;
};

// The call goes on with nothing freed in its hands: a surface, sprite or font that the valueOf freed is refused
// with the error for one that does not exist, and the game ends there. (Before, the call went on with the freed
// record.)
TEST_F(ArgumentScriptGame, AConversionThatFreesTheSurfaceSpriteOrFontIsRefusedAsMissing) {
    std::string scripts;
    const char* frees[][2] = {{"surface_free(sf)", "1"}, {"sprite_delete(sp)", "1"}, {"font_delete(f)", "65"}};
    for (int i = 0; i < 3; ++i) {
        const std::string name = "bvl_Script_free" + std::to_string(i);
        scripts += ".code " + name + "\n.script " + name + "\n" +
                   ScriptText::Body(std::string(frees[i][0]) + "\nasm push.i " + frees[i][1] +
                                    "\nasm conv.i.v\nasm ret.v\n");
    }
    const std::string made = R"(
sf = surface_create(8, 8)
d = surface_create(8, 8)
sp = sprite_create_from_surface(d, 0, 0, 8, 8, false, false, 0, 0)
f = font_add("DejaVuSans.ttf", 12, false, false, 32, 127)
V = @@NewObject@@("valueOf", method(-1, 100000))
W = @@NewObject@@("valueOf", method(-1, 100001))
G = @@NewObject@@("valueOf", method(-1, 100002))
)";
    const std::string surface = "Trying to use non-existing surface.";
    const std::string sprite = " argument 1 invalid reference to (sprite)";
    struct Case {
        const char* call;
        std::string error;
    };
    const Case cases[] = {
        {"draw_surface(sf, V, 0)", surface},
        {"draw_surface_ext(sf, 0, 0, 1, 1, 0, V, 1)", surface},
        {"draw_surface_stretched(sf, 0, 0, V, 4)", surface},
        {"draw_surface_stretched_ext(sf, 0, 0, 4, 4, V, 1)", surface},
        {"draw_surface_general(sf, 0, 0, 4, 4, 0, 0, 1, 1, 0, V, 0, 0, 0, 1)", surface},
        {"draw_surface_tiled_ext(sf, 0, 0, 1, 1, V, 1)", surface},
        {"surface_getpixel(sf, V, 0)", surface},
        {"surface_copy_part(d, 0, 0, sf, 0, 0, V, 1)", surface},
        {"sprite_set_offset(sp, W, 0)", "sprite_set_offset" + sprite},
        {"sprite_set_bbox_mode(sp, W)", "sprite_set_bbox_mode" + sprite},
        {"sprite_set_bbox(sp, 0, 0, W, 4)", "sprite_set_bbox" + sprite},
        {"sprite_collision_mask(sp, false, 2, 0, 0, 4, 4, W, 0)", "sprite_collision_mask" + sprite},
        {"sprite_set_speed(sp, W, 0)", "sprite_set_speed" + sprite},
        {"sprite_get_texture(sp, W)", "sprite_get_texture" + sprite},
        {"sprite_get_uvs(sp, W)", "sprite_get_uvs" + sprite},
        {"sprite_save(sp, W, \"frame.png\")", "sprite_save" + sprite},
        {"font_cache_glyph(f, G)", "trying to get texture from non-existing font"},
    };
    for (const Case& c : cases) {
        const EntryRunResult r = RunScript(made + c.call + "\nprint(\"not reached\")\n", scripts);
        EXPECT_EQ(r.status, 1) << c.call << "\n" << r.output;
        EXPECT_NE(r.output.find(c.error), std::string::npos) << c.call << "\n" << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << c.call << "\n" << r.output;
    }
}

// The valueOf destroys another camera and the camera c the call names, and makes c2, which takes the other's id and
// may take c's record: the call sets nothing of c2, which keeps the view it was made with. A call that kept the
// camera it looked up before the read would give c2 the struct's number (7).
TEST_F(ArgumentScriptGame, ACameraSetterWhoseNumberDestroysTheCameraLeavesTheNextCameraAlone) {
    const std::string scripts = ".code bvl_Script_remake\n.script bvl_Script_remake\n" +
                                ScriptText::Body("camera_destroy(other)\ncamera_destroy(c)\n"
                                                 "c2 = camera_create_view(0, 0, 64, 48)\n"
                                                 "asm push.i 7\nasm conv.i.v\nasm ret.v\n");
    struct Case {
        const char* call;
        const char* get;
        const char* untouched;
    };
    const Case cases[] = {
        {"camera_set_view_pos(c, V, 0)", "camera_get_view_x(c2)", "0"},
        {"camera_set_view_size(c, 64, V)", "camera_get_view_height(c2)", "48"},
        {"camera_set_view_speed(c, V, 0)", "camera_get_view_speed_x(c2)", "-1"},
        {"camera_set_view_border(c, V, 0)", "camera_get_view_border_x(c2)", "0"},
        {"camera_set_view_angle(c, V)", "camera_get_view_angle(c2)", "0"},
        {"camera_set_view_target(c, V)", "camera_get_view_target(c2)", "-1"},
    };
    for (const Case& c : cases) {
        const std::string script = "other = camera_create_view(0, 0, 64, 48)\nc = camera_create_view(0, 0, 64, 48)\n"
                                   "V = @@NewObject@@(\"valueOf\", method(-1, 100000))\n" +
                                   std::string(c.call) + "\nprint(" + c.get + ")\nprint(\"done\")\n";
        const EntryRunResult r = RunScript(script, scripts);
        EXPECT_EQ(r.status, 0) << c.call << "\n" << r.output;
        EXPECT_NE(r.output.find(std::string("\n") + c.untouched + "\ndone\n"), std::string::npos)
            << c.call << "\n" << r.output;
    }
}

}  // namespace

