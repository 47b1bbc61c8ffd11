// The keyboard events of a game driven by a playback of held keys: for each key in ascending code order its
// Keyboard event while it is down, Key Press on the frame it goes down and Key Release on the frame it comes up,
// then the any-key or no-key event of each of the three kinds; all between Begin Step and Step, and keyboard_key
// and keyboard_lastkey as the Step sees them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/GameRun.h"
#include "tests/window/XvfbServer.h"

namespace {

using KeyboardEvents = GameRun;

struct KeyEvent {
    int type, number;
    const char* name;
};
const KeyEvent kKeyEvents[] = {
    {5, 65, "keyboard A"}, {9, 65, "press A"}, {10, 65, "release A"}, {5, 66, "keyboard B"}, {9, 66, "press B"},
    {10, 66, "release B"}, {5, 0, "keyboard none"}, {5, 1, "keyboard any"}, {9, 0, "press none"},
    {9, 1, "press any"}, {10, 0, "release none"}, {10, 1, "release any"},
};

std::string Say(const std::string& text) {
    return "    push.v global.frame\n    push.s \"> {0} " + text +
           "\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n";
}

TEST_F(KeyboardEvents, HeldKeysRaiseTheirEventsInKeyOrderBeforeTheStep) {
    // Frames counted from 0: A goes down at 1, B at 2, A comes up at 3 and B at 4.
    std::ofstream(dir / "keys.txt") << "0 -\n1 65\n2 65 66\n3 66\n4 -\n6 -\n";
    const RunResult made = RunProgram({std::string(TAVELL_BINARY_DIR) + "/bin/make_playback",
                                       (dir / "keys.txt").string(), (dir / "keys.playback").string()});
    ASSERT_EQ(made.status, 0) << made.output;

    std::string layout = "object obj_keys\n  event 0 0 keys_create\n  event 3 1 keys_begin\n  event 3 0 keys_step\n";
    std::string source = ".code keys_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n"
                         ".code keys_begin\n    push.v global.frame\n    push.i 1\n    add.i.v\n"
                         "    pop.v.v global.frame\n" +
                         Say("begin step") + ".code keys_step\n" +
                         "    push.v builtin.keyboard_lastkey\n    push.v builtin.keyboard_key\n"
                         "    push.v global.frame\n"
                         "    push.s \"> {0} step {1} {2}\"\n    conv.s.v\n    call.i show_debug_message 4\n"
                         "    popz.v\n" +
                         gamesrc::InFrame("end", 6, gamesrc::End());
    for (const KeyEvent& e : kKeyEvents) {
        const std::string block = "key_" + std::to_string(e.type) + "_" + std::to_string(e.number);
        layout += "  event " + std::to_string(e.type) + " " + std::to_string(e.number) + " " + block + "\n";
        source += ".code " + block + "\n" + Say(e.name);
    }
    layout += "room rm 64 48 30\n  instance obj_keys 0 0\n";
    const EntryRunResult r =
        Play(Game("keys.win", source, layout), {"-playback", (dir / "keys.playback").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{
                  "1 begin step", "1 keyboard none", "1 press none", "1 release none", "1 step 0 0",
                  "2 begin step", "2 keyboard A", "2 press A", "2 keyboard any", "2 press any", "2 release none",
                  "2 step 65 65",
                  "3 begin step", "3 keyboard A", "3 keyboard B", "3 press B", "3 keyboard any", "3 press any",
                  "3 release none", "3 step 66 66",
                  "4 begin step", "4 release A", "4 keyboard B", "4 keyboard any", "4 press none", "4 release any",
                  "4 step 66 66",
                  "5 begin step", "5 release B", "5 keyboard none", "5 press none", "5 release any", "5 step 0 66",
                  "6 begin step", "6 keyboard none", "6 press none", "6 release none", "6 step 0 66"}))
        << r.output;
}

}  // namespace
