#pragma once
// What the platform-service built-ins ask of the layer above them (filled at start-up).
#include <cstdint>

#include "os/user32/WinUser.h"

struct PlatformHooks {
    // The id the next asynchronous request will get.
    int32_t (*nextRequestId)() = nullptr;
    // "-wallpaper": the live-wallpaper mode.
    bool (*liveWallpaper)() = nullptr;
    // Set for the frame in which a pause event was registered.
    bool (*inputPaused)() = nullptr;
    // The foreground window is the game window.
    bool (*windowHasFocus)() = nullptr;
    // The game window; null before it exists and in a run without one.
    HWND (*gameWindow)() = nullptr;
    // Posts an asynchronous event of that kind carrying the map (the map belongs to the event).
    void (*postEventMap)(int32_t map, int32_t kind) = nullptr;
};
extern PlatformHooks g_PlatformHooks;
