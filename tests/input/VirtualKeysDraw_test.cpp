// Visible virtual keys drawn through the graphics back end over a finished frame, read back as pixels: white
// where a shown key is, nothing of a hidden one, and the GUI size scaling the keys to the window.
#include "input/VirtualKeys.h"
#include "rooms/GUISpace.h"
#include "tests/graphics/GraphicsFixture.h"

namespace {

class VirtualKeysDrawTest : public GraphicsTest {
  protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        VirtualKeys_Init();
        GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    }
    void TearDown() override {
        VirtualKeys_Free();
        g_GUIWidth = g_GUIHeight = -1;
        GraphicsTest::TearDown();
    }
};

}  // namespace

TEST_F(VirtualKeysDrawTest, ShownKeysAreWhiteRectanglesOverTheFrame) {
    ASSERT_EQ(g_GRDisplay.windowWidth, kW);
    const int32_t shown = VirtualKey_Add(4, 6, 10, 8, 65);
    VirtualKey_Add(30, 6, 10, 8, 66);  // never shown
    VirtualKey_FromHandle(shown)->flags |= kVirtualKey_Visible;
    VirtualKeys_Draw();
    const std::vector<uint32_t> f = Frame();
    ASSERT_EQ(f.size(), size_t(kW) * kH);
    EXPECT_EQ(f[6 * kW + 4], 0xFFFFFFFFu);
    EXPECT_EQ(f[13 * kW + 13], 0xFFFFFFFFu) << "the last pixel inside";
    EXPECT_EQ(f[14 * kW + 13], 0xFF000000u);
    EXPECT_EQ(f[6 * kW + 14], 0xFF000000u);
    EXPECT_EQ(f[6 * kW + 3], 0xFF000000u);
    EXPECT_EQ(f[8 * kW + 32], 0xFF000000u) << "a hidden key is not drawn";
}

TEST_F(VirtualKeysDrawTest, AGuiOfHalfTheWindowDoublesTheKeys) {
    g_GUIWidth = kW / 2;
    g_GUIHeight = kH / 2;
    const int32_t k = VirtualKey_Add(0, 0, 8, 8, 65);
    VirtualKey_FromHandle(k)->flags |= kVirtualKey_Visible;
    VirtualKeys_Draw();
    const std::vector<uint32_t> f = Frame();
    EXPECT_EQ(f[15 * kW + 15], 0xFFFFFFFFu);
    EXPECT_EQ(f[16 * kW + 16], 0xFF000000u);
}
