// Window attributes of the desktop composition in the shape of the Windows calls: cloaking hides a window
// without changing its visible style (a handed-over window stays hidden until its first present).
#pragma once

#include <cstdint>

#include "os/user32/WinUser.h"

enum : DWORD {
    DWMWA_TRANSITIONS_FORCEDISABLED = 3,
    DWMWA_CLOAK = 13,
    DWMWA_CLOAKED = 14,
};

// 0 on success, else an errno-style code. DWMWA_TRANSITIONS_FORCEDISABLED is accepted and changes nothing (the
// platform animates no window transitions of its own); DWMWA_CLOAK takes a 32-bit value.
int DwmSetWindowAttribute(HWND window, DWORD attribute, const void* value, DWORD size);
// DWMWA_CLOAKED: a 32-bit value, non-zero while the window is cloaked.
int DwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size);

// The composition's timing, as far as the platform knows it: the refresh rate of the first display's mode (the
// other fields stay 0). Fails (non-zero) without a display or when the mode reports no rate, and when cbSize is
// not the structure's 292 bytes.
#pragma pack(push, 1)
struct UNSIGNED_RATIO {
    uint32_t uiNumerator;
    uint32_t uiDenominator;
};
struct DWM_TIMING_INFO {
    uint32_t cbSize;
    UNSIGNED_RATIO rateRefresh;
    uint64_t qpcRefreshPeriod;
    UNSIGNED_RATIO rateCompose;
    uint8_t rest[264];
};
#pragma pack(pop)
static_assert(sizeof(DWM_TIMING_INFO) == 292, "DWM_TIMING_INFO is 292 bytes");
int DwmGetCompositionTimingInfo(HWND window, DWM_TIMING_INFO* info);
// The multimedia scheduling class: the platform offers none to ask for; the call succeeds and changes nothing.
int DwmEnableMMCSS(BOOL enable);
