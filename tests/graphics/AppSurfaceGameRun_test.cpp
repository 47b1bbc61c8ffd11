// Games run through the built player that look at the window's last frame between frames (draw_getpixel and
// screen_save in a Step), draw into the application surface outside the Draw events, resize it, and draw their
// GUI over its composite: each sees the frame as it was shown. A game that cannot read the window back has its GUI
// drawn straight into the window's buffer, with the same pixels. With automatic drawing off the game draws the
// surface into the window itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "graphics/ImageDecode.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class AppSurfaceGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_appsurface");
        fs::create_directories(dir_ / "xdg");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 64 x 48 game of one instance with these events (type, number, script), run until an event ends it.
    EntryRunResult Run(const std::vector<std::pair<std::pair<int32_t, int32_t>, std::string>>& events) {
        GameDataWriter w;
        w.general.gameName = "AppSurfaceGame";
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        std::map<std::string, std::string> scripts;
        for (size_t i = 0; i < events.size(); ++i)
            scripts["ev" + std::to_string(i)] = events[i].second;
        std::map<std::string, int> code = GameRun_Assemble(w, scripts);
        std::vector<ObjectEventSpec> specs;
        for (size_t i = 0; i < events.size(); ++i)
            specs.push_back({events[i].first.first, events[i].first.second, code["ev" + std::to_string(i)]});
        ObjectChunk_Add(w, {GameRun_Object("obj_frames", specs)});
        GameRun_AddOneInstanceRoom(w, "rm_frames", 64, 48);
        const std::string path = (dir_ / "frames.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        return EntryRun({"-noaudio", "-game", path}, dir_,
                        {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(), "TAVELL_GL_DEBUG=1",
                         "XDG_DATA_HOME=" + (dir_ / "xdg").string()});
    }

    fs::path dir_;
};

constexpr int32_t kAlarm = 2, kDraw = 8;
constexpr int32_t kDrawGui = 64;

// The Draw event fills the application surface with global col and puts a 16 x 12 white block at its top left.
const char* const kDrawSurface = "draw_clear(col)\ndraw_rectangle_colour(0, 0, 15, 11, 16777215, 16777215, 16777215, "
                                 "16777215, false)";

// Prints what the Step sees of the last frame at a pixel of the block, one below it, and one of the bottom rows.
// The application surface's id is kept in global app.
std::string PrintLastFrame(const std::string& tag) {
    return "asm push.v builtin.application_surface\nasm pop.v.v global.app\nprint(\"" + tag +
           "\")\nprint(draw_getpixel(4, 4))\nprint(draw_getpixel(4, 20))\nprint(draw_getpixel(60, 44))";
}

TEST_F(AppSurfaceGameRun, StepsSeeTheLastFrameThroughSurfaceDrawingAndResizes) {
    // Frames drawn in red, then with the surface at half size in green (stretched over the window), then back at
    // full size in blue.
    const std::string create = "col = 255\nalarm_set(0, 2)\nalarm_set(1, 3)\nalarm_set(2, 4)\nalarm_set(3, 5)";
    const std::string red = PrintLastFrame("red") + "\nprint(surface_getpixel(app, 4, 20))" +
                            "\nsurface_resize(app, 32, 24)\ncol = 65280";
    const std::string green = PrintLastFrame("green") + "\nprint(surface_get_width(app))" +
                              "\nsurface_resize(app, 64, 48)\ncol = 16711680";
    // The surface is cleared to yellow in the Step before the Step looks at the last frame.
    const std::string blue = "asm push.v builtin.application_surface\nasm pop.v.v global.app\n"
                             "surface_set_target(app)\ndraw_clear(65535)\nsurface_reset_target()\n" +
                             PrintLastFrame("blue") + "\nprint(surface_getpixel(app, 4, 20))";
    const EntryRunResult r = Run({{{EVENT_CREATE, 0}, create},
                                  {{kDraw, 0}, kDrawSurface},
                                  {{kAlarm, 0}, red},
                                  {{kAlarm, 1}, green},
                                  {{kAlarm, 2}, blue},
                                  {{kAlarm, 3}, "game_end()"}});
    ASSERT_TRUE(GameRun_EndedClean(r));
    RoomRun_ExpectLines(r, {"red", "16777215", "255", "255", "255",
                            // The half-size surface shows the whole room: the block stays 16 x 12 in the window.
                            "green", "16777215", "65280", "65280", "32",
                            // Back at full size; the Step's clear of the surface changes nothing shown.
                            "blue", "16777215", "16711680", "16711680", "65535"});
    // The last frame's Draw filled the surface with blue again.
    GameRun_ExpectDrawn(r, dir_, {{0, 0, 16, 12, 0xFFFFFF, "the block"}, {16, 12, 64, 48, 0xFF0000, "the surface"}});
}

