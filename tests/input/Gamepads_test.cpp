// Gamepads end to end with SDL virtual joysticks and no hardware: an XInput-class pad in slot 0 and plain
// joysticks in the DirectInput slots, connection events, values reaching the built-ins, mapped and raw layouts,
// hot plugging, the ninth joystick without a slot, and rumble reaching the pad.
#include <cmath>
#include <set>

#include "input/DirectInput.h"
#include "input/GamepadDevice.h"
#include "input/GamepadMapping.h"
#include "input/IO.h"
#include "input/XInput.h"
#include "tests/input/InputFixture.h"
#include "tests/input/VirtualPads.h"

using namespace inputtest;

namespace {

// Installed as the windowActive hook, so the input code is told the window is active whatever
// really has the focus on the machine running the tests.
bool Active() { return true; }

// The virtual pads are a member, so they exist before SetUp and outlive TearDown: Gamepad_Shutdown
// runs while the devices are still there to be released.
class GamepadsTest : public InputTest {
  protected:
    // Rebuilding the mapping database drops entries an earlier test added. Gamepad_Init is left to
    // each test, which can first attach pads or change hooks. If the pads cannot be created, the
    // fatal assertion ends SetUp and the test body is skipped, though TearDown still runs.
    void SetUp() override {
        InputTest::SetUp();
        ASSERT_TRUE(pads.Ok()) << SDL_GetError();
        g_InputHooks.windowActive = Active;
        GamepadMapping_FreeDatabase();
        GamepadMapping_InitDatabase();
        Gamepad_CreateDInputDevices();  // window creation
    }
    void TearDown() override {
        Gamepad_Shutdown();
        InputTest::TearDown();
    }
    // Calls a built-in that takes a device and an input number. The device is the game's slot, not
    // the index that VirtualPads hands out.
    double Value(const char* fn, double device, double input) { return Real(Call(fn, {N(device), N(input)})); }
    VirtualPads pads;
};

}  // namespace

