// Typing into the player's real window under a private Xvfb: xdotool types "Hé!" and holds the left shift key,
// and the game's Step event sees keyboard_string read "Hé!" and keyboard_check(160) give 1. Skips when Xvfb or
// xdotool is missing or the server does not start.
#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/input/InputGame.h"
#include "tests/input/PlayerWindowX11.h"

namespace {

std::string Compare(const std::string& a, const std::string& b, const std::string& label) {
    return "    push.v global." + a + "\n    push.v global." + b + "\n    set.v.v eq\n    bt " + label + "\n";
}

} // namespace

TEST(KeyboardX11, TypedTextAndTheLeftShiftReachTheGame) {
#if defined(__SANITIZE_ADDRESS__)
    // SDL's keymap code reads one byte past the name of a key that types 'é', which the sanitizer's player stops at.
    GTEST_SKIP() << "SDL's X11 keymap code overreads under the address sanitizer";
#endif
    if (!OnPath("Xvfb") || !OnPath("xdotool"))
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start())
        GTEST_SKIP() << "Xvfb did not start";

    InputGame g;
    g.displayName = "Tavell Typing Test";
    g.On(0, 0,
         "    push.i 0\n    conv.i.v\n    pop.v.v global.frames\n    push.i 0\n    conv.i.v\n    pop.v.v "
         "global.shift\n" +
             Asm_Str("") + "    pop.v.v global.last\n" + Asm_Str("H\xc3\xa9!") + "    pop.v.v global.wanted\n");
    g.On(3, 0,
         Asm_Count("frames") + Asm_ReadyAt2("frames") + Asm_Builtin("keyboard_string") + "    pop.v.v global.typed\n" +
             Compare("typed", "last", "same") + Asm_Print("typed {0}", {Asm_Global("typed")}) + Asm_Global("typed") +
             "    pop.v.v global.last\n" + Asm_Call("file_text_open_write", {Asm_Str("typed.txt")}, "f") +
             Asm_Call("file_text_write_string", {Asm_Global("f"), Asm_Global("typed")}) +
             Asm_Call("file_text_close", {Asm_Global("f")}) + "same:\n" +
             Asm_Call("keyboard_check", {Asm_Num(160)}, "held") +
             "    push.v global.held\n    conv.v.b\n    bf no_shift\n    push.v global.shift\n    conv.v.b\n    bt "
             "no_shift\n" +
             Asm_Print("left shift held") + "    push.i 1\n    conv.i.v\n    pop.v.v global.shift\nno_shift:\n" +
             "    push.v global.shift\n    conv.v.b\n    bf go_on\n" + Compare("typed", "wanted", "finish") +
             "    b go_on\nfinish:\n" + Asm_Print("done") + Asm_Call("game_end", {}) + "go_on:\n" +
             Asm_EndAt("frames", 1800, "still_waiting"));

    // xdotool finds the server through this process's environment. A layout with 'é' on a key of its own: xdotool
    // then types it without binding a spare key for the moment, which a busy player may read too late.
    setenv("DISPLAY", server.Display().c_str(), 1);
    if (OnPath("setxkbmap"))
        RunProgram({"setxkbmap", "fr"});
    std::atomic<bool> ended{false};
    EntryRunResult run;
    std::thread player([&] {
        run = g.Run({"-noaudio"},
                    {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"});
        ended = true;
    });
    std::string search;
    const std::string id = FindPlayerWindow(20000, &search);
    if (!id.empty()) {
        FocusPlayerWindow(id);
        InputGame_WaitReady(g, 20000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::string display = "DISPLAY=" + server.Display();
        // The game writes what keyboard_string reads into "typed.txt"; a character the X server lost on the way
        // (it happens on a busy machine) is typed again from the start.
        const std::filesystem::path typed = g.SaveArea() / "typed.txt";
        std::filesystem::remove(typed);
        for (int attempt = 0; attempt < 3; ++attempt) {
            RunProgram({"xdotool", "type", "--delay", "60", "H\xc3\xa9!"}, {display});
            bool arrived = false;
            for (int waited = 0; waited < 10000 && !arrived; waited += 20) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                arrived = EntryRun_ReadFile(typed) == "H\xc3\xa9!";
            }
            if (arrived)
                break;
            RunProgram({"xdotool", "key", "BackSpace", "BackSpace", "BackSpace", "BackSpace"}, {display});
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        // Shift stays down until the game has seen it and ended, however slowly a loaded machine runs its frames.
        // xdotool warns, and still succeeds, when it does not know the key's name.
        const RunResult down = RunProgram({"xdotool", "keydown", "Shift_L"}, {display});
        EXPECT_EQ(down.output, "");
        for (int waited = 0; waited < 60000 && !ended; waited += 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        RunProgram({"xdotool", "keyup", "Shift_L"}, {display});
    }
    player.join();
    unsetenv("DISPLAY");
    ASSERT_FALSE(id.empty()) << "the player's window did not appear: " << search << "\n" << run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("typed H\xc3\xa9!\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("left shift held\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("done\n"), std::string::npos) << run.output;
}
