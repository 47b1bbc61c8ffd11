// The frame latch and the per-frame update: what the frame copy shows of the live state's messages, the mouse's
// touch record, the shift keys, the mouse delta and the first latch of a run.
#include "input/IO.h"
#include "os/user32/User32.h"
#include "tests/input/InputFixture.h"

using namespace inputtest;

namespace {

class LatchTest : public InputTest {
  protected:
    const InputFrameState& f = g_InputState.frame;
};

}  // namespace

TEST_F(LatchTest, KeysPressedAndReleasedBetweenLatchesShowForOneFrame) {
    Input_KeyDown('A', false);
    Input_KeyUp('A');
    Input_KeyDown('B', false);
    Input_KeyDown('B', true);  // auto-repeat
    IO_Update();
    EXPECT_EQ(f.keyPressed['A'], 1);
    EXPECT_EQ(f.keyReleased['A'], 1);
    EXPECT_EQ(f.keyDown['A'], 0);
    EXPECT_EQ(f.keyPressed['B'], 1);
    EXPECT_EQ(f.keyDown['B'], 1);
    EXPECT_EQ(f.currentKey, 'B');
    Input_KeyDown('B', true);
    IO_Update();
    EXPECT_EQ(f.keyPressed['A'], 0);
    EXPECT_EQ(f.keyReleased['A'], 0);
    EXPECT_EQ(f.keyPressed['B'], 0) << "a repeat never presses again";
    EXPECT_EQ(f.keyDown['B'], 1);
}

TEST_F(LatchTest, TheLeftButtonFollowsTheMouseTouchRecord) {
    // Pressed and released between two latches: only the release shows, and device 0's touch flag never changed.
    IO_MouseButtonDown(1, 4, 5);
    IO_MouseButtonUp(1, 4, 5);
    IO_Update();
    EXPECT_EQ(f.buttonPressed[0][0], 0);
    EXPECT_EQ(f.buttonReleased[0][0], 1);
    EXPECT_EQ(f.buttonDown[0][0], 0);

    // Held: device 0 down from the frame it went down, pressed on that frame only.
    IO_MouseMove(20, 30);
    IO_MouseButtonDown(1, 20, 30);
    IO_Update();
    EXPECT_EQ(f.buttonDown[0][0], 1);
    EXPECT_EQ(f.buttonPressed[0][0], 1);
    EXPECT_EQ(g_InputState.touches[0].flags, kTouchMoved);
    EXPECT_EQ(g_InputState.deviceX[0], 20);
    IO_MouseMove(25, 35);
    IO_Update();
    EXPECT_EQ(f.buttonPressed[0][0], 0);
    EXPECT_EQ(f.buttonDown[0][0], 1);
    EXPECT_EQ(g_InputState.touches[0].x, 25) << "the record follows the mouse at the latch";
    EXPECT_EQ(g_InputState.deviceY[0], 35);
    IO_MouseButtonUp(1, 25, 35);
    IO_Update();
    EXPECT_EQ(f.buttonReleased[0][0], 1);
    EXPECT_EQ(f.buttonDown[0][0], 0);
}

TEST_F(LatchTest, ATouchOnDeviceZeroKeepsTheMouseOffEveryDevice) {
    ASSERT_TRUE(IO_TouchDown(7, 50, 60));  // record 0: device 0
    IO_MouseMove(5, 5);
    IO_MouseButtonDown(2, 5, 5);           // the right button: no record of its own
    IO_Update();
    EXPECT_EQ(f.buttonDown[0][0], 1) << "the touch holds device 0's left button";
    EXPECT_EQ(f.buttonPressed[0][0], 1);
    EXPECT_EQ(f.buttonPressed[0][1], 0) << "the mouse's presses reach no device this frame";
    for (int d = 1; d < kInputDeviceCount; ++d) EXPECT_EQ(f.buttonPressed[d][1], 0);
    EXPECT_EQ(g_InputState.deviceX[0], 50) << "device 0 stays at the touch";
    // A second touch feeds device 1; lifting it releases device 1's button once.
    ASSERT_TRUE(IO_TouchDown(8, 70, 80));
    IO_Update();
    EXPECT_EQ(f.buttonPressed[1][0], 1);
    EXPECT_EQ(g_InputState.deviceX[1], 70);
    ASSERT_TRUE(IO_TouchUp(8, 71, 81));
    IO_Update();
    EXPECT_EQ(f.buttonReleased[1][0], 1);
    EXPECT_EQ(f.buttonDown[1][0], 0);
    EXPECT_EQ(g_InputState.deviceX[1], 71);
}

