// Virtual keys: touches of the previous touch copy holding key codes in the frame copy, hidden keys responding,
// keys sliding into each other, the handle built-ins, the drawn rectangles and the saved form.
#include <cstring>

#include "core/ByteStream.h"
#include "input/IO.h"
#include "rooms/GUISpace.h"
#include "tests/input/InputFixture.h"

using namespace inputtest;

namespace {

class VirtualKeysTest : public InputTest {
  protected:
    // One frame as the main loop runs it: the touch table copied, then the frame's input update.
    void Frame() {
        std::memcpy(g_InputState.previousTouches, g_InputState.touches, sizeof g_InputState.touches);
        IO_Update();
    }
    const InputFrameState& f = g_InputState.frame;
};

}  // namespace

TEST_F(VirtualKeysTest, ATouchHoldsTheKeyPressedOnceAndReleasedWhenItLeaves) {
    const double left = Real(Call("virtual_key_add", {N(0), N(0), N(50), N(50), N(37)}));
    const double right = Real(Call("virtual_key_add", {N(50), N(0), N(50), N(50), N(39)}));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(right, 2);
    ASSERT_TRUE(IO_TouchDown(5, 10, 10));  // hidden keys respond too
    Frame();
    EXPECT_EQ(f.keyDown[37], 1);
    EXPECT_EQ(f.keyPressed[37], 1);
    Frame();
    EXPECT_EQ(f.keyDown[37], 1) << "held again every frame";
    EXPECT_EQ(f.keyPressed[37], 0);
    // Sliding into the neighbour releases the first and presses the second in one frame.
    ASSERT_TRUE(IO_TouchMove(5, 60, 10));
    Frame();
    EXPECT_EQ(f.keyReleased[37], 1);
    EXPECT_EQ(f.keyDown[37], 0);
    EXPECT_EQ(f.keyPressed[39], 1);
    ASSERT_TRUE(IO_TouchUp(5, 60, 10));
    Frame();
    EXPECT_EQ(f.keyReleased[39], 1);
    EXPECT_EQ(f.keyDown[39], 0);
    // The mouse's left button counts as a touch.
    IO_MouseMove(5, 5);
    IO_MouseButtonDown(1, 5, 5);
    Frame();
    EXPECT_EQ(f.keyPressed[37], 1);
}

TEST_F(VirtualKeysTest, KeysPast32RespondAndAFullTableGivesMinusOne) {
    for (int i = 0; i < 127; ++i) ASSERT_EQ(Real(Call("virtual_key_add", {N(1000), N(0), N(1), N(1), N(0)})), i + 1);
    EXPECT_EQ(Real(Call("virtual_key_add", {N(0), N(0), N(10), N(10), N(90)})), 128);
    EXPECT_EQ(Real(Call("virtual_key_add", {N(0), N(0), N(10), N(10), N(91)})), -1);
    ASSERT_TRUE(IO_TouchDown(1, 3, 3));
    Frame();
    EXPECT_EQ(f.keyDown[90], 1);
    // A key code of 0 drives the button field, which the built-ins leave 0: nothing happens (the touch itself holds
    // device 0's left button).
    for (int b = 1; b < kInputButtonCount; ++b) EXPECT_EQ(f.buttonDown[0][b], 0);
}

TEST_F(VirtualKeysTest, ARectanglePastTheIntegerRangeWrapsAroundInEveryBuild) {
    ASSERT_EQ(Real(Call("virtual_key_add", {N(2147483640), N(-2147483648.0), N(10), N(-1), N(65)})), 1);
    const VirtualKey* k = VirtualKey_FromHandle(1);
    EXPECT_EQ(k->right, -2147483646);
    EXPECT_EQ(k->bottom, 2147483647);
    ASSERT_TRUE(IO_TouchDown(1, 0, 0));
    Frame();
    EXPECT_EQ(f.keyDown[65], 0) << "an empty rectangle holds nothing";
}

TEST_F(VirtualKeysTest, HandleBuiltInsCheckTheRangeOnly) {
    Call("virtual_key_show", {N(5)});  // never added, but its record is no longer free
    EXPECT_EQ(Real(Call("virtual_key_add", {N(0), N(0), N(1), N(1), N(65)})), 1);
    EXPECT_EQ(Real(Call("virtual_key_add", {N(0), N(0), N(1), N(1), N(65)})), 2);
    EXPECT_EQ(Real(Call("virtual_key_add", {N(0), N(0), N(1), N(1), N(65)})), 3);
    EXPECT_EQ(Real(Call("virtual_key_add", {N(0), N(0), N(1), N(1), N(65)})), 4);
    EXPECT_EQ(Real(Call("virtual_key_add", {N(0), N(0), N(1), N(1), N(65)})), 6) << "record 5 is skipped";
    for (double h : {0.0, 129.0, -3.0}) {
        Call("virtual_key_delete", {N(h)});
        EXPECT_NE(errors.Take().find("Illegal virtual key handle"), std::string::npos) << h;
    }
    Call("virtual_key_delete", {N(2)});
    EXPECT_EQ(errors.Take(), "");
    EXPECT_EQ(Real(Call("virtual_key_add", {N(0), N(0), N(1), N(1), N(65)})), 2);
    Call("virtual_key_hide", {N(5)});
    EXPECT_EQ(VirtualKey_FromHandle(5)->flags, 0);
}

