/*
 * Answers the composition calls from the window layer's cloaked state and SDL's current display
 * mode, checking pointers and sizes before it touches the caller's memory.
 */
#include "os/dwmapi/DwmApi.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <SDL2/SDL.h>

#include "os/user32/User32.h"

int DwmSetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size) {
    if (!IsWindow(window) || !value || size != sizeof(uint32_t)) return EINVAL;
    uint32_t v = 0;
    // Copied bytewise, since the untyped pointer need not be aligned for a 32-bit read.
    std::memcpy(&v, value, sizeof(v));
    if (attribute == DWMWA_TRANSITIONS_FORCEDISABLED) return 0;
    if (attribute != DWMWA_CLOAK) return EINVAL;
    return OS_Window_SetCloaked(window, v != 0) ? 0 : EINVAL;
}

int DwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size) {
    if (!IsWindow(window) || !value || size != sizeof(uint32_t) || attribute != DWMWA_CLOAKED) return EINVAL;
    uint32_t v = OS_Window_IsCloaked(window) ? 1 : 0;
    std::memcpy(value, &v, sizeof(v));
    return 0;
}

int DwmGetCompositionTimingInfo(HWND, DWM_TIMING_INFO* info) {
    if (!info || info->cbSize != sizeof(DWM_TIMING_INFO)) return EINVAL;
    SDL_DisplayMode mode{};
    // SDL reports a refresh rate of 0 when the mode leaves it unspecified, which would give a
    // meaningless ratio.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetCurrentDisplayMode(0, &mode) != 0 || mode.refresh_rate <= 0)
        return ENODEV;
    const uint32_t size = info->cbSize;
    // Clearing the structure wipes cbSize too, hence the saved copy.
    std::memset(info, 0, sizeof *info);
    info->cbSize = size;
    info->rateRefresh = UNSIGNED_RATIO{uint32_t(mode.refresh_rate), 1};
    info->rateCompose = info->rateRefresh;
    return 0;
}

int DwmEnableMMCSS(BOOL) { return 0; }