TEST_F(AppSurfaceGameRun, DrawGuiDrawsOverTheCompositeAndTheNextStepSeesIt) {
    struct Case {
        const char* gui;
        uint32_t atBlock;  // the colour the frame has at (24, 20)
        const char* seen;  // what the next Step reads there
    } cases[] = {
        {"draw_rectangle_colour(20, 16, 29, 25, 255, 255, 255, 255, false)", 0x0000FF, "255"},
        {"draw_set_alpha(1)", 0xFF0000, "16711680"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gui);
        const EntryRunResult r = Run({{{EVENT_CREATE, 0}, "col = 16711680\nalarm_set(0, 2)"},
                                      {{kDraw, 0}, kDrawSurface},
                                      {{kDraw, kDrawGui}, c.gui},
                                      {{kAlarm, 0}, "print(draw_getpixel(24, 20))\nprint(draw_getpixel(40, 40))\n"
                                                    "game_end()"}});
        ASSERT_TRUE(GameRun_EndedClean(r));
        RoomRun_ExpectLines(r, {c.seen, "16711680"});
        GameRun_ExpectDrawn(r, dir_,
                            {{20, 16, 30, 26, c.atBlock, "the GUI's block, or the surface where none is drawn"},
                             {0, 0, 16, 12, 0xFFFFFF, "the surface's block under the GUI"},
                             {32, 30, 64, 48, 0xFF0000, "the surface"}});
    }
}

