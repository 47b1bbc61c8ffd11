#include "input/InputState.h"

#include <cstring>

InputState g_InputState = [] {
    InputState s;
    std::memset(&s, 0, sizeof(s));
    for (int i = 0; i < kInputKeyCount; ++i) s.keyMap[i] = i;
    s.firstLatch = true;
    return s;
}();

namespace {

// The key code of a virtual key, or -1 when the key or its mapped code is outside 0..255.
int32_t MapKey(uint32_t virtualKey) {
    if (virtualKey > 255) return -1;
    int32_t code = g_InputState.keyMap[virtualKey];
    if (code < 0 || code > 255) return -1;
    return code;
}

bool ValidButton(int32_t button) { return button >= 1 && button <= kInputButtonCount; }

int FindTouch(int32_t pointerId) {
    for (int i = 0; i < kInputTouchCount; ++i)
        if (g_InputState.touches[i].pointerId == pointerId && (g_InputState.touches[i].flags & kTouchInUse)) return i;
    return -1;
}

void FollowDevice(int index, int32_t x, int32_t y, uint32_t down) {
    if (index >= kInputDeviceCount) return;
    g_InputState.deviceX[index] = x;
    g_InputState.deviceY[index] = y;
    g_InputState.touchDown[index] = down;
}

}  // namespace

void InputState_Reset() {
    std::memset(&g_InputState, 0, sizeof(g_InputState));
    for (int i = 0; i < kInputKeyCount; ++i) g_InputState.keyMap[i] = i;
    g_InputState.firstLatch = true;
}

void Input_KeyDown(uint32_t virtualKey, bool repeat) {
    int32_t code = MapKey(virtualKey);
    if (code < 0) return;
    InputLiveState& s = g_InputState.live;
    s.previousKey = s.currentKey;
    s.lastKey = code;
    s.currentKey = code;
    if (s.keyDown[code] != 1 && !repeat) s.keyPressed[code] = 1;
    s.keyDown[code] = 1;
}

void Input_KeyUp(uint32_t virtualKey) {
    int32_t code = MapKey(virtualKey);
    if (code < 0) return;
    InputLiveState& s = g_InputState.live;
    if (code == s.currentKey) {
        int32_t previous = s.previousKey;
        bool previousHeld = previous >= 0 && previous < kInputKeyCount && s.keyDown[previous] == 1;
        s.currentKey = previousHeld && previous != code ? previous : 0;
    }
    if (s.keyDown[code]) {
        s.keyDown[code] = 0;
        s.keyReleased[code] = 1;
    }
}

void IO_CharTyped(uint32_t code) {
    InputLiveState& s = g_InputState.live;
    s.lastChar = code;
    int32_t& length = g_InputState.typedLength;
    if (length < 0) length = 0;
    if (length > kInputTextSize - 1) length = kInputTextSize - 1;
    // A full text restarts with its last character, so that it always ends with what was typed last.
    if (length >= kInputTextSize - 2) {
        s.typedText[0] = s.typedText[length - 1];
        length = 1;
    }
    if (code == 8) {
        if (length > 0) --length;
    } else if (code >= 32) {
        s.typedText[length++] = code;
    }
    s.typedText[length] = 0;
}

void IO_MouseMove(int32_t x, int32_t y) {
    g_InputState.live.mouseX = x;
    g_InputState.live.mouseY = y;
}

void IO_MouseWheel(int32_t delta) {
    InputLiveState& s = g_InputState.live;
    s.wheelDeltaHorizontal = 0.0f;
    s.wheelDelta = static_cast<float>(delta) / 120.0f;
    if (delta > 0) s.wheelUp = 1;
    if (delta < 0) s.wheelDown = 1;
}

void IO_MouseButtonDown(int32_t button, int32_t x, int32_t y) {
    if (!ValidButton(button)) return;
    InputLiveState& s = g_InputState.live;
    s.lastButton = button;
    s.mouseButton = button;
    if (s.buttonDown[button - 1] == 0) s.buttonPressed[button - 1] = 1;
    s.buttonDown[button - 1] = 1;
    if (button != 1) return;
    for (int i = 0; i < kInputDeviceCount; ++i) {
        TouchRecord& t = g_InputState.touches[i];
        if (t.flags & kTouchInUse) continue;
        t.flags = kTouchOpened;
        t.x = x;
        t.y = y;
        t.pointerId = 0;
        g_InputState.touchDown[i] = 1;
        return;
    }
}

