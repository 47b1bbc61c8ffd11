#include "graphics/GR_Window_ApplySize.h"

#include "game/SharedTavellBlock.h"
#include "game/Window.h"
#include "os/user32/User32.h"

// The window's client area takes the requested size (a fullscreen window keeps the screen's); with no graphics device there is no view to resize.
void GR_Window_ApplySize() {
    HWND w = g_Window.handle;
    int32_t width = g_WindowDisplay.requestedWidth, height = g_WindowDisplay.requestedHeight;
    if (!w || width <= 0 || height <= 0 || g_SharedBlock->fullscreen) return;
    RECT client;
    if (!GetClientRect(w, &client) || (client.right == width && client.bottom == height)) return;
    RECT outer = {0, 0, width, height};
    AdjustWindowRectEx(&outer, uint32_t(GetWindowLongPtrW(w, GWL_STYLE)), 0, 0);
    SetWindowPos(w, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top, SWP_NOMOVE | SWP_NOZORDER);
}
