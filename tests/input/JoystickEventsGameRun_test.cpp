// The legacy joystick events (Mouse events 16-19, 21-28 for joystick 1 and 31-34, 36-43 for joystick 2) reaching
// a game run through the player, with two SDL virtual joysticks attached by a library loaded into it in place of
// hardware: each frame, each stick's direction past its thresholds and each held button is an event, unless the
// command line switches the joystick interface off.
#include <sstream>
#include <string>
#include <vector>

#include "tests/input/InputGame.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

}  // namespace

TEST(JoystickEventsGameRun, SticksAndButtonsOfBothJoysticksAreEventsEveryFrame) {
    if (kSanitized) GTEST_SKIP() << "the preloaded library is not built for the sanitizer runtime";
    InputGame g;
    g.On(0, 0, "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n");
    g.On(3, 1, Asm_Count("frames") + Asm_EndAt("frames", 6, "go_on"));
    // Every joystick event the game can have prints its number with the frame.
    std::vector<int> numbers;
    for (int base : {16, 31}) {
        for (int k = 0; k < 4; ++k) numbers.push_back(base + k);
        for (int k = 1; k <= 8; ++k) numbers.push_back(base + 4 + k);
    }
    for (int n : numbers)
        g.On(6, n, Asm_Print("joy " + std::to_string(n) + " at {0}", {Asm_Global("frames")}));
    // Joystick 1 pushed fully left and down with buttons 1 and 8 held; joystick 2 right and up with button 3;
    // a third stick at rest with a button held is past the two that these events read.
    const std::vector<std::string> env = {std::string("LD_PRELOAD=") + TAVELL_PAD_SHIM,
                                          "TAVELL_TEST_PADS=stick,axes=2,buttons=8,a0=-32768,a1=32767,b0,b7;"
                                          "stick,axes=2,buttons=8,a0=32767,a1=-32768,b2;stick,axes=2,buttons=8,b1"};
    // With the joystick interface switched off on the command line the same sticks give no event.
    const EntryRunResult off = g.Run({"-noaudio", "-nodirectinput"}, env);
    ASSERT_EQ(off.status, 0) << off.output;
    EXPECT_EQ(off.output.find("joy "), std::string::npos) << off.output;
    const EntryRunResult r = g.Run({"-noaudio"}, env);
    ASSERT_EQ(r.status, 0) << r.output;
    // The events of frames 2 to 5 in order: the two sticks are seen from the first step that reads them on.
    for (int frame = 2; frame <= 5; ++frame) {
        std::vector<std::string> seen;
        const std::string suffix = " at " + std::to_string(frame);
        std::istringstream in(r.output);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("joy ", 0) == 0 && line.size() > suffix.size() &&
                line.compare(line.size() - suffix.size(), suffix.size(), suffix) == 0)
                seen.push_back(line.substr(4, line.size() - 4 - suffix.size()));
        // Left, Down, Button 1, Button 8 of joystick 1; Right, Up, Button 3 of joystick 2.
        EXPECT_EQ(seen, (std::vector<std::string>{"16", "19", "21", "28", "32", "33", "38"}))
            << "frame " << frame << "\n" << r.output;
    }
}
