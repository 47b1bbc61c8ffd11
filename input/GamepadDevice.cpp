/*
 * Holds one pad's state and answers the reads made on it. Values are kept as a current and a
 * previous array of equal size, and a press or release is found by comparing the two against the
 * threshold. Button reads go through Measure, which can also treat half an axis as a button, while
 * AxisValue applies the dead zone itself. The record owns its option values and a private mapping,
 * but not a mapping that lies in the database.
 */
#include "input/GamepadDevice.h"

#include <strings.h>

#include <cmath>
#include <cstdio>

#include "core/ConsoleOutput.h"
#include "ds/DSMap.h"
#include "input/Gamepad.h"
#include "input/GamepadMapping.h"
#include "input/InputHooks.h"

std::string Gamepad_Description(const char* text) {
    std::string s = text ? text : "";
    // The limit counts bytes, not characters.
    if (s.size() > 512) s.resize(512);
    return s;
}

GamepadDevice::GamepadDevice(int32_t buttons_, int32_t axes_) { Resize(buttons_, axes_); }

// Option values are freed by hand. SetMapping reads the mapping's inDatabase flag, so a database
// mapping must still exist at this point.
GamepadDevice::~GamepadDevice() {
    SetMapping(nullptr);
    for (GamepadOption& o : options) RValue_Free(&o.value);
}

void GamepadDevice::Resize(int32_t b, int32_t a) {
    b = b < 0 ? 0 : b;
    a = a < 0 ? 0 : a;
    // An unchanged count keeps the values, so a repeated call does not disturb a held button. On a
    // change both arrays are zeroed together, which leaves no false press or release between them.
    if (b != buttonCount || buttons.size() != static_cast<size_t>(b)) {
        buttonCount = b;
        buttons.assign(static_cast<size_t>(b), 0.0f);
        buttonsPrevious.assign(static_cast<size_t>(b), 0.0f);
    }
    if (a != axisCount || axes.size() != static_cast<size_t>(a)) {
        axisCount = a;
        axes.assign(static_cast<size_t>(a), 0.0f);
        axesPrevious.assign(static_cast<size_t>(a), 0.0f);
    }
}

void GamepadDevice::ResizeHats(int32_t h) {
    h = h < 0 ? 0 : h;
    if (h == hatCount && hats.size() == static_cast<size_t>(h)) return;
    hatCount = h;
    hats.assign(static_cast<size_t>(h), 0);
    hatsPrevious.assign(static_cast<size_t>(h), 0);
}

void GamepadDevice::Clear() {
    for (float& v : buttons) v = 0;
    for (float& v : buttonsPrevious) v = 0;
    for (float& v : axes) v = 0;
    for (float& v : axesPrevious) v = 0;
    for (int32_t& v : hats) v = 0;
    for (int32_t& v : hatsPrevious) v = 0;
    for (GamepadOption& o : options) {
        // The old value is released before it is overwritten. The option's key and set flag stay.
        RValue_Free(&o.value);
        o.value = RValue_Undefined();
    }
}

void GamepadDevice::SetConnected(bool flag) {
    // No change posts no event, but a pad that is still disconnected is cleared again.
    if ((connected != 0) == flag) {
        if (!connected) Clear();
        return;
    }
    connected = flag ? 1 : 0;
    // This is -1 when the record is in no slot, and the event still goes out with that index.
    const int32_t slot = Gamepad_SlotIndexOf(this);
    int32_t map = DSMap_CreateFromValues(2, "event_type", 0.0, flag ? "gamepad discovered" : "gamepad lost",
                                         "pad_index", static_cast<double>(slot), nullptr);
    InputHooks_PostEventMap(map, kAsyncKind_System);
    // Previous values are zeroed too, so at the default threshold a button held at the moment of
    // loss gives no release.
    if (!flag) Clear();
}

void GamepadDevice::SetMapping(GamepadMapping* m) {
    // The last test keeps a private mapping alive when it is set again on the same device.
    if (mapping && !mapping->inDatabase && mapping != m) delete mapping;
    mapping = m;
}

