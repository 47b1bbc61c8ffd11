#include "input/InputHooks.h"

#include "ds/DSMap.h"

InputHooks g_InputHooks;

void InputHooks_PostEventMap(int32_t map, int32_t kind) {
    if (g_InputHooks.postEventMap) g_InputHooks.postEventMap(map, kind);
    else DSMap_Destroy(map);
}

void InputHooks_Pump() {
    if (g_InputHooks.pumpMessages) g_InputHooks.pumpMessages();
}

uint64_t InputHooks_Microseconds() { return g_InputHooks.microseconds ? g_InputHooks.microseconds() : 0; }

HWND InputHooks_Window() { return g_InputHooks.window ? g_InputHooks.window() : nullptr; }

bool InputHooks_WindowActive() { return g_InputHooks.windowActive && g_InputHooks.windowActive(); }

bool InputHooks_GamepadsEnabled() { return !g_InputHooks.gamepadsEnabled || g_InputHooks.gamepadsEnabled(); }
