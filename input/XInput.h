#pragma once
// XInput-class gamepads.

// Finds the XInput pads again after a device change.
void Gamepad_XInputDetect();