void IO_MouseButtonUp(int32_t button, int32_t x, int32_t y) {
    if (!ValidButton(button)) return;
    InputLiveState& s = g_InputState.live;
    s.mouseButton = 0;
    s.buttonDown[button - 1] = 0;
    s.buttonPressed[button - 1] = 0;  // a press not latched yet is dropped
    s.buttonReleased[button - 1] = 1;
    if (button != 1) return;
    for (int i = 0; i < kInputDeviceCount; ++i) {
        TouchRecord& t = g_InputState.touches[i];
        if (!(t.flags & kTouchInUse) || t.pointerId != 0) continue;
        t.x = x;
        t.y = y;
        t.pointerId = 0;
        t.flags = 0;
        g_InputState.touchDown[i] = 0;
        return;
    }
}

bool IO_TouchDown(int32_t pointerId, int32_t x, int32_t y) {
    for (int i = 0; i < kInputTouchCount; ++i) {
        TouchRecord& t = g_InputState.touches[i];
        if (t.flags & kTouchInUse) continue;
        t.x = x;
        t.y = y;
        t.pointerId = pointerId;
        t.flags = kTouchOpened;
        FollowDevice(i, x, y, 1);
        return true;
    }
    return false;
}

bool IO_TouchMove(int32_t pointerId, int32_t x, int32_t y) {
    int i = FindTouch(pointerId);
    if (i < 0) return false;
    TouchRecord& t = g_InputState.touches[i];
    t.x = x;
    t.y = y;
    t.flags = kTouchMoved;
    FollowDevice(i, x, y, 1);
    return true;
}

bool IO_TouchUp(int32_t pointerId, int32_t x, int32_t y) {
    int i = FindTouch(pointerId);
    if (i < 0) return false;
    TouchRecord& t = g_InputState.touches[i];
    t.x = x;
    t.y = y;
    t.pointerId = -1;
    t.flags = 0;
    FollowDevice(i, x, y, 0);
    return true;
}

void IO_CloseTouches() {
    for (int i = 0; i < kInputTouchCount; ++i) {
        TouchRecord& t = g_InputState.touches[i];
        if (!(t.flags & 2)) continue;
        t.pointerId = -1;
        t.flags = 0;
        // Its pointer's release will find no record, so the device it fed is let go now: the next latch reports
        // the release instead of holding the button for ever.
        if (i < kInputDeviceCount) g_InputState.touchDown[i] = 0;
    }
}

void IO_ClearKeyboard() {
    InputLiveState& l = g_InputState.live;
    InputFrameState& f = g_InputState.frame;
    l.lastKey = l.currentKey = 0;
    f.lastKey = f.currentKey = 0;
    l.lastChar = f.lastChar = 0;
    std::memset(l.keyDown, 0, sizeof(l.keyDown));
    std::memset(l.keyPressed, 0, sizeof(l.keyPressed));
    std::memset(l.keyReleased, 0, sizeof(l.keyReleased));
    std::memset(f.keyDown, 0, sizeof(f.keyDown));
    std::memset(f.keyPressed, 0, sizeof(f.keyPressed));
    std::memset(f.keyReleased, 0, sizeof(f.keyReleased));
    g_InputState.anyKeyPressed = g_InputState.anyKeyReleased = g_InputState.anyKeyDown = 0;
}

void IO_ClearMouse() {
    InputLiveState& l = g_InputState.live;
    InputFrameState& f = g_InputState.frame;
    l.mouseButton = l.lastButton = 0;
    f.mouseButton[0] = f.lastButton[0] = 0;
    std::memset(l.buttonDown, 0, sizeof(l.buttonDown));
    std::memset(l.buttonPressed, 0, sizeof(l.buttonPressed));
    std::memset(l.buttonReleased, 0, sizeof(l.buttonReleased));
    std::memset(f.buttonDown[0], 0, sizeof(f.buttonDown[0]));
    std::memset(f.buttonPressed[0], 0, sizeof(f.buttonPressed[0]));
    std::memset(f.buttonReleased[0], 0, sizeof(f.buttonReleased[0]));
    l.wheelUp = l.wheelDown = 0;
    f.wheelUp[0] = f.wheelDown[0] = 0;
    g_InputState.touchDown[0] = 0;
}

uint8_t IO_KeyDown(int32_t key) {
    if (key < 0 || key >= kInputKeyCount) return 0;
    return g_InputState.frame.keyDown[key];
}
