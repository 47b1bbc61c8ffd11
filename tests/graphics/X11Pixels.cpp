/*
 * Opens a new connection to the display for each call, fetches a one-pixel image of the window and
 * keeps its low 24 bits, closing the connection whether or not the fetch worked.
 */
#include "tests/graphics/X11Pixels.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

int64_t X11_WindowPixel(unsigned long window, int x, int y) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return -1;
    int64_t rgb = -1;
    if (XImage* image = XGetImage(display, window, x, y, 1, 1, AllPlanes, ZPixmap)) {
        rgb = int64_t(XGetPixel(image, 0, 0) & 0xFFFFFF);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return rgb;
}
