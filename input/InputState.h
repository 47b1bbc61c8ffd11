// The input state: the live copy that the window procedure writes as messages arrive, the frame copy that the
// frame's input phase latches from it, the touch table and the keyboard map.
//
//   Input_KeyDown(VK_LEFT, false);                  // a key message: live key down and pressed
//   if (g_InputState.live.keyDown[37]) ...          // 37 = vk_left, through the identity key map
#pragma once

#include <cstdint>

constexpr int kInputKeyCount = 256;
constexpr int kInputButtonCount = 5;    // buttons 1 left, 2 right, 3 middle, 4 and 5 extra, at index button - 1
constexpr int kInputDeviceCount = 10;   // mouse devices 0..9, also the first ten touch records
constexpr int kInputTextSize = 1025;    // typed text: up to 1,024 code points and a terminating 0
constexpr int kInputTouchCount = 128;

// Touch record flags.
constexpr int32_t kTouchOpened = int32_t(0x80000003u);
constexpr int32_t kTouchMoved = int32_t(0x80000002u);
constexpr int32_t kTouchInUse = int32_t(0x80000000u);

// One touch point (or the mouse's left button); 20 bytes.
struct TouchRecord {
    int32_t flags;      // 0 free; 0x80000003 opened; 0x80000002 refreshed
    int32_t x, y;       // client-area position
    int32_t reserved;
    int32_t pointerId;  // 0 the mouse; the pointer id of a touch; -1 after a touch ended
};
static_assert(sizeof(TouchRecord) == 20, "TouchRecord is 20 bytes");

// Written by the window messages.
struct InputLiveState {
    uint8_t keyDown[kInputKeyCount];
    uint8_t keyPressed[kInputKeyCount];
    uint8_t keyReleased[kInputKeyCount];
    int32_t currentKey;
    int32_t previousKey;
    int32_t lastKey;
    uint32_t lastChar;
    uint32_t typedText[kInputTextSize];
    uint8_t buttonDown[kInputButtonCount];
    uint8_t buttonPressed[kInputButtonCount];
    uint8_t buttonReleased[kInputButtonCount];
    int32_t mouseButton;
    int32_t lastButton;
    uint8_t wheelUp, wheelDown;
    float wheelDelta;           // vertical, in notches (message delta / 120)
    float wheelDeltaHorizontal; // kept at 0
    int32_t mouseX, mouseY;     // client-area pixels
};

// Latched once per frame; everything that runs during the frame reads this copy.
struct InputFrameState {
    uint8_t keyDown[kInputKeyCount];
    uint8_t keyPressed[kInputKeyCount];
    uint8_t keyReleased[kInputKeyCount];
    int32_t currentKey;
    int32_t lastKey;
    uint32_t lastChar;
    uint32_t typedText[kInputTextSize];
    uint8_t buttonDown[kInputDeviceCount][kInputButtonCount];
    uint8_t buttonPressed[kInputDeviceCount][kInputButtonCount];
    uint8_t buttonReleased[kInputDeviceCount][kInputButtonCount];
    int32_t mouseButton[kInputDeviceCount];
    int32_t lastButton[kInputDeviceCount];
    uint8_t wheelUp[kInputDeviceCount];
    uint8_t wheelDown[kInputDeviceCount];
    float wheelDelta;
    float wheelDeltaHorizontal;
    int32_t mouseX, mouseY;
    int32_t cursorX, cursorY;   // the cursor's screen position at the latch
};

struct InputState {
    InputLiveState live;
    InputFrameState frame;
    int32_t typedLength;                          // code points in the typed text (both copies)
    int32_t deviceX[kInputDeviceCount];           // client-area pixels; entry 0 is mouse_x / mouse_y
    int32_t deviceY[kInputDeviceCount];
    uint32_t touchDown[kInputDeviceCount];
    uint32_t touchDownPrevious[kInputDeviceCount];
    int32_t mouseDeltaX, mouseDeltaY;
    int32_t previousLatchX, previousLatchY;
    int32_t lockSkipCount;
    TouchRecord touches[kInputTouchCount];         // the 2,560-byte current touch table
    TouchRecord previousTouches[kInputTouchCount]; // copied from it by the main loop before every tick
    bool firstLatch;
    int32_t keyMap[kInputKeyCount];                // virtual key -> key code; identity unless a game maps keys
    // The any-key forms of the key events, set only by debug-input playback: pressed, released, down.
    uint8_t anyKeyPressed, anyKeyReleased, anyKeyDown;
};
static_assert(sizeof(InputState::touches) == 2560, "the touch table is 2,560 bytes");

extern InputState g_InputState;

// Everything zero, the key map the identity and the first-latch flag set (program start; tests).
void InputState_Reset();

// Keyboard messages: the virtual key through the key map; keys or codes above 255 change nothing.
void Input_KeyDown(uint32_t virtualKey, bool repeat);
void Input_KeyUp(uint32_t virtualKey);
// A typed character: the last character, and the typed text (backspace removes, 32 and above appends).
void IO_CharTyped(uint32_t code);
// Mouse position in client pixels.
void IO_MouseMove(int32_t x, int32_t y);
// A non-zero wheel delta of a wheel message (120 per notch, positive away from the user).
void IO_MouseWheel(int32_t delta);
// Button 1..5 pressed or released at (x, y); the left button also opens and closes a touch record for the mouse.
void IO_MouseButtonDown(int32_t button, int32_t x, int32_t y);
void IO_MouseButtonUp(int32_t button, int32_t x, int32_t y);
// Touch pointers in client coordinates; false when no record takes the message (default handling).
bool IO_TouchDown(int32_t pointerId, int32_t x, int32_t y);
bool IO_TouchMove(int32_t pointerId, int32_t x, int32_t y);
bool IO_TouchUp(int32_t pointerId, int32_t x, int32_t y);
// Focus lost: every open touch record is closed, and the devices that records 0..9 held are let go.
void IO_CloseTouches();
// Keyboard state of both copies cleared (the typed text and the previous key stay).
void IO_ClearKeyboard();
// Device 0's buttons, mouse button, last button and wheel flags of both copies cleared, and its touch-down flag.
void IO_ClearMouse();
// The frame key-down entry of a key code (0 above 255).
uint8_t IO_KeyDown(int32_t key);
