/*
 * Answers script queries about mouse buttons and positions from g_InputState, and clears that
 * state on request. The button built-ins unpack their arguments and go through the IO_MouseCheck
 * functions to Check, which reads the frame copy and not the live state. The position built-ins
 * start from the raw device position and convert it to room or GUI coordinates. The Init functions
 * bind the script names to the handlers, which have no other link to the outside.
 */
#include "input/MouseFunctions.h"

#include <cmath>

#include "input/IO.h"
#include "input/InputHooks.h"
#include "input/InputState.h"
#include "rooms/CRoom.h"
#include "rooms/GUISpace.h"
#include "rooms/MouseRoomPosition.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

// The unsigned cast folds both bounds into one compare: device -1 becomes 4294967295 and fails
// just like an index past the last device.
bool ValidDevice(int32_t device) { return static_cast<uint32_t>(device) < static_cast<uint32_t>(kInputDeviceCount); }

// Shared by the down, pressed and released checks, which differ in the table they pass. Buttons
// count from 1 in scripts and from 0 in the table, so button 2 of device 0 reads entries[0][1]. A
// button outside -1..kInputButtonCount matches no case and gives 0.
void Check(RValue& r, const uint8_t (&entries)[kInputDeviceCount][kInputButtonCount], int32_t button, int32_t device) {
    const bool valid = ValidDevice(device);
    bool any = false;
    // Skipped for a bad device, which keeps the table from being indexed out of range and leaves
    // any false.
    if (valid)
        for (int b = 0; b < kInputButtonCount; ++b) any = any || entries[device][b] == 1;
    double v = 0;
    // With a bad device, -1 gives 0 and button 0 gives 1: such a device counts as one with nothing
    // pressed.
    if (button == -1) v = valid && any;
    else if (button == 0) v = !(valid && any);
    else if (button >= 1 && button <= kInputButtonCount) v = valid ? entries[device][button - 1] : 0;
    r = RValue_Real(v);
}

void F_MouseCheckButton(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    IO_MouseCheckButton(r, Arg_GetInt32(args, 0), 0);
}
void F_MouseCheckButtonPressed(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    IO_MouseCheckButtonPressed(r, Arg_GetInt32(args, 0), 0);
}
void F_MouseCheckButtonReleased(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    IO_MouseCheckButtonReleased(r, Arg_GetInt32(args, 0), 0);
}
void F_DeviceMouseCheckButton(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    // Scripts pass the device first and the button second, the reverse of the parameter order of
    // IO_MouseCheckButton.
    const int32_t device = Arg_GetInt32(args, 0);
    IO_MouseCheckButton(r, Arg_GetInt32(args, 1), device);
}
void F_DeviceMouseCheckButtonPressed(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t device = Arg_GetInt32(args, 0);
    IO_MouseCheckButtonPressed(r, Arg_GetInt32(args, 1), device);
}
void F_DeviceMouseCheckButtonReleased(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t device = Arg_GetInt32(args, 0);
    IO_MouseCheckButtonReleased(r, Arg_GetInt32(args, 1), device);
}

void F_MouseClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t button = Arg_GetInt32(args, 0);
    // Pumped before the clearing, so that whatever this call brings into the input state is wiped
    // as well.
    InputHooks_Pump();
    InputLiveState& l = g_InputState.live;
    InputFrameState& f = g_InputState.frame;
    // Takes a zero-based button. Both copies are cleared: with the frame copy alone, the live
    // entries would still hold the button.
    auto clear = [&](int b) {
        l.buttonDown[b] = l.buttonPressed[b] = l.buttonReleased[b] = 0;
        f.buttonDown[0][b] = f.buttonPressed[0][b] = f.buttonReleased[0][b] = 0;
    };
    if (button == -1) {
        for (int b = 0; b < kInputButtonCount; ++b) clear(b);
        g_InputState.touchDown[0] = 0;
    } else if (button >= 1 && button <= kInputButtonCount) {
        clear(button - 1);
        // touchDown holds one bit per button, so button 2 clears bit 1 and the other held buttons
        // keep theirs.
        g_InputState.touchDown[0] &= ~(1u << (button - 1));
    }
}

void F_IoClear(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    InputHooks_Pump();
    IO_Clear();
}

