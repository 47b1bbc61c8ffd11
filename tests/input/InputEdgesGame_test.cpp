// Games run through the player at the edges of the input services: codes and states that change nothing must
// leave what was there before.
#include <filesystem>
#include <thread>

#include "tests/input/FocusedGameX11.h"
#include "tests/input/InputGame.h"

namespace {

std::string Print(const std::string& label, const std::string& fn, const std::vector<std::string>& args = {}) {
    return Asm_Call(fn, args, "v") + Asm_Print(label + "={0}", {Asm_Global("v")});
}

// The body runs in the frame of that number (counted in global.frames).
std::string AtFrame(int frame, const std::string& body) {
    const std::string label = "not_frame_" + std::to_string(frame);
    return "    push.v global.frames\n    push.i " + std::to_string(frame) + "\n    set.i.v eq\n    bf " + label +
           "\n" + body + label + ":\n";
}

// The Create of the focused-window games: the frame count and the count since the focus start at 0.
const char* const kZeroCounts =
    "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n    push.i 0\n    conv.i.v\n    pop.v.v global.since\n";

// A key injected down and up.
std::string Tap(int code) {
    return Asm_Call("keyboard_key_press", {Asm_Num(code)}) + Asm_Call("keyboard_key_release", {Asm_Num(code)});
}
// The keys injected with the modifier key held down.
std::string With(int modifier, const std::string& keys) {
    return Asm_Call("keyboard_key_press", {Asm_Num(modifier)}) + keys +
           Asm_Call("keyboard_key_release", {Asm_Num(modifier)});
}

}  // namespace

