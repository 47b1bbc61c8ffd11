#pragma once
// Reading a window's pixels from the X server of $DISPLAY (kept apart: Xlib's macros clash with the test framework).
#include <cstdint>

// The colour of pixel (x, y) of an X window as 0xRRGGBB; -1 when it cannot be read.
int64_t X11_WindowPixel(unsigned long window, int x, int y);
