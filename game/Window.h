#pragma once
// The main window.
#include <cstdint>

// Creates the main window with the general information's size.
void Window_Create(int32_t width, int32_t height);

// Window services of the window built-ins and the game_change hand-over.
void Window_SetFullscreen(bool on);
void Window_SetShowBorder(bool show);
// Places the client area's top-left corner at (x, y) in screen coordinates.
void Window_SetPosition(int32_t x, int32_t y);
// Requests a client size; nothing unless both are above 0.
void Window_SetSize(int32_t width, int32_t height);
// The client width; 0 when it cannot be read.
int32_t Window_UpdateClientRect();
