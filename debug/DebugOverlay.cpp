#include "debug/DebugOverlay.h"

// No debug overlay exists yet: it is never shown, times nothing and queues nothing.
void DebugOverlay_BeginMarker(uint32_t, const char*) {}
void DebugOverlay_EndMarker() {}
void DebugOverlay_Update() {}
bool DebugOverlay_WantsKeyboard() { return false; }
bool DebugOverlay_WantsMouse() { return false; }
void DebugOverlay_RunCallbacks() {}

// No render state exists yet: there is nothing to save, set or restore.
void DebugOverlay_BeginRender() {}
void DebugOverlay_EndRender() {}
