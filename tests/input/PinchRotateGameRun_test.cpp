// Two-finger gestures in games run through the player in its real window under Xvfb, the fingers given to the
// player by the touch shim frame by frame: a pinch's scales against the distance at its start and at its last
// event, begun by one finger moving away or both moving towards each other, and a rotation's angles as it turns
// across the direction where the angle wraps, each with the centre that it keeps from its start; fingers moving
// side by side are neither.
#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/input/FocusedGameX11.h"
#include "tests/input/InputGame.h"
#include "tests/input/PreloadShims.h"

namespace {

// Reals of the event's map with three decimals.
std::string Values(const std::vector<std::string>& keys) {
    std::string out;
    for (const std::string& k : keys) out += ", string_format(ds_map_find_value(data, \"" + k + "\"), 1, 3)";
    return out;
}

// The handler of one gesture event: prints "<what> touches ... <first> ... <centre>" from its map.
std::string Handler(const std::string& what, const std::string& first, const std::string& centre) {
    const std::string line =
        "print(\"" + what + " touches {0} {1} " + first +
        " {2} {3} centre {4} {5} room {6} {7} at {8} {9} {10} {11}\"" +
        Values({"touch1", "touch2"}) + Values({"relative" + first, "absolute" + first}) +
        Values({"raw" + centre + "X", "raw" + centre + "Y", centre + "X", centre + "Y"}) +
        Values({"rawposX1", "rawposY1", "rawposX2", "rawposY2"}) + ")\n";
    return ScriptText::Body("asm push.v builtin.event_data\nasm pop.v.v global.data\n" + line);
}

}  // namespace

TEST(PinchRotateGameRun, PinchScalesAndRotationAnglesKeepTheirStartsCentre) {
    if (kSanitized) GTEST_SKIP() << "the preloaded library is not built for the sanitizer runtime";
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    struct Case {
        const char* name;
        const char* settings;
        // Finger events by presented frame: "frame,kind,finger,x,y;..."
        std::string touches;
        std::vector<std::string> raised;
        std::vector<RoomViewSpec> views = {};
    } cases[] = {
        // Finger 2 moves away from finger 1 (a pinch out); at the start they are 140 pixels apart around (170, 120).
        // Then 210 pixels (1.5 of both the start and the last), 105 (0.75 of the start, half the last) and, with
        // finger 1 moved, 140 again (the start's distance, 4/3 of the last). Lifting a finger ends it with 1 and 1.
        {"pinch", "",
         "20,d,1,100,120;20,d,2,200,120;22,m,2,240,120;24,m,2,310,120;26,m,2,205,120;28,m,1,65,120;"
         "30,u,1,65,120;30,u,2,205,120",
         {"pinch start touches 0.000 1.000 scale 1.000 1.000 centre 170.000 120.000 room 170.000 120.000 "
          "at 100.000 120.000 240.000 120.000",
          "pinch out touches 0.000 1.000 scale 1.500 1.500 centre 170.000 120.000 room 170.000 120.000 "
          "at 100.000 120.000 310.000 120.000",
          "pinch in touches 0.000 1.000 scale 0.500 0.750 centre 170.000 120.000 room 170.000 120.000 "
          "at 100.000 120.000 205.000 120.000",
          "pinch out touches 0.000 1.000 scale 1.333 1.000 centre 170.000 120.000 room 170.000 120.000 "
          "at 65.000 120.000 205.000 120.000",
          "pinch end touches 0.000 1.000 scale 1.000 1.000 centre 170.000 120.000 room 170.000 120.000 "
          "at 65.000 120.000 205.000 120.000"}},
        // Both fingers move towards each other in one frame: a pinch from 140 pixels apart around (200, 120), then
        // in to 100 pixels.
        {"closing", "",
         "20,d,1,100,120;20,d,2,300,120;22,m,1,130,120;22,m,2,270,120;24,m,1,150,120;24,m,2,250,120;"
         "26,u,1,150,120;26,u,2,250,120",
         {"pinch start touches 0.000 1.000 scale 1.000 1.000 centre 200.000 120.000 room 200.000 120.000 "
          "at 130.000 120.000 270.000 120.000",
          "pinch in touches 0.000 1.000 scale 0.714 0.714 centre 200.000 120.000 room 200.000 120.000 "
          "at 150.000 120.000 250.000 120.000",
          "pinch end touches 0.000 1.000 scale 1.000 1.000 centre 200.000 120.000 room 200.000 120.000 "
          "at 150.000 120.000 250.000 120.000"}},
        // Both fingers move the same way, side by side: neither a pinch nor a rotation.
        {"side by side", "",
         "20,d,1,100,120;20,d,2,200,120;22,m,1,160,120;22,m,2,260,120;24,m,1,220,120;24,m,2,320,120;"
         "26,u,1,220,120;26,u,2,320,120",
         {}},
        // A rotate time of 0 and a negative rotate angle start the rotation as soon as both fingers are down,
        // whatever the pace of the frames; no pinch can start. Finger 2 turns about finger 1 in steps of 45
        // degrees, the third step across the direction where the angle wraps from 2 pi to 0. The room is seen
        // through a view of its area from (100, 50): the pivot's room position is the window's moved by that.
        {"rotate", "gesture_rotate_time(0)\ngesture_rotate_angle(-1)\ngesture_pinch_distance(1000000)",
         "20,d,1,100,100;20,d,2,200,100;23,m,2,150,150;25,m,2,100,150;27,m,2,50,150;29,u,1,100,100;29,u,2,50,150",
         {"rotate start touches 0.000 1.000 angle 0.000 0.000 centre 150.000 100.000 room 250.000 150.000 "
          "at 100.000 100.000 200.000 100.000",
          "rotating touches 0.000 1.000 angle -45.000 -45.000 centre 150.000 100.000 room 250.000 150.000 "
          "at 100.000 100.000 150.000 150.000",
          "rotating touches 0.000 1.000 angle -45.000 -90.000 centre 150.000 100.000 room 250.000 150.000 "
          "at 100.000 100.000 100.000 150.000",
          "rotating touches 0.000 1.000 angle -45.000 -135.000 centre 150.000 100.000 room 250.000 150.000 "
          "at 100.000 100.000 50.000 150.000",
          "rotate end touches 0.000 1.000 angle 0.000 -135.000 centre 150.000 100.000 room 250.000 150.000 "
          "at 100.000 100.000 50.000 150.000"},
         {RoomView(100, 50, 640, 480, 0, 0, 640, 480)}},
    };
    for (const Case& c : cases) {
        XServer server;
        if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
        InputGame g;
        g.views = c.views;
        g.On(0, 0, ScriptText::Body(std::string("frames = 0\nended = 0\n") + c.settings));
        // Three frames after finger 2 (device 1) is lifted the game ends.
        g.On(3, 0,
             Asm_Count("frames") + Asm_Call("device_mouse_check_button_released", {Asm_Num(1), Asm_Num(1)}, "lifted") +
                 "    push.v global.lifted\n    conv.v.b\n    bf not_lifted\n    push.i 1\n    conv.i.v\n"
                 "    pop.v.v global.ended\nnot_lifted:\n"
                 "    push.v global.ended\n    push.i 0\n    set.i.v gt\n    bf not_ended\n" +
                 Asm_Count("ended") + Asm_EndAt("ended", 4, "not_yet") + "not_ended:\n" +
                 Asm_EndAt("frames", 3000, "still_going"));
        g.On(13, 70, Handler("pinch start", "scale", "midpoint"));
        g.On(13, 71, Handler("pinch in", "scale", "midpoint"));
        g.On(13, 72, Handler("pinch out", "scale", "midpoint"));
        g.On(13, 73, Handler("pinch end", "scale", "midpoint"));
        g.On(13, 74, Handler("rotate start", "angle", "pivot"));
        g.On(13, 75, Handler("rotating", "angle", "pivot"));
        g.On(13, 76, Handler("rotate end", "angle", "pivot"));
        const EntryRunResult r =
            g.Run({"-noaudio"}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11",
                                 TouchShim_Preload(), "TAVELL_TEST_TOUCHES=" + c.touches});
        ASSERT_EQ(r.status, 0) << c.name << "\n" << r.output;
        std::vector<std::string> raised;
        for (const char* start : {"pinch ", "rotat"})
            for (size_t at = r.output.find(start); at != std::string::npos; at = r.output.find(start, at + 1))
                if (at == 0 || r.output[at - 1] == '\n')
                    raised.push_back(r.output.substr(at, r.output.find('\n', at) - at));
        EXPECT_EQ(raised, c.raised) << c.name << "\n" << r.output;
    }
}

