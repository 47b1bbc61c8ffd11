// The mouse built-ins: the button checks of device 0 ("Interaction.." group) and of any device, the device
// positions in room and GUI coordinates (the device_mouse_* entries of the "Nubo.." group), mouse_clear and
// io_clear.
#pragma once

#include <cstdint>

struct RValue;
class CInstance;

// The button checks over the frame copy: button -1 any, 0 none (1 for a device outside 0..9), 1..5 that button.
void IO_MouseCheckButton(RValue& result, int32_t button, int32_t device);
void IO_MouseCheckButtonPressed(RValue& result, int32_t button, int32_t device);
void IO_MouseCheckButtonReleased(RValue& result, int32_t button, int32_t device);

// A mouse device's position: 0 for a device outside 0..9, the window position without a current room, else the
// room position.
int32_t Mouse_GetDeviceX(int32_t device);
int32_t Mouse_GetDeviceY(int32_t device);

// Registers the mouse entries of the "Interaction.." group (mouse_check_button* ... browser_input_capture).
void InitMouseFunctions();
// Registers the device_mouse_* entries of the "Nubo.." group.
void InitDeviceMouseFunctions();
// device_mouse_x_to_gui and device_mouse_y_to_gui (registered after the raw positions).
void InitDeviceMouseGuiFunctions();