TEST(InputEdgesGame, AnUnknownCursorCodeWhileTheMouseIsLockedKeepsTheCursorOfTheUnlock) {
    InputGame g;
    // The cross (-3) is set, the mouse locked, an unknown code (-20) given; after the unlock the cross is the
    // cursor again.
    g.Global(Asm_Call("window_set_cursor", {Asm_Num(-3)}) + Asm_Call("window_mouse_set_locked", {Asm_Num(1)}) +
             Asm_Call("window_set_cursor", {Asm_Num(-20)}) + Print("locked", "window_get_cursor") +
             Asm_Call("window_set_cursor", {Asm_Num(-4)}) + Asm_Call("window_set_cursor", {Asm_Num(7)}) +
             Asm_Call("window_mouse_set_locked", {Asm_Num(0)}) + Print("unlocked", "window_get_cursor"));
    EntryRunResult r = g.Run({"-headless", "-noaudio"});
    EXPECT_NE(r.output.find("locked=-3\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("unlocked=-4\n"), std::string::npos) << r.output;
}

// Keys injected with keyboard_key_press arrive as the keys of a keyboard do: a left or right Shift, Ctrl or Alt is
// the generic key's message (the side in its extended-key bit), so the game sees the generic key and its side held.
// Injected keys reach the window with the input focus: the player's real window under Xvfb, which the game waits for.
TEST(InputEdgesGame, InjectedLeftAndRightModifiersArriveAsTheGenericKeyAndItsSide) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    struct Key {
        const char* name;
        int code;
        bool held;
    } keys[] = {{"shift", 16, true},     {"lshift", 160, true},    {"rshift", 161, false},
                {"control", 17, true},   {"lcontrol", 162, false}, {"rcontrol", 163, true},
                {"alt", 18, true},       {"lalt", 164, true},      {"ralt", 165, false}};
    std::string report;
    for (const Key& k : keys) report += Print(k.name, "keyboard_check", {Asm_Num(k.code)});
    std::string press, release;
    for (int code : {160, 163, 164}) {
        press += Asm_Call("keyboard_key_press", {Asm_Num(code)});
        release += Asm_Call("keyboard_key_release", {Asm_Num(code)});
    }
    InputGame g;
    // Once the window has the focus the keys go down; three frames on they are reported and released, three more
    // and they are reported again.
    g.On(0, 0, kZeroCounts);
    g.On(3, 0,
         Asm_OnceFocused(press) + "    push.v global.since\n    push.i 4\n    set.i.v eq\n    bf not_held\n" +
             Asm_Print("held") + report + release + "not_held:\n" +
             "    push.v global.since\n    push.i 7\n    set.i.v eq\n    bf waiting\n" + Asm_Print("released") +
             report + Asm_Call("game_end", {}) + "waiting:\n" + Asm_EndAt("frames", 1800, "still_waiting"));
    std::string id, search;
    EntryRunResult r = RunInFocusedWindow(g, server, &id, &search);
    ASSERT_FALSE(id.empty()) << "the player's window did not appear: " << search << "\n" << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    const size_t held = r.output.find("held\n"), released = r.output.find("released\n");
    ASSERT_NE(held, std::string::npos) << r.output;
    ASSERT_NE(released, std::string::npos) << r.output;
    const std::string whileHeld = r.output.substr(held, released - held), after = r.output.substr(released);
    for (const Key& k : keys) {
        EXPECT_NE(whileHeld.find(std::string(k.name) + "=" + (k.held ? "1" : "0") + "\n"), std::string::npos)
            << k.name << "\n" << whileHeld;
        EXPECT_NE(after.find(std::string(k.name) + "=0\n"), std::string::npos) << k.name << "\n" << after;
    }
}

// Injected keys type as the keys of a keyboard do: a letter, digit, space or punctuation key adds its character
// (shifted by an injected Shift) to keyboard_string and keyboard_lastchar, Backspace takes one back once, and a key
// pressed with Ctrl held types no printable character.
TEST(InputEdgesGame, InjectedKeysTypeTheirCharacters) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    // Shift+H, I, 1, space, X, Backspace, Ctrl+A, Shift+minus: "Hi1 _".
    const std::string type = With(160, Tap('H')) + Tap('I') + Tap('1') + Tap(32) + Tap('X') + Tap(8) +
                             With(162, Tap('A')) + With(161, Tap(189));
    InputGame g;
    g.On(0, 0, kZeroCounts);
    g.On(3, 0,
         Asm_OnceFocused(type) + "    push.v global.since\n    push.i 4\n    set.i.v eq\n    bf waiting\n" +
             Asm_Print("typed [{0}] last [{1}]", {Asm_Builtin("keyboard_string"), Asm_Builtin("keyboard_lastchar")}) +
             Asm_Call("game_end", {}) + "waiting:\n" + Asm_EndAt("frames", 1800, "still_waiting"));
    std::string id, search;
    EntryRunResult r = RunInFocusedWindow(g, server, &id, &search);
    ASSERT_FALSE(id.empty()) << "the player's window did not appear: " << search << "\n" << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("typed [Hi1 _] last [_]\n"), std::string::npos) << r.output;
}

// Injected punctuation keys type the characters of the keys at their places on a US keyboard, plain and with an
// injected Shift: the OEM keys, the 102nd key beside the left Shift and the number pad's signs; keys that a US
// keyboard does not have (the eighth OEM key, the Brazilian keys) type nothing. A space follows each key's pair.
TEST(InputEdgesGame, InjectedPunctuationKeysTypeTheCharactersOfTheirPlaces) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    struct Key {
        int code;
        const char* typed;  // plain, then shifted
    } keys[] = {{186, ";:"}, {187, "=+"}, {188, ",<"}, {189, "-_"}, {190, ".>"}, {191, "/?"}, {192, "`~"},
                {219, "[{"}, {220, "\\|"}, {221, "]}"}, {222, "'\""}, {226, "\\|"}, {106, "**"}, {107, "++"},
                {109, "--"}, {110, ".."}, {111, "//"}, {223, ""}, {193, ""}, {194, ""}};
    auto tap = [](int code) {
        return Asm_Call("keyboard_key_press", {Asm_Num(code)}) + Asm_Call("keyboard_key_release", {Asm_Num(code)});
    };
    std::string type, wanted;
    for (const Key& k : keys) {
        type += tap(k.code) + Asm_Call("keyboard_key_press", {Asm_Num(160)}) + tap(k.code) +
                Asm_Call("keyboard_key_release", {Asm_Num(160)}) + tap(32);
        wanted += std::string(k.typed) + " ";
    }
    InputGame g;
    g.On(0, 0, "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n    push.i 0\n    conv.i.v\n    pop.v.v "
               "global.since\n");
    g.On(3, 0,
         Asm_OnceFocused(type) + "    push.v global.since\n    push.i 4\n    set.i.v eq\n    bf waiting\n" +
             Asm_Print("typed [{0}]", {Asm_Builtin("keyboard_string")}) + Asm_Call("game_end", {}) + "waiting:\n" +
             Asm_EndAt("frames", 1800, "still_waiting"));
    std::string id, search;
    EntryRunResult r = RunInFocusedWindow(g, server, &id, &search);
    ASSERT_FALSE(id.empty()) << "the player's window did not appear: " << search << "\n" << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("typed [" + wanted + "]\n"), std::string::npos) << wanted << "\n" << r.output;
}

