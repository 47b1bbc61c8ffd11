#include "input/IO.h"

#include <cstring>

#include "core/ConsoleOutput.h"
#include "input/DebugInputRecorder.h"
#include "input/DirectInput.h"
#include "input/InputHooks.h"
#include "input/InputRecording.h"
#include "input/InputState.h"
#include "input/KeyboardFunctions.h"
#include "input/VirtualKeys.h"
#include "input/XInput.h"
#include "os/user32/User32.h"

void IO_Init() {
    std::memset(g_InputState.previousTouches, 0, sizeof(g_InputState.previousTouches));
    IO_Clear();
    for (int i = 0; i < kInputKeyCount; ++i) g_InputState.keyMap[i] = i;
    InputRecording_Open();
    VirtualKeys_Init();
}

void IO_Clear() {
    g_InputState.typedLength = 0;
    g_InputState.frame.typedText[0] = 0;
    std::memcpy(g_InputState.live.typedText, g_InputState.frame.typedText, sizeof(g_InputState.live.typedText));
    IO_ClearKeyboard();
    IO_ClearMouse();
}

void IO_Shutdown() {
    InputRecording_Close();
    VirtualKeys_Free();
    Keyboard_ReleaseMarkedKeys();
    DebugInput_Reset();
}

namespace {

// Step 2 of the latch: the left or right shift key is down while Windows says so and the shift key itself is
// held; a change against the previous latch is its press or release.
void LatchShift(int32_t key) {
    InputLiveState& s = g_InputState.live;
    const bool os = (GetKeyState(key) & 0x8000) != 0;
    const bool down = os && s.keyDown[VK_SHIFT];
    const uint8_t changed = os != (g_InputState.frame.keyDown[key] != 0) ? 1 : 0;
    if (down) {
        s.keyDown[key] = 1;
        s.keyReleased[key] = 0;
        s.keyPressed[key] = changed;
    } else {
        s.keyDown[key] = 0;
        s.keyPressed[key] = 0;
        s.keyReleased[key] = changed;
    }
}

// Step 4 of the update: the mouse delta, and the cursor held at the window's centre while the mouse is locked.
void UpdateMouseDelta() {
    InputState& st = g_InputState;
    InputFrameState& f = st.frame;
    if (g_InputHooks.mouseLocked && g_InputHooks.mouseLocked()) {
        RECT client = {0, 0, 0, 0};
        HWND w = InputHooks_Window();
        if (!w || !GetClientRect(w, &client)) {
            g_DebugConsole.Output("GetClientRect failed (%d)\n", static_cast<int>(GetLastError()));
            client = RECT{0, 0, 0, 0};
        }
        const int32_t cx = client.right / 2, cy = client.bottom / 2;
        if (st.lockSkipCount > 0) {
            --st.lockSkipCount;
            st.mouseDeltaX = st.mouseDeltaY = 0;
        } else {
            st.mouseDeltaX = f.mouseX - cx;
            st.mouseDeltaY = f.mouseY - cy;
        }
        if (g_InputHooks.setMousePosition) g_InputHooks.setMousePosition(cx, cy);
    } else {
        st.mouseDeltaX = f.mouseX - st.previousLatchX;
        st.mouseDeltaY = f.mouseY - st.previousLatchY;
    }
    st.previousLatchX = f.mouseX;
    st.previousLatchY = f.mouseY;
}

}  // namespace

