/*
 * Fills the hook table through which the input code reaches the running game. The small functions
 * read the game's globals at each call, so they follow later changes, whereas the command-line
 * values are assigned once at install, which therefore has to come after the command line is
 * parsed.
 */
#include "game/InputLayer.h"

#include "game/Async.h"
#include "game/CommandLine.h"
#include "datafile/GEN8.h"
#include "game/PumpMessages.h"
#include "game/SharedTavellBlock.h"
#include "core/Timing.h"
#include "game/Window.h"
#include "input/InputHooks.h"

namespace {

uint64_t Microseconds() { return static_cast<uint64_t>(Timing_Microseconds()); }
HWND GameWindow() { return g_Window.handle; }
// False while there is no window; the handle is tested first, so the shared block is not read
// before one exists.
bool WindowActive() { return g_Window.handle && g_SharedBlock->windowActive != 0; }
bool MouseLocked() { return g_MouseLocked; }
bool GamepadsEnabled() { return (g_GeneralInfo.featureMask & 4) != 0; }
bool KeepAspect() { return (g_GeneralInfo.windowFlags & kWindowFlag_KeepAspect) != 0; }

}  // namespace

void InputLayer_Install() {
    g_InputHooks.noDirectInput = g_CommandLine.noDirectInput;
    g_InputHooks.record = g_CommandLine.record;
    g_InputHooks.playback = g_CommandLine.playback;
    g_InputHooks.recordFile = g_CommandLine.recordFile;
    g_InputHooks.postEventMap = Async_PostEventMap;
    g_InputHooks.pumpMessages = PumpMessages;
    g_InputHooks.microseconds = Microseconds;
    g_InputHooks.window = GameWindow;
    g_InputHooks.windowActive = WindowActive;
    g_InputHooks.setMousePosition = Window_SetMousePosition;
    g_InputHooks.mouseLocked = MouseLocked;
    g_InputHooks.gamepadsEnabled = GamepadsEnabled;
    g_InputHooks.keepAspect = KeepAspect;
}
