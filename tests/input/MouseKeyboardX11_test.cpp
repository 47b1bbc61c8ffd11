// Mouse and key messages of the player's real window under Xvfb reaching the built-ins that change how they land:
// mouse_clear of the held left button, and keyboard_set_map of keys injected with keyboard_key_press.
#include <filesystem>
#include <thread>

#include "tests/ds/ScriptText.h"
#include "tests/input/FocusedGameX11.h"
#include "tests/input/InputGame.h"

namespace {

// A file in the save area that the test waits for.
std::string Mark(const std::string& name) {
    return ScriptText::Body("mark = file_text_open_write(\"" + name + "\")\nfile_text_close(mark)");
}

bool WaitFor(const std::filesystem::path& file, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 20) {
        if (std::filesystem::exists(file)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

// mouse_clear(1) while the left button is held: the button reads up at once; the next frame reports it released
// (the mouse's touch record is still open while its touch-down flag was cleared), the frames after report nothing,
// and the real release reports it released once more. It is never pressed again.
TEST(MouseKeyboardX11, MouseClearOfTheHeldLeftButton) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    InputGame g;
    g.On(0, 0, ScriptText::Body("frames = 0\nphase = 0\nreleases = 0\nmarked = 0"));
    g.On(3, 0,
         Asm_Count("frames") +
             // Phase 0: with the focus, "ready.txt" tells the test to press the button.
             Unless("phase", 0, "not_0") + Asm_Call("window_has_focus", {}, "focus") +
             "    push.v global.focus\n    conv.v.b\n    bf not_0\n" + Mark("ready.txt") +
             ScriptText::Body("phase = 1") + "not_0:\n" +
             // Phase 1: once the button is held, it is cleared.
             Unless("phase", 1, "not_1") + ScriptText::Body("held = mouse_check_button(1)") +
             "    push.v global.held\n    conv.v.b\n    bf not_1\n" +
             ScriptText::Body("mouse_clear(1)\nprint(\"cleared: held {0} {1} released {2}\", mouse_check_button(1), "
                              "device_mouse_check_button(0, 1), mouse_check_button_released(1))\nphase = 2") +
             "    b not_2\nnot_1:\n" +
             // Phase 2: every frame's reads, the first followed by "cleared.txt", which tells the test to let the
             // button go; two releases end the game.
             Unless("phase", 2, "not_2") +
             ScriptText::Body("p = mouse_check_button_pressed(1)\nr = mouse_check_button_released(1)\n"
                              "print(\"after: held {0} pressed {1} released {2}\", mouse_check_button(1), p, r)") +
             "    push.v global.marked\n    conv.v.b\n    bt marked\n" + Mark("cleared.txt") +
             ScriptText::Body("marked = 1") + "marked:\n" +
             "    push.v global.r\n    conv.v.b\n    bf not_2\n" + Asm_Count("releases") +
             Asm_EndAt("releases", 2, "not_done") + "not_2:\n" + Asm_EndAt("frames", 1800, "still_waiting"));
    setenv("DISPLAY", server.Display().c_str(), 1);
    EntryRunResult run;
    std::thread player([&] { run = g.Run({"-noaudio"}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"}); });
    std::string search;
    const std::string id = FindPlayerWindow(20000, &search);
    bool cleared = false;
    if (!id.empty()) {
        FocusPlayerWindow(id);
        if (WaitFor(g.SaveArea() / "ready.txt", 20000)) {
            RunProgram({"xdotool", "mousemove", "--window", id, "20", "30"});
            RunProgram({"xdotool", "mousedown", "1"});
            cleared = WaitFor(g.SaveArea() / "cleared.txt", 20000);
            // A few frames held after the first frame after the clear.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            RunProgram({"xdotool", "mouseup", "1"});
        }
    }
    player.join();
    unsetenv("DISPLAY");
    ASSERT_FALSE(id.empty()) << search << "\n" << run.output;
    ASSERT_TRUE(cleared) << run.output;
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("cleared: held 0 0 released 0\n"), std::string::npos) << run.output;
    std::vector<std::string> after;
    for (size_t at = run.output.find("after: "); at != std::string::npos; at = run.output.find("after: ", at + 1))
        after.push_back(run.output.substr(at, run.output.find('\n', at) - at));
    ASSERT_GE(after.size(), 2u) << run.output;
    EXPECT_EQ(after.front(), "after: held 0 pressed 0 released 1") << run.output;
    EXPECT_EQ(after.back(), "after: held 0 pressed 0 released 1") << run.output;
    for (size_t i = 1; i + 1 < after.size(); ++i) EXPECT_EQ(after[i], "after: held 0 pressed 0 released 0") << i;
}

// Keys injected while the window has the focus arrive through the key map: A mapped to B is B for the game, and a
// key mapped above 255 is no key at all; keyboard_check_direct still asks about the keys themselves.
TEST(MouseKeyboardX11, InjectedKeysArriveThroughTheKeyMap) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    const std::string report =
        "print(\"{0}: a {1} b {2} c {3} direct {4} {5} any {6}\", label, keyboard_check(65), keyboard_check(66), "
        "keyboard_check(67), keyboard_check_direct(65), keyboard_check_direct(67), keyboard_check(1))\n"
        "asm push.v builtin.keyboard_lastkey\nasm pop.v.v global.last\n"
        "print(\"{0}: last {1} pressed {2} released {3}\", label, last, keyboard_check_pressed(66), "
        "keyboard_check_released(66))\n";
    InputGame g;
    g.On(0, 0, ScriptText::Body("frames = 0\nsince = 0\nlabel = \"\"\nkeyboard_set_map(65, 66)\n"
                                "keyboard_set_map(67, 300)"));
    g.On(3, 0,
         Asm_OnceFocused(ScriptText::Body("keyboard_key_press(65)\nkeyboard_key_press(67)")) +
             Unless("since", 4, "not_held") +
             ScriptText::Body(std::string("label = \"held\"\n") + report +
                              "keyboard_key_release(65)\nkeyboard_key_release(67)") +
             "not_held:\n" + Unless("since", 5, "not_released") +
             ScriptText::Body(std::string("label = \"released\"\n") + report) + "not_released:\n" +
             Unless("since", 8, "waiting") + ScriptText::Body(std::string("label = \"later\"\n") + report) +
             Asm_Call("game_end", {}) + "waiting:\n" + Asm_EndAt("frames", 1800, "still_waiting"));
    std::string id, search;
    EntryRunResult r = RunInFocusedWindow(g, server, &id, &search);
    ASSERT_TRUE(!id.empty() || r.output.find("held: ") != std::string::npos) << search << "\n" << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"held: a 0 b 1 c 0 direct 1 1 any 1", "held: last 66 pressed 0 released 0",
                             "released: a 0 b 0 c 0 direct 0 0 any 0", "released: last 66 pressed 0 released 1",
                             "later: a 0 b 0 c 0 direct 0 0 any 0", "later: last 66 pressed 0 released 0"})
        EXPECT_NE(r.output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.output;
}

// Key messages between two latches, as the game injects them while its window has the focus: a key pressed and
// released in one step is pressed and released in the next frame but not down; holding A, pressing and releasing B
// gives A as the current key again, and releasing A none; a character typed onto 1,023 stored ones leaves the last
// of them and the new one; Backspace on an empty text changes only the last character.
TEST(MouseKeyboardX11, KeyMessagesBetweenLatches) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    auto at = [](int since, const std::string& script) {
        return Unless("since", since, "not_" + std::to_string(since)) + ScriptText::Body(script) + "not_" +
               std::to_string(since) + ":\n";
    };
    const std::string readText = "asm push.v builtin.keyboard_string\nasm pop.v.v global.text\n";
    InputGame g;
    g.On(0, 0, ScriptText::Body("frames = 0\nsince = 0"));
    g.On(3, 0,
         Asm_OnceFocused("") + at(1, "keyboard_key_press(65)\nkeyboard_key_release(65)") +
             at(2, "print(\"one step: down {0} pressed {1} released {2}\", keyboard_check(65), "
                   "keyboard_check_pressed(65), keyboard_check_released(65))\nkeyboard_key_press(65)") +
             at(3, "keyboard_key_press(66)") + at(4, "keyboard_key_release(66)") +
             at(5, "asm push.v builtin.keyboard_key\nasm pop.v.v global.key\nprint(\"after b: {0}\", key)\n"
                   "keyboard_key_release(65)") +
             at(6, "asm push.v builtin.keyboard_key\nasm pop.v.v global.key\nprint(\"after a: {0}\", key)\n"
                   "full = string_repeat(\"a\", 1022)\nfull = string_insert(\"b\", full, 1023)\n"
                   "asm push.v global.full\nasm pop.v.v builtin.keyboard_string\n" + readText +
                   "print(\"stored {0}\", string_length(text))\nkeyboard_key_press(88)\nkeyboard_key_release(88)") +
             at(7, readText + "print(\"typed {0} [{1}]\", string_length(text), text)\nempty = \"\"\n"
                   "asm push.v global.empty\nasm pop.v.v builtin.keyboard_string\n"
                   "keyboard_key_press(8)\nkeyboard_key_release(8)") +
             at(8, readText + "asm push.v builtin.keyboard_lastchar\nasm pop.v.v global.last\n"
                   "print(\"backspace [{0}] {1}\", text, ord(last))\ngame_end()") +
             "waiting:\n" + Asm_EndAt("frames", 1800, "still_waiting"));
    std::string id, search;
    EntryRunResult r = RunInFocusedWindow(g, server, &id, &search);
    ASSERT_TRUE(!id.empty() || r.output.find("one step: ") != std::string::npos) << search << "\n" << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"one step: down 0 pressed 1 released 1", "after b: 65", "after a: 0", "stored 1023",
                             "typed 2 [bx]", "backspace [] 8"})
        EXPECT_NE(r.output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.output;
}
