#pragma once
// The player's window under a private X server: found by its class name (its title property is typed by the
// player's locale, which xdotool's name search does not read) and given the input focus.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "tests/window/XvfbServer.h"

// The id of the player's game window (the largest of its mapped windows: the graphics may keep a small one of its
// own), waiting for it to appear; "" when none does in time (*last then holds what the last search printed).
inline std::string FindPlayerWindow(int milliseconds, std::string* last = nullptr) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    do {
        RunResult r = RunProgram({"xdotool", "search", "--onlyvisible", "--classname", "^tavell$"});
        if (last) *last = r.output + " (status " + std::to_string(r.status) + ")";
        std::string best;
        long bestArea = 1;
        size_t at = 0;
        while (at < r.output.size()) {
            size_t eol = r.output.find('\n', at);
            if (eol == std::string::npos) eol = r.output.size();
            const std::string id = r.output.substr(at, eol - at);
            at = eol + 1;
            if (id.empty()) continue;
            const std::string g = RunProgram({"xdotool", "getwindowgeometry", id}).output;
            const size_t p = g.find("Geometry: ");
            long w = 0, h = 0;
            if (p != std::string::npos && std::sscanf(g.c_str() + p + 10, "%ldx%ld", &w, &h) == 2 && w * h > bestArea) {
                bestArea = w * h;
                best = id;
            }
        }
        if (!best.empty()) return best;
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
