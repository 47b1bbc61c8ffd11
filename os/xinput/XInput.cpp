/*
 * Serves Xbox pads to XInput-shaped polling calls through SDL's game controller API.
 * XInput_LoadLibrary has to succeed first: until it sets g_loaded, User finds no pad. The state,
 * vibration and capabilities calls go through User, which has Refresh match the slots in g_users
 * to the pads now attached, and then work on the slot's controller. A pad keeps its user index
 * while it stays attached, however SDL renumbers its devices.
 */
#include "os/xinput/XInput.h"

#include <SDL2/SDL.h>
#include <strings.h>

#include <algorithm>
#include <cstring>

namespace {

// One user index; a null controller marks it free. The id is SDL's instance id, which stays with a
// pad while device indexes shift. packet and last let XInputGetState notice changes and start
// afresh when the pad goes.
struct UserSlot {
    SDL_GameController* controller = nullptr;
    SDL_JoystickID id = -1;
    uint32_t packet = 0;
    XINPUT_GAMEPAD last{};
};

UserSlot g_users[XUSER_MAX_COUNT];
bool g_loaded = false;

bool HoldsInstance(SDL_JoystickID id) {
    for (const UserSlot& u : g_users)
        if (u.controller && u.id == id) return true;
    return false;
}

// Brings the user indexes up to date: pads that went away free their index, new XInput-class pads take the
// lowest free one.
void Refresh() {
    SDL_GameControllerUpdate();
    for (UserSlot& u : g_users) {
        // Lost pads are cleared before new ones are placed, so a freed index can be reused in the
        // same call. If pad 0 of two goes, pad 1 keeps its index and the next new pad becomes 0.
        if (u.controller && !SDL_GameControllerGetAttached(u.controller)) {
            SDL_GameControllerClose(u.controller);
            u = UserSlot{};
        }
    }
    const int n = SDL_NumJoysticks();
    for (int i = 0; i < n; ++i) {
        if (!XInput_ServesDevice(i)) continue;
        SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(i);
        // Skips a pad that already has a slot, which would otherwise be opened again under a
        // second index on each refresh.
        if (id < 0 || HoldsInstance(id)) continue;
        UserSlot* free = nullptr;
        for (UserSlot& u : g_users)
            if (!u.controller) {
                free = &u;
                break;
            }
        if (!free) return;
        SDL_GameController* c = SDL_GameControllerOpen(i);
        // A pad that fails to open leaves the slot free for the next device and is tried again at
        // the next refresh.
        if (!c) continue;
        free->controller = c;
        free->id = id;
    }
}

UserSlot* User(uint32_t index) {
    if (!g_loaded || index >= XUSER_MAX_COUNT) return nullptr;
    Refresh();
    return g_users[index].controller ? &g_users[index] : nullptr;
}

// SDL's Y axis grows downwards and XInput's upwards. ~v equals -v - 1, which fits 16 bits even for
// -32768, where -v would not; the centre 0 becomes -1.
int16_t Invert(int16_t v) { return static_cast<int16_t>(~v); }  // -32768..32767 onto 32767..-32768

// Scales 0..32767 to 0..255, adding half the divisor to round: 64 gives 0, 65 gives 1, 16384 gives
// 128 and 32767 gives 255. Negative values count as released.
uint8_t Trigger(int16_t v) {
    int32_t t = std::max<int32_t>(0, v);
    return static_cast<uint8_t>((t * 255 + 16383) / 32767);
}

}  // namespace

bool XInput_LoadLibrary(const char* name) {
    if (!name || (strcasecmp(name, "xinput1_3.dll") != 0 && strcasecmp(name, "xinput1_4.dll") != 0)) return false;
    // A repeated load returns here, so the SDL subsystem is started only once.
    if (g_loaded) return true;
    // Hints are set before SDL_InitSubSystem so that they are in force when the subsystem starts.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Pads are read whether or not a window has the focus; the player decides when to listen.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
    g_loaded = true;
    return true;
}

// Refresh passes over a device refused here, so a pad of another type takes no user index even if
// SDL has a mapping for it.
bool XInput_ServesDevice(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return false;
    SDL_GameControllerType t = SDL_GameControllerTypeForIndex(deviceIndex);
    return t == SDL_CONTROLLER_TYPE_XBOX360 || t == SDL_CONTROLLER_TYPE_XBOXONE;
}

uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE* state) {
    if (!state) return ERROR_BAD_ARGUMENTS;
    UserSlot* u = User(userIndex);
    if (!u) return ERROR_DEVICE_NOT_CONNECTED;
    SDL_GameController* c = u->controller;
    static const struct {
        SDL_GameControllerButton button;
        uint16_t bit;
    } kButtons[] = {
        {SDL_CONTROLLER_BUTTON_DPAD_UP, XINPUT_GAMEPAD_DPAD_UP},
        {SDL_CONTROLLER_BUTTON_DPAD_DOWN, XINPUT_GAMEPAD_DPAD_DOWN},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, XINPUT_GAMEPAD_DPAD_LEFT},
        {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, XINPUT_GAMEPAD_DPAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_START, XINPUT_GAMEPAD_START},
        {SDL_CONTROLLER_BUTTON_BACK, XINPUT_GAMEPAD_BACK},
        {SDL_CONTROLLER_BUTTON_LEFTSTICK, XINPUT_GAMEPAD_LEFT_THUMB},
        {SDL_CONTROLLER_BUTTON_RIGHTSTICK, XINPUT_GAMEPAD_RIGHT_THUMB},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, XINPUT_GAMEPAD_LEFT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, XINPUT_GAMEPAD_RIGHT_SHOULDER},
        {SDL_CONTROLLER_BUTTON_A, XINPUT_GAMEPAD_A},
        {SDL_CONTROLLER_BUTTON_B, XINPUT_GAMEPAD_B},
        {SDL_CONTROLLER_BUTTON_X, XINPUT_GAMEPAD_X},
        {SDL_CONTROLLER_BUTTON_Y, XINPUT_GAMEPAD_Y},
    };
    XINPUT_GAMEPAD g{};
    for (const auto& b : kButtons)
        if (SDL_GameControllerGetButton(c, b.button)) g.wButtons |= b.bit;
    g.bLeftTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERLEFT));
    g.bRightTrigger = Trigger(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_TRIGGERRIGHT));
    g.sThumbLX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTX);
    g.sThumbLY = Invert(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_LEFTY));
    g.sThumbRX = SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTX);
    g.sThumbRY = Invert(SDL_GameControllerGetAxis(c, SDL_CONTROLLER_AXIS_RIGHTY));
    // The packet number rises only when the state differs from that of the previous poll, so a
    // caller that sees the same number again can skip its input handling.
    if (std::memcmp(&g, &u->last, sizeof g) != 0) {
        ++u->packet;
        u->last = g;
    }
    state->dwPacketNumber = u->packet;
    state->Gamepad = g;
    return ERROR_SUCCESS;
}

// Speeds of 0 stop the motors. The result of the rumble call is not looked at, so a pad without
// motors also reports success.
uint32_t XInputSetState(uint32_t userIndex, XINPUT_VIBRATION* vibration) {
    if (!vibration) return ERROR_BAD_ARGUMENTS;
    UserSlot* u = User(userIndex);
    if (!u) return ERROR_DEVICE_NOT_CONNECTED;
    // The longest rumble the controller API keeps; a repeated call with the same speeds only extends it.
    SDL_GameControllerRumble(u->controller, vibration->wLeftMotorSpeed, vibration->wRightMotorSpeed, 0xFFFF);
    return ERROR_SUCCESS;
}

uint32_t XInputGetCapabilities(uint32_t userIndex, uint32_t, XINPUT_CAPABILITIES* caps) {
    if (!caps) return ERROR_BAD_ARGUMENTS;
    UserSlot* u = User(userIndex);
    if (!u) return ERROR_DEVICE_NOT_CONNECTED;
    *caps = XINPUT_CAPABILITIES{};
    caps->Type = XINPUT_DEVTYPE_GAMEPAD;
    // The subtype follows the kind of joystick SDL sees beneath the controller; a kind not listed
    // gives 0.
    switch (SDL_JoystickGetType(SDL_GameControllerGetJoystick(u->controller))) {
        case SDL_JOYSTICK_TYPE_GAMECONTROLLER: caps->SubType = XINPUT_DEVSUBTYPE_GAMEPAD; break;
        case SDL_JOYSTICK_TYPE_WHEEL: caps->SubType = XINPUT_DEVSUBTYPE_WHEEL; break;
        case SDL_JOYSTICK_TYPE_ARCADE_STICK: caps->SubType = XINPUT_DEVSUBTYPE_ARCADE_STICK; break;
        case SDL_JOYSTICK_TYPE_FLIGHT_STICK: caps->SubType = XINPUT_DEVSUBTYPE_FLIGHT_STICK; break;
        case SDL_JOYSTICK_TYPE_DANCE_PAD: caps->SubType = XINPUT_DEVSUBTYPE_DANCE_PAD; break;
        case SDL_JOYSTICK_TYPE_GUITAR: caps->SubType = XINPUT_DEVSUBTYPE_GUITAR; break;
        case SDL_JOYSTICK_TYPE_DRUM_KIT: caps->SubType = XINPUT_DEVSUBTYPE_DRUM_KIT; break;
        case SDL_JOYSTICK_TYPE_ARCADE_PAD: caps->SubType = XINPUT_DEVSUBTYPE_ARCADE_PAD; break;
        default: caps->SubType = 0; break;
    }
    caps->Gamepad.wButtons = 0xF3FF;
    caps->Gamepad.bLeftTrigger = caps->Gamepad.bRightTrigger = 0xFF;
    caps->Gamepad.sThumbLX = caps->Gamepad.sThumbLY = caps->Gamepad.sThumbRX = caps->Gamepad.sThumbRY = int16_t(0xFFC0);
    // Without rumble the motor fields keep the zeros of the reset above.
    if (SDL_GameControllerHasRumble(u->controller)) caps->Vibration = XINPUT_VIBRATION{0xFFFF, 0xFFFF};
    return ERROR_SUCCESS;
}
