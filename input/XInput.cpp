/*
 * Keeps the gamepad slots that belong to XInput in step with the pads plugged in.
 * Gamepad_XInputLoad has to succeed before Gamepad_XInputDetect does anything, and the poll reads
 * just the slots already marked connected. Each state read becomes float buttons and axes in the
 * slot's record, and the record's vibration goes back to the pad in the same step.
 */
#include "input/XInput.h"

#include "input/Gamepad.h"
#include "input/GamepadDevice.h"
#include "input/InputHooks.h"
#include "os/xinput/XInput.h"

namespace {

bool g_loaded = false;

float Stick(int16_t s) { return static_cast<float>(((static_cast<double>(s) + 32768.0) / 65535.0 - 0.5) * 2.0); }

void Lose(GamepadDevice* pad) {
    if (!pad->description.empty()) pad->description.clear();
    pad->SetConnected(false);
}

}  // namespace

void Gamepad_XInputLoad() {
    // The second library is tried only when the first fails to load.
    g_loaded = XInput_LoadLibrary("xinput1_3.dll") || XInput_LoadLibrary("xinput1_4.dll");
}

bool Gamepad_XInputLoaded() { return g_loaded; }

void Gamepad_XInputDetect() {
    if (!g_loaded || !InputHooks_GamepadsEnabled()) return;
    for (int32_t i = 0; i < kGamepadXInputSlots; ++i) {
        GamepadDevice* pad = Gamepad_Slot(i);
        if (!pad) continue;
        XINPUT_STATE state{};
        if (XInputGetState(static_cast<uint32_t>(i), &state) != ERROR_SUCCESS) {
            if (pad->connected && !pad->description.empty()) pad->description.clear();
            pad->SetConnected(false);
        } else if (!pad->connected) {
            // Runs on the change to connected, so a pad that stays plugged in isn't described
            // again at each detection.
            pad->SetConnected(true);
            Gamepad_XInputDescribe(i);
        }
    }
}

void Gamepad_XInputPoll() {
    for (int32_t i = 0; i < kGamepadXInputSlots; ++i) {
        GamepadDevice* pad = Gamepad_Slot(i);
        if (!pad || !pad->connected) continue;
        XINPUT_STATE state{};
        // A pad that stops answering is dropped here, without waiting for the next detection.
        if (XInputGetState(static_cast<uint32_t>(i), &state) != ERROR_SUCCESS) Lose(pad);
        else Gamepad_XInputApplyState(i, state);
    }
}

void Gamepad_XInputApplyState(int32_t slot, const XINPUT_STATE& state) {
    GamepadDevice* pad = Gamepad_Slot(slot);
    if (!pad) return;
    pad->Resize(16, 4);
    float buttons[16];
    for (int b = 0; b < 16; ++b) buttons[b] = (state.Gamepad.wButtons >> b) & 1 ? 1.0f : 0.0f;
    // Replaces whatever the word's bits 10 and 11 gave with the analogue trigger values: 255
    // becomes 1.0 and 51 becomes 0.2.
    buttons[10] = state.Gamepad.bLeftTrigger / 255.0f;
    buttons[11] = state.Gamepad.bRightTrigger / 255.0f;
    const float axes[4] = {Stick(state.Gamepad.sThumbLX), Stick(state.Gamepad.sThumbLY),
                           Stick(state.Gamepad.sThumbRX), Stick(state.Gamepad.sThumbRY)};
    // Saved before the new values go in; afterwards the two would be equal and no press or release
    // could be seen.
    pad->buttonsPrevious = pad->buttons;
    pad->axesPrevious = pad->axes;
    pad->buttons.assign(buttons, buttons + 16);
    pad->axes.assign(axes, axes + 4);
    // Expects strengths within 0..1: 0.5 is sent as 32767, and a value above 1 would not fit 16
    // bits.
    XINPUT_VIBRATION v{static_cast<uint16_t>(pad->vibrationLeft * 65535.0f),
                       static_cast<uint16_t>(pad->vibrationRight * 65535.0f)};
    XInputSetState(static_cast<uint32_t>(slot), &v);
}

void Gamepad_XInputDescribe(int32_t slot) {
    GamepadDevice* pad = Gamepad_Slot(slot);
    if (!pad) return;
    XINPUT_CAPABILITIES caps{};
    // When the query fails, the description stays as it was.
    if (XInputGetCapabilities(static_cast<uint32_t>(slot), 0, &caps) != ERROR_SUCCESS) return;
    const char* d;
    switch (caps.SubType) {
        case 1: d = "XInput STANDARD GAMEPAD"; break;
        case 2: d = "XInput WHEEL"; break;
        case 3: d = "XInput ARCADE STICK"; break;
        case 4: d = "XInput FLIGHT STICK"; break;
        case 5: d = "XInput DANCE PAD"; break;
        case 6: case 7: case 11: d = "XInput GUITAR"; break;
        case 8: d = "XInput DRUM KIT"; break;
        case 19: d = "XInput ARCADE PAD"; break;
        default: d = "XInput device"; break;
    }
    pad->description = d;
}