// A rotation that turns in every frame for 1,000 frames makes an event and its map in every one: what the player
// holds after the 900th turn is what it held after the 100th, give or take the few kilobytes that come and go.
TEST(PinchRotateGameRun, EventsOfALongRotationLeaveNothingBehind) {
    if (kSanitized) GTEST_SKIP() << "the preloaded library is not built for the sanitizer runtime";
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    // Finger 2 goes back and forth between two places 45 degrees apart about finger 1.
    std::string touches = "20,d,1,100,100;20,d,2,200,100";
    for (int frame = 22; frame < 1030; ++frame) touches += frame % 2 ? ";" + std::to_string(frame) + ",m,2,200,100"
                                                                     : ";" + std::to_string(frame) + ",m,2,150,150";
    touches += ";1030,u,1,100,100;1030,u,2,200,100";
    InputGame g;
    g.speed = 1000;
    g.On(0, 0,
         ScriptText::Body("frames = 0\nturns = 0\ngesture_rotate_time(0)\ngesture_rotate_angle(-1)\n"
                          "gesture_pinch_distance(1000000)"));
    g.On(3, 0, Asm_Count("frames") + Asm_EndAt("frames", 3000, "still_going"));
    g.On(13, 75, Asm_Count("turns") + Asm_ReportMemoryWhen("turns", {100, 500, 900}));
    g.On(13, 76, Asm_Call("game_end", {}));
    const EntryRunResult r =
        g.Run({"-noaudio"}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11",
                             TouchShim_Preload(), "TAVELL_TEST_TOUCHES=" + touches});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<long long> memory = InputGame_MemoryReports(r.output);
    ASSERT_EQ(memory.size(), 3u) << r.output;
    for (size_t k = 1; k < memory.size(); ++k) EXPECT_LT(memory[k] - memory[0], 1 << 14) << r.output;
}
