// XInput-class gamepads in slots 0..3 (XInput user indexes 0..3): detection, the per-frame poll, the state into
// the slot's record (16 buttons: the button word's bits, with the triggers as buttons 10 and 11; 4 axes), the
// vibration sent back, and the description from the capabilities.
#pragma once

#include <cstdint>

struct XINPUT_STATE;

// Loads "xinput1_3.dll", else "xinput1_4.dll".
void Gamepad_XInputLoad();
bool Gamepad_XInputLoaded();
// Finds XInput pads that appeared or went away (start-up and every device change).
void Gamepad_XInputDetect();
// Reads the connected XInput pads (the frame's input update).
void Gamepad_XInputPoll();
void Gamepad_XInputApplyState(int32_t slot, const XINPUT_STATE& state);
void Gamepad_XInputDescribe(int32_t slot);
