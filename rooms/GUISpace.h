// The GUI space as the GUI set-up (display_set_gui_size, display_set_gui_maximise) keeps it: the matrix that
// takes window points to GUI coordinates and the GUI size that was set.
//
//   float gx, gy;
//   GUI_FromWindow(mouseX, mouseY, &gx, &gy);   // x' = x m00 + y m10 + m30, y' = x m01 + y m11 + m31
#pragma once

#include <cstdint>

// Row-major 4x4, the identity while no GUI size is set.
extern float g_WindowToGUI[4][4];
// The size set by display_set_gui_size, each -1 while not set.
extern int32_t g_GUIWidth, g_GUIHeight;
// Set by display_set_gui_size and display_set_gui_maximise: a GUI size is in use, and the window's view comes
// back when the surface stack empties.
extern bool g_GUISizeInUse;

// The GUI position of a window point, in single precision.
void GUI_FromWindow(float x, float y, float* guiX, float* guiY);
// The full-window viewport, an orthographic projection of the window size, then the GUI matrices.
void Draw_ResetToWindow();
