#pragma once
// DirectInput-class gamepads and joysticks.

// Enumerates the controllers again after a device change.
void DInput_EnumerateDevices();
