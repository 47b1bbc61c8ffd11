#pragma once
// A main window made the way start-up makes it, on SDL's offscreen driver unless the process was started with
// another one, with the messages of its creation pumped away.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/CommandLine.h"
#include "datafile/GEN8.h"
#include "datafile/OPTN.h"
#include "game/ProgramEntry.h"
#include "game/PumpMessages.h"
#include "game/SharedTavellBlock.h"
#include "game/Window.h"
#include "input/InputState.h"
#include "os/user32/User32.h"

inline void Window_TestDefaults(const char* displayName = "Tavell Window Test") {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    InputState_Reset();
    g_GeneralInfo = GeneralInfo{};
    g_GeneralInfo.windowWidth = 640;
    g_GeneralInfo.windowHeight = 480;
    g_GeneralInfo.windowFlags = kWindowFlag_ShowCursor | kWindowFlag_Resizable;
    g_GeneralInfo.displayName = displayName;
    g_GameOptions = GameOptions{};
    g_CommandLine.headless = false;
    g_CommandLine.wallpaper = false;
    *g_SharedBlock = kSharedTavellBlockDefault;
    g_FirstLaunch = true;
    g_DisplayResetCountdown = 0;
    g_PauseRequested = false;
    g_MouseLocked = false;
}

// Takes every waiting message; a quit is remembered in g_QuitSeen and the running flag restored.
inline void Window_Drain() {
    for (int i = 0; i < 4; ++i) PumpMessages();
    g_Running = true;
}

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        Window_TestDefaults();
        Window_Create(480, 640);
        if (!g_Window.handle) GTEST_SKIP() << "no usable video driver";
        Window_Drain();
        g_QuitSeen = false;
        g_DisplayResetCountdown = 0;
        InputState_Reset();
    }
    void TearDown() override {
        if (g_Window.handle) DestroyWindow(g_Window.handle);
        g_Window.handle = nullptr;
        Window_Drain();
        g_QuitSeen = false;
        g_Running = false;
    }
    // Posts a window message and pumps it through the window procedure.
    static void Send(UINT message, WPARAM wParam, LPARAM lParam) {
        PostMessageW(g_Window.handle, message, wParam, lParam);
        Window_Drain();
    }
};

// lParam of a key message: extended bit 24, previous-state bit 30, transition bit 31.
inline LPARAM KeyLParam(bool extended, bool repeat, bool up = false) {
    uint32_t l = 1;
    if (extended) l |= 1u << 24;
    if (repeat || up) l |= 1u << 30;
    if (up) l |= 1u << 31;
    return LPARAM(l);
}
