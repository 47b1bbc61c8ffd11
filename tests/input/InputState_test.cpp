// The live input state's writers as the window messages call them.
#include <gtest/gtest.h>

#include "input/InputState.h"

namespace {

// Every test starts from a reset because g_InputState is one global shared by the whole program. s
// refers to the live copy, so a writer's effect shows at once, with no latch in between.
class InputStateTest : public ::testing::Test {
protected:
    void SetUp() override { InputState_Reset(); }
    const InputLiveState& s = g_InputState.live;
};

}  // namespace

// Two held keys are needed to tell the fields apart: when B comes up, currentKey returns to A,
// while lastKey stays at B, the key last pressed.
TEST_F(InputStateTest, CurrentKeyFallsBackToTheKeyStillHeld) {
    Input_KeyDown('A', false);
    Input_KeyDown('B', false);
    EXPECT_EQ(s.currentKey, 'B');
    Input_KeyUp('B');
    EXPECT_EQ(s.currentKey, 'A');
    EXPECT_EQ(s.lastKey, 'B');
    Input_KeyUp('A');
    EXPECT_EQ(s.currentKey, 0);
    // Releasing the one key held after pressing it twice gives 0, not the key itself.
    Input_KeyDown('C', false);
    Input_KeyDown('C', true);
    Input_KeyUp('C');
    EXPECT_EQ(s.currentKey, 0);
}

// Both marks must survive until the next latch, or a tap shorter than a frame would be lost to the
// game; keyDown alone would already read 0.
TEST_F(InputStateTest, PressAndReleaseBetweenLatchesShowBoth) {
    Input_KeyDown(0x41, false);
    Input_KeyUp(0x41);
    EXPECT_EQ(s.keyPressed[0x41], 1);
    EXPECT_EQ(s.keyReleased[0x41], 1);
    EXPECT_EQ(s.keyDown[0x41], 0);
    // A key up for a key not down marks nothing released.
    Input_KeyUp('Q');
    EXPECT_EQ(s.keyReleased['Q'], 0);
}

TEST_F(InputStateTest, TheKeyMapAndItsRange) {
    // The map is applied as the message is written, so the press is recorded under B alone.
    g_InputState.keyMap['A'] = 'B';
    Input_KeyDown('A', false);
    EXPECT_EQ(s.keyDown['B'], 1);
    EXPECT_EQ(s.keyDown['A'], 0);
    g_InputState.keyMap['C'] = 300;  // mapped above 255: ignored
    Input_KeyDown('C', false);
    Input_KeyDown(256, false);       // virtual keys above 255: ignored
    // Still B from the first press, so neither ignored key left a trace.
    EXPECT_EQ(s.lastKey, 'B');
    // A mapped value becomes an index into keyDown, so negative values have to be turned away as
    // well as those above 255.
    g_InputState.keyMap['D'] = -1;
    Input_KeyDown('D', false);
    EXPECT_EQ(s.lastKey, 'B');
}

TEST_F(InputStateTest, TypedTextRestartsWithItsLastCharacterWhenFull) {
    for (int i = 0; i < 1023; ++i) IO_CharTyped(uint32_t('a' + i % 26));
    EXPECT_EQ(g_InputState.typedLength, 1023);
    // Copied before the restart overwrites the buffer. The last index is 1022 and 1022 % 26 is 8,
    // so this is 'i' and the text after the next character is "i!".
    uint32_t last = s.typedText[1022];
    IO_CharTyped('!');
    EXPECT_EQ(g_InputState.typedLength, 2);
    EXPECT_EQ(s.typedText[0], last);
    EXPECT_EQ(s.typedText[1], uint32_t('!'));
    // This slot held 'c' from the first filling, so the restart must also end the shorter text
    // with a zero.
    EXPECT_EQ(s.typedText[2], 0u);
    // Backspace on an empty text changes only the last character.
    InputState_Reset();
    IO_CharTyped(8);
    EXPECT_EQ(g_InputState.typedLength, 0);
    EXPECT_EQ(s.lastChar, 8u);
    IO_CharTyped(27);  // other control characters are not typed
    EXPECT_EQ(g_InputState.typedLength, 0);
}

// Unlike a key, a button released before the latch loses its pressed mark and shows only the
// release. Button n sits at index n - 1, and the mouse uses touch record 0, which keeps the
// release position after its flags are cleared.
TEST_F(InputStateTest, ALeftButtonPressDroppedByItsReleaseAndTheMouseTouchRecord) {
    IO_MouseButtonDown(1, 3, 4);
    EXPECT_EQ(g_InputState.touches[0].flags, kTouchOpened);
    EXPECT_EQ(g_InputState.touchDown[0], 1u);
    IO_MouseButtonUp(1, 5, 6);
    EXPECT_EQ(s.buttonPressed[0], 0);
    EXPECT_EQ(s.buttonReleased[0], 1);
    EXPECT_EQ(s.mouseButton, 0);
    EXPECT_EQ(s.lastButton, 1);
    EXPECT_EQ(g_InputState.touches[0].flags, 0);
    EXPECT_EQ(g_InputState.touches[0].x, 5);
    EXPECT_EQ(g_InputState.touchDown[0], 0u);
    // Buttons outside 1..5 change nothing.
    IO_MouseButtonDown(0, 0, 0);
    IO_MouseButtonDown(6, 0, 0);
    EXPECT_EQ(s.lastButton, 1);
}

TEST_F(InputStateTest, TouchesTakeTheFirstFreeRecordAndUnknownPointersAreLeft) {
    // Filling in order puts pointer 100 + i in record i, which is why releasing pointer 103 below
    // frees record 3.
    for (int i = 0; i < kInputTouchCount; ++i) ASSERT_TRUE(IO_TouchDown(100 + i, i, i));
    EXPECT_FALSE(IO_TouchDown(999, 0, 0));  // all 128 in use
    EXPECT_FALSE(IO_TouchMove(999, 0, 0));
    EXPECT_FALSE(IO_TouchUp(999, 0, 0));
    ASSERT_TRUE(IO_TouchUp(103, 7, 8));
    EXPECT_EQ(g_InputState.touchDown[3], 0u);
    ASSERT_TRUE(IO_TouchDown(500, 9, 9));
    EXPECT_EQ(g_InputState.touches[3].pointerId, 500);  // the freed record is taken again
    IO_CloseTouches();
    for (const TouchRecord& t : g_InputState.touches) EXPECT_EQ(t.flags, 0);
}

TEST_F(InputStateTest, ClearingKeepsTheTypedTextAndThePreviousKey) {
    Input_KeyDown('A', false);
    Input_KeyDown('B', false);
    IO_CharTyped('x');
    IO_MouseButtonDown(2, 0, 0);
    IO_MouseWheel(120);
    IO_ClearKeyboard();
    EXPECT_EQ(s.keyDown['A'], 0);
    EXPECT_EQ(s.currentKey, 0);
    EXPECT_EQ(s.lastChar, 0u);
    // Pressing B moved A here, and the clear leaves it alone although currentKey goes to 0.
    EXPECT_EQ(s.previousKey, 'A');
    EXPECT_EQ(g_InputState.typedLength, 1);
    IO_ClearMouse();
    EXPECT_EQ(s.buttonDown[1], 0);
    EXPECT_EQ(s.lastButton, 0);
    EXPECT_EQ(s.wheelUp, 0);
}
