// The GUI space: the coordinates of the Draw GUI events and of the GUI-space UI layers, set by
// display_set_gui_size and display_set_gui_maximise; the matrix that takes window points to GUI coordinates.
//
//   float gx, gy;
//   GUI_FromWindow(mouseX, mouseY, &gx, &gy);   // x' = x m00 + y m10 + m30, y' = x m01 + y m11 + m31
#pragma once

#include <cstdint>

struct Matrix;

// Row-major 4x4, the identity while no GUI size is set.
extern float g_WindowToGUI[4][4];
// The size set by display_set_gui_size, each -1 while not set.
extern int32_t g_GUIWidth, g_GUIHeight;
// Set by display_set_gui_size and display_set_gui_maximise: a GUI size is in use, and the window's view comes
// back when the surface stack empties.
extern bool g_GUISizeInUse;
// display_set_gui_maximise: the mode, its scale and its offsets (kGUIOffsetUnset while not given).
constexpr float kGUIOffsetUnset = 2147483648.0f;
extern bool g_GUIMaximise;
extern float g_GUIScaleX, g_GUIScaleY, g_GUIOffsetX, g_GUIOffsetY;

// The GUI position of a window point, in single precision.
void GUI_FromWindow(float x, float y, float* guiX, float* guiY);
// The GUI view matrix and the window-to-GUI matrix, with the scale and offset they were made from.
void Gui_ComputeMatrices(Matrix* view, Matrix* inverse, float* scaleX, float* scaleY, float* offsetX,
                         float* offsetY);
// The part of GUI space the window shows {left, top, right, bottom}; the matrices may be null.
void Gui_GetBounds(float rect[4], Matrix* view, Matrix* inverse);
// Makes the GUI view current and the GUI bounds the cull rectangle; keeps the window-to-GUI matrix.
void Gui_ApplyMatrices();
// The full-window viewport, an orthographic projection of the window size, then the GUI matrices.
void Draw_ResetToWindow();
