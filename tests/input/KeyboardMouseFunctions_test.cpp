// The keyboard and mouse built-ins over the frame copy: the check forms of keys 0 and 1 and of buttons -1 and
// 0, the key map, the clears, injected keys, and device positions in room and GUI coordinates.
#include "input/IO.h"
#include "input/KeyboardFunctions.h"
#include "os/user32/User32.h"
#include "rooms/GUISpace.h"
#include "tests/input/InputFixture.h"

using namespace inputtest;

namespace {

class KeyboardMouseTest : public InputTest {};

// Calls a built-in that takes a single key and returns its result as a number, so the tables below
// can name the function in each row.
double Key(const char* fn, double key) { return Real(Call(fn, {N(key)})); }

}  // namespace

// One table serves three passes: nothing down, a tap within one frame, then a key held over a
// latch. Key 0 asks for no key and key 1 for any key, so their results are opposite; codes outside
// the range give 0 in either state.
TEST_F(KeyboardMouseTest, KeyChecksOfNoKeyAnyKeyAndOutOfRange) {
    struct Case {
        const char* fn;
        double key, none, held;  // the result with no key down, and with 'A' down, pressed or released
    } cases[] = {
        {"keyboard_check", 0, 1, 0},           {"keyboard_check", 1, 0, 1},
        {"keyboard_check", 'A', 0, 1},         {"keyboard_check", 300, 0, 0},
        {"keyboard_check", -1, 0, 0},          {"keyboard_check_pressed", 0, 1, 0},
        {"keyboard_check_pressed", 1, 0, 1},   {"keyboard_check_released", 1, 0, 1},
        {"keyboard_check_released", 'A', 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Key(c.fn, c.key), c.none) << c.fn << "(" << c.key << ") with nothing";
    // Both messages arrive before one latch, so the same frame reports A as pressed and as
    // released.
    Input_KeyDown('A', false);
    Input_KeyUp('A');
    IO_Update();
    for (const Case& c : cases) {
        if (std::string(c.fn) == "keyboard_check") continue;  // the key went up again before the latch
        EXPECT_EQ(Key(c.fn, c.key), c.held) << c.fn << "(" << c.key << ")";
    }
    Input_KeyDown('A', false);
    IO_Update();
    for (const Case& c : cases)
        if (std::string(c.fn) == "keyboard_check") EXPECT_EQ(Key(c.fn, c.key), c.held) << c.fn << "(" << c.key << ")";
}

// The map acts when a key message arrives, not when a check is made, so it has to be set before
// Input_KeyDown. A code outside the table, such as 300, maps to itself.
TEST_F(KeyboardMouseTest, TheKeyMapTurnsLaterMessagesIntoOtherKeys) {
    EXPECT_EQ(Real(Call("keyboard_get_map", {N(300)})), 300);
    EXPECT_EQ(Real(Call("keyboard_get_map", {N(65)})), 65);
    Call("keyboard_set_map", {N(65), N(66)});
    Call("keyboard_set_map", {N(-1), N(5)});  // out of range: nothing
    EXPECT_EQ(Real(Call("keyboard_get_map", {N(65)})), 66);
    Input_KeyDown(65, false);
    IO_Update();
    EXPECT_EQ(Key("keyboard_check", 66), 1);
    EXPECT_EQ(Key("keyboard_check", 65), 0);
    Call("keyboard_unset_map");
    EXPECT_EQ(Real(Call("keyboard_get_map", {N(65)})), 65);
}

TEST_F(KeyboardMouseTest, ClearsEmptyBothCopiesAndPumpFirst) {
    // Static so that the hook's lambda can count without capturing anything; set to 0 separately
    // because the initializer runs only once per process.
    static int pumped = 0;
    pumped = 0;
    g_InputHooks.pumpMessages = [] { ++pumped; };
    Input_KeyDown('K', false);
    IO_MouseButtonDown(1, 1, 1);
    IO_Update();
    Call("keyboard_clear", {N('K')});
    EXPECT_EQ(Key("keyboard_check", 'K'), 0);
    // The live copy must be emptied too, or the next IO_Update would bring the key back as held.
    EXPECT_EQ(g_InputState.live.keyDown['K'], 0);
    Call("keyboard_clear", {N(999)});
    // The call with key 999 clears nothing but still pumps, hence two.
    EXPECT_EQ(pumped, 2);

    // mouse_clear(1) while held: 0 until pressed again; the touch record stays open with its flag cleared, so
    // the next latch reports a release.
    EXPECT_EQ(Real(Call("mouse_check_button", {N(1)})), 1);
    Call("mouse_clear", {N(1)});
    EXPECT_EQ(Real(Call("mouse_check_button", {N(1)})), 0);
    IO_Update();
    EXPECT_EQ(Real(Call("mouse_check_button", {N(1)})), 0);
    EXPECT_EQ(Real(Call("mouse_check_button_released", {N(1)})), 1);
    IO_Update();
    EXPECT_EQ(Real(Call("mouse_check_button_released", {N(1)})), 0);
    IO_MouseButtonUp(1, 1, 1);
    IO_Update();
    EXPECT_EQ(Real(Call("mouse_check_button_released", {N(1)})), 1) << "and again at the real release";

    // Typed text is added because io_clear empties it as well, whereas IO_ClearKeyboard keeps it.
    IO_CharTyped('x');
    Input_KeyDown('L', false);
    IO_Update();
    Call("io_clear");
    EXPECT_EQ(Key("keyboard_check", 'L'), 0);
    EXPECT_EQ(g_InputState.typedLength, 0);
    // Two calls of keyboard_clear, one of mouse_clear and one of io_clear; the checks and latches
    // in between add nothing.
    EXPECT_EQ(pumped, 4);
}

// Button -1 asks for any button and 0 for none. An invalid device, 12 or -1, counts as having
// nothing held, so button 0 gives 1 there in both states. Device 3 is unaffected by the mouse
// button held on device 0.
TEST_F(KeyboardMouseTest, ButtonChecksOfAnyNoneAndInvalidDevices) {
    struct Case {
        double device, button, idle, held;
    } cases[] = {
        {0, -1, 0, 1}, {0, 0, 1, 0}, {0, 2, 0, 1}, {0, 1, 0, 0}, {0, 6, 0, 0},
        {12, 0, 1, 1}, {12, 1, 0, 0}, {-1, 0, 1, 1}, {3, -1, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Real(Call("device_mouse_check_button", {N(c.device), N(c.button)})), c.idle)
            << c.device << ", " << c.button;
    IO_MouseButtonDown(2, 0, 0);
    IO_Update();
    for (const Case& c : cases)
        EXPECT_EQ(Real(Call("device_mouse_check_button", {N(c.device), N(c.button)})), c.held)
            << c.device << ", " << c.button;
    EXPECT_EQ(Real(Call("mouse_check_button_pressed", {N(2)})), 1);
    EXPECT_EQ(Real(Call("device_mouse_check_button_pressed", {N(0), N(-1)})), 1);
}

TEST_F(KeyboardMouseTest, DevicePositionsInRoomAndGuiCoordinates) {
    // Device numbers follow the order of the touch records, not the pointer ids: pointer 3 takes
    // record 0 and pointer 4 takes record 1, read below as device 1. The positions are read
    // without an IO_Update.
    ASSERT_TRUE(IO_TouchDown(3, 10, 20));
    ASSERT_TRUE(IO_TouchDown(4, 30, 41));
    EXPECT_EQ(Real(Call("device_mouse_x", {N(1)})), 30);
    EXPECT_EQ(Real(Call("device_mouse_y", {N(1)})), 41);
    EXPECT_EQ(Real(Call("device_mouse_x", {N(10)})), 0);
    // For the same device the room form gives 0, but the GUI form gives undefined, so the kind is
    // checked instead of a number.
    RValue outside = Call("device_mouse_x_to_gui", {N(10)});
    EXPECT_EQ(RValue_GetKind(&outside), static_cast<uint32_t>(RVK_Undefined));
    // GUI at half the window: the window-to-GUI matrix halves both axes; results are rounded down.
    g_WindowToGUI[0][0] = g_WindowToGUI[1][1] = 0.5f;
    EXPECT_EQ(Real(Call("device_mouse_x_to_gui", {N(1)})), 15);
    // The odd 41 shows the rounding: 41 * 0.5 is 20.5, which becomes 20.
    EXPECT_EQ(Real(Call("device_mouse_y_to_gui", {N(1)})), 20);
    // The matrix is a global, so it is put back for the tests that follow.
    g_WindowToGUI[0][0] = g_WindowToGUI[1][1] = 1.0f;
}

// The direct check sees an injected key at once, with no latch. A key the game never releases has
// to be let go at shut-down, which the first half covers with J; the second half releases M from
// the game itself.
TEST_F(KeyboardMouseTest, InjectedKeysAreHeldUntilReleasedOrTheGameEnds) {
    EXPECT_EQ(Key("keyboard_check_direct", 'J'), 0);
    Call("keyboard_key_press", {N('J')});
    Call("keyboard_key_press", {N(0)});    // nothing
    Call("keyboard_key_press", {N(255)});  // nothing
    EXPECT_EQ(Key("keyboard_check_direct", 'J'), 1);
    EXPECT_EQ(Key("keyboard_check_direct", 1), 1);
    // Shows that the press of key 0 above was really dropped and not passed on to the system's key
    // state.
    EXPECT_EQ(GetAsyncKeyState(0), 0);
    Keyboard_ReleaseMarkedKeys();  // shut-down
    EXPECT_EQ(Key("keyboard_check_direct", 'J'), 0);
    EXPECT_EQ(Key("keyboard_check_direct", 1), 0);
    Call("keyboard_key_press", {N('M')});
    Call("keyboard_key_release", {N('M')});
    EXPECT_EQ(Key("keyboard_check_direct", 'M'), 0);
}
