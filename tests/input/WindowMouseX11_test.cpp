// The window mouse built-ins in a game run through the player in its real window under Xvfb: once the window has
// the focus the game puts the pointer at a window position with window_mouse_set and then at a screen position with
// display_mouse_set, and reads it back in window, room, view, GUI (of the window's size, then of half of it) and
// screen coordinates; every frame's mouse delta is the move since the frame before. The view forms of the setter
// do nothing on this platform.
#include <cstdio>
#include <thread>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/input/FocusedGameX11.h"
#include "tests/input/InputGame.h"

namespace {

const char* const kReport =
    "wx = window_mouse_get_x()\nwy = window_mouse_get_y()\n"
    "print(\"{0}: window {1} {2} room {3} {4} gui {5} {6}\", label, wx, wy, device_mouse_x(0), device_mouse_y(0), "
    "device_mouse_x_to_gui(0), device_mouse_y_to_gui(0))\n"
    "print(\"{0}: views {1} {2} view0 {3} {4} view1 {5} {6}\", label, window_views_mouse_get_x(), "
    "window_views_mouse_get_y(), window_view_mouse_get_x(0), window_view_mouse_get_y(0), "
    "window_view_mouse_get_x(1), window_view_mouse_get_y(1))\n"
    "sx = display_mouse_get_x()\nsy = display_mouse_get_y()\nox = window_get_x()\noy = window_get_y()\n"
    "print(\"{0}: screen {1} {2} window at {3} {4}\", label, sx, sy, ox, oy)\n";

}  // namespace

TEST(WindowMouseX11, TheGameMovesThePointerAndReadsItBackInEveryForm) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    InputGame g;
    // View 0: the room's left half, unscaled, over the window's left half. View 1: 160 x 120 of the room at
    // (100, 100), twice as large in the window's top-right quarter.
    g.views = {RoomView(0, 0, 320, 480, 0, 0, 320, 480), RoomView(100, 100, 160, 120, 320, 0, 320, 240)};
    g.On(0, 0, ScriptText::Body("frames = 0\nphase = 0\nlabel = \"\""));
    g.On(3, 0,
         Asm_Count("frames") +
             ScriptText::Body("print(\"frame delta {0} {1} at {2} {3}\", window_mouse_get_delta_x(), "
                              "window_mouse_get_delta_y(), window_mouse_get_x(), window_mouse_get_y())") +
             // Phase 0: with the focus, the pointer goes to (100, 50) of the window.
             Unless("phase", 0, "not_0") + Asm_Call("window_has_focus", {}, "focus") +
             "    push.v global.focus\n    conv.v.b\n    bf not_0\n" +
             ScriptText::Body("window_mouse_set(100, 50)\nphase = 1") + "not_0:\n" +
             // Phase 1: once it is there, the report; then to the screen point of window position (400, 100).
             Unless("phase", 1, "not_1") + ScriptText::Body("wx = window_mouse_get_x()\nwy = window_mouse_get_y()") +
             Unless("wx", 100, "not_1") + Unless("wy", 50, "not_1") +
             ScriptText::Body(std::string("label = \"first\"\n") + kReport +
                              "display_set_gui_size(320, 240)\nphase = 2") +
             "    push.v global.oy\n    push.i 100\n    add.i.v\n    push.v global.ox\n    push.i 400\n    add.i.v\n"
             "    call.i display_mouse_set 2\n    popz.v\n" +
             "not_1:\n" +
             // Phase 2: there, the report; then the view forms of the setter, which do nothing here.
             Unless("phase", 2, "not_2") + ScriptText::Body("wx = window_mouse_get_x()\nwy = window_mouse_get_y()") +
             Unless("wx", 400, "not_2") + Unless("wy", 100, "not_2") +
             ScriptText::Body(std::string("label = \"second\"\n") + kReport +
                              "a = window_view_mouse_set(0, 5, 5)\nb = window_views_mouse_set(5, 5)\n"
                              "print(\"view setters {0} {1}\", a, b)\nphase = 3\nwaited = 0") +
             "    b not_3\nnot_2:\n" +
             // Phase 3: five frames on, the pointer is where it was, and the end.
             Unless("phase", 3, "not_3") + Asm_Count("waited") + Unless("waited", 5, "not_3") +
             ScriptText::Body("print(\"still {0} {1}\", window_mouse_get_x(), window_mouse_get_y())\ngame_end()") +
             "not_3:\n" +
             Asm_EndAt("frames", 1200, "still_waiting"));
    std::string id, search;
    EntryRunResult run = RunInFocusedWindow(g, server, &id, &search);
    ASSERT_TRUE(!id.empty() || run.output.find("first: ") != std::string::npos) << search << "\n" << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    // (100, 50) lies in view 0's port: room (100, 50); through view 1 it is ((100 - 320) / 2 + 100, 50 / 2 + 100),
    // that is (-10, 125), with 0.5 added and truncated: -9. (400, 100) lies in view 1's port: room (140, 150). The
    // GUI is the window's size (640 x 480), then half of it.
    for (const char* line :
         {"first: window 100 50 room 100 50 gui 100 50", "first: views 100 50 view0 100 50 view1 -9 125",
          "second: window 400 100 room 140 150 gui 200 50", "second: views 140 150 view0 400 100 view1 140 150",
          "view setters undefined undefined", "still 400 100"})
        EXPECT_NE(run.output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << run.output;
    // The screen position is the window's origin plus the window position.
    for (const char* label : {"first", "second"}) {
        const size_t at = run.output.find(std::string(label) + ": screen ");
        ASSERT_NE(at, std::string::npos) << run.output;
        int sx = 0, sy = 0, ox = 0, oy = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at + std::string(label).size(), ": screen %d %d window at %d %d",
                              &sx, &sy, &ox, &oy),
                  4);
        EXPECT_EQ(sx - ox, std::string(label) == "first" ? 100 : 400) << run.output;
        EXPECT_EQ(sy - oy, std::string(label) == "first" ? 50 : 100) << run.output;
    }
    // Each frame's delta is its position less the frame before's, and the moves show in some frame's delta.
    int px = 0, py = 0, moves = 0;
    bool first = true;
    for (size_t at = run.output.find("frame delta "); at != std::string::npos;
         at = run.output.find("frame delta ", at + 1)) {
        int dx = 0, dy = 0, x = 0, y = 0;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at, "frame delta %d %d at %d %d", &dx, &dy, &x, &y), 4);
        if (!first) {
            EXPECT_EQ(dx, x - px) << run.output.substr(at, 60);
            EXPECT_EQ(dy, y - py) << run.output.substr(at, 60);
        }
        moves += dx != 0 || dy != 0;
        first = false;
        px = x;
        py = y;
    }
    EXPECT_GE(moves, 2) << run.output;
}