// The GUI pass drawn over the composite gives the same frame whether or not the game's code can read the window
// back: with no reader named, the frame is finished in the window's buffer (or brought back into the frame target
// when a draw needs what only it has); a never-run alarm that names draw_getpixel keeps the frame target.
TEST_F(AppSurfaceGameRun, GuiOutputDrawnIntoTheWindowHasTheFrameTargetsPixels) {
    const std::string rect = "draw_rectangle_colour(20, 16, 29, 25, 255, 255, 255, 255, false)";
    const std::string surface = "asm push.v builtin.application_surface\nasm pop.v.v global.app\n";
    const std::string zOff = "\ngpu_set_zfunc(4)\ngpu_set_ztestenable(false)";
    struct Case {
        const char* name;
        std::string gui;
        int64_t atBlock;  // the colour at (24, 20), or -1 when only the match is checked
    } cases[] = {
        {"a rectangle", rect, 0x0000FF},
        {"text", "draw_set_colour(65280)\ndraw_text(18, 14, \"WMW\")", -1},
        {"a GUI of half the window's size", "display_set_gui_size(32, 24)\n"
                                            "draw_rectangle_colour(10, 8, 14, 12, 255, 255, 255, 255, false)",
         0x0000FF},
        {"blending with the frame's alpha", "gpu_set_blendmode_ext(7, 8)\n" + rect + "\ngpu_set_blendmode(0)", -1},
        // The GUI's depth 0 fails a greater-than test against the frame's cleared depth: nothing is drawn (the
        // test is turned off again for the next frame's Draw).
        {"a depth-tested draw first", "gpu_set_ztestenable(true)\ngpu_set_zfunc(5)\n" + rect + zOff, 0xFF0000},
        {"a depth-tested draw after one into the window",
         rect + "\ngpu_set_ztestenable(true)\ngpu_set_zfunc(5)\n"
                "draw_rectangle_colour(0, 0, 49, 39, 65280, 65280, 65280, 65280, false)" + zOff,
         0x0000FF},
        {"a clear of the window", "draw_clear(65280)", 0x00FF00},
        {"the surface drawn into after its composite",
         surface + "surface_set_target(app)\ndraw_clear(65535)\nsurface_reset_target()\n" + rect, 0x0000FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> frames[2];
        for (const bool reads : {false, true}) {
            std::vector<std::pair<std::pair<int32_t, int32_t>, std::string>> events = {
                {{EVENT_CREATE, 0}, "col = 16711680\nalarm_set(0, 3)"},
                {{kDraw, 0}, kDrawSurface},
                {{kDraw, kDrawGui}, c.gui},
                {{kAlarm, 0}, "game_end()"}};
            if (reads) events.push_back({{kAlarm, 11}, "print(draw_getpixel(0, 0))"});
            const EntryRunResult r = Run(events);
            ASSERT_TRUE(GameRun_EndedClean(r)) << r.output;
            const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
            ASSERT_EQ(f.width, 64u);
            frames[reads] = f.pixels;
            if (c.atBlock >= 0) {
                EXPECT_EQ(f.At(24, 20), uint32_t(c.atBlock)) << std::hex << f.At(24, 20) << r.output;
            }
            if (c.atBlock != 0x00FF00) {
                EXPECT_EQ(f.At(4, 4), 0xFFFFFFu) << "the surface's block under the GUI";
            }
        }
        EXPECT_TRUE(frames[0] == frames[1]) << "the frame finished in the window differs from the frame target's";
    }
}

// A room that does not clear the window and draws no composite shows its GUI output over the last frame of the
// room before it, that frame's GUI output included, whether or not that frame could be finished in the window's
// buffer (a never-run alarm naming draw_getpixel keeps every frame in the frame target).
TEST_F(AppSurfaceGameRun, ARoomThatDoesNotClearShowsThePreviousRoomsLastFrame) {
    std::vector<uint32_t> frames[2];
    for (const bool reads : {false, true}) {
        SCOPED_TRACE(reads ? "a reader named" : "no reader named");
        GameDataWriter w;
        w.general.gameName = "AppSurfaceGame";
        w.general.windowWidth = 64;
        w.general.windowHeight = 48;
        std::map<std::string, std::string> scripts = {
            {"a_create", "col = 16711680\nalarm_set(0, 3)"},
            {"a_draw", kDrawSurface},
            {"a_gui", "draw_rectangle_colour(20, 16, 29, 25, 255, 255, 255, 255, false)"},
            {"a_alarm", "room_goto_next()"},
            // The surface is drawn in green in this room, but not composited.
            {"b_create", "col = 65280\napplication_surface_draw_enable(false)\nalarm_set(0, 2)"},
            {"b_gui", "draw_rectangle_colour(48, 36, 57, 43, 65280, 65280, 65280, 65280, false)"},
            {"b_alarm", "game_end()"}};
        if (reads) scripts["reader"] = "print(draw_getpixel(0, 0))";
        std::map<std::string, int> code = GameRun_Assemble(w, scripts);
        std::vector<ObjectEventSpec> a = {{EVENT_CREATE, 0, code["a_create"]},
                                          {kDraw, 0, code["a_draw"]},
                                          {kDraw, kDrawGui, code["a_gui"]},
                                          {kAlarm, 0, code["a_alarm"]}};
        if (reads) a.push_back({kAlarm, 11, code["reader"]});
        ObjectChunk_Add(w, {GameRun_Object("obj_a", a),
                            GameRun_Object("obj_b", {{EVENT_CREATE, 0, code["b_create"]},
                                                     {kDraw, 0, code["a_draw"]},
                                                     {kDraw, kDrawGui, code["b_gui"]},
                                                     {kAlarm, 0, code["b_alarm"]}})});
        std::vector<RoomSpec> rooms(2);
        for (int32_t i = 0; i < 2; ++i) {
            rooms[i].name = i == 0 ? "rm_clears" : "rm_keeps";
            rooms[i].width = 64;
            rooms[i].height = 48;
            rooms[i].instances = {{0, 0, i, 100001 + i}};
            rooms[i].creationOrder = {100001 + i};
        }
        rooms[1].clearDisplayBuffer = false;
        RoomChunk_Add(w, rooms);
        w.general.roomOrder = {0, 1};
        w.general.lastInstanceId = 100002;
        const std::string path = (dir_ / "frames.win").string();
        ASSERT_TRUE(w.WriteFile(path));
        const EntryRunResult r = EntryRun({"-noaudio", "-game", path}, dir_,
                                          {"TAVELL_TEST_FRAME=" + (dir_ / "frame.ppm").string(),
                                           "XDG_DATA_HOME=" + (dir_ / "xdg").string()});
        ASSERT_TRUE(GameRun_EndedClean(r)) << r.output;
        const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
        ASSERT_EQ(f.width, 64u);
        EXPECT_EQ(f.At(24, 20), 0x0000FFu) << "the first room's GUI output";
        EXPECT_EQ(f.At(4, 4), 0xFFFFFFu) << "the first room's block";
        EXPECT_EQ(f.At(40, 40), 0xFF0000u) << "the first room's surface";
        EXPECT_EQ(f.At(52, 40), 0x00FF00u) << "this room's GUI output";
        frames[reads] = f.pixels;
    }
    EXPECT_TRUE(frames[0] == frames[1]);
}

TEST_F(AppSurfaceGameRun, ScreenSaveInTheNextStepSavesTheGuiOverTheComposite) {
    const EntryRunResult r =
        Run({{{EVENT_CREATE, 0}, "col = 16711680\nalarm_set(0, 2)"},
             {{kDraw, 0}, kDrawSurface},
             {{kDraw, kDrawGui}, "draw_rectangle_colour(20, 16, 29, 25, 255, 255, 255, 255, false)"},
             {{kAlarm, 0}, "screen_save(\"shot.png\")\ngame_end()"}});
    ASSERT_TRUE(GameRun_EndedClean(r));
    fs::path shot;
    for (const fs::path& p : {dir_ / "shot.png", dir_ / "xdg" / "AppSurfaceGame" / "shot.png"})
        if (fs::exists(p)) shot = p;
    ASSERT_FALSE(shot.empty()) << r.output;
    const std::vector<uint8_t> png = ImageTools_Read(shot);
    int32_t w = 0, h = 0;
    uint8_t* pixels = Image_DecodePNGJob(png.data(), png.size(), &w, &h);
    ASSERT_TRUE(pixels);
    ASSERT_EQ(w, 64);
    ASSERT_EQ(h, 48);
    auto at = [&](int32_t x, int32_t y) {
        const uint8_t* p = pixels + (size_t(y) * size_t(w) + size_t(x)) * 4;
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    };
    EXPECT_EQ(at(24, 20), 0x0000FFu) << "the GUI's block";
    EXPECT_EQ(at(4, 4), 0xFFFFFFu) << "the surface's block";
    EXPECT_EQ(at(40, 40), 0xFF0000u) << "the surface";
    MemoryManager::Free(pixels);
}

// screen_save_part saves the part of its rectangle that lies in the 64 x 48 window: a negative corner shortens the
// size by as much, and a rectangle with nothing left in the window saves no file.
TEST_F(AppSurfaceGameRun, ScreenSavePartSavesOnlyThePartInsideTheWindow) {
    struct Case {
        const char* name;
        int32_t x, y, w, h;
        int32_t savedW, savedH;  // 0: no file
        uint32_t topLeft;        // the saved image's first pixel: the white block or the red surface
    };
    const Case cases[] = {
        {"left.png", -10, 0, 40, 48, 30, 48, 0xFFFFFFu},
        {"corner.png", 50, 40, 100, 100, 14, 8, 0xFF0000u},
        {"outside.png", 64, 0, 10, 10, 0, 0, 0},
        {"negative.png", 0, 0, -5, 10, 0, 0, 0},
        // The corner and the size together are below the 32-bit range: still nothing left.
        {"far.png", -2000000000, 0, -2000000000, 10, 0, 0, 0},
    };
    std::string save;
    for (const Case& c : cases)
        save += "screen_save_part(\"" + std::string(c.name) + "\", " + std::to_string(c.x) + ", " +
                std::to_string(c.y) + ", " + std::to_string(c.w) + ", " + std::to_string(c.h) + ")\n";
    const EntryRunResult r = Run({{{EVENT_CREATE, 0}, "col = 16711680\nalarm_set(0, 2)"},
                                  {{kDraw, 0}, kDrawSurface},
                                  {{kAlarm, 0}, save + "game_end()"}});
    ASSERT_TRUE(GameRun_EndedClean(r)) << r.output;
    for (const Case& c : cases) {
        const fs::path shot = dir_ / "xdg" / "AppSurfaceGame" / c.name;
        if (c.savedW == 0) {
            EXPECT_FALSE(fs::exists(shot)) << c.name;
            continue;
        }
        ASSERT_TRUE(fs::exists(shot)) << c.name << "\n" << r.output;
        const std::vector<uint8_t> png = ImageTools_Read(shot);
        int32_t w = 0, h = 0;
        uint8_t* pixels = Image_DecodePNGJob(png.data(), png.size(), &w, &h);
        ASSERT_TRUE(pixels) << c.name;
        EXPECT_EQ(w, c.savedW) << c.name;
        EXPECT_EQ(h, c.savedH) << c.name;
        EXPECT_EQ(uint32_t(pixels[0]) | uint32_t(pixels[1]) << 8 | uint32_t(pixels[2]) << 16, c.topLeft) << c.name;
        MemoryManager::Free(pixels);
    }
}


// With automatic drawing off the room's surface is not put in the window: the window keeps its clear colour,
// unless the Post-Draw event draws the surface itself, here 32 pixels to the right.
TEST_F(AppSurfaceGameRun, WithoutAutomaticDrawingTheGameDrawsTheSurfaceItself) {
    constexpr int32_t kPostDraw = 77;
    const std::string create = "col = 16711680\napplication_surface_draw_enable(false)\nalarm_set(0, 2)";
    const std::string post = "asm push.v builtin.application_surface\nasm pop.v.v global.app\n"
                             "draw_surface(app, 32, 0)";
    for (const bool drawsItself : {false, true}) {
        SCOPED_TRACE(drawsItself ? "drawn in Post-Draw" : "not drawn");
        std::vector<std::pair<std::pair<int32_t, int32_t>, std::string>> events = {
            {{EVENT_CREATE, 0}, create}, {{kDraw, 0}, kDrawSurface}, {{kAlarm, 0}, "game_end()"}};
        if (drawsItself)
            events.push_back({{kDraw, kPostDraw}, post});
        const EntryRunResult r = Run(events);
        ASSERT_TRUE(GameRun_EndedClean(r));
        if (drawsItself)
            GameRun_ExpectDrawn(r, dir_,
                                {{0, 0, 32, 48, 0, "left of the surface"},
                                 {32, 0, 48, 12, 0xFFFFFF, "the block, 32 to the right"},
                                 {48, 12, 64, 48, 0xFF0000, "the surface"}});
        else
            GameRun_ExpectDrawn(r, dir_, {{0, 0, 64, 48, 0, "the window's clear colour only"}});
    }
}

}  // namespace