TEST_F(LatchTest, LeftShiftIsDownOnlyWhileTheShiftKeyIsHeldToo) {
    keybd_event(VK_LSHIFT, 0, 0, 0);  // the system now reports left shift held
    IO_Update();
    EXPECT_EQ(f.keyDown[VK_LSHIFT], 0) << "the shift key itself is not down in the live state";
    EXPECT_EQ(f.keyReleased[VK_LSHIFT], 1) << "the system's state differs from the last latch";
    Input_KeyDown(VK_SHIFT, false);
    IO_Update();
    EXPECT_EQ(f.keyDown[VK_LSHIFT], 1);
    EXPECT_EQ(f.keyPressed[VK_LSHIFT], 1);
    EXPECT_EQ(f.keyDown[VK_RSHIFT], 0);
    IO_Update();
    EXPECT_EQ(f.keyDown[VK_LSHIFT], 1);
    EXPECT_EQ(f.keyPressed[VK_LSHIFT], 0);
    keybd_event(VK_LSHIFT, 0, KEYEVENTF_KEYUP, 0);
    Input_KeyUp(VK_SHIFT);
    IO_Update();
    EXPECT_EQ(f.keyDown[VK_LSHIFT], 0);
    EXPECT_EQ(f.keyReleased[VK_LSHIFT], 1);
}

namespace {
int32_t g_centreX = -1, g_centreY = -1;
bool g_locked = false;
void Centre(int32_t x, int32_t y) {
    g_centreX = x;
    g_centreY = y;
}
bool Locked() { return g_locked; }
}  // namespace

TEST_F(LatchTest, MouseDeltaFromThePreviousLatchOrTheCentreWhileLocked) {
    IO_MouseMove(10, 10);
    IO_Update();
    IO_MouseMove(13, 6);
    IO_Update();
    EXPECT_EQ(g_InputState.mouseDeltaX, 3);
    EXPECT_EQ(g_InputState.mouseDeltaY, -4);

    // Locked without a window to measure: the client rectangle counts as empty, the centre as (0, 0); the skip
    // count holds the delta at 0 first.
    g_InputHooks.mouseLocked = Locked;
    g_InputHooks.setMousePosition = Centre;
    g_locked = true;
    g_InputState.lockSkipCount = 2;
    IO_MouseMove(40, 50);
    for (int i = 0; i < 2; ++i) {
        IO_Update();
        EXPECT_EQ(g_InputState.mouseDeltaX, 0);
        EXPECT_EQ(g_InputState.lockSkipCount, 1 - i);
    }
    IO_Update();
    EXPECT_EQ(g_InputState.mouseDeltaX, 40);
    EXPECT_EQ(g_InputState.mouseDeltaY, 50);
    EXPECT_EQ(g_centreX, 0);
    EXPECT_NE(g_console.find("GetClientRect failed ("), std::string::npos);
}

TEST_F(LatchTest, TheFirstLatchKeepsWhatTheFrameCopyHeld) {
    // Set before the first frame (a script's keyboard_lastkey or keyboard_string): the live copy takes it over.
    g_InputState.firstLatch = true;
    g_InputState.frame.lastKey = 'Q';
    g_InputState.frame.typedText[0] = 'h';
    g_InputState.frame.typedText[1] = 0;
    Input_KeyDown('Z', false);  // a message before the first latch is dropped with the live copy
    IO_Update();
    EXPECT_FALSE(g_InputState.firstLatch);
    EXPECT_EQ(f.lastKey, 'Q');
    EXPECT_EQ(f.typedText[0], uint32_t('h'));
    EXPECT_EQ(f.keyDown['Z'], 0);
    Input_KeyDown('Z', false);
    IO_Update();
    EXPECT_EQ(f.keyDown['Z'], 1);
}

TEST_F(LatchTest, WheelFlagsAndDeltaLastOneFrame) {
    IO_MouseWheel(-240);
    IO_Update();
    EXPECT_EQ(f.wheelDown[0], 1);
    EXPECT_FLOAT_EQ(f.wheelDelta, -2.0f);
    IO_Update();
    EXPECT_EQ(f.wheelDown[0], 0);
    EXPECT_FLOAT_EQ(f.wheelDelta, 0.0f);
}

// Losing the focus closes every touch record; the devices they held are released on the next latch, since the
// pointers' own releases find no record any more. A touch after that holds its device again.
TEST_F(LatchTest, TouchesClosedByAFocusLossReleaseTheirDevices) {
    ASSERT_TRUE(IO_TouchDown(7, 10, 10));  // device 0
    ASSERT_TRUE(IO_TouchDown(8, 20, 20));  // device 1
    ASSERT_TRUE(IO_TouchDown(5, 30, 30));  // device 2
    IO_Update();
    for (int d : {0, 1, 2}) ASSERT_EQ(f.buttonDown[d][0], 1) << d;
    IO_CloseTouches();
    IO_Update();
    // Device 0 goes back to the mouse, whose button is up; devices 1 and 2 report their release.
    for (int d : {0, 1, 2}) EXPECT_EQ(f.buttonDown[d][0], 0) << d;
    for (int d : {1, 2}) EXPECT_EQ(f.buttonReleased[d][0], 1) << d;
    EXPECT_FALSE(IO_TouchUp(8, 20, 20)) << "the pointer's record is gone";
    IO_Update();
    for (int d : {0, 1, 2}) {
        EXPECT_EQ(f.buttonDown[d][0], 0) << d;
        EXPECT_EQ(f.buttonReleased[d][0], 0) << d << ": released once";
    }
    ASSERT_TRUE(IO_TouchDown(9, 40, 40));
    IO_Update();
    EXPECT_EQ(f.buttonDown[0][0], 1);
    EXPECT_EQ(f.buttonPressed[0][0], 1);
}
