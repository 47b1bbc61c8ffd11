#include "os/dwmapi/DwmApi.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "os/user32/User32.h"

int DwmSetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size) {
    if (!IsWindow(window) || !value || size != sizeof(uint32_t)) return EINVAL;
    uint32_t v = 0;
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
