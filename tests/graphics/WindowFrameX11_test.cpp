// A real window under Xvfb shows the frame: a child copy of this program opens the game window with SDL's X11
// driver, starts the graphics on it, clears a frame to a colour and presents it, then a frame of two colours; the
// screen is then read back from the X server. Skips when Xvfb is missing or does not start.
#include <filesystem>
#include <thread>

#include "game/GraphicsHost.h"
#include "game/SharedTavellBlock.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tests/graphics/X11Pixels.h"
#include "tests/window/WindowFixture.h"
#include "tests/window/XvfbServer.h"


TEST(WindowFrameX11Child, AClearedFrameReachesTheScreen) {
    if (!std::getenv("TAVELL_X11_CHILD")) GTEST_SKIP() << "runs as the child of WindowFrameX11.UnderXvfb";
    Window_TestDefaults("Tavell Frame Test");
    g_GeneralInfo.windowWidth = 160;
    g_GeneralInfo.windowHeight = 120;
    Window_Create(120, 160);
    ASSERT_NE(g_Window.handle, nullptr);
    Window_Drain();
    ASSERT_TRUE(GR_D3D_Init());
    std::string id = FindWindow("Tavell Frame Test");
    ASSERT_FALSE(id.empty());
    const unsigned long xid = std::stoul(id);
    // Cleared to (0xC0, 0x80, 0x20) and presented; the window's pixels follow within a few frames.
    int64_t seen = -1;
    for (int frame = 0; frame < 50 && (seen != 0xC08020 || frame < 3); ++frame) {
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0xFF2080C0, 1.0f, 0, 7);
        ASSERT_TRUE(End_Frame(true));
        Window_Drain();
        seen = X11_WindowPixel(xid, 80, 60);
        if (seen != 0xC08020) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(seen, 0xC08020) << std::hex << seen;
    EXPECT_EQ(X11_WindowPixel(xid, 1, 1), 0xC08020);
    EXPECT_EQ(X11_WindowPixel(xid, 158, 118), 0xC08020);
    // The frame goes into the window the right way up, with no clear of its own: its top rows, written straight
    // into the frame target, are the window's top rows.
    std::vector<uint8_t> top(160 * 40 * 4);
    for (size_t i = 0; i < top.size(); i += 4) {
        top[i] = 0x10;
        top[i + 1] = 0x60;
        top[i + 2] = 0xE0;
        top[i + 3] = 0xFF;
    }
    int64_t upper = -1, lower = -1;
    for (int frame = 0; frame < 50 && upper != 0x1060E0; ++frame) {
        ASSERT_TRUE(Start_Frame());
        GR_D3D_Clear(0xFF2080C0, 1.0f, 0, 7);
        const D3D11_BOX box = {0, 0, 0, 160, 40, 1};
        GR_D3D_Context->UpdateSubresource(g_GRDisplay.frameTarget->d3d->texture, 0, &box, top.data(), 160 * 4, 0);
        const OS_D3D11_Counts before = OS_D3D11_GetCounts();
        ASSERT_TRUE(End_Frame(true));
        const OS_D3D11_Counts after = OS_D3D11_GetCounts();
        EXPECT_EQ(after.clears, before.clears);
        EXPECT_EQ(after.presents, before.presents + 1);
        Window_Drain();
        upper = X11_WindowPixel(xid, 80, 10);
        lower = X11_WindowPixel(xid, 80, 100);
        if (upper != 0x1060E0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(upper, 0x1060E0) << std::hex << upper;
    EXPECT_EQ(X11_WindowPixel(xid, 1, 39), 0x1060E0);
    EXPECT_EQ(X11_WindowPixel(xid, 158, 40), 0xC08020);
    EXPECT_EQ(lower, 0xC08020) << std::hex << lower;
    // The second present told a waiting predecessor that the window is shown, once.
    EXPECT_EQ(SharedTavellBlock_PresentCount(), 1u);
    GR_D3D_Shutdown();
    DestroyWindow(g_Window.handle);
    g_Window.handle = nullptr;
    Window_Drain();
}

TEST(WindowFrameX11, UnderXvfb) {
    if (!OnPath("Xvfb") || !OnPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool is not installed";
    XServer server;
    if (!server.Start()) GTEST_SKIP() << "Xvfb did not start";
    RunResult child = RunProgram({"/proc/self/exe", "--gtest_filter=WindowFrameX11Child.*"},
                                 {"DISPLAY=" + server.Display(), "SDL_VIDEODRIVER=x11", "TAVELL_X11_CHILD=1",
                                  "TAVELL_GL_DEBUG=1"});
    EXPECT_EQ(child.status, 0) << child.output;
    EXPECT_NE(child.output.find("[  PASSED  ] 1 test"), std::string::npos) << child.output;
    EXPECT_EQ(child.output.find("GL error"), std::string::npos) << child.output;
}
