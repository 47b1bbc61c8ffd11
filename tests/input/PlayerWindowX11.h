#pragma once
// The player's window under a private X server: found by its class name (its title property is typed by the
// player's locale, which xdotool's name search does not read) and given the input focus.
#include <chrono>
#include <string>
#include <thread>

#include "tests/window/XvfbServer.h"

// The id of the player's one mapped window, waiting for it to appear; "" when none does in time (*last then holds
// what the last search printed).
inline std::string FindPlayerWindow(int milliseconds, std::string* last = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        RunResult r = RunProgram({"xdotool", "search", "--onlyvisible", "--classname", "^tavell$"});
        if (last) *last = r.output + " (status " + std::to_string(r.status) + ")";
        std::string id = Trim(r.output);
        if (!id.empty() && id.find('\n') == std::string::npos) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < end);
    if (last) *last += "\n" + RunProgram({"xwininfo", "-root", "-tree"}).output;
    return "";
}

// Gives the window the input focus, retrying while it is not yet ready to take it.
inline bool FocusPlayerWindow(const std::string& id, int milliseconds = 10000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        if (RunProgram({"xdotool", "windowfocus", "--sync", id}).status == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < end);
    return false;
}
