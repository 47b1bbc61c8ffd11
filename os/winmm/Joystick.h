#pragma once
// The legacy multimedia joystick calls: joyGetPos and joyGetPosEx for devices 0 and 1, over SDL's joystick API.
#include <cstdint>

constexpr uint32_t JOYERR_NOERROR = 0;
constexpr uint32_t JOYERR_PARMS = 165;
constexpr uint32_t JOYERR_UNPLUGGED = 167;
constexpr uint32_t JOY_RETURNALL = 0xFF;

struct JOYINFO {
    uint32_t wXpos, wYpos, wZpos;
    uint32_t wButtons;
};

// 52 bytes, as the callers size it.
struct JOYINFOEX {
    uint32_t dwSize;
    uint32_t dwFlags;
    uint32_t dwXpos, dwYpos, dwZpos, dwRpos, dwUpos, dwVpos;
    uint32_t dwButtons;
    uint32_t dwButtonNumber;
    uint32_t dwPOV;
    uint32_t dwReserved1, dwReserved2;
};
static_assert(sizeof(JOYINFOEX) == 52, "JOYINFOEX is 52 bytes");

// Positions run from 0 to 65535 with 32767 at rest; button bit k - 1 is button k.
uint32_t joyGetPos(uint32_t joystickId, JOYINFO* info);
uint32_t joyGetPosEx(uint32_t joystickId, JOYINFOEX* info);