void GamepadDevice::SetGUID(const uint8_t bytes[16]) {
    SetMapping(nullptr);
    // 32 digits and the terminator. Each call writes two digits and a terminator that the next
    // pair overwrites.
    char text[33];
    for (int i = 0; i < 16; ++i) std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    guid = text;
    // Can be assigned directly: the old mapping is already gone and the found one belongs to the
    // database.
    mapping = GamepadMapping_Find(guid.c_str());
    if (!mapping) g_DebugConsole.Output("No gamepad mapping found for GUID %s\n", guid.c_str());
}

// The pointer leads into the options vector and holds until that vector changes.
GamepadOption* GamepadDevice::FindOption(const char* key) {
    if (!key) return nullptr;
    for (GamepadOption& o : options)
        if (strcasecmp(o.key.c_str(), key) == 0) return &o;
    return nullptr;
}

float GamepadDevice::Measure(int32_t input, bool previous, bool* valid) const {
    *valid = false;
    // Tested before the bits, because a negative number such as -1 has all of them set.
    if (input < 0) return 0;
    if (input & kInputAxisAsButton) {
        // Input 0x3002 becomes index 2 with the negative half chosen: at a dead zone of 0.2, an
        // axis at -0.7 measures 0.7 and one at 0.7 measures 0.
        const int32_t index = input & ~(kInputAxisAsButton | kInputNegativeHalf | 0x4000);
        if (index >= axisCount) return 0;
        *valid = true;
        const float a = (previous ? axesPrevious : axes)[static_cast<size_t>(index)];
        const float d = axisDeadZone;
        if (input & kInputNegativeHalf) return a < -d ? std::fabs(a) : 0.0f;
        return a > d ? a : 0.0f;
    }
    if (input >= buttonCount) return 0;
    *valid = true;
    return (previous ? buttonsPrevious : buttons)[static_cast<size_t>(input)];
}

bool GamepadDevice::ButtonDown(int32_t input) const {
    bool valid;
    const float m = Measure(input, false, &valid);
    // The valid flag matters at a threshold of 0, where the 0 of a missing input would otherwise
    // count as down.
    return valid && m >= buttonThreshold;
}

bool GamepadDevice::ButtonPressed(int32_t input) const {
    bool valid, validPrevious;
    const float now = Measure(input, false, &valid), before = Measure(input, true, &validPrevious);
    // With a threshold of 0.5, going from 0.3 to 0.6 is a press; staying at 0.6 is not.
    return valid && now >= buttonThreshold && buttonThreshold > before;
}

bool GamepadDevice::ButtonReleased(int32_t input) const {
    bool valid, validPrevious;
    const float now = Measure(input, false, &valid), before = Measure(input, true, &validPrevious);
    return valid && buttonThreshold > now && before >= buttonThreshold;
}

float GamepadDevice::ButtonValue(int32_t input) const {
    bool valid;
    return Measure(input, false, &valid);
}

float GamepadDevice::AxisValue(int32_t input) const {
    if (input < 0) return 0;
    if (input & kInputAxisAsButton) {
        // Bit 0x8000 is not removed here, so a button read as an axis cannot be inverted: with
        // both bits the number passes the button count and gives 0.
        const int32_t b = input & ~kInputAxisAsButton;
        return b < buttonCount ? buttons[static_cast<size_t>(b)] : 0.0f;
    }
    const int32_t index = input & ~kInputAxisInverted;
    const float s = (input & kInputAxisInverted) ? -1.0f : 1.0f;
    if (index >= axisCount) return 0;
    const float v = axes[static_cast<size_t>(index)], d = axisDeadZone;
    const float sign = v >= 0 ? 1.0f : -1.0f;
    if (!(d > 0)) return v * s;
    if (std::fabs(v) < d) return 0;
    // Avoids dividing by zero at a dead zone of 1, where full deflection still counts.
    if (d >= 1) return sign * s;
    // Rescales what lies beyond the dead zone so that motion starts at 0: with d = 0.2, an axis at
    // 0.6 gives 0.4 / 0.8 = 0.5, or -0.5 when inverted.
    return ((std::fabs(v) - d) / (1 - d)) * sign * s;
}
