#include "input/IO.h"

#include <cstring>

#include "input/InputState.h"

// No input devices are connected yet: there is no state to prepare.
void IO_Init() {}

void IO_Clear() {
    g_InputState.typedLength = 0;
    g_InputState.frame.typedText[0] = 0;
    std::memcpy(g_InputState.live.typedText, g_InputState.frame.typedText, sizeof(g_InputState.live.typedText));
    IO_ClearKeyboard();
    IO_ClearMouse();
}

// The latch of the live state into the frame copy: keys, typed text, device 0's buttons and wheel, and the mouse
// position; the pressed, released and wheel flags of the live copy then start over for the next frame.
void IO_Update() {
    InputLiveState& s = g_InputState.live;
    InputFrameState& f = g_InputState.frame;
    std::memcpy(f.keyDown, s.keyDown, sizeof f.keyDown);
    std::memcpy(f.keyPressed, s.keyPressed, sizeof f.keyPressed);
    std::memcpy(f.keyReleased, s.keyReleased, sizeof f.keyReleased);
    f.currentKey = s.currentKey;
    f.lastKey = s.lastKey;
    f.lastChar = s.lastChar;
    std::memcpy(f.typedText, s.typedText, sizeof f.typedText);
    std::memcpy(f.buttonDown[0], s.buttonDown, sizeof f.buttonDown[0]);
    std::memcpy(f.buttonPressed[0], s.buttonPressed, sizeof f.buttonPressed[0]);
    std::memcpy(f.buttonReleased[0], s.buttonReleased, sizeof f.buttonReleased[0]);
    f.mouseButton[0] = s.mouseButton;
    f.lastButton[0] = s.lastButton;
    f.wheelUp[0] = s.wheelUp;
    f.wheelDown[0] = s.wheelDown;
    f.wheelDelta = s.wheelDelta;
    f.wheelDeltaHorizontal = s.wheelDeltaHorizontal;
    f.mouseX = s.mouseX;
    f.mouseY = s.mouseY;
    std::memset(s.keyPressed, 0, sizeof s.keyPressed);
    std::memset(s.keyReleased, 0, sizeof s.keyReleased);
    std::memset(s.buttonPressed, 0, sizeof s.buttonPressed);
    std::memset(s.buttonReleased, 0, sizeof s.buttonReleased);
    s.wheelUp = s.wheelDown = 0;
    s.wheelDelta = 0;
    g_InputState.firstLatch = false;
}
