// The legacy joystick events of the step with an SDL virtual joystick as joystick 1: the thresholds, the
// buttons, the device-change re-check, and games without joystick events never reading joysticks.
#include "tests/frame/FrameFixture.h"

#include "game/InputEvents.h"
#include "os/winmm/Joystick.h"
#include "tests/input/VirtualPads.h"

using namespace frametest;

namespace {

// Each test sets stick and button values on a virtual pad, then calls Step and compares the event
// numbers that reach the logging object.
class JoystickTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        ASSERT_TRUE(pads.Ok());
        Joystick_Reset();
        g_CommandLine.noDirectInput = false;
    }
    void TearDown() override {
        // Runs while pads still exists, since members are destroyed only after TearDown.
        Joystick_Reset();
        FrameTest::TearDown();
    }
    // Runs one joystick pass and returns the logged event numbers in dispatch order. SDL is
    // updated first so that the values just set on the pads are current, and the log is emptied so
    // that each call reports only its own events.
    std::vector<int32_t> Step() {
        SDL_JoystickUpdate();
        Joystick_DispatchEvents();
        std::vector<int32_t> n;
        for (const Entry& e : g_log) n.push_back(e.number);
        g_log.clear();
        return n;
    }
    VirtualPads pads;
};

ObjectDef Listener() {
    ObjectDef o{"stick", {}};
    // Numbers no test expects, such as 18 and 22, are listened to as well, so a wrongly sent one
    // would show up in the log.
    for (int32_t n : {16, 17, 18, 19, 21, 22, 28, 31}) o.events.push_back({EVENT_MOUSE, n, ""});
    return o;
}

// The SDL axis value that joyGetPosEx reports as a position of 0..65535.
int16_t At(int32_t position) { return static_cast<int16_t>(position - 32768); }

}  // namespace

TEST_F(JoystickTest, ThresholdsAndButtonsOfJoystickOne) {
    const int pad = pads.AttachJoystick(0, 0, 2, 8, 0);
    Build({Listener()}, {{{0}}});
    pads.Axis(pad, 0, At(20000));
    pads.Axis(pad, 1, At(44000));
    EXPECT_EQ(Step(), (std::vector<int32_t>{})) << "20,000 and 44,000 exactly are inside";
    pads.Axis(pad, 0, At(19999));
    pads.Axis(pad, 1, At(44001));
    EXPECT_EQ(Step(), (std::vector<int32_t>{16, 19}));
    pads.Axis(pad, 0, At(44001));
    // At(32767) is -1, practically centred, so the vertical axis adds no event. SDL buttons count
    // from 0: button 0 gives 21 and button 7 gives 28.
    pads.Axis(pad, 1, At(32767));
    pads.Button(pad, 0, true);
    pads.Button(pad, 7, true);
    EXPECT_EQ(Step(), (std::vector<int32_t>{17, 21, 28})) << "right, then buttons 1 and 8";
}

TEST_F(JoystickTest, AJoystickPluggedInLaterIsFoundAtADeviceChange) {
    Build({Listener()}, {{{0}}});
    // This first Step must come before the pad is attached, because its empty detection result is
    // what the next Step still uses.
    EXPECT_EQ(Step(), (std::vector<int32_t>{})) << "detection ran and found none";
    const int pad = pads.AttachJoystick(0, 0, 2, 2, 0);
    pads.Axis(pad, 0, At(0));
    pads.Axis(pad, 1, At(32767));
    EXPECT_EQ(Step(), (std::vector<int32_t>{})) << "not noticed by the step itself";
    Joystick_Recheck();  // the device-change message
    EXPECT_EQ(Step(), (std::vector<int32_t>{16}));
}

TEST_F(JoystickTest, AGameWithoutJoystickEventsNeverReadsThem) {
    const int pad = pads.AttachJoystick(0, 0, 2, 2, 0);
    Build({{"other", {{EVENT_MOUSE, 50, ""}}}}, {{{0}}});
    // Position 0 is far below 20,000 and would give event 16 to a listener.
    pads.Axis(pad, 0, At(0));
    EXPECT_EQ(Step(), (std::vector<int32_t>{}));
}

TEST_F(JoystickTest, WithoutDirectInputNoJoystickEvents) {
    const int pad = pads.AttachJoystick(0, 0, 2, 2, 0);
    // Set before Build and the first Step, so it already holds when joysticks would be detected.
    g_CommandLine.noDirectInput = true;
    Build({Listener()}, {{{0}}});
    pads.Axis(pad, 0, At(0));
    EXPECT_EQ(Step(), (std::vector<int32_t>{}));
    // The flag is global and TearDown does not restore it.
    g_CommandLine.noDirectInput = false;
}