TEST_F(GamepadsTest, AnXInputPadConnectsReportsItsValuesAndRumbles) {
    const int pad = pads.AttachXInput();
    // Fatal because the test goes on to use slot 0 in the script calls and this index in the pads
    // calls.
    ASSERT_EQ(pad, 0);
    Gamepad_Init();
    // Counts slots, not connected pads: 4 for XInput (0 to 3) and 8 for DirectInput (4 to 11).
    EXPECT_EQ(Real(Call("gamepad_get_device_count")), 12);
    EXPECT_EQ(Real(Call("gamepad_is_supported")), 1);
    EXPECT_EQ(g_posted, (std::vector<Posted>{{"gamepad discovered", 0}})) << "found once, at start-up";
    EXPECT_EQ(Text(Call("gamepad_get_description", {N(0)})), "XInput STANDARD GAMEPAD");
    EXPECT_EQ(Text(Call("gamepad_get_guid", {N(0)})), "none");
    EXPECT_EQ(Real(Call("gamepad_is_connected", {N(1)})), 0);
    IO_Update();
    EXPECT_EQ(g_posted.size(), 1u) << "XInput pads are not also DirectInput devices";

    pads.Button(pad, SDL_CONTROLLER_BUTTON_A, true);
    pads.Axis(pad, SDL_CONTROLLER_AXIS_LEFTY, -32768);  // the stick pushed up
    pads.Trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 100);
    IO_Update();
    EXPECT_EQ(Value("gamepad_button_check", 0, 32769), 1) << "face button 1 is A";
    EXPECT_EQ(Value("gamepad_button_check_pressed", 0, 32769), 1);
    EXPECT_EQ(Value("gamepad_button_check", 0, 32770), 0);
    EXPECT_FLOAT_EQ(Value("gamepad_axis_value", 0, 32786), -1.0f) << "left stick vertical is inverted: up is negative";
    EXPECT_NEAR(Value("gamepad_button_value", 0, 32775), 100 / 255.0, 0.01);
    // 100 / 255 is about 0.39, below the default threshold of 0.5, so the trigger has a value
    // without counting as held. 200 / 255 is about 0.78 and does count.
    EXPECT_EQ(Value("gamepad_button_check", 0, 32775), 0);
    pads.Trigger(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 200);
    IO_Update();
    EXPECT_EQ(Value("gamepad_button_check_pressed", 0, 32775), 1) << "the trigger crossed 0.5 this frame";
    // A is still down but went down in an earlier update. "Pressed" lasts for the one update that
    // sees the change, which the next update shows for the trigger as well.
    EXPECT_EQ(Value("gamepad_button_check_pressed", 0, 32769), 0);
    IO_Update();
    EXPECT_EQ(Value("gamepad_button_check_pressed", 0, 32775), 0);
    EXPECT_EQ(Value("gamepad_button_check", 0, 32775), 1);

    Call("gamepad_set_vibration", {N(0), N(2), N(0.5)});
    EXPECT_FLOAT_EQ(Gamepad_Slot(0)->vibrationLeft, 1.0f) << "clamped to 0..1";
    // The setter stores the strengths in the slot; the update carries them to the pad. Full
    // strength arrives as 65535, and 0.5 * 65535 = 32767.5 is truncated to 32767.
    IO_Update();
    EXPECT_EQ(pads.Pad(pad).rumbleLow, 65535);
    EXPECT_EQ(pads.Pad(pad).rumbleHigh, 32767);
    // NaN needs a case of its own because it fails both comparisons of an ordinary clamp, while -1
    // is simply raised to 0. The pad must then receive the zeros, or it would go on rumbling at
    // the old strength.
    Call("gamepad_set_vibration", {N(0), N(std::nan("")), N(-1)});
    EXPECT_EQ(Gamepad_Slot(0)->vibrationLeft, 0.0f) << "NaN stops the motor";
    EXPECT_EQ(Gamepad_Slot(0)->vibrationRight, 0.0f);
    IO_Update();
    EXPECT_EQ(pads.Pad(pad).rumbleLow, 0);
    EXPECT_EQ(pads.Pad(pad).rumbleHigh, 0);

    pads.Detach(pad);
    IO_Update();
    EXPECT_EQ(g_posted.back(), (Posted{"gamepad lost", 0}));
    EXPECT_EQ(Real(Call("gamepad_is_connected", {N(0)})), 0);
    // The trigger was at 200 when the pad was detached, so a value left over from the last update
    // would show here as about 0.78.
    EXPECT_EQ(Value("gamepad_button_value", 0, 32775), 0) << "values are zeroed";
    EXPECT_EQ(Text(Call("gamepad_get_description", {N(0)})), "");
    const size_t events = g_posted.size();
    IO_Update();
    // Detection is run once more by hand, on top of the one in the update: finding the same empty
    // slot again must not post a second loss.
    Gamepad_XInputDetect();
    EXPECT_EQ(g_posted.size(), events) << "one event per change";
}

