// Window creation for live wallpaper and for a window handed over by game_change, and the desktop mouse hook.
#include <cstring>

#include "game/Display.h"
#include "game/GameChange.h"
#include "os/dwmapi/DwmApi.h"
#include "tests/window/WindowFixture.h"

namespace {

// Tests window creation in modes that the shared fixture cannot set up, because the command line,
// flags or shared block must be changed before Window_Create runs. Each test therefore calls
// Window_TestDefaults first, then changes the globals, creates the window and ends with
// CloseWindow. That helper pumps what the destroyed window left behind and forgets the quit, so
// the next test starts without either. The hand-over tests play both programs in one process, with
// g_SharedBlock carrying the window from the old one to the new.
void CloseWindow() {
    if (g_Window.handle) DestroyWindow(g_Window.handle);
    g_Window.handle = nullptr;
    Window_Drain();
    g_QuitSeen = false;
}

}  // namespace

TEST(WindowModes, LiveWallpaperCoversItsMonitorAsABorderlessWindow) {
    Window_TestDefaults();
    g_CommandLine.wallpaper = true;
    g_CommandLine.monitorChoice = kMonitor_Number;
    g_CommandLine.monitorNumber = 7;  // no such monitor: the primary one
    Window_Create(480, 640);
    // Put back before the skip below can leave the test. Window_TestDefaults does not reset the
    // two monitor fields, so they would carry over into later tests.
    g_CommandLine.wallpaper = false;
    g_CommandLine.monitorChoice = kMonitor_Main;
    g_CommandLine.monitorNumber = 0;
    if (!g_Window.handle) GTEST_SKIP() << "no usable video driver";
    // Ends the test before an empty list could be indexed.
    ASSERT_FALSE(g_Window.monitors.empty());
    const RECT& m = g_Window.monitors[size_t(g_Window.primaryMonitor)];
    EXPECT_EQ(g_SharedBlock->windowWidth, m.right - m.left);
    EXPECT_EQ(g_SharedBlock->windowHeight, m.bottom - m.top);
    // The size from the game's data, 640 wide, has been overwritten with the monitor's.
    EXPECT_EQ(int32_t(g_GeneralInfo.windowWidth), m.right - m.left);
    EXPECT_EQ(g_Window.style, kWindowStyle_Borderless);
    EXPECT_EQ(g_SharedBlock->windowedWidth, m.right - m.left);
    EXPECT_EQ(GetWindowLongPtrW(g_Window.handle, GWL_EXSTYLE) & WS_EX_LAYERED, uint64_t(WS_EX_LAYERED));
    // No desktop host on this platform: a normal window without a worker parent.
    EXPECT_EQ(g_Window.wallpaperWorker, nullptr);
    EXPECT_EQ(g_Window.iconHost, nullptr);
    // Position changes do not apply to a wallpaper.
    g_CommandLine.wallpaper = true;
    POINT before = {0, 0};
    ClientToScreen(g_Window.handle, &before);
    // The move of 50 is requested in screen coordinates, and the left edge must still be where it
    // was.
    Window_SetPosition(before.x + 50, before.y + 50);
    Window_Drain();
    POINT after = {0, 0};
    ClientToScreen(g_Window.handle, &after);
    EXPECT_EQ(after.x, before.x);
    // The desktop mouse hook hands mouse messages to the window procedure relative to the window's origin,
    // without capturing the mouse.
    MSLLHOOKSTRUCT info{};
    // The hook gets screen positions. Adding 12 and 34 to the window's origin must therefore
    // arrive as the client position (12, 34).
    info.pt = POINT{g_Window.originX + 12, g_Window.originY + 34};
    Wallpaper_MouseHookProc(HC_ACTION, WM_LBUTTONDOWN, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(g_InputState.live.buttonDown[0], 1);
    EXPECT_EQ(g_InputState.touches[0].x, 12);
    EXPECT_EQ(g_InputState.touches[0].y, 34);
    EXPECT_EQ(g_Window.captureCount, 0);
    // With any code but HC_ACTION the message is not taken, so the button released here stays down
    // in the state.
    Wallpaper_MouseHookProc(HC_ACTION + 1, WM_LBUTTONUP, reinterpret_cast<LPARAM>(&info));  // not an action
    EXPECT_EQ(g_InputState.live.buttonDown[0], 1);
    // The hook itself cannot be installed here.
    EXPECT_EQ(SetWindowsHookExW(WH_MOUSE_LL, nullptr, nullptr, 0), nullptr);
    g_CommandLine.wallpaper = false;
    CloseWindow();
}

TEST(WindowModes, AHandedOverWindowTakesTheBlockAndStaysCloakedUntilShown) {
    Window_TestDefaults();
    SharedTavellBlock* b = g_SharedBlock;
    // Makes Window_Create build from the inherited block. The 640 x 480 passed to it then gives
    // way to the block's 500 x 300.
    g_FirstLaunch = false;
    b->windowWidth = 500;
    b->windowHeight = 300;
    b->clientLeft = 40;
    b->clientTop = 60;
    b->handoverStyle = kWindowStyle_Fixed;
    b->currentStyle = kWindowStyle_Fixed;
    b->borderedStyle = kWindowStyle_Fixed;
    b->borderlessStyle = kWindowStyle_Borderless;
    WINDOWPLACEMENT p{};
    p.length = sizeof(p);
    p.showCmd = SW_SHOWNORMAL;
    // The same window as the client fields above: from (40, 60), 500 wide and 300 high.
    p.rcNormalPosition = RECT{40, 60, 540, 360};
    std::memcpy(b->windowPlacement, &p, sizeof(p));
    Window_Create(480, 640);
    g_FirstLaunch = true;
    if (!g_Window.handle) GTEST_SKIP() << "no usable video driver";
    RECT client{};
    GetClientRect(g_Window.handle, &client);
    EXPECT_EQ(client.right, 500);
    EXPECT_EQ(client.bottom, 300);
    EXPECT_EQ(b->clientWidth, 500);
    EXPECT_EQ(g_Window.style, kWindowStyle_Fixed);
    // The cloak is read through DWMWA_CLOAKED but changed through DWMWA_CLOAK. While it is on,
    // IsWindowVisible answers false here.
    uint32_t cloaked = 0;
    ASSERT_EQ(DwmGetWindowAttribute(g_Window.handle, DWMWA_CLOAKED, &cloaked, sizeof(cloaked)), 0);
    EXPECT_EQ(cloaked, 1u);
    EXPECT_FALSE(IsWindowVisible(g_Window.handle));
    // The present un-cloaks it.
    uint32_t off = 0;
    DwmSetWindowAttribute(g_Window.handle, DWMWA_CLOAK, &off, sizeof(off));
    EXPECT_TRUE(IsWindowVisible(g_Window.handle));
    CloseWindow();
}

TEST(WindowModes, AGameThatStartsFullscreenRemembersItsWindowedSize) {
    Window_TestDefaults();
    g_GeneralInfo.windowFlags |= kWindowFlag_Fullscreen;
    // Height comes first. The window opens fullscreen, yet these numbers must be kept as the
    // windowed size for the way back.
    Window_Create(480, 640);
    if (!g_Window.handle) GTEST_SKIP() << "no usable video driver";
    EXPECT_EQ(g_SharedBlock->fullscreen, 1);
    EXPECT_EQ(g_SharedBlock->windowedWidth, 640);
    EXPECT_EQ(g_SharedBlock->windowedHeight, 480);
    EXPECT_TRUE(OS_Window_IsFullscreen(g_Window.handle));
    Window_SetFullscreen(false);
    RECT client{};
    // The window may take its new size only after further messages, so the size is polled, up to
    // 100 times. If it never arrives, the checks after the loop fail instead of the test hanging.
    for (int i = 0; i < 100 && !(client.right == 640 && client.bottom == 480); ++i) {
        Window_Drain();
        GetClientRect(g_Window.handle, &client);
    }
    EXPECT_EQ(client.right, 640);
    EXPECT_EQ(client.bottom, 480);
    CloseWindow();
}

// game_change writes the window into the block; a window made from that block comes back with the same client
// area, styles and placement, cloaked until its second present.
TEST(WindowModes, TheHandOverCarriesTheWholeWindowToTheSuccessor) {
    Window_TestDefaults();
    Window_Create(480, 640);
    if (!g_Window.handle) GTEST_SKIP() << "no usable video driver";
    // Now the current style is borderless while the bordered one is still resizable, so the checks
    // below would notice if one were stored in place of the other.
    Window_SetShowBorder(false);  // the style in force differs from the bordered one
    Window_Drain();
    RECT client{};
    GetClientRect(g_Window.handle, &client);
    POINT corner = {0, 0};
    ClientToScreen(g_Window.handle, &corner);
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    ASSERT_TRUE(GetWindowPlacement(g_Window.handle, &placement));
    const uint32_t style = uint32_t(GetWindowLongPtrW(g_Window.handle, GWL_STYLE));

    GameChange_WriteWindowState();
    SharedTavellBlock* b = g_SharedBlock;
    EXPECT_EQ(b->clientWidth, client.right - client.left);
    EXPECT_EQ(b->clientHeight, client.bottom - client.top);
    EXPECT_EQ(b->clientLeft, corner.x);
    EXPECT_EQ(b->clientTop, corner.y);
    // The visible bit is taken out of the stored style, so the successor's window is not shown
    // merely by being created with it.
    EXPECT_EQ(b->handoverStyle, style & ~uint32_t(WS_VISIBLE));
    EXPECT_EQ(b->currentStyle, kWindowStyle_Borderless);
    EXPECT_EQ(b->borderlessStyle, kWindowStyle_Borderless);
    EXPECT_EQ(b->borderedStyle, kWindowStyle_Resizable);
    WINDOWPLACEMENT stored;
    std::memcpy(&stored, b->windowPlacement, sizeof(stored));
    // Three 32-bit fields, two points and a rectangle: 12 + 16 + 16 = 44 bytes.
    EXPECT_EQ(stored.length, 44u);
    EXPECT_EQ(std::memcmp(&stored.rcNormalPosition, &placement.rcNormalPosition, sizeof(RECT)), 0);

    // The successor's side, in this process: the inherited block makes the window.
    const SharedTavellBlock handed = *b;
    // The block was copied first, because closing pumps messages whose handlers can write to it,
    // such as the change of windowActive when the focus goes.
    CloseWindow();
    *g_SharedBlock = handed;
    g_FirstLaunch = false;
    Window_Create(480, 640);
    g_FirstLaunch = true;
    // A failure and not a skip: the first window of this test has already shown that the video
    // driver works.
    ASSERT_NE(g_Window.handle, nullptr);
    EXPECT_EQ(g_Window.style, kWindowStyle_Borderless);
    // Visibility is masked out on this side as well, since the stored style never has it.
    EXPECT_EQ(uint32_t(GetWindowLongPtrW(g_Window.handle, GWL_STYLE)) & ~uint32_t(WS_VISIBLE),
              handed.handoverStyle);
    RECT again{};
    GetClientRect(g_Window.handle, &again);
    EXPECT_EQ(again.right - again.left, client.right - client.left);
    EXPECT_EQ(again.bottom - again.top, client.bottom - client.top);
    uint32_t cloaked = 0;
    ASSERT_EQ(DwmGetWindowAttribute(g_Window.handle, DWMWA_CLOAKED, &cloaked, sizeof(cloaked)), 0);
    EXPECT_EQ(cloaked, 1u);
    // The starting count may be anything, so only its change is checked. The first present leaves
    // it alone; the second raises it by one, and the cloak is found off afterwards.
    const uint32_t presents = SharedTavellBlock_PresentCount();
    Window_OnPresent();
    EXPECT_EQ(SharedTavellBlock_PresentCount(), presents);
    Window_OnPresent();
    EXPECT_EQ(SharedTavellBlock_PresentCount(), presents + 1);
    ASSERT_EQ(DwmGetWindowAttribute(g_Window.handle, DWMWA_CLOAKED, &cloaked, sizeof(cloaked)), 0);
    EXPECT_EQ(cloaked, 0u);
    CloseWindow();
}

// Exclusive fullscreen is left before the hand-over; the block still tells the successor to be fullscreen.
TEST(WindowModes, TheHandOverLeavesExclusiveFullscreenForABorderlessMonitorSizedWindow) {
    Window_TestDefaults();
    g_GeneralInfo.windowFlags |= kWindowFlag_Fullscreen;
    Window_Create(480, 640);
    if (!g_Window.handle) GTEST_SKIP() << "no usable video driver";
    ASSERT_EQ(g_SharedBlock->fullscreen, 1);
    GameChange_LeaveExclusiveFullscreen();
    Window_Drain();
    // The flag no longer matches the window's own state, on purpose for the hand-over: the window
    // has left fullscreen, but the block still says 1.
    EXPECT_EQ(g_SharedBlock->fullscreen, 1);
    EXPECT_FALSE(OS_Window_IsFullscreen(g_Window.handle));
    EXPECT_EQ(g_Window.style, kWindowStyle_Borderless);
    std::vector<double> monitors;
    if (Display_GetMonitorRects(0, 0, 1, 1, &monitors) != 1) GTEST_SKIP() << "not a single-monitor display";
    // Entries 4 to 7 are used as left, top, right and bottom, so the width is entry 6 less entry 4
    // and the height entry 7 less entry 5.
    const int32_t width = int32_t(monitors[6] - monitors[4]), height = int32_t(monitors[7] - monitors[5]);
    RECT client{};
    // Waits for the width alone; the height is checked once, after the loop.
    for (int i = 0; i < 100 && client.right != width; ++i) {
        Window_Drain();
        GetClientRect(g_Window.handle, &client);
    }
    EXPECT_EQ(client.right, width);
    EXPECT_EQ(client.bottom, height);
    CloseWindow();
}
