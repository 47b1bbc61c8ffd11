// Window attributes of the desktop composition in the shape of the Windows calls: cloaking hides a window
// without changing its visible style (a handed-over window stays hidden until its first present).
#pragma once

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
