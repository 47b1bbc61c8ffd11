// Message boxes in the shape of the Windows call: owner window, UTF-16 text and caption, style.
#pragma once

#include <cstdint>

enum : uint32_t {
    MB_OK = 0x0,
    MB_ICONERROR = 0x10,
    MB_TOPMOST = 0x40000,
};
enum : int {
    IDOK = 1,
};

// Shows the box and waits until it is closed; IDOK, or 0 when no box could be shown (no
// display), in which case the caption and text are written to standard error instead.
int MessageBoxW(void* owner, const char16_t* text, const char16_t* caption, uint32_t type);