void IO_LatchFrameState() {
    InputState& st = g_InputState;
    InputLiveState& s = st.live;
    InputFrameState& f = st.frame;

    if (st.firstLatch) {
        s.lastChar = f.lastChar;
        std::memcpy(s.typedText, f.typedText, sizeof s.typedText);
        s.lastKey = f.lastKey;
        s.currentKey = f.currentKey;
        std::memcpy(s.keyDown, f.keyDown, sizeof s.keyDown);
        std::memcpy(s.keyPressed, f.keyPressed, sizeof s.keyPressed);
        std::memcpy(s.keyReleased, f.keyReleased, sizeof s.keyReleased);
        s.lastButton = f.lastButton[0];
        s.mouseButton = f.mouseButton[0];
        std::memcpy(s.buttonDown, f.buttonDown[0], sizeof s.buttonDown);
        std::memcpy(s.buttonPressed, f.buttonPressed[0], sizeof s.buttonPressed);
        std::memcpy(s.buttonReleased, f.buttonReleased[0], sizeof s.buttonReleased);
        s.wheelUp = f.wheelUp[0];
        s.wheelDown = f.wheelDown[0];
        s.wheelDelta = f.wheelDelta;
        s.wheelDeltaHorizontal = f.wheelDeltaHorizontal;
        st.firstLatch = false;
    }

    LatchShift(VK_LSHIFT);
    LatchShift(VK_RSHIFT);

    f.lastChar = s.lastChar;
    std::memcpy(f.typedText, s.typedText, sizeof f.typedText);
    f.lastKey = s.lastKey;
    f.currentKey = s.currentKey;
    std::memcpy(f.keyDown, s.keyDown, sizeof f.keyDown);
    for (int k = 0; k < kInputKeyCount; ++k) {
        if (s.keyPressed[k] == 1) f.keyPressed[k] = 1;
        if (s.keyReleased[k] == 1) f.keyReleased[k] = 1;
    }

    f.lastButton[0] = s.lastButton;
    f.mouseButton[0] = s.mouseButton;
    std::memcpy(f.buttonDown[0], s.buttonDown, sizeof f.buttonDown[0]);
    f.wheelUp[0] = s.wheelUp;
    f.wheelDown[0] = s.wheelDown;
    f.wheelDelta = s.wheelDelta;
    f.wheelDeltaHorizontal = s.wheelDeltaHorizontal;
    POINT cursor = {0, 0};
    if (GetCursorPos(&cursor)) {
        f.cursorX = cursor.x;
        f.cursorY = cursor.y;
    }
    f.mouseX = s.mouseX;
    f.mouseY = s.mouseY;

    // The mouse's touch record: the device its left button drives.
    int mouseDevice = -1;
    int first = 0;
    for (int i = 0; i < kInputDeviceCount; ++i) {
        TouchRecord& t = st.touches[i];
        if ((t.flags & kTouchInUse) && t.pointerId == 0) {
            t.x = s.mouseX;
            t.y = s.mouseY;
            t.flags = kTouchMoved;
            mouseDevice = i;
            break;
        }
    }
    if (mouseDevice < 0) {
        const TouchRecord& t0 = st.touches[0];
        if ((t0.flags & kTouchInUse) && t0.pointerId != 0) {
            mouseDevice = -1;  // a touch holds device 0: the mouse feeds no device this frame
        } else {
            mouseDevice = 0;
            first = 1;  // device 0's button-1 entry keeps the mouse's own state
        }
    }
    if (mouseDevice >= 0) {
        st.deviceX[mouseDevice] = s.mouseX;
        st.deviceY[mouseDevice] = s.mouseY;
        for (int b = 0; b < kInputButtonCount; ++b) {
            if (s.buttonPressed[b] == 1) f.buttonPressed[mouseDevice][b] = 1;
            if (s.buttonReleased[b] == 1) f.buttonReleased[mouseDevice][b] = 1;
        }
    }
    for (int d = first; d < kInputDeviceCount; ++d) {
        const bool changed = st.touchDown[d] != st.touchDownPrevious[d];
        if (st.touchDown[d]) {
            f.buttonDown[d][0] = 1;
            if (changed) f.buttonPressed[d][0] = 1;
        } else {
            f.buttonDown[d][0] = 0;
            if (changed) f.buttonReleased[d][0] = 1;
        }
    }
    std::memcpy(st.touchDownPrevious, st.touchDown, sizeof st.touchDownPrevious);

    std::memset(s.keyPressed, 0, sizeof s.keyPressed);
    std::memset(s.keyReleased, 0, sizeof s.keyReleased);
    std::memset(s.buttonPressed, 0, sizeof s.buttonPressed);
    std::memset(s.buttonReleased, 0, sizeof s.buttonReleased);
    s.wheelUp = s.wheelDown = 0;
    s.wheelDelta = s.wheelDeltaHorizontal = 0.0f;
}

void IO_Update() {
    InputFrameState& f = g_InputState.frame;
    std::memset(f.keyPressed, 0, sizeof f.keyPressed);
    std::memset(f.keyReleased, 0, sizeof f.keyReleased);
    std::memset(f.wheelUp, 0, sizeof f.wheelUp);
    std::memset(f.wheelDown, 0, sizeof f.wheelDown);
    std::memset(f.buttonPressed, 0, sizeof f.buttonPressed);
    std::memset(f.buttonReleased, 0, sizeof f.buttonReleased);

    if (InputRecording_Playing()) {
        // The file gives the frame: window input does not reach it.
        InputRecording_ReadFrame();
    } else {
        IO_LatchFrameState();
        UpdateMouseDelta();
        if (!g_InputHooks.noDirectInput) DInput_PollAll();
        if (Gamepad_XInputLoaded() && InputHooks_GamepadsEnabled() && InputHooks_WindowActive()) Gamepad_XInputPoll();
        VirtualKeys_Update();
        if (DebugInputRecorder* r = DebugInput_Recorder()) {
            if (r->recording) InputRecord_Frame();
            else if (r->playing) InputPlayback_Frame();
        }
    }
    if (InputRecording_Recording()) InputRecording_WriteFrame();
}
