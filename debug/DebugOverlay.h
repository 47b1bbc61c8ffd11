#pragma once
// The in-game debug overlay as the frame loop uses it: timing markers around the frame's phases, the per-frame
// update, whether it takes the keyboard or the mouse, and its queue of control callbacks.
#include <cstdint>

// Opens a timing marker (colour, name); markers nest.
void DebugOverlay_BeginMarker(uint32_t colour, const char* name);
void DebugOverlay_EndMarker();
// The overlay's per-frame update.
void DebugOverlay_Update();
// True while the overlay is shown and wants the keyboard (or the mouse) for itself.
bool DebugOverlay_WantsKeyboard();
bool DebugOverlay_WantsMouse();
// Saves the render state and sets an orthographic projection of the window, for drawing in window pixels over
// everything; EndRender draws what is pending and restores what BeginRender saved. Nothing without a device.
void DebugOverlay_BeginRender();
void DebugOverlay_EndRender();
// Runs the values queued by the overlay's controls (the asynchronous phase of the step) and empties the queue.
void DebugOverlay_RunCallbacks();
