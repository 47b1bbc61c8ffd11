// Touch input in games run through the player: a click of the mouse's left button in the real window under
// Xvfb holds a virtual key (hidden or not) and is a tap; a "-playback" file of device presses gives a double tap,
// and the map of a tap that the game changed is freed all the same; a press moved and let go is a drag, a flick or
// a tap as the drag distance and the flick speed decide; in a room seen through a view the maps of a finger's tap
// and drag give room positions through the view.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/input/FocusedGameX11.h"
#include "tests/input/InputGame.h"
#include "tests/input/PlayerWindowX11.h"
#include "tests/input/PreloadShims.h"

namespace {

std::string IfTrue(const std::string& fn, const std::vector<std::string>& args, const std::string& label,
                   const std::string& body) {
    return Asm_Call(fn, args, "t") + "    push.v global.t\n    conv.v.b\n    bf " + label + "\n" + body + label + ":\n";
}

// Runs the game in its window on the server; with the window found and focused and the game ready, the pointer
// goes to (20, 30) of the window, the left button goes down settleMs later, whileHeld runs (given the window's id)
// holdMs after that, and the button comes up. The window's id, empty when it did not appear (search then says
// where it was looked for).
std::string RunAndPress(InputGame& g, XServer& server, EntryRunResult* run, std::string* search, int settleMs,
                        int holdMs, const std::function<void(const std::string&)>& whileHeld = nullptr) {
    setenv("DISPLAY", server.Display().c_str(), 1);
    std::thread player([&] { *run = g.Run({"-noaudio"}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"}); });
    const std::string id = FindPlayerWindow(20000, search);
    if (!id.empty()) {
        FocusPlayerWindow(id);
        InputGame_WaitReady(g, 20000);
        RunProgram({"xdotool", "mousemove", "--window", id, "20", "30"});
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
        RunProgram({"xdotool", "mousedown", "1"});
        std::this_thread::sleep_for(std::chrono::milliseconds(holdMs));
        if (whileHeld) whileHeld(id);
        RunProgram({"xdotool", "mouseup", "1"});
    }
    player.join();
    unsetenv("DISPLAY");
    return id;
}

}  // namespace

TEST(TouchGame, AClickHoldsAVirtualKeyAndIsATap) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    // A window or a click that a busy machine's X server lost on the way (the player then plays its frames out and
    // ends) is tried again with a new server and a new run.
    EntryRunResult run;
    std::string id, search;
    for (int attempt = 0; attempt < 3; ++attempt) {
        XServer server;
        if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
        InputGame g;
        g.On(
            0, 0,
            "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n    push.i 0\n    conv.i.v\n    pop.v.v global.tapped\n"
            "    push.i 0\n    conv.i.v\n    pop.v.v global.released\n" +
                Asm_Call("virtual_key_add", {Asm_Num(0), Asm_Num(0), Asm_Num(200), Asm_Num(200), Asm_Num(65)}, "vk") +
                Asm_Call("virtual_key_show", {Asm_Global("vk")}) +
                // A press held for a while stays a tap, however slowly the frames come.
                Asm_Call("gesture_drag_time", {Asm_Num(10)}));
        g.On(3, 0,
             Asm_Count("frames") + Asm_ReadyAt2("frames") +
                 IfTrue("keyboard_check_pressed", {Asm_Num(65)}, "not_pressed", Asm_Print("virtual key pressed")) +
                 IfTrue("keyboard_check", {Asm_Num(65)}, "not_held", Asm_Print("virtual key held")) +
                 IfTrue("keyboard_check_released", {Asm_Num(65)}, "not_released",
                        Asm_Print("virtual key released") + "    push.i 1\n    conv.i.v\n    pop.v.v global.released\n") +
                 "    push.v global.tapped\n    push.v global.released\n    add.v.v\n    push.i 2\n    set.i.v eq\n    bf "
                 "go_on\n" +
                 Asm_Call("game_end", {}) + "go_on:\n" + Asm_EndAt("frames", 1200, "still_waiting"));
        g.On(13, 64, Asm_Print("tap") + "    push.i 1\n    conv.i.v\n    pop.v.v global.tapped\n");

        id = RunAndPress(g, server, &run, &search, 200, 250);
        if (!id.empty() && run.output.find("tap\n") != std::string::npos &&
            run.output.find("virtual key released\n") != std::string::npos)
            break;
    }
    ASSERT_FALSE(id.empty()) << search << "\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<size_t> at =
        EntryRun_FindInOrder(run.output, {"virtual key pressed\n", "virtual key held\n", "virtual key released\n"});
    for (size_t p : at) EXPECT_NE(p, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("tap\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("virtual key pressed\n", at[0] + 1), std::string::npos) << "pressed once";
}

TEST(TouchGame, APlaybackOfTwoQuickPressesIsADoubleTap) {
    InputGame g;
    g.On(0, 0,
         "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n" + Asm_Call("gesture_drag_time", {Asm_Num(10)}) +
             Asm_Call("gesture_double_tap_time", {Asm_Num(10)}));
    g.On(3, 0, Asm_Count("frames") + Asm_EndAt("frames", 12, "go_on"));
    g.On(13, 64, Asm_Print("tap at frame {0}", {Asm_Global("frames")}));
    g.On(13, 65, Asm_Print("double tap at frame {0}", {Asm_Global("frames")}));
    g.On(13, 66, Asm_Print("drag start"));
    // Frames 2-3 and 5-6 hold device 0's left button (at window position 0, 0: playback leaves device positions).
    std::string file;
    for (int k = 1; k <= 12; ++k) {
        std::string frame(5146, '\0');
        const size_t buttonDown = 4 + 4100 + 8 + 768 + 80;
        if (k == 2 || k == 3 || k == 5 || k == 6) frame[buttonDown] = 1;
        file += frame;
    }
    std::filesystem::create_directories(g.Game());
    std::ofstream((g.Game() / "taps.rec").string(), std::ios::binary) << file;
    EntryRunResult r = g.Run({"-noaudio", "-playback", (g.Game() / "taps.rec").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    // Released in frames 4 and 7; the Step event that counts them runs after the gesture pass of its frame.
    const std::vector<size_t> at =
        EntryRun_FindInOrder(r.output, {"tap at frame 3\n", "tap at frame 6\n", "double tap at frame 6\n"});
    for (size_t p : at) EXPECT_NE(p, std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("drag start"), std::string::npos) << r.output;
}

TEST(TouchGame, AGestureMapTheGameChangedIsStillFreedByTheNextPass) {
    InputGame g;
    g.On(0, 0,
         "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n    push.i -1\n    conv.i.v\n    pop.v.v global.m\n" +
             Asm_Call("gesture_drag_time", {Asm_Num(10)}));
    g.On(3, 0,
         Asm_Count("frames") + "    push.v global.frames\n    push.i 8\n    set.i.v eq\n    bf not_yet\n" +
             Asm_Call("ds_exists", {Asm_Global("m"), Asm_Num(1)}, "alive") +
             Asm_Print("map alive {0}", {Asm_Global("alive")}) + "not_yet:\n" + Asm_EndAt("frames", 8, "go_on"));
    // The tap's handler keeps the map's id and adds a key of its own to it.
    g.On(13, 64,
         "    push.v builtin.event_data\n    pop.v.v global.m\n" +
             Asm_Call("ds_map_add", {Asm_Builtin("event_data"), Asm_Str("seen"), Asm_Num(1)}) + Asm_Print("tap"));
    // Frames 2-3 hold device 0's left button: the tap is raised in frame 4.
    std::string file;
    for (int k = 1; k <= 8; ++k) {
        std::string frame(5146, '\0');
        const size_t buttonDown = 4 + 4100 + 8 + 768 + 80;
        if (k == 2 || k == 3) frame[buttonDown] = 1;
        file += frame;
    }
    std::filesystem::create_directories(g.Game());
    std::ofstream((g.Game() / "tap.rec").string(), std::ios::binary) << file;
    EntryRunResult r = g.Run({"-noaudio", "-playback", (g.Game() / "tap.rec").string()});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<size_t> at = EntryRun_FindInOrder(r.output, {"tap\n", "map alive 0\n"});
    for (size_t p : at) EXPECT_NE(p, std::string::npos) << r.output;
}

// A hidden virtual key still responds to a click in its rectangle.
TEST(TouchGame, AHiddenVirtualKeyStillResponds) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    EntryRunResult run;
    std::string id, search;
    for (int attempt = 0; attempt < 3; ++attempt) {
        XServer server;
        if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
        InputGame g;
        // Key B covers the click's point, shown and hidden again.
        g.On(0, 0,
             "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n    push.i 0\n    conv.i.v\n    pop.v.v "
             "global.held\n" +
                 Asm_Call("virtual_key_add", {Asm_Num(0), Asm_Num(0), Asm_Num(200), Asm_Num(200), Asm_Num(66)}, "vk") +
                 Asm_Call("virtual_key_show", {Asm_Global("vk")}) + Asm_Call("virtual_key_hide", {Asm_Global("vk")}) +
                 Asm_Call("gesture_drag_time", {Asm_Num(10)}));
        g.On(3, 0,
             Asm_Count("frames") + Asm_ReadyAt2("frames") +
                 IfTrue("keyboard_check", {Asm_Num(66)}, "not_held",
                        Asm_Print("hidden key held") +
                            "    push.i 1\n    conv.i.v\n    pop.v.v global.held\n") +
                 IfTrue("keyboard_check_released", {Asm_Num(66)}, "not_released",
                        Asm_Print("hidden key released") + Asm_Call("game_end", {})) +
                 Asm_EndAt("frames", 1200, "still_waiting"));
        id = RunAndPress(g, server, &run, &search, 200, 250);
        if (!id.empty() && run.output.find("hidden key released\n") != std::string::npos) break;
    }
    ASSERT_FALSE(id.empty()) << search << "\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<size_t> at = EntryRun_FindInOrder(run.output, {"hidden key held\n", "hidden key released\n"});
    for (size_t p : at) EXPECT_NE(p, std::string::npos) << run.output;
}

// A press moved across the window under Xvfb and let go, with settings that decide the outcome whatever the pace of
// the frames: a drag distance of 0 makes any move a drag and one too large for the window none (a tap, with a drag
// time too long to run out); a flick speed below 0 makes every drag end a flick, one too large none.
TEST(TouchGame, TheDragDistanceAndFlickSpeedDecideWhatAMovedPressIs) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    struct Case {
        const char* settings;
        std::vector<std::string> raised;
    } cases[] = {
        {"gesture_drag_distance(0)\ngesture_flick_speed(-1)", {"drag start", "drag end flick 1", "flick"}},
        {"gesture_drag_distance(0)\ngesture_flick_speed(1000000000)", {"drag start", "drag end flick 0"}},
        {"gesture_drag_distance(1000000000)", {"tap"}},
    };
    for (const Case& c : cases) {
        EntryRunResult run;
        std::string id, search;
        std::vector<std::string> raised;
        for (int attempt = 0; attempt < 3; ++attempt) {
            XServer server;
            if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
            InputGame g;
            g.On(0, 0,
                 ScriptText::Body(std::string("frames = 0\nended = 0\ngesture_drag_time(10)\n") + c.settings));
            // Five frames after the press ended as a tap or a drag end, the game ends.
            g.On(3, 0,
                 Asm_Count("frames") + Asm_ReadyAt2("frames") +
                     "    push.v global.ended\n    push.i 0\n    set.i.v gt\n    bf not_ended\n" + Asm_Count("ended") +
                     Asm_EndAt("ended", 6, "not_yet") + "not_ended:\n" + Asm_EndAt("frames", 1200, "still_waiting"));
            g.On(13, 64, ScriptText::Body("print(\"raised tap\")\nended = 1"));
            g.On(13, 66, ScriptText::Body("print(\"raised drag start\")"));
            g.On(13, 68,
                 ScriptText::Body("asm push.v builtin.event_data\nasm pop.v.v global.data\n"
                                  "print(\"raised drag end flick {0}\", ds_map_find_value(data, \"isflick\"))\n"
                                  "ended = 1"));
            g.On(13, 69, ScriptText::Body("print(\"raised flick\")"));
            id = RunAndPress(g, server, &run, &search, 100, 100, [](const std::string& window) {
                for (const char* x : {"60", "100", "140"}) {
                    RunProgram({"xdotool", "mousemove", "--window", window, x, "30"});
                    std::this_thread::sleep_for(std::chrono::milliseconds(60));
                }
            });
            raised.clear();
            for (size_t at = run.output.find("raised "); at != std::string::npos;
                 at = run.output.find("raised ", at + 1))
                raised.push_back(run.output.substr(at + 7, run.output.find('\n', at) - at - 7));
            // A busy X server may hand over the whole move within one frame, which no recognizer sees as motion:
            // such a run is tried again.
            if (!id.empty() && raised == c.raised) break;
        }
        ASSERT_FALSE(id.empty()) << search << "\n" << run.output;
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(raised, c.raised) << c.settings << "\n" << run.output;
    }
}

// A finger of the touch shim held at one place in a room seen through a view of its area from (100, 50): the maps of
// a tap (when the finger is lifted, through the view under it) and of a drag start (the drag time -1 makes the press
// a drag at once, through the drag's own view) give the room position through the view, the window position raw
// and in the GUI layer (the window's size), and the start both ways.
TEST(TouchGame, GestureMapsGiveRoomPositionsThroughTheView) {
    if (kSanitized) GTEST_SKIP() << "the preloaded library is not built for the sanitizer runtime";
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    struct Case {
        const char* settings;
        int32_t event;
        const char* name;
    } cases[] = {{"gesture_drag_time(10)", 64, "tap"}, {"gesture_drag_time(-1)", 66, "drag start"}};
    for (const Case& c : cases) {
        XServer server;
        if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
        InputGame g;
        g.views = {RoomView(100, 50, 640, 480, 0, 0, 640, 480)};
        g.On(0, 0, ScriptText::Body(std::string("frames = 0\nended = 0\n") + c.settings));
        // Three frames after the event the game ends.
        g.On(3, 0,
             Asm_Count("frames") + "    push.v global.ended\n    push.i 0\n    set.i.v gt\n    bf not_ended\n" +
                 Asm_Count("ended") +
                 Asm_EndAt("ended", 4, "not_yet") + "not_ended:\n" + Asm_EndAt("frames", 3000, "still_going"));
        g.On(13, c.event,
             ScriptText::Body("asm push.v builtin.event_data\nasm pop.v.v global.data\n"
                              "print(\"" + std::string(c.name) +
                              " room {0} {1} raw {2} {3} gui {4} {5} start {6} {7} {8} {9}\", "
                              "ds_map_find_value(data, \"posX\"), ds_map_find_value(data, \"posY\"), "
                              "ds_map_find_value(data, \"rawposX\"), ds_map_find_value(data, \"rawposY\"), "
                              "ds_map_find_value(data, \"guiposX\"), ds_map_find_value(data, \"guiposY\"), "
                              "ds_map_find_value(data, \"viewstartposX\"), ds_map_find_value(data, \"viewstartposY\"), "
                              "ds_map_find_value(data, \"rawstartposX\"), ds_map_find_value(data, \"rawstartposY\"))\n"
                              "ended = 1"));
        const EntryRunResult r =
            g.Run({"-noaudio"}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11",
                                 TouchShim_Preload(),
                                 "TAVELL_TEST_TOUCHES=20,d,1,20,30;24,u,1,20,30"});
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.output;
        const std::string line = std::string(c.name) + " room 120 80 raw 20 30 gui 20 30 start 120 80 20 30\n";
        EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
    }
}
