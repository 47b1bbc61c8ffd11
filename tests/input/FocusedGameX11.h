#pragma once
// A game run in the player's real window under Xvfb, the window given the input focus as soon as it shows, and
// the pieces of such games: their Step code that starts its work once the window has the focus, jumps on a
// global's value, and the visible views of their rooms.
#include <stdlib.h>

#include <string>
#include <thread>

#include "tests/input/InputGame.h"
#include "tests/input/PlayerWindowX11.h"

// Runs the game without audio on the server's display and focuses its window when it appears: *id is that window
// ("" when none appeared in 20 s; *search then holds what the last search saw).
inline EntryRunResult RunInFocusedWindow(InputGame& g, XServer& server, std::string* id, std::string* search) {
    setenv("DISPLAY", server.Display().c_str(), 1);
    EntryRunResult r;
    std::thread player([&] { r = g.Run({"-noaudio"}, {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11"}); });
    *id = FindPlayerWindow(20000, search);
    if (!id->empty()) FocusPlayerWindow(*id);
    player.join();
    unsetenv("DISPLAY");
    return r;
}

// The head of a Step event counting its frames in global.frames: until the window has the focus it jumps to the
// label "waiting"; in the first frame with the focus it runs start; from then on it counts global.since (1 in that
// first frame) and goes on into what follows.
inline std::string Asm_OnceFocused(const std::string& start) {
    return Asm_Count("frames") + "    push.v global.since\n    push.i 0\n    set.i.v gt\n    bt counting\n" +
           Asm_Call("window_has_focus", {}, "focus") + "    push.v global.focus\n    conv.v.b\n    bf waiting\n" +
           start + "counting:\n" + Asm_Count("since");
}

// Jumps to label unless global.name equals value.
inline std::string Unless(const std::string& name, int value, const std::string& label) {
    return "    push.v global." + name + "\n    push.i " + std::to_string(value) + "\n    set.i.v eq\n    bf " + label +
           "\n";
}

