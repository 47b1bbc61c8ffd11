// The gamepad reads in a game run through the player, with an SDL virtual joystick attached by a library loaded
// into it (no hardware, no X server): a plain joystick that no database knows reaches the first DirectInput slot
// raw, with its counts, buttons, axes and hat; the threshold and dead zone change the reads; a mapping under test
// turns it into the standard layout until it is removed; options and colours do nothing on this platform; a button
// let go is released once.
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/input/InputGame.h"
#include "tests/input/PreloadShims.h"

namespace {

// The body runs in the frame of that number (counted in global.frames).
std::string AtFrame(int frame, const std::string& script) {
    const std::string label = "not_frame_" + std::to_string(frame);
    return "    push.v global.frames\n    push.i " + std::to_string(frame) + "\n    set.i.v eq\n    bf " + label +
           "\n" + ScriptText::Body(script) + label + ":\n";
}

// Prints the text and the frame when the call gives a true value; label names the skip label.
std::string PrintWhen(const std::string& call, const std::string& text, const std::string& label) {
    return ScriptText::Body("t = " + call) + "    push.v global.t\n    conv.v.b\n    bf " + label + "\n" +
           ScriptText::Body("print(\"" + text + " {0}\", frames)") + label + ":\n";
}

const char* const kReport =
    "print(\"{0} counts {1} {2} {3} hats {4} {5} buttons {6} {7} {8} {9}\", label, gamepad_button_count(4), "
    "gamepad_axis_count(4), gamepad_hat_count(4), gamepad_hat_value(4, 0), gamepad_hat_value(4, 1), "
    "gamepad_button_value(4, 2), gamepad_button_value(4, 0), gamepad_button_value(4, 99), "
    "gamepad_button_check(4, 32769))\n"
    "print(\"{0} mapping {1}\", label, gamepad_get_mapping(4))\n";

}  // namespace

