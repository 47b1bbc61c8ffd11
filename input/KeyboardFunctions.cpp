#include "input/KeyboardFunctions.h"

#include "input/InputHooks.h"
#include "input/InputState.h"
#include "os/user32/User32.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

// Keys 1..254 held down by keyboard_key_press.
bool g_keyPressMarks[256] = {};

void Number(RValue& r, double v) { r = RValue_Real(v); }

bool NumLockOn() { return GetKeyState(VK_NUMLOCK) > 0; }

}  // namespace

int32_t Keyboard_Check(const uint8_t* keys, int32_t key) {
    if (key == 0 || key == 1) {
        bool any = false;
        for (int k = 0; k < kInputKeyCount && !any; ++k) any = keys[k] == 1;
        return key == 1 ? any : !any;
    }
    if (key < 2 || key >= kInputKeyCount) return 0;
    return keys[key] != 0 ? 1 : 0;
}

void F_KeyboardCheck(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    Number(r, Keyboard_Check(g_InputState.frame.keyDown, Arg_GetInt32(args, 0)));
}

void F_KeyboardCheckPressed(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    Number(r, Keyboard_Check(g_InputState.frame.keyPressed, Arg_GetInt32(args, 0)));
}

void F_KeyboardCheckReleased(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    Number(r, Keyboard_Check(g_InputState.frame.keyReleased, Arg_GetInt32(args, 0)));
}

void F_KeyboardCheckDirect(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t key = Arg_GetInt32(args, 0);
    bool down = false;
    if (key == 1) {
        for (int vk = 8; vk <= 254 && !down; ++vk) down = GetAsyncKeyState(vk) < 0;
    } else {
        down = GetAsyncKeyState(key) < 0;
    }
    Number(r, down ? 1 : 0);
}

void F_KeyboardSetMap(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t key = Arg_GetInt32(args, 0);
    const int32_t value = Arg_GetInt32(args, 1);
    if (static_cast<uint32_t>(key) < static_cast<uint32_t>(kInputKeyCount)) g_InputState.keyMap[key] = value;
}

void F_KeyboardGetMap(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t key = Arg_GetInt32(args, 0);
    Number(r, static_cast<uint32_t>(key) < static_cast<uint32_t>(kInputKeyCount) ? g_InputState.keyMap[key] : key);
}

void F_KeyboardUnsetMap(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    for (int i = 0; i < kInputKeyCount; ++i) g_InputState.keyMap[i] = i;
}

void F_KeyboardClear(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t key = Arg_GetInt32(args, 0);
    InputHooks_Pump();
    if (static_cast<uint32_t>(key) >= static_cast<uint32_t>(kInputKeyCount)) return;
    InputLiveState& l = g_InputState.live;
    InputFrameState& f = g_InputState.frame;
    l.keyDown[key] = l.keyPressed[key] = l.keyReleased[key] = 0;
    f.keyDown[key] = f.keyPressed[key] = f.keyReleased[key] = 0;
}

void F_KeyboardGetNumlock(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Number(r, NumLockOn() ? 1 : 0); }

void F_KeyboardSetNumlock(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const bool on = Arg_GetBool(args, 0);
    if (on == NumLockOn()) return;
    keybd_event(VK_NUMLOCK, 0, 0, 0);
    keybd_event(VK_NUMLOCK, 0, KEYEVENTF_KEYUP, 0);
}

void F_KeyboardKeyPress(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t key = Arg_GetInt32(args, 0);
    if (key < 1 || key > 254) return;
    keybd_event(static_cast<uint8_t>(key), 0, 0, 0);
    g_keyPressMarks[key] = true;
}

void F_KeyboardKeyRelease(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t key = Arg_GetInt32(args, 0);
    if (key < 1 || key > 254) return;
    keybd_event(static_cast<uint8_t>(key), 0, KEYEVENTF_KEYUP, 0);
    g_keyPressMarks[key] = false;
}

void Keyboard_ReleaseMarkedKeys() {
    for (int key = 1; key <= 254; ++key) {
        if (!g_keyPressMarks[key]) continue;
        keybd_event(static_cast<uint8_t>(key), 0, KEYEVENTF_KEYUP, 0);
        g_keyPressMarks[key] = false;
    }
}

void InitKeyboardFunctions() {
    Function_Add("keyboard_check", F_KeyboardCheck, 1);
    Function_Add("keyboard_check_pressed", F_KeyboardCheckPressed, 1);
    Function_Add("keyboard_check_released", F_KeyboardCheckReleased, 1);
    Function_Add("keyboard_check_direct", F_KeyboardCheckDirect, 1);
    Function_Add("keyboard_set_map", F_KeyboardSetMap, 2);
    Function_Add("keyboard_get_map", F_KeyboardGetMap, 1);
    Function_Add("keyboard_unset_map", F_KeyboardUnsetMap, 0);
    Function_Add("keyboard_clear", F_KeyboardClear, 1);
    Function_Add("keyboard_get_numlock", F_KeyboardGetNumlock, 0);
    Function_Add("keyboard_set_numlock", F_KeyboardSetNumlock, 1);
    Function_Add("keyboard_key_press", F_KeyboardKeyPress, 1);
    Function_Add("keyboard_key_release", F_KeyboardKeyRelease, 1);
}