TEST_F(VirtualKeysTest, VisibleKeysAreDrawnAsWhiteRectanglesScaledFromGuiToWindow) {
    Call("virtual_key_add", {N(0), N(0), N(100), N(100), N(65)});
    Call("virtual_key_add", {N(10), N(10), N(5), N(5), N(66)});  // stays hidden
    Call("virtual_key_show", {N(1)});
    VirtualKeyVertex v[6 * kVirtualKeyCount];
    // GUI half the window: 100 GUI pixels are 200 window pixels.
    ASSERT_EQ(VirtualKeys_BuildVertices(v, 800, 600, 400, 300, 0, 0), 6);
    const float expected[6][2] = {{0, 0}, {200, 0}, {200, 200}, {200, 200}, {0, 200}, {0, 0}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(v[i].x, expected[i][0]) << i;
        EXPECT_FLOAT_EQ(v[i].y, expected[i][1]) << i;
        EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(v[i].z, 0.5f);
        EXPECT_FLOAT_EQ(v[i].u, 0.0f);
    }
    // A letterboxed area: offsets shift and shrink the span.
    ASSERT_EQ(VirtualKeys_BuildVertices(v, 800, 600, 400, 300, 100, 0), 6);
    EXPECT_FLOAT_EQ(v[1].x, 100 + 100.0f / 400 * 600);
    VirtualKeys_Draw();  // no window: nothing drawn, nothing broken
}

TEST_F(VirtualKeysTest, TheSavedFormRoundTripsAndAnotherVersionIsRefused) {
    Call("virtual_key_add", {N(3), N(4), N(5), N(6), N(70)});
    Call("virtual_key_show", {N(1)});
    ByteStream s;
    IO_SaveVirtualKeys(&s);
    EXPECT_EQ(s.position, 8 + 128 * 44);
    std::vector<uint8_t> bytes(s.data, s.data + s.position);
    EXPECT_EQ(bytes[0] | bytes[1] << 8, 854);
    EXPECT_EQ(bytes[8], 3) << "flags 3 of the first record";
    VirtualKeys_Init();
    ByteStream in(bytes.data(), static_cast<int64_t>(bytes.size()));
    ASSERT_TRUE(IO_LoadVirtualKeys(&in));
    const VirtualKey* k = VirtualKey_FromHandle(1);
    EXPECT_EQ(k->flags, 3);
    EXPECT_EQ(k->right, 8);
    EXPECT_EQ(k->bottom, 10);
    EXPECT_EQ(k->keyCode, 70);
    EXPECT_EQ(VirtualKey_FromHandle(2)->index, 1);
    bytes[0] = 0x55;
    ByteStream bad(bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_FALSE(IO_LoadVirtualKeys(&bad));
    // A saved count above the table's size: 128 records are taken, the rest is read past.
    ByteStream big;
    big.WriteInt32(854);
    big.WriteInt32(1000);
    for (int i = 0; i < 1000; ++i) {
        big.WriteInt32(1 | (uint32_t(i) << 16));
        for (int j = 0; j < 10; ++j) big.WriteInt32(0);
    }
    big.position = 0;
    ASSERT_TRUE(IO_LoadVirtualKeys(&big));
    EXPECT_EQ(g_VirtualKeys.count, 128);
    EXPECT_EQ(VirtualKey_FromHandle(128)->index, 127);
    EXPECT_EQ(VirtualKey_FromHandle(129), nullptr);

    // A huge count over a stream that ends two bytes into a record stops there instead of reading on.
    ByteStream cut;
    cut.WriteInt32(854);
    cut.WriteInt32(0x7FFFFFFF);
    cut.WriteInt32(1);
    for (int j = 0; j < 10; ++j) cut.WriteInt32(0);
    cut.WriteInt32(0x0201);
    cut.size = cut.position - 2;
    cut.position = 0;
    ASSERT_TRUE(IO_LoadVirtualKeys(&cut));
    EXPECT_EQ(cut.position, cut.size - 2);
}
