// mouse_x and mouse_y through the views of a room, with the pointer moved in the player's real window under Xvfb:
// the view whose port holds the pointer maps it, and a point outside every port maps through the lowest view.
#include <thread>

#include "tests/input/FocusedGameX11.h"
#include "tests/input/InputGame.h"

TEST(MouseViewsX11, MousePositionsMapThroughTheViewUnderThePointer) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    InputGame g;
    // View 0: the room's left half, unscaled, over the window's left half. View 1: 160 x 120 of the room at
    // (100, 100), twice as large in the window's top-right quarter.
    g.views = {RoomView(0, 0, 320, 480, 0, 0, 320, 480), RoomView(100, 100, 160, 120, 320, 0, 320, 240)};
    g.On(0, 0, "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n");
    g.On(3, 0,
         Asm_Count("frames") + Asm_ReadyAt2("frames") +
             Asm_Print("mouse {0} {1}", {Asm_Builtin("mouse_x"), Asm_Builtin("mouse_y")}) +
             "    push.v builtin.mouse_x\n    push.i 400\n    set.i.v eq\n    bf not_last\n"
             "    push.v builtin.mouse_y\n    push.i 300\n    set.i.v eq\n    bf not_last\n" +
             Asm_Call("game_end", {}) + "not_last:\n" + Asm_EndAt("frames", 1200, "still_waiting"));
    setenv("DISPLAY", server.Display().c_str(), 1);
    EntryRunResult run;
    std::thread player([&] {
        run =
            g.Run({"-noaudio"}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"});
    });
    std::string search;
    const std::string id = FindPlayerWindow(20000, &search);
    if (!id.empty()) {
        FocusPlayerWindow(id);
        InputGame_WaitReady(g, 20000);
        for (const char* at : {"20 30", "400 100", "400 300"}) {
            const std::string p = at;
            const std::string x = p.substr(0, p.find(' ')), y = p.substr(p.find(' ') + 1);
            RunProgram({"xdotool", "mousemove", "--window", id, x, y});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    }
    player.join();
    unsetenv("DISPLAY");
    ASSERT_FALSE(id.empty()) << search << "\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    // View 0 unscaled; view 1 halves the port offset (80, 100) and adds its origin; outside both ports, view 0.
    for (size_t p : EntryRun_FindInOrder(run.output, {"mouse 20 30\n", "mouse 140 150\n", "mouse 400 300\n"}))
        EXPECT_NE(p, std::string::npos) << run.output;
}
