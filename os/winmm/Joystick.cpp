/*
 * Answers position and button polls from SDL joysticks. Each call checks its arguments, lets
 * Device bring SDL up to date and find the handle, then copies axes and buttons into the caller's
 * struct. The handles stay open in g_open from one call to the next.
 */
#include "os/winmm/Joystick.h"

#include <SDL2/SDL.h>

namespace {

SDL_Joystick* g_open[2] = {nullptr, nullptr};

// The SDL joystick for a legacy device number (0 or 1), opened on first use; null when none is plugged in.
SDL_Joystick* Device(uint32_t id) {
    if (id > 1) return nullptr;
    if (!SDL_WasInit(SDL_INIT_JOYSTICK) && SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return nullptr;
    SDL_JoystickUpdate();
    // The handle of an unplugged device is closed first, so that the slot can open whatever device
    // has this index now.
    if (g_open[id] && !SDL_JoystickGetAttached(g_open[id])) {
        SDL_JoystickClose(g_open[id]);
        g_open[id] = nullptr;
    }
    if (!g_open[id] && static_cast<int>(id) < SDL_NumJoysticks()) g_open[id] = SDL_JoystickOpen(static_cast<int>(id));
    return g_open[id];
}

// Shifts SDL's -32768..32767 to 0..65535; an axis the device lacks reads as 32767, its rest value.
uint32_t Axis(SDL_Joystick* j, int axis) {
    if (axis >= SDL_JoystickNumAxes(j)) return 32767;
    return static_cast<uint32_t>(static_cast<int32_t>(SDL_JoystickGetAxis(j, axis)) + 32768);
}

uint32_t Buttons(SDL_Joystick* j) {
    uint32_t mask = 0;
    const int n = SDL_JoystickNumButtons(j);
    for (int b = 0; b < n && b < 32; ++b)
        if (SDL_JoystickGetButton(j, b)) mask |= 1u << b;
    return mask;
}

}  // namespace

uint32_t joyGetPos(uint32_t id, JOYINFO* info) {
    // Numbers 2 to 15 pass here and come back from Device as unplugged; from 16 on they are bad
    // parameters.
    if (info == nullptr || id > 15) return JOYERR_PARMS;
    SDL_Joystick* j = Device(id);
    if (j == nullptr) return JOYERR_UNPLUGGED;
    info->wXpos = Axis(j, 0);
    info->wYpos = Axis(j, 1);
    info->wZpos = Axis(j, 2);
    info->wButtons = Buttons(j) & 0xF;
    return JOYERR_NOERROR;
}

uint32_t joyGetPosEx(uint32_t id, JOYINFOEX* info) {
    if (info == nullptr || info->dwSize != sizeof(JOYINFOEX) || id > 15) return JOYERR_PARMS;
    SDL_Joystick* j = Device(id);
    if (j == nullptr) return JOYERR_UNPLUGGED;
    info->dwXpos = Axis(j, 0);
    info->dwYpos = Axis(j, 1);
    info->dwZpos = Axis(j, 2);
    info->dwRpos = Axis(j, 3);
    info->dwUpos = Axis(j, 4);
    info->dwVpos = Axis(j, 5);
    info->dwButtons = Buttons(j);
    info->dwButtonNumber = static_cast<uint32_t>(__builtin_popcount(info->dwButtons));
    info->dwPOV = 0xFFFF;
    return JOYERR_NOERROR;
}