void F_DeviceMouseX(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    r = RValue_Real(Mouse_GetDeviceX(Arg_GetInt32(args, 0)));
}
void F_DeviceMouseY(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    r = RValue_Real(Mouse_GetDeviceY(Arg_GetInt32(args, 0)));
}

// GUI x = floor(y m10 + x m00 + m30), GUI y = floor(y m11 + x m01 + m31), in single precision.
void F_DeviceMouseXToGui(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t d = Arg_GetInt32(args, 0);
    // A bad device returns before r is written, so the result stays what the caller had put there.
    if (!ValidDevice(d)) return;
    const float (&m)[4][4] = g_WindowToGUI;
    const float x = static_cast<float>(g_InputState.deviceX[d]), y = static_cast<float>(g_InputState.deviceY[d]);
    // floor rounds toward minus infinity, so a position of -0.5 becomes -1 and not 0.
    r = RValue_Real(std::floor(y * m[1][0] + x * m[0][0] + m[3][0]));
}
void F_DeviceMouseYToGui(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t d = Arg_GetInt32(args, 0);
    if (!ValidDevice(d)) return;
    const float (&m)[4][4] = g_WindowToGUI;
    const float x = static_cast<float>(g_InputState.deviceX[d]), y = static_cast<float>(g_InputState.deviceY[d]);
    r = RValue_Real(std::floor(y * m[1][1] + x * m[0][1] + m[3][1]));
}

// Double clicks and browser input capture have no meaning on this platform.
void F_DeviceMouseDbclickEnable(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_BrowserInputCapture(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

}  // namespace

void IO_MouseCheckButton(RValue& r, int32_t button, int32_t device) {
    Check(r, g_InputState.frame.buttonDown, button, device);
}
void IO_MouseCheckButtonPressed(RValue& r, int32_t button, int32_t device) {
    Check(r, g_InputState.frame.buttonPressed, button, device);
}
void IO_MouseCheckButtonReleased(RValue& r, int32_t button, int32_t device) {
    Check(r, g_InputState.frame.buttonReleased, button, device);
}

int32_t Mouse_GetDeviceX(int32_t device) {
    if (!ValidDevice(device)) return 0;
    // Both coordinates are fetched because Mouse_GetRoomPosition converts the pair in place; the y
    // is then dropped.
    int32_t x = g_InputState.deviceX[device], y = g_InputState.deviceY[device];
    if (Room_Current()) Mouse_GetRoomPosition(&x, &y);
    return x;
}

int32_t Mouse_GetDeviceY(int32_t device) {
    if (!ValidDevice(device)) return 0;
    int32_t x = g_InputState.deviceX[device], y = g_InputState.deviceY[device];
    if (Room_Current()) Mouse_GetRoomPosition(&x, &y);
    return y;
}

void InitMouseFunctions() {
    // The last argument agrees with what a handler reads from args: 1 here, 2 for
    // device_mouse_check_button, which reads args 0 and 1. Change the two together.
    Function_Add("mouse_check_button", F_MouseCheckButton, 1);
    Function_Add("mouse_check_button_pressed", F_MouseCheckButtonPressed, 1);
    Function_Add("mouse_check_button_released", F_MouseCheckButtonReleased, 1);
    Function_Add("mouse_clear", F_MouseClear, 1);
    Function_Add("io_clear", F_IoClear, 0);
    Function_Add("device_mouse_dbclick_enable", F_DeviceMouseDbclickEnable, 0);
    Function_Add("browser_input_capture", F_BrowserInputCapture, 1);
}

void InitDeviceMouseFunctions() {
    Function_Add("device_mouse_check_button", F_DeviceMouseCheckButton, 2);
    Function_Add("device_mouse_check_button_pressed", F_DeviceMouseCheckButtonPressed, 2);
    Function_Add("device_mouse_check_button_released", F_DeviceMouseCheckButtonReleased, 2);
    Function_Add("device_mouse_x", F_DeviceMouseX, 1);
    Function_Add("device_mouse_y", F_DeviceMouseY, 1);
}

void InitDeviceMouseGuiFunctions() {
    Function_Add("device_mouse_x_to_gui", F_DeviceMouseXToGui, 1);
    Function_Add("device_mouse_y_to_gui", F_DeviceMouseYToGui, 1);
}