// The joystick holds button 2, axis 0 fully right, axis 1 half up and its hat right (SDL's 2, DirectInput's 9000).
TEST(GamepadReadsGameRun, ARawJoystickItsThresholdsAndAMappingUnderTest) {
    if (kSanitized) GTEST_SKIP() << "the preloaded library is not built for the sanitizer runtime";
    const std::string guid = "03000000341200007856000000000000";
    InputGame g;
    g.On(0, 0,
         ScriptText::Body("frames = 0\nfirst_down = 0\nlabel = \"\""));
    g.On(3, 0,
         Asm_Count("frames") +
             // Every frame's edges of button 2, and the frame in which it is first seen down.
             PrintWhen("gamepad_button_check_pressed(4, 2)", "edge pressed at", "not_pressed") +
             PrintWhen("gamepad_button_check_released(4, 2)", "edge released at", "not_released") +
             ScriptText::Body("down = gamepad_button_check(4, 2)") +
             "    push.v global.first_down\n    push.i 0\n    set.i.v eq\n    bf seen_down\n"
             "    push.v global.down\n    conv.v.b\n    bf seen_down\n    push.v global.frames\n"
             "    pop.v.v global.first_down\nseen_down:\n" +
             AtFrame(6, std::string("label = \"raw\"\n") + kReport +
                            "print(\"axes {0} {1} {2} {3} inverted {4} button as axis {5}\", gamepad_axis_value(4, 0), "
                            "gamepad_axis_value(4, 1), gamepad_axis_value(4, 2), gamepad_axis_value(4, 99), "
                            "gamepad_axis_value(4, 32769), gamepad_axis_value(4, 4098))\n"
                            // Axis 0's positive half and axis 1's negative half (0.5) read as buttons.
                            "print(\"halves {0} {1} {2} at {3} {4}\", gamepad_button_check(4, 4096), "
                            "gamepad_button_check(4, 12289), gamepad_button_value(4, 12289), "
                            "gamepad_get_button_threshold(4), gamepad_get_axis_deadzone(4))\n"
                            "gamepad_set_button_threshold(4, 0.6)\ngamepad_set_axis_deadzone(4, 0.25)\n"
                            "gamepad_set_button_threshold(99, 2)\ngamepad_set_axis_deadzone(99, 2)\n"
                            "print(\"halves {0} {1} {2} at {3} {4} axis {5}\", gamepad_button_check(4, 4096), "
                            "gamepad_button_check(4, 12289), gamepad_button_value(4, 12289), "
                            "gamepad_get_button_threshold(4), gamepad_get_axis_deadzone(4), "
                            "gamepad_axis_value(4, 1))\n"
                            "print(\"other devices {0} {1} {2} {3} {4} {5}\", gamepad_button_count(5), "
                            "gamepad_axis_count(-1), gamepad_hat_count(12), gamepad_hat_value(99, 0), "
                            "gamepad_get_button_threshold(99), gamepad_get_axis_deadzone(-1))\n"
                            "print(\"inert {0} {1} {2} {3} {4} {5}\", gamepad_set_color(4, 255), "
                            "gamepad_set_colour(4, 65280), gamepad_enumerate(), gamepad_set_option(4, \"rumble\", 1), "
                            "gamepad_get_option(4, \"rumble\"), gamepad_get_option(99, \"rumble\"))\n"
                            "gamepad_test_mapping(4, \"" +
                            guid + ",Test Layout,a:b2,b:b0,leftx:a0,platform:Windows,\")") +
             AtFrame(8, std::string("label = \"mapped\"\n") + kReport + "gamepad_remove_mapping(4)") +
             AtFrame(10, std::string("label = \"removed\"\n") + kReport +
                             "print(\"first down {0}\", first_down)") +
             Asm_EndAt("frames", 10, "go_on"));
    EntryRunResult r = g.Run(
        {"-noaudio"},
        {PadShim_Preload(), "TAVELL_TEST_PADS=stick,id=1234:5678,axes=3,buttons=6,hats=1,b2,a0=32767,a1=-16384,h0=2"});
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_NE(r.output.find("No gamepad mapping found for GUID " + guid), std::string::npos) << r.output;
    // Mapped: 28 standard buttons and 4 axes, then the raw inputs that no binding names (buttons 1, 3, 4, 5 and
    // axes 1, 2); the hat only reaches the slot through a hat binding, so it keeps the raw count.
    for (const std::string& line : std::vector<std::string>{
             "raw counts 6 3 1 hats 2 0 buttons 1 0 0 0", "raw mapping no mapping",
             "axes 1 -0.50 0 0 inverted 0.50 button as axis 1", "halves 1 1 0.50 at 0.50 0",
             "halves 1 0 0.50 at 0.60 0.25 axis -0.33", "other devices 0 0 0 0 0 0",
             "inert 0 0 undefined 0 undefined undefined", "Failed to set option 'rumble' for gamepad 4.",
             "Could not get option 'rumble' for gamepad 4.",
             "mapped counts 32 6 1 hats 2 0 buttons 0 1 0 1",
             "mapped mapping " + guid + ",Test Layout,platform:Windows,a:b2,b:b0,leftx:a0,",
             "removed counts 6 3 1 hats 2 0 buttons 1 0 0 0", "removed mapping no mapping"})
        EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << line << "\n" << r.output;
    // Held from the start: pressed once, in the first frame that sees it down, and not released while the slot
    // keeps its raw layout (up to frame 6; what the slot's values were before its layout changed is not kept).
    const size_t first = r.output.find("first down ");
    ASSERT_NE(first, std::string::npos) << r.output;
    const int down = std::atoi(r.output.c_str() + first + 11);
    EXPECT_GT(down, 0);
    EXPECT_LT(down, 6);
    std::vector<std::string> edges;
    for (size_t at = r.output.find("edge "); at != std::string::npos; at = r.output.find("edge ", at + 1)) {
        const std::string edge = r.output.substr(at, r.output.find('\n', at) - at);
        if (std::atoi(edge.c_str() + edge.rfind(' ') + 1) <= 6) edges.push_back(edge);
    }
    EXPECT_EQ(edges, std::vector<std::string>{"edge pressed at " + std::to_string(down)}) << r.output;
    EXPECT_EQ(r.output.find("Could not get option 'rumble' for gamepad 99"), std::string::npos) << r.output;
}

// A threshold or dead zone outside 0..1 for a device of the slot table (connected or not) is an error; for a
// number outside the table it is nothing.
TEST(GamepadReadsGameRun, ThresholdsOutsideTheirRangeAreErrors) {
    const std::pair<const char*, const char*> cases[] = {
        {"gamepad_set_axis_deadzone(4, 1.5)", "Axis dead zone is outside the accepted range"},
        {"gamepad_set_axis_deadzone(11, -0.25)", "Axis dead zone is outside the accepted range"},
        {"gamepad_set_button_threshold(0, -0.5)", "Button threshold is outside the accepted range"},
        {"gamepad_set_axis_deadzone(12, 1.5)", nullptr},
        {"gamepad_set_button_threshold(-1, 2)", nullptr},
    };
    for (const auto& [call, message] : cases) {
        InputGame g;
        g.Global(ScriptText::Body(std::string(call) + "\nprint(\"went on {0} {1}\", gamepad_get_axis_deadzone(4), "
                                                      "gamepad_get_button_threshold(0))"));
        EntryRunResult r = g.Run({"-headless", "-noaudio"});
        if (message) {
            EXPECT_NE(r.output.find(message), std::string::npos) << call << "\n" << r.output;
            EXPECT_EQ(r.output.find("went on"), std::string::npos) << call << "\n" << r.output;
        } else {
            EXPECT_NE(r.output.find("went on 0 0.50\n"), std::string::npos) << call << "\n" << r.output;
        }
    }
}

