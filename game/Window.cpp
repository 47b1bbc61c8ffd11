#include "game/Window.h"

// No window system is connected yet: the game runs without a window.
void Window_Create(int32_t, int32_t) {}

// Without a window there is nothing to restyle, move or measure.
void Window_SetFullscreen(bool) {}
void Window_SetShowBorder(bool) {}
void Window_SetPosition(int32_t, int32_t) {}
void Window_SetSize(int32_t, int32_t) {}
int32_t Window_UpdateClientRect() { return 0; }
