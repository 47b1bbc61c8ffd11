// What input needs of the running game, which the game fills at start-up: the command-line switches of input,
// the asynchronous-event queue, the message pump, the clock, the game window and whether gamepads are enabled.
// A null entry counts as unknown: no event is posted (its map is destroyed), nothing is pumped, the clock reads
// 0, there is no window, and gamepads are enabled.
#pragma once

#include <cstdint>
#include <string>

#include "os/user32/WinUser.h"

struct InputHooks {
    // Command line: "-nodirectinput", "-record" and "-playback" with their one shared file name.
    bool noDirectInput = false;
    bool record = false;
    bool playback = false;
    std::string recordFile;

    // Queues an asynchronous event of that kind carrying the map; the event then owns the map.
    void (*postEventMap)(int32_t map, int32_t kind) = nullptr;
    // Runs the main thread's message pump once.
    void (*pumpMessages)() = nullptr;
    // Microseconds since start-up.
    uint64_t (*microseconds)() = nullptr;
    // The game window (null when there is none) and whether it is the active window.
    HWND (*window)() = nullptr;
    bool (*windowActive)() = nullptr;
    // Moves the cursor to a client point while the window is active.
    void (*setMousePosition)(int32_t x, int32_t y) = nullptr;
    // Whether the mouse is locked to the window's centre.
    bool (*mouseLocked)() = nullptr;
    // Bit 2 of the game's feature word: gamepad polling and detection.
    bool (*gamepadsEnabled)() = nullptr;
    // Whether the application surface is drawn keeping its aspect ratio.
    bool (*keepAspect)() = nullptr;
};
extern InputHooks g_InputHooks;

// The asynchronous System Event.
constexpr int32_t kAsyncKind_System = 75;

// The hooks with their null fallbacks.
void InputHooks_PostEventMap(int32_t map, int32_t kind);
void InputHooks_Pump();
uint64_t InputHooks_Microseconds();
HWND InputHooks_Window();
bool InputHooks_WindowActive();
bool InputHooks_GamepadsEnabled();