// Mappings put under test and removed, and the slot's texts and options read, 200 times a frame: the memory the
// player holds stays where it was after the first frames.
TEST(GamepadReadsGameRun, MappingsUnderTestMadeAndDroppedEveryFrameKeepMemoryFlat) {
    const std::string loop =
        "i = 0\nasm again:\n"
        "gamepad_test_mapping(4, \"03000000341200007856000000000000,Churn,a:b2,b:b0,leftx:a0,platform:Windows,\")\n"
        "mapping = gamepad_get_mapping(4)\nguid = gamepad_get_guid(4)\n"
        "gamepad_test_mapping(5, \"not a mapping\")\ngamepad_remove_mapping(4)\n"
        "option = gamepad_get_option(4, \"none\")\nset = gamepad_set_option(4, \"none\", 1)\n"
        "asm push.v global.i\nasm push.i 1\nasm add.i.v\nasm pop.v.v global.i\n"
        "asm push.v global.i\nasm push.i 200\nasm set.i.v lt\nasm bt again\n";
    InputGame g;
    g.On(0, 0, ScriptText::Body("frames = 0"));
    g.On(3, 0, Asm_Count("frames") + ScriptText::Body(loop) + Asm_ReportMemoryAt({20, 60, 100}) +
                   Asm_EndAt("frames", 100, "go_on"));
    EntryRunResult r = g.Run({"-noaudio"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<long long> memory = InputGame_MemoryReports(r.output);
    ASSERT_EQ(memory.size(), 3u) << r.output;
    // 16,000 mappings made after the first report: a leak of a few dozen bytes each would pass 512 KB.
    for (size_t k = 1; k < memory.size(); ++k) EXPECT_LT(memory[k] - memory[0], 1 << 19) << r.output;
}

// A button held from the start and let go later: pressed in exactly one frame, released in exactly one later frame,
// and up from then on.
TEST(GamepadReadsGameRun, AButtonLetGoIsReleasedOnce) {
    if (kSanitized) GTEST_SKIP() << "the preloaded library is not built for the sanitizer runtime";
    InputGame g;
    g.On(0, 0, ScriptText::Body("frames = 0\nreleased = 0"));
    g.On(3, 0,
         Asm_Count("frames") + PrintWhen("gamepad_button_check_pressed(4, 1)", "edge pressed at", "not_pressed") +
             PrintWhen("gamepad_button_check_released(4, 1)", "edge released at", "not_released") +
             ScriptText::Body("down = gamepad_button_check(4, 1)") +
             "    push.v global.released\n    push.i 0\n    set.i.v gt\n    bf not_after\n" +
             ScriptText::Body("print(\"after release down {0}\", down)") + Asm_Count("released") +
             Asm_EndAt("released", 5, "not_five") + "not_after:\n" +
             // The frame of the release starts the count of the frames after it.
             ScriptText::Body("r = gamepad_button_check_released(4, 1)") +
             "    push.v global.r\n    conv.v.b\n    bf not_now\n" + Asm_Count("released") + "not_now:\n" +
             Asm_EndAt("frames", 600, "go_on"));
    EntryRunResult r = g.Run({"-noaudio"}, {PadShim_Preload(),
                                            "TAVELL_TEST_PADS=stick,id=1234:5678,axes=2,buttons=4,b1,r1@20"});
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<std::string> edges;
    std::vector<int> frames;
    for (size_t at = r.output.find("edge "); at != std::string::npos; at = r.output.find("edge ", at + 1)) {
        const std::string edge = r.output.substr(at, r.output.find('\n', at) - at);
        edges.push_back(edge.substr(0, edge.rfind(' ')));
        frames.push_back(std::atoi(edge.c_str() + edge.rfind(' ') + 1));
    }
    ASSERT_EQ(edges, (std::vector<std::string>{"edge pressed at", "edge released at"})) << r.output;
    EXPECT_LT(frames[0], frames[1]) << r.output;
    // Four frames after the release, each with the button up.
    size_t after = 0;
    for (size_t at = r.output.find("after release down "); at != std::string::npos;
         at = r.output.find("after release down ", at + 1), ++after)
        EXPECT_EQ(r.output.compare(at, 21, "after release down 0\n"), 0) << r.output;
    EXPECT_EQ(after, 4u) << r.output;
}
