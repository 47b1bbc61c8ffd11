// The reads of a gamepad slot's record (buttons against the threshold, axes as buttons, buttons as axes, the
// dead zone) and the translation of the script's gamepad constants.
#include "input/GamepadDevice.h"
#include "input/Gamepad.h"
#include "tests/input/InputFixture.h"

using namespace inputtest;

TEST(GamepadDevice, ButtonsAgainstTheThresholdAndAxesAsButtons) {
    GamepadDevice d(16, 4);
    // The default threshold lies between 100/255 (about 0.39) and 200/255 (about 0.78), so the
    // button was up in the previous state and is down now, which counts as pressed.
    d.buttonsPrevious[10] = 100 / 255.0f;
    d.buttons[10] = 200 / 255.0f;  // a trigger moving from 100/255 to 200/255
    d.axes[0] = -0.3f;
    d.axisDeadZone = 0.2f;
    EXPECT_TRUE(d.ButtonDown(10));
    EXPECT_TRUE(d.ButtonPressed(10));
    EXPECT_FALSE(d.ButtonReleased(10));
    EXPECT_FALSE(d.ButtonDown(16)) << "no such button";
    EXPECT_FALSE(d.ButtonDown(-1));
    // In a button number 0x1000 selects an axis instead, 0x2000 its negative half, and the low
    // bits the axis index. At -0.3 the negative half reads 0.3 and the positive half 0.
    EXPECT_FLOAT_EQ(d.ButtonValue(0x1000 | 0x2000 | 0), 0.3f) << "axis 0's negative half";
    EXPECT_FLOAT_EQ(d.ButtonValue(0x1000 | 0), 0.0f) << "its positive half";
    EXPECT_FALSE(d.ButtonDown(0x1000 | 0x2000 | 0)) << "0.3 is below the threshold";
    // With the threshold at 0.25 the same 0.3 is down, and since the previous axis value is still
    // 0 it is also pressed.
    d.buttonThreshold = 0.25f;
    EXPECT_TRUE(d.ButtonDown(0x1000 | 0x2000 | 0));
    EXPECT_TRUE(d.ButtonPressed(0x1000 | 0x2000 | 0));
    d.axesPrevious[0] = -0.3f;
    d.axes[0] = 0.0f;
    EXPECT_TRUE(d.ButtonReleased(0x1000 | 0x2000 | 0));
    EXPECT_FLOAT_EQ(d.ButtonValue(0x1000 | 9), 0.0f) << "axis 9 is absent";
}

TEST(GamepadDevice, AxisValuesThroughTheDeadZone) {
    GamepadDevice d(16, 4);
    d.buttons[3] = 0.75f;
    // Beyond the dead zone the value is rescaled to start from 0: 0.5 with a dead zone of 0.25
    // gives 0.25 / 0.75, about 0.333. A dead zone of 1 would make that divisor 0, yet full
    // deflection must still read 1. The 0x8000 bit flips the sign, so -1 reads as 1.
    struct Case {
        float v, dead;
        int32_t input;
        float expected;
    } cases[] = {
        {0.5f, 0.25f, 1, (0.5f - 0.25f) / 0.75f},
        {-0.5f, 0.25f, 1, -(0.5f - 0.25f) / 0.75f},
        {0.5f, 0.25f, 0x8000 | 1, -(0.5f - 0.25f) / 0.75f},
        {0.2f, 0.25f, 1, 0.0f},
        {0.2f, 1.0f, 1, 0.0f},  // inside a dead zone of 1
        {1.0f, 1.0f, 1, 1.0f},
        {-1.0f, 1.0f, 0x8000 | 1, 1.0f},
        {-0.4f, 0.0f, 1, -0.4f},
        {0.4f, 0.0f, 7, 0.0f},  // no such axis
        {0.4f, 0.0f, -3, 0.0f},
        {0.4f, 0.0f, 0x1000 | 3, 0.75f},  // button 3 as an axis value
    };
    for (const Case& c : cases) {
        d.axes[1] = c.v;
        d.axisDeadZone = c.dead;
        EXPECT_FLOAT_EQ(d.AxisValue(c.input), c.expected) << c.v << " dead zone " << c.dead << " input " << c.input;
    }
}

TEST(GamepadDevice, ConstantsTranslatePerKindOfSlot) {
    // Slots 0 and 3 follow one table and slots 4 and 11 another: 32769 is button 12 in slot 0 but
    // button 0 in slot 4. An unmatched button constant such as 32790 gives -1 in slot 0 and comes
    // back unchanged in slot 4. The axis constant 32786 is axis 1 in both, with the 0x8000 sign
    // bit added only in slot 0.
    struct Case {
        int32_t slot, value, button, axis;
    } cases[] = {
        {0, 32769, 12, 0},   {0, 32772, 15, 0},   {0, 32777, 5, 0},     {0, 32778, 4, 0},
        {0, 32781, 0, 0},    {0, 32784, 3, 0},    {0, 32790, -1, 0},    {3, 32775, 10, 0},
        {0, 32785, -1, 0},   {0, 32786, -1, 0x8001}, {0, 32788, -1, 0x8003}, {0, 7, 7, 7},
        {4, 32769, 0, 32769}, {4, 32784, 15, 32784}, {4, 32799, 16, 32799}, {4, 32810, 27, 32810},
        {4, 32790, 32790, 32790}, {4, 32786, 32786, 1}, {11, 32788, 32788, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gamepad_TranslateButton(c.slot, c.value), c.button) << c.slot << ": " << c.value;
        EXPECT_EQ(Gamepad_TranslateAxis(c.slot, c.value), c.axis) << c.slot << ": " << c.value;
    }
}

TEST(GamepadDevice, AResizeZeroesOnlyThePairThatChanges) {
    GamepadDevice d(2, 2);
    d.buttons[1] = 1;
    d.axes[1] = 0.5f;
    // The button count stays 2, so button 1 keeps its value; the axis count grows from 2 to 3,
    // which zeroes even axis 1, although that index existed before.
    d.Resize(2, 3);
    EXPECT_EQ(d.buttons[1], 1.0f);
    EXPECT_EQ(d.axisCount, 3);
    EXPECT_EQ(d.axes[1], 0.0f);
    d.Clear();
    EXPECT_EQ(d.buttons[1], 0.0f);
}