TEST_F(GamepadsTest, AMappedJoystickReachesItsSlotInTheStandardLayout) {
    // The ids of the built-in mapping "3 In 1 Conversion Box": a:b2, b:b1, leftx:a0, righty:a2, dpup:h0.1 ...
    const int pad = pads.AttachJoystick(0x0f30, 0x010a, 4, 12, 1, "Conversion Box");
    Gamepad_Init();
    EXPECT_TRUE(g_posted.empty()) << "a DirectInput device connects at its first readable poll";
    // Built from the ids given to AttachJoystick, low byte first: 0x0f30 becomes 300f and 0x010a
    // becomes 0a01. This text is the key that finds the mapping, and it can be read before the
    // device counts as connected.
    EXPECT_EQ(Text(Call("gamepad_get_guid", {N(4)})), "03000000300f00000a01000000000000");
    EXPECT_EQ(Text(Call("gamepad_get_description", {N(4)})), "3 In 1 Conversion Box");
    // rfind with position 0 can match only at the start, so this is a prefix test that leaves the
    // remaining bindings unchecked.
    EXPECT_EQ(Text(Call("gamepad_get_mapping", {N(4)}))
                  .rfind("03000000300f00000a01000000000000,3 In 1 Conversion Box,platform:Windows,a:b2,", 0),
              0u);
    pads.Button(pad, 2, true);
    pads.Axis(pad, 0, 32767);
    pads.Hat(pad, 0, SDL_HAT_UP);
    IO_Update();
    EXPECT_EQ(g_posted, (std::vector<Posted>{{"gamepad discovered", 4}}));
    EXPECT_EQ(Value("gamepad_button_check", 4, 32769), 1) << "binding a is raw button 2";
    EXPECT_EQ(Value("gamepad_button_check", 4, 32770), 0);
    EXPECT_NEAR(Value("gamepad_axis_value", 4, 32785), 1.0, 1e-6) << "left stick horizontal is raw axis 0";
    EXPECT_EQ(Value("gamepad_button_check", 4, 32781), 1) << "pad up is hat 0 up";
    // With a mapping the count is 28 plus the raw buttons no binding names: 12 - 12 = 0 here, and
    // 12 - 1 = 11 under the private mapping below, giving 39.
    EXPECT_EQ(Real(Call("gamepad_button_count", {N(4)})), 28) << "the mapping names all 12 raw buttons";
    EXPECT_EQ(Real(Call("gamepad_axis_count", {N(4)})), 4);

    // A private mapping, then none; the database keeps its entry.
    Call("gamepad_test_mapping", {N(4), S("x,Test,a:b0,platform:Windows,")});
    IO_Update();
    // Raw button 2 is still held, but the private mapping binds a to raw button 0, which is up.
    EXPECT_EQ(Value("gamepad_button_check", 4, 32769), 0);
    EXPECT_EQ(Real(Call("gamepad_button_count", {N(4)})), 39) << "28 mapped and the 11 raw buttons it leaves";
    Call("gamepad_remove_mapping", {N(4)});
    EXPECT_EQ(Text(Call("gamepad_get_mapping", {N(4)})), "no mapping");
    IO_Update();
    EXPECT_EQ(Real(Call("gamepad_button_count", {N(4)})), 12) << "raw";
    // Without a mapping the input number is the raw button index, so the button held since the
    // start of the test is read as 2, not 32769.
    EXPECT_EQ(Value("gamepad_button_check", 4, 2), 1);
    EXPECT_EQ(Real(Call("gamepad_hat_count", {N(4)})), 1);
    EXPECT_EQ(Value("gamepad_hat_value", 4, 0), 1);
    pads.Hat(pad, 0, SDL_HAT_RIGHTDOWN);
    IO_Update();
    // A hat reads as a bit mask with up 1, right 2 and down 4, so right and down together give 6.
    EXPECT_EQ(Value("gamepad_hat_value", 4, 0), 6);
    ASSERT_NE(GamepadMapping_Find("03000000300f00000a01000000000000"), nullptr);

    Call("gamepad_set_vibration", {N(4), N(1), N(1)});
    IO_Update();
    EXPECT_EQ(pads.Pad(pad).rumbles, 0) << "DirectInput slots never send vibration";
}

