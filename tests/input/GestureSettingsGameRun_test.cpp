// The gesture settings in games run through the player: each getter's default and the value its setter stored
// (times in whole microseconds, distances and angles in single precision), and settings that change what two
// quick presses of a "-playback" file raise.
#include <filesystem>
#include <fstream>

#include "input/InputRecording.h"
#include "tests/ds/ScriptText.h"
#include "tests/input/InputGame.h"

namespace {

const char* const kGetters =
    "print(\"{0} drag {1} {2} flick {3} double {4} {5}\", label, string_format(gesture_get_drag_time(), 1, 7), "
    "string_format(gesture_get_drag_distance(), 1, 7), string_format(gesture_get_flick_speed(), 1, 7), "
    "string_format(gesture_get_double_tap_time(), 1, 7), string_format(gesture_get_double_tap_distance(), 1, 7))\n"
    "print(\"{0} pinch {1} {2} {3} rotate {4} {5} taps {6}\", label, "
    "string_format(gesture_get_pinch_distance(), 1, 7), string_format(gesture_get_pinch_angle_towards(), 1, 7), "
    "string_format(gesture_get_pinch_angle_away(), 1, 7), string_format(gesture_get_rotate_time(), 1, 7), "
    "string_format(gesture_get_rotate_angle(), 1, 7), gesture_get_tap_count())\n";

}  // namespace

TEST(GestureSettingsGameRun, GettersGiveTheDefaultsAndWhatTheSettersStored) {
    InputGame g;
    g.On(0, 0,
         ScriptText::Body(std::string("label = \"default\"\n") + kGetters +
                          // 0.0000019 s is 1.9 microseconds: truncated to 1. A distance of 0.3 is the float
                          // nearest to it; the setters make no range test.
                          "gesture_drag_time(0.0000019)\ngesture_drag_distance(0.3)\ngesture_flick_speed(-4)\n"
                          "gesture_double_tap_time(2.5)\ngesture_double_tap_distance(0)\n"
                          "gesture_pinch_distance(1.25)\ngesture_pinch_angle_towards(10)\n"
                          "gesture_pinch_angle_away(170)\ngesture_rotate_time(0.0123456789)\n"
                          "gesture_rotate_angle(-90)\ngesture_tap_count(false)\nlabel = \"set\"\n" +
                          kGetters + "gesture_tap_count(2)\nprint(\"taps again {0}\", gesture_get_tap_count())\n" +
                          "game_end()"));
    EntryRunResult r = g.Run({"-noaudio"});
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line :
         {"default drag 0.1600000 0.1000000 flick 2.0000000 double 0.1000000 0.1000000",
          "default pinch 0.1000000 45.0000000 45.0000000 rotate 0.1600000 5.0000000 taps 1",
          "set drag 0.0000010 0.3000000 flick -4.0000000 double 2.5000000 0.0000000",
          "set pinch 1.2500000 10.0000000 170.0000000 rotate 0.0123450 -90.0000000 taps 0", "taps again 1"})
        EXPECT_NE(r.output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.output;
}

// Device 0's left button held in frames 2-3 and 5-6 at the same place: two quick presses. The drag time and the
// double tap time are long enough that no frame's pace can turn a press into a drag or end the wait for the second.
TEST(GestureSettingsGameRun, SettingsChangeWhatTwoQuickPressesRaise) {
    struct Case {
        const char* settings;
        std::vector<std::string> raised;
    } cases[] = {
        // Tap counting on: each release is a tap with its count, the second also a double tap.
        {"", {"tap 1 at 3", "tap 2 at 6", "double tap at 6"}},
        // Tap counting off: the second press makes it a double tap only; a single tap would wait for the time out.
        {"gesture_tap_count(false)", {"double tap at 6"}},
        // The second press must land closer than 0 inches to the first: two separate taps.
        {"gesture_double_tap_distance(0)", {"tap 1 at 3", "tap 1 at 6"}},
    };
    for (const Case& c : cases) {
        InputGame g;
        g.On(0, 0,
             ScriptText::Body(std::string("frames = 0\ngesture_drag_time(10)\ngesture_double_tap_time(10)\n") +
                              c.settings));
        g.On(3, 0, Asm_Count("frames") + Asm_EndAt("frames", 10, "go_on"));
        g.On(13, 64,
             ScriptText::Body("asm push.v builtin.event_data\nasm pop.v.v global.data\n"
                              "print(\"tap {0} at {1}\", ds_map_find_value(data, \"tapcount\"), frames)"));
        g.On(13, 65, ScriptText::Body("print(\"double tap at {0}\", frames)"));
        g.On(13, 66, ScriptText::Body("print(\"drag start at {0}\", frames)"));
        std::string file;
        for (int k = 1; k <= 10; ++k) {
            std::string frame(kRawInputFrameSize, '\0');
            if (k == 2 || k == 3 || k == 5 || k == 6) frame[4960] = 1;  // button down, device 0, button 1
            file += frame;
        }
        std::filesystem::create_directories(g.Game());
        std::ofstream((g.Game() / "taps.rec").string(), std::ios::binary) << file;
        EntryRunResult r = g.Run({"-noaudio", "-playback", (g.Game() / "taps.rec").string()});
        ASSERT_EQ(r.status, 0) << c.settings << "\n" << r.output;
        std::vector<std::string> raised;
        for (const std::string& line : {std::string("tap "), std::string("double tap "), std::string("drag start ")})
            for (size_t at = r.output.find(line); at != std::string::npos; at = r.output.find(line, at + 1))
                if (at == 0 || r.output[at - 1] == '\n')
                    raised.push_back(r.output.substr(at, r.output.find('\n', at) - at));
        EXPECT_EQ(raised, c.raised) << c.settings << "\n" << r.output;
    }
}
