// The XInput calls over SDL's game-controller API: four user indexes, each held by one XInput-class pad (a
// controller SDL knows as an Xbox 360 or Xbox One pad) from the moment it is first seen until it goes away.
//
//   if (XInput_LoadLibrary("xinput1_3.dll")) {
//       XINPUT_STATE s{};
//       if (XInputGetState(0, &s) == ERROR_SUCCESS) ... s.Gamepad.wButtons & XINPUT_GAMEPAD_A ...
//   }
//
// Stick values follow XInput: -32768..32767 with y positive upwards; triggers 0..255. Main thread only.
#pragma once

#include <cstdint>

constexpr uint32_t ERROR_SUCCESS = 0;
constexpr uint32_t ERROR_BAD_ARGUMENTS = 160;
constexpr uint32_t ERROR_DEVICE_NOT_CONNECTED = 1167;
constexpr uint32_t XUSER_MAX_COUNT = 4;

enum : uint16_t {
    XINPUT_GAMEPAD_DPAD_UP = 0x0001,
    XINPUT_GAMEPAD_DPAD_DOWN = 0x0002,
    XINPUT_GAMEPAD_DPAD_LEFT = 0x0004,
    XINPUT_GAMEPAD_DPAD_RIGHT = 0x0008,
    XINPUT_GAMEPAD_START = 0x0010,
    XINPUT_GAMEPAD_BACK = 0x0020,
    XINPUT_GAMEPAD_LEFT_THUMB = 0x0040,
    XINPUT_GAMEPAD_RIGHT_THUMB = 0x0080,
    XINPUT_GAMEPAD_LEFT_SHOULDER = 0x0100,
    XINPUT_GAMEPAD_RIGHT_SHOULDER = 0x0200,
    XINPUT_GAMEPAD_A = 0x1000,
    XINPUT_GAMEPAD_B = 0x2000,
    XINPUT_GAMEPAD_X = 0x4000,
    XINPUT_GAMEPAD_Y = 0x8000,
};

// Device types and subtypes of the capabilities.
enum : uint8_t {
    XINPUT_DEVTYPE_GAMEPAD = 1,
    XINPUT_DEVSUBTYPE_GAMEPAD = 1,
    XINPUT_DEVSUBTYPE_WHEEL = 2,
    XINPUT_DEVSUBTYPE_ARCADE_STICK = 3,
    XINPUT_DEVSUBTYPE_FLIGHT_STICK = 4,
    XINPUT_DEVSUBTYPE_DANCE_PAD = 5,
    XINPUT_DEVSUBTYPE_GUITAR = 6,
    XINPUT_DEVSUBTYPE_DRUM_KIT = 8,
    XINPUT_DEVSUBTYPE_ARCADE_PAD = 19,
};

struct XINPUT_GAMEPAD {
    uint16_t wButtons;
    uint8_t bLeftTrigger;
    uint8_t bRightTrigger;
    int16_t sThumbLX, sThumbLY, sThumbRX, sThumbRY;
};

struct XINPUT_STATE {
    uint32_t dwPacketNumber;
    XINPUT_GAMEPAD Gamepad;
};

struct XINPUT_VIBRATION {
    uint16_t wLeftMotorSpeed;
    uint16_t wRightMotorSpeed;
};

struct XINPUT_CAPABILITIES {
    uint8_t Type;
    uint8_t SubType;
    uint16_t Flags;
    XINPUT_GAMEPAD Gamepad;
    XINPUT_VIBRATION Vibration;
};

// Loads the XInput library of that name ("xinput1_3.dll" or "xinput1_4.dll"): true when the name is one of them
// and the game-controller API starts.
bool XInput_LoadLibrary(const char* name);

// The pad of a user index: its current state (the packet number grows when the state changes).
uint32_t XInputGetState(uint32_t userIndex, XINPUT_STATE* state);
// Sets the pad's two motors (0..65535 each); they run until the next call changes them.
uint32_t XInputSetState(uint32_t userIndex, XINPUT_VIBRATION* vibration);
uint32_t XInputGetCapabilities(uint32_t userIndex, uint32_t flags, XINPUT_CAPABILITIES* capabilities);

// Beyond the XInput calls: whether an SDL joystick device index is a pad that XInput serves (the DirectInput
// layer marks such devices the way Windows does, with "IG_" in their interface path).
bool XInput_ServesDevice(int deviceIndex);