// An injected letter typed with an injected Ctrl held is its control character, as on a keyboard: keyboard_lastchar
// becomes it (also with Shift held too, and with Ctrl pressed and released around the letter in one event) and
// keyboard_string, which takes no control character, stays; a digit with Ctrl held types nothing.
TEST(InputEdgesGame, InjectedCtrlLettersTypeTheirControlCharacters) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    // Four frames after each step of typing, what it typed is printed and the next step typed.
    const std::string steps[] = {Tap('X') + With(162, Tap('C')), With(163, With(160, Tap('Z'))),
                                 With(17, Tap('1')) + Tap(32) + With(17, Tap('A'))};
    auto report = [](int step) {
        return Asm_Call("ord", {Asm_Builtin("keyboard_lastchar")}, "last") +
               Asm_Print(std::to_string(step) + ": typed [{0}] last {1}", {Asm_Builtin("keyboard_string"),
                                                                           Asm_Global("last")});
    };
    std::string stages;
    for (int i = 1; i <= 3; ++i) {
        const std::string label = "not_stage_" + std::to_string(i);
        stages += "    push.v global.since\n    push.i " + std::to_string(4 * i) + "\n    set.i.v eq\n    bf " + label +
                  "\n" + report(i) + (i < 3 ? steps[i] : Asm_Call("game_end", {})) + label + ":\n";
    }
    InputGame g;
    g.On(0, 0, kZeroCounts);
    g.On(3, 0, Asm_OnceFocused(steps[0]) + stages + "waiting:\n" + Asm_EndAt("frames", 1800, "still_waiting"));
    std::string id, search;
    EntryRunResult r = RunInFocusedWindow(g, server, &id, &search);
    ASSERT_FALSE(id.empty()) << "the player's window did not appear: " << search << "\n" << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"1: typed [x] last 3\n", "2: typed [x] last 26\n", "3: typed [x ] last 1\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
}

// keyboard_set_numlock toggles the lock through an injected Num Lock key when the state differs, and
// keyboard_get_numlock reads the state back, in the same frame and the frames after; setting the state it has
// already changes nothing.
TEST(InputEdgesGame, SettingNumLockTogglesTheStateTheGameReads) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    auto set = [](int on) { return Asm_Call("keyboard_set_numlock", {Asm_Num(on)}); };
    auto get = [](const std::string& label) { return Print(label, "keyboard_get_numlock"); };
    // The frames after the window has the focus: 1 reads the lock, turns it on twice and reads it; 4 reads it,
    // turns it off and reads it; 7 reads it once more.
    const std::string stages[] = {get("start") + set(1) + set(1) + get("on"), get("still_on") + set(0) + get("off"),
                                  get("still_off") + Asm_Call("game_end", {})};
    std::string body;
    for (int i = 0; i < 3; ++i) {
        const std::string label = "not_stage_" + std::to_string(i);
        body += "    push.v global.since\n    push.i " + std::to_string(1 + 3 * i) + "\n    set.i.v eq\n    bf " +
                label + "\n" + stages[i] + label + ":\n";
    }
    InputGame g;
    g.On(0, 0, kZeroCounts);
    g.On(3, 0, Asm_OnceFocused("") + body + "waiting:\n" + Asm_EndAt("frames", 1800, "still_waiting"));
    std::string id, search;
    EntryRunResult r = RunInFocusedWindow(g, server, &id, &search);
    ASSERT_FALSE(id.empty()) << "the player's window did not appear: " << search << "\n" << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"start=0\n", "on=1\n", "still_on=1\n", "off=0\n", "still_off=0\n"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
}

