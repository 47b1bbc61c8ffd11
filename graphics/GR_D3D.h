// Graphics start-up, the display reset and the frame's begin and end: the parts of the device's life that reach
// beyond the back end (the render-state manager, the 2-D view, surfaces, the profiler).
//
//   g_GameWindowInfo = {640, 480, flags};   // the game's window size and option flags, before start-up
//   GR_D3D_Init();                          // device, swap chain, frame target, every render state applied
//   Start_Frame();  ...  End_Frame(true);   // each frame of the frame loop
#pragma once

#include <cstdint>

// What graphics start-up takes from the game's general information.
struct GR_GameWindowInfo {
    int32_t width = 640, height = 480;
    uint32_t optionFlags = 0;
};
extern GR_GameWindowInfo g_GameWindowInfo;

// Fills the back end's hooks into the render-state manager, the surfaces and the 2-D view.
void Graphics_InstallBackEndHooks();
// Starts the graphics device; false (the failure reported) when no device could be made, which stops the
// start-up sequence.
bool GR_D3D_Init();
// Full display reset: surfaces freed, window and swap chain brought to the window record's state, cleared, every
// state applied again.
bool GR_ResetDisplay();
// Begins the graphics frame; false when there is no device (the frame loop then paces with sleeps).
// The overlay drawn over each frame (the game installs the debug overlay's): begun right after the scene begins,
// laid out and drawn right before it ends. Null: none.
extern void (*g_SceneOverlayBegin)();
extern void (*g_SceneOverlayEnd)();
bool Start_Frame();
// Ends the graphics frame: with present the frame is shown; without, it is only paced. False without a device.
bool End_Frame(bool present);
