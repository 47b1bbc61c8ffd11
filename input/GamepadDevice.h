// One gamepad slot's device record: its button, axis and hat values for this frame and the previous one, its
// threshold and dead zone, its description, GUID, mapping, vibration and options, and the reads of the
// gamepad built-ins over it.
//
// Input numbers of the reads: 0..32767 a button (button reads) or an axis (axis reads); in a button read bit
// 0x1000 reads an axis as a button, bit 0x2000 choosing its negative half; in an axis read bit 0x8000 inverts
// the axis and bit 0x1000 reads a button as an axis value; a negative number reads nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/RValue.h"

class GamepadMapping;

constexpr int32_t kInputAxisAsButton = 0x1000;
constexpr int32_t kInputNegativeHalf = 0x2000;
constexpr int32_t kInputAxisInverted = 0x8000;

struct GamepadOption {
    std::string key;
    RValue value;
    int32_t set = 0;
};

class GamepadDevice {
  public:
    GamepadDevice(int32_t buttonCount, int32_t axisCount);
    ~GamepadDevice();
    GamepadDevice(const GamepadDevice&) = delete;
    GamepadDevice& operator=(const GamepadDevice&) = delete;

    // Reallocates (zeroed) the button pair when the button count changes and the axis pair when the axis count
    // changes.
    void Resize(int32_t buttonCount, int32_t axisCount);
    // The hat pair at a new count (zeroed when it changes).
    void ResizeHats(int32_t hatCount);
    // Zeroes all six value arrays and makes every option value undefined.
    void Clear();
    // The connected flag; a change posts one System Event ("gamepad discovered" / "gamepad lost") with the slot's
    // index, and a disconnected device is cleared.
    void SetConnected(bool connected);
    // The GUID text of 16 raw bytes and the newest Windows database entry of that GUID as the mapping (a private
    // mapping is freed first).
    void SetGUID(const uint8_t bytes[16]);
    // Makes the mapping the slot's, freeing a private one it had.
    void SetMapping(GamepadMapping* mapping);
    // The option whose key equals the key ignoring case, or null.
    GamepadOption* FindOption(const char* key);

    bool ButtonDown(int32_t input) const;
    bool ButtonPressed(int32_t input) const;
    bool ButtonReleased(int32_t input) const;
    float ButtonValue(int32_t input) const;
    float AxisValue(int32_t input) const;

    uint8_t connected = 0;
    int32_t buttonCount = 0, axisCount = 0, hatCount = 0;
    std::vector<float> buttonsPrevious, buttons;
    std::vector<float> axes, axesPrevious;
    std::vector<int32_t> hats, hatsPrevious;
    GamepadMapping* mapping = nullptr;
    std::string guid;  // 32 lower-case hexadecimal digits, empty when none
    float buttonThreshold = 0.5f;
    float axisDeadZone = 0.0f;
    float vibrationLeft = 0.0f, vibrationRight = 0.0f;
    std::string description;  // at most 512 bytes
    std::vector<GamepadOption> options;

  private:
    // The measure a button read compares against the threshold, from the current or the previous values.
    float Measure(int32_t input, bool previous, bool* valid) const;
};

// A description cut to 512 bytes.
std::string Gamepad_Description(const char* text);
