#include "input/InteractionFunctions.h"

#include "input/FileDialogFunctions.h"
#include "input/Gesture.h"
#include "input/InputState.h"
#include "input/KeyboardFunctions.h"
#include "input/MouseFunctions.h"
#include "script/Function.h"
#include "script/RValue.h"

bool g_VirtualKeyboardShown = false;

namespace {

// The on-screen keyboard: this platform has none, so the switches only keep the flag a game reads back.
void F_KeyboardVirtualShow(RValue&, CInstance*, CInstance*, int32_t, RValue*) { g_VirtualKeyboardShown = true; }
void F_KeyboardVirtualHide(RValue&, CInstance*, CInstance*, int32_t, RValue*) { g_VirtualKeyboardShown = false; }
void F_KeyboardVirtualStatus(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Bool(g_VirtualKeyboardShown);
}
void F_KeyboardVirtualHeight(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(0); }

void F_MouseWheelUp(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(g_InputState.frame.wheelUp[0] ? 1 : 0);
}
void F_MouseWheelDown(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(g_InputState.frame.wheelDown[0] ? 1 : 0);
}

}  // namespace

void InitInteractionFunctions() {
    InitKeyboardFunctions();
    InitMouseFunctions();
    InitGestureFunctions();
    Function_Add("keyboard_virtual_show", F_KeyboardVirtualShow, 4);
    Function_Add("keyboard_virtual_hide", F_KeyboardVirtualHide, 0);
    Function_Add("keyboard_virtual_status", F_KeyboardVirtualStatus, 0);
    Function_Add("keyboard_virtual_height", F_KeyboardVirtualHeight, 0);
    Function_Add("mouse_wheel_up", F_MouseWheelUp, 0);
    Function_Add("mouse_wheel_down", F_MouseWheelDown, 0);
    InitFileDialogFunctions();
}