TEST_F(GamepadsTest, HotPlugTakesAndGivesBackSlotsAndTheNinthGetsNone) {
    Gamepad_Init();
    EXPECT_EQ(Gamepad_FreeDInputSlotCount(), 8);
    std::vector<int> sticks;
    for (int i = 0; i < 9; ++i) sticks.push_back(pads.AttachJoystick(0, 0, 2, 4, 0));
    // Joysticks attached after Gamepad_Init are picked up by this call. It hands out the slots at
    // once, while the events wait for the poll in IO_Update.
    DInput_EnumerateDevices();  // the device-change message
    EXPECT_EQ(Gamepad_FreeDInputSlotCount(), 0);
    IO_Update();
    ASSERT_EQ(g_posted.size(), 8u) << "the ninth joystick has no slot: no event";
    std::set<int32_t> slots;
    for (const Posted& p : g_posted) {
        EXPECT_EQ(p.type, "gamepad discovered");
        slots.insert(p.pad);
    }
    // Eight events and eight distinct slots mean each slot was announced exactly once, in whatever
    // order the devices were listed.
    EXPECT_EQ(slots, (std::set<int32_t>{4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(Text(Call("gamepad_get_guid", {N(4)})), "05000000000000000000000000000000") << "ids 0: byte 0 is 5";
    EXPECT_EQ(Text(Call("gamepad_get_mapping", {N(4)})), "no mapping");
    EXPECT_NE(g_console.find("No gamepad mapping found for GUID 05000000000000000000000000000000"), std::string::npos);
    int withoutSlot = 0;
    // The joystick left over stays in the device list with a null slot, so code walking the list
    // has to allow for that.
    for (DInputDevice* r = DInput_Devices(); r; r = r->next) withoutSlot += r->slot == nullptr;
    EXPECT_EQ(withoutSlot, 1);

    // The device that holds slot 4 goes away: lost at the next poll, its slot free again at the device change.
    int holder = -1;
    // Which joystick got slot 4 depends on the enumeration order, so it is looked up: the record
    // holding the slot is matched to a virtual pad through the first field of its instance GUID,
    // which carries the pad's id.
    for (DInputDevice* r = DInput_Devices(); r; r = r->next)
        if (r->slot == Gamepad_Slot(4))
            for (int i = 0; i < pads.Count(); ++i)
                if (r->instanceGuid.Data1 == static_cast<uint32_t>(pads.Pad(i).id)) holder = i;
    ASSERT_GE(holder, 0);
    g_posted.clear();
    pads.Detach(holder);
    IO_Update();
    EXPECT_EQ(g_posted, (std::vector<Posted>{{"gamepad lost", 4}}));
    EXPECT_NE(g_console.find("Lost device -> Virtual Stick - 80040209"), std::string::npos);
    DInput_EnumerateDevices();
    EXPECT_EQ(g_posted.size(), 1u);
    // The joystick that had no slot is still attached, yet it does not move into the freed one;
    // the count would be 0 if it did.
    EXPECT_EQ(Gamepad_FreeDInputSlotCount(), 1);
    // Plugged in again it takes the freed slot (the stack is last in, first out).
    pads.AttachJoystick(0, 0, 2, 4, 0);
    DInput_EnumerateDevices();
    IO_Update();
    EXPECT_EQ(g_posted.back(), (Posted{"gamepad discovered", 4}));
}

TEST_F(GamepadsTest, WithoutDirectInputOnlyTheXInputSlotsExist) {
    // Set before Gamepad_Init, although the fixture has already made its window-creation call. The
    // attached joystick has a built-in mapping, so a missing mapping is not why it stays unseen.
    g_InputHooks.noDirectInput = true;
    pads.AttachJoystick(0x0f30, 0x010a, 4, 12, 1);
    Gamepad_Init();
    EXPECT_EQ(Real(Call("gamepad_get_device_count")), 4);
    IO_Update();
    EXPECT_TRUE(g_posted.empty());
    EXPECT_EQ(Text(Call("gamepad_get_guid", {N(4)})), "device index out of range");
    EXPECT_EQ(Text(Call("gamepad_get_mapping", {N(-1)})), "device index out of range");
}

// A threshold or dead zone outside 0..1 is refused with its error and the stored value kept; NaN, which lies in no
// range, among them: kept as the threshold it would make every comparison false, so a held button would read up.
TEST_F(GamepadsTest, ThresholdsAndDeadZonesOutsideZeroToOneOrNaNAreRefused) {
    const int pad = pads.AttachXInput();
    ASSERT_EQ(pad, 0);
    Gamepad_Init();
    pads.Button(pad, SDL_CONTROLLER_BUTTON_A, true);
    pads.Axis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    IO_Update();
    // Gives device 0 a known dead zone to be kept through the refusals; its threshold stays at the
    // default 0.5.
    Call("gamepad_set_axis_deadzone", {N(0), N(0.25)});
    struct Case {
        const char* setter;
        const char* getter;
        const char* error;
        double kept;
    } cases[] = {
        {"gamepad_set_button_threshold", "gamepad_get_button_threshold", "Button threshold is outside", 0.5},
        {"gamepad_set_axis_deadzone", "gamepad_get_axis_deadzone", "Axis dead zone is outside", 0.25},
    };
    for (const Case& c : cases) {
        // Both signs of NaN, a value just past each end, and infinity.
        for (double v : {std::nan(""), -std::nan(""), -0.001, 1.001, HUGE_VAL}) {
            Call(c.setter, {N(0), N(v)});
            EXPECT_NE(errors.Take().find(c.error), std::string::npos) << c.setter << "(" << v << ")";
            EXPECT_EQ(Real(Call(c.getter, {N(0)})), c.kept) << c.setter << "(" << v << ")";
        }
        for (double v : {0.0, 1.0}) {  // the ends are accepted
            // Device 1 takes the accepted values, so those kept by device 0 are still in force for
            // the final checks. It has no pad: settings belong to the slot, connected or not.
            Call(c.setter, {N(1), N(v)});
            EXPECT_EQ(errors.Take(), "") << c.setter << "(" << v << ")";
            EXPECT_EQ(Real(Call(c.getter, {N(1)})), v) << c.setter << "(" << v << ")";
        }
    }
    EXPECT_EQ(Value("gamepad_button_check", 0, 32769), 1) << "A is still read held";
    EXPECT_NEAR(Value("gamepad_axis_value", 0, 32785), 1.0, 1e-6) << "the stick still reads past the dead zone";
}

TEST_F(GamepadsTest, SettingsOptionsAndTheMappingBuiltIns) {
    Gamepad_Init();
    EXPECT_EQ(Real(Call("gamepad_get_button_threshold", {N(0)})), 0.5);
    Call("gamepad_set_axis_deadzone", {N(1), N(0.25)});
    EXPECT_EQ(Real(Call("gamepad_get_axis_deadzone", {N(1)})), 0.25);
    // The value is out of range too, so the silence shows that the device is checked before the
    // value.
    Call("gamepad_set_button_threshold", {N(99), N(1.5)});  // an invalid device: nothing
    EXPECT_EQ(errors.Take(), "");
    Call("gamepad_set_button_threshold", {N(0), N(1.5)});
    EXPECT_NE(errors.Take().find("Button threshold is outside the accepted range"), std::string::npos);
    Call("gamepad_set_axis_deadzone", {N(0), N(-0.1)});
    EXPECT_NE(errors.Take().find("Axis dead zone is outside the accepted range"), std::string::npos);
    EXPECT_EQ(Real(Call("gamepad_get_button_threshold", {N(0)})), 0.5);

    RValue set = Call("gamepad_set_option", {N(0), S("rumble"), N(1)});
    // The kind is checked separately because a plain number 0 would also pass the next test.
    EXPECT_EQ(RValue_GetKind(&set), static_cast<uint32_t>(RVK_Bool));
    EXPECT_EQ(Real(set), 0);
    EXPECT_NE(g_console.find("Failed to set option 'rumble' for gamepad 0.\n"), std::string::npos);
    RValue got = Call("gamepad_get_option", {N(2), S("rumble")});
    EXPECT_EQ(RValue_GetKind(&got), static_cast<uint32_t>(RVK_Undefined));
    EXPECT_NE(g_console.find("Could not get option 'rumble' for gamepad 2.\n"), std::string::npos);

    // Taken first so that the comparison below does not depend on what the built-in database
    // holds.
    const std::string before = Text(Call("gamepad_get_hardware_mappings"));
    Call("gamepad_add_hardware_mapping_from_string", {S("abcd,Added,a:b1,platform:Windows,")});
    Call("gamepad_add_hardware_mapping_from_string", {S("broken")});
    EXPECT_NE(g_console.find("Unable to parse mapping string - broken\n"), std::string::npos);
    const std::string after = Text(Call("gamepad_get_hardware_mappings"));
    // The stored text is rewritten, not echoed: the platform moves ahead of the bindings. An exact
    // match also shows that the string that failed to parse added nothing.
    EXPECT_EQ(after, "abcd,Added,platform:Windows,a:b1,\n" + before) << "newest first, a line each";
    EXPECT_EQ(Real(Call("gamepad_add_hardware_mapping_from_file", {S("absent.txt")})), 0);
    EXPECT_EQ(Real(Call("gamepad_set_colour", {N(0), N(255)})), 0);
}
