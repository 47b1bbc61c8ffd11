// A game run through the built player in a real window under Xvfb: the application surface it draws reaches the
// window the right way up, with its Draw GUI output over it (scaled to a GUI of another size, and brought back from
// the window's buffer for a draw that needs the frame's depth buffer), as the X server shows the window. Skips when
// Xvfb or xdotool is missing or Xvfb does not start.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "tests/graphics/GameRunFixture.h"
#include "tests/graphics/X11Pixels.h"
#include "tests/input/PlayerWindowX11.h"

namespace fs = std::filesystem;

namespace {

constexpr int32_t kStep = 3, kDraw = 8, kDrawGui = 64;

// A 160 x 120 game whose Draw fills the surface blue with a red top half, whose Draw GUI runs gui, and whose Step
// ends the game once a file "stop" exists.
bool WriteGame(const fs::path& path, const std::string& gui) {
    GameDataWriter w;
    w.general.gameName = "AppSurfaceWindow";
    w.general.windowWidth = 160;
    w.general.windowHeight = 120;
    const std::string text =
        ".code ev_draw\n" +
        ScriptText::Body("draw_clear(16711680)\ndraw_rectangle_colour(0, 0, 159, 59, 255, 255, 255, 255, false)") +
        ".code ev_gui\n" + ScriptText::Body(gui) + ".code ev_step\n" +
        ScriptText::Body("stop = file_exists(\"stop\")") +
        "    push.v global.stop\n    push.i 1\n    set.i.v eq\n    bf keep_going\n" + ScriptText::Body("game_end()") +
        "keep_going:\n";
    std::string error;
    std::map<std::string, int> code;
    if (!Assembler_Assemble(text, w, &error, &code)) {
        ADD_FAILURE() << error << "\n" << text;
        return false;
    }
    ObjectChunk_Add(w, {GameRun_Object("obj_window", {{kStep, 0, code["ev_step"]},
                                                      {kDraw, 0, code["ev_draw"]},
                                                      {kDraw, kDrawGui, code["ev_gui"]}})});
    GameRun_AddOneInstanceRoom(w, "rm_window", 160, 120);
    return w.WriteFile(path.string());
}

TEST(AppSurfaceWindowX11, TheSurfaceAndTheGuiOverItReachTheWindow) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    struct Case {
        const char* gui;
        int64_t atGui;  // the window's colour at (120, 95), 0xRRGGBB
    } cases[] = {
        {"draw_rectangle_colour(100, 80, 139, 109, 65280, 65280, 65280, 65280, false)", 0x00FF00},
        {"draw_set_alpha(1)", 0x0000FF},
        // A GUI of half the window's size is drawn at twice its size.
        {"display_set_gui_size(80, 60)\ndraw_rectangle_colour(50, 40, 69, 54, 65280, 65280, 65280, 65280, false)",
         0x00FF00},
        // A depth-tested draw, which the window's buffer cannot take, after one into it: the frame is read back
        // from the window the right way up.
        {"draw_rectangle_colour(100, 80, 139, 109, 65280, 65280, 65280, 65280, false)\ngpu_set_ztestenable(true)\n"
         "draw_rectangle_colour(0, 0, 3, 3, 65280, 65280, 65280, 65280, false)",
         0x00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gui);
        const fs::path dir = GameRun_TestDir("tavell_appsurface_x11");
        fs::create_directories(dir / "xdg" / "AppSurfaceWindow");
        ASSERT_TRUE(WriteGame(dir / "window.win", c.gui));
        // Set before the player's thread starts: a fork that meets another thread's setenv can leave the child
        // waiting on the environment's lock.
        setenv("DISPLAY", server.Display().c_str(), 1);
        EntryRunResult run;
        std::thread player([&] {
            run = EntryRun({"-noaudio", "-game", (dir / "window.win").string()}, dir,
                           {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11", "TAVELL_GL_DEBUG=1",
                            "XDG_DATA_HOME=" + (dir / "xdg").string()});
        });
        std::string search;
        const std::string id = FindPlayerWindow(20000, &search);
        int64_t top = -1, bottom = -1, gui = -1;
        if (!id.empty()) {
            const unsigned long xid = std::stoul(id);
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            do {
                top = X11_WindowPixel(xid, 80, 20);
                bottom = X11_WindowPixel(xid, 20, 100);
                gui = X11_WindowPixel(xid, 120, 95);
                if (top == 0xFF0000 && bottom == 0x0000FF && gui == c.atGui) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            } while (std::chrono::steady_clock::now() < end);
        }
        for (const fs::path& stop : {dir / "stop", dir / "xdg" / "AppSurfaceWindow" / "stop"}) std::ofstream(stop) << 1;
        player.join();
        EXPECT_FALSE(id.empty()) << search;
        EXPECT_EQ(top, 0xFF0000) << std::hex << top << "\n" << run.output;
        EXPECT_EQ(bottom, 0x0000FF) << std::hex << bottom;
        EXPECT_EQ(gui, c.atGui) << std::hex << gui;
        EXPECT_TRUE(GameRun_EndedClean(run));
        fs::remove_all(dir);
    }
}

}  // namespace
