#pragma once
// The main window.
#include <cstdint>

// Creates the main window with the general information's size.
void Window_Create(int32_t width, int32_t height);