// A Ctrl that the game holds with keyboard_key_press is held for the keys a person types too, as a Ctrl held on the
// keyboard is: a letter types its control character (Shift changes nothing), a digit types nothing, and
// keyboard_string gains no character; once the game lets Ctrl go a letter types itself. Each key is typed after the
// game has seen the one before (it writes "seen<key>.txt"), however the frames are paced.
TEST(InputEdgesGame, AnInjectedCtrlMakesTheKeyboardsLettersControlCharacters) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    struct Key {
        const char* typed;  // as xdotool names it
        int code;
        const char* seen;
    } keys[] = {{"a", 'A', "typed [] last 1"},
                {"1", '1', "typed [] last 1"},
                {"shift+d", 'D', "typed [] last 4"},
                {"b", 'B', "typed [] last 2"},
                {"c", 'C', "typed [c] last 99"}};
    auto write = [](const std::string& file) {
        return Asm_Call("file_text_open_write", {Asm_Str(file)}, "f") + Asm_Call("file_text_close", {Asm_Global("f")});
    };
    std::string seen;
    for (const Key& k : keys) {
        const std::string code = std::to_string(k.code), label = "not_released_" + code;
        seen += Asm_Call("keyboard_check_released", {Asm_Num(k.code)}, "t") +
                "    push.v global.t\n    conv.v.b\n    bf " + label + "\n" +
                Asm_Call("ord", {Asm_Builtin("keyboard_lastchar")}, "last") +
                Asm_Print(code + ": typed [{0}] last {1}", {Asm_Builtin("keyboard_string"), Asm_Global("last")}) +
                (k.code == 'B' ? Asm_Call("keyboard_key_release", {Asm_Num(17)}) : "") +
                (k.code == 'C' ? Asm_Call("game_end", {}) : "") + write("seen" + code + ".txt") + label + ":\n";
    }
    InputGame g;
    g.On(0, 0, "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n    push.i 0\n    conv.i.v\n    pop.v.v "
               "global.since\n");
    g.On(3, 0,
         Asm_OnceFocused(Asm_Call("keyboard_key_press", {Asm_Num(17)}) + write("ready.txt")) + seen + "waiting:\n" +
             Asm_EndAt("frames", 3600, "still_waiting"));
    setenv("DISPLAY", server.Display().c_str(), 1);
    EntryRunResult r;
    std::thread player([&] { r = g.Run({"-noaudio"}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"}); });
    std::string search;
    const std::string id = FindPlayerWindow(20000, &search);
    if (!id.empty()) {
        FocusPlayerWindow(id);
        if (InputGame_WaitReady(g, 20000))
            for (const Key& k : keys) {
                RunProgram({"xdotool", "key", k.typed});
                const std::filesystem::path file = g.SaveArea() / ("seen" + std::to_string(k.code) + ".txt");
                for (int waited = 0; waited < 20000 && !std::filesystem::exists(file); waited += 20)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
    }
    player.join();
    unsetenv("DISPLAY");
    ASSERT_FALSE(id.empty()) << "the player's window did not appear: " << search << "\n" << r.output;
    ASSERT_EQ(r.status, 0) << r.output;
    for (const Key& k : keys) {
        const std::string line = std::to_string(k.code) + ": " + k.seen + "\n";
        EXPECT_NE(r.output.find(line), std::string::npos) << line << r.output;
    }
}
