#include "game/Window.h"

// No window system is connected yet: the game runs without a window.
void Window_Create(int32_t, int32_t) {}
