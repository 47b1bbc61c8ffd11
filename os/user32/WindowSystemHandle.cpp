// Kept apart from User32.cpp: SDL's window-manager header brings in the X11 headers and their macros.
#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>

#include <cstdint>

#include "os/user32/User32.h"

void* OS_Window_SystemHandle(HWND window) {
    auto* sdl = static_cast<SDL_Window*>(OS_Window_NativeHandle(window));
    if (!sdl) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sdl, &info)) return nullptr;
    switch (info.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
        case SDL_SYSWM_X11: return reinterpret_cast<void*>(uintptr_t(info.info.x11.window));
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
        case SDL_SYSWM_WAYLAND: return info.info.wl.surface;
#endif
        default: return nullptr;
    }
}
