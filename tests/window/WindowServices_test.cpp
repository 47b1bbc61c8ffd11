// The window services: creation sizes and styles, size messages, fullscreen, border, size requests, position,
// cursors and the monitors.
#include <chrono>
#include <thread>

#include "game/Display.h"
#include "script/vm/VM.h"
#include "tests/window/WindowFixture.h"

namespace {

RECT Client() {
    RECT r{};
    GetClientRect(g_Window.handle, &r);
    return r;
}

// Pumps until the client area has the size or a second has passed.
bool WaitForClient(int32_t w, int32_t h) {
    for (int i = 0; i < 100; ++i) {
        Window_Drain();
        RECT r = Client();
        if (r.right == w && r.bottom == h) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST_F(WindowTest, CreationTakesTheGameSizeAndStyles) {
    RECT r = Client();
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
    EXPECT_EQ(g_SharedBlock->windowWidth, 640);
    EXPECT_EQ(g_SharedBlock->clientHeight, 480);
    EXPECT_EQ(g_SharedBlock->mainWindowHandle, OS_Window_Identifier(g_Window.handle));
    EXPECT_EQ(g_Window.style, kWindowStyle_Resizable);  // window flag 0x40
    EXPECT_EQ(g_SharedBlock->borderedStyle, kWindowStyle_Resizable);
    EXPECT_EQ(g_SharedBlock->borderlessStyle, kWindowStyle_Borderless);
    EXPECT_TRUE(g_WindowDisplay.ready);
    // Window flag 0x20 with the options' cursor switch: the arrow, value 0.
    EXPECT_NE(g_Window.cursor, nullptr);
    EXPECT_EQ(g_Window.cursorValue, 0);
    EXPECT_EQ(OS_Cursor_Id(g_Window.cursor), uint32_t(IDC_ARROW));
    // The interpreter pumps the messages through the window's pump.
    EXPECT_EQ(g_VMPumpHook, &PumpMessages);
}

TEST(WindowCreate, ALargerGameIsFittedToTheScreenKeepingItsAspect) {
    Window_TestDefaults();
    int32_t screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    if (screenW <= 0) GTEST_SKIP() << "no usable video driver";
    struct Case {
        int32_t w, h;
        uint32_t flags;
        int32_t wantW, wantH;
    } cases[] = {
        // Twice the screen's width with the scaling flag: half of both.
        {screenW * 2, screenH, kWindowFlag_KeepAspect, screenW, screenH / 2},
        // Without it only the width is cut.
        {screenW * 2, screenH / 2, 0, screenW, screenH / 2},
        // Too tall: the height is cut to the screen, the width scaled with the flag.
        {screenW / 2, screenH * 2, kWindowFlag_KeepAspect, screenW / 4, screenH},
        // A borderless window may be as tall as it likes.
        {screenW / 2, screenH * 2, kWindowFlag_Borderless, screenW / 2, screenH * 2},
    };
    for (const Case& c : cases) {
        Window_TestDefaults();
        g_GeneralInfo.windowWidth = uint32_t(c.w);
        g_GeneralInfo.windowHeight = uint32_t(c.h);
        g_GeneralInfo.windowFlags = c.flags;
        Window_Create(c.h, c.w);
        ASSERT_NE(g_Window.handle, nullptr);
        EXPECT_EQ(g_SharedBlock->windowWidth, c.wantW) << c.w << "x" << c.h;
        EXPECT_EQ(g_SharedBlock->windowHeight, c.wantH) << c.w << "x" << c.h;
        EXPECT_EQ(g_Window.style, (c.flags & kWindowFlag_Borderless) ? kWindowStyle_Borderless : kWindowStyle_Fixed);
    }
    DestroyWindow(g_Window.handle);
    g_Window.handle = nullptr;
    Window_Drain();
    g_QuitSeen = false;
}

TEST(WindowCreate, HeadlessMakesNoWindowAndNoCursorHidesIt) {
    Window_TestDefaults();
    g_CommandLine.headless = true;
    Window_Create(480, 640);
    EXPECT_EQ(g_Window.handle, nullptr);
    g_CommandLine.headless = false;

    g_GeneralInfo.windowFlags = 0;  // no 0x20: no cursor
    Window_Create(480, 640);
    if (!g_Window.handle) GTEST_SKIP() << "no usable video driver";
    EXPECT_EQ(g_Window.cursor, nullptr);
    EXPECT_EQ(g_Window.cursorValue, -1);
    // A second creation replaces the first window without ending the run.
    uint64_t first = OS_Window_Identifier(g_Window.handle);
    Window_Create(480, 640);
    EXPECT_NE(OS_Window_Identifier(g_Window.handle), first);
    int windows = 0;
    EnumWindows([](HWND, LPARAM count) -> BOOL { return ++*reinterpret_cast<int*>(count), 1; },
                reinterpret_cast<LPARAM>(&windows));
    EXPECT_EQ(windows, 1);
    Window_Drain();
    EXPECT_FALSE(g_QuitSeen);
    DestroyWindow(g_Window.handle);
    g_Window.handle = nullptr;
    Window_Drain();
    g_QuitSeen = false;
}

TEST_F(WindowTest, SizeMessagesScheduleTheDisplayReset) {
    // The client area did not change: the pending size is -1 x -1.
    Window_Proc(g_Window.handle, WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480));
    EXPECT_EQ(g_DisplayResetCountdown, 10);
    EXPECT_TRUE(g_WindowDisplay.sizeChanged);
    EXPECT_EQ(g_WindowDisplay.requestedWidth, -1);
    // While a reset is pending, further size messages wait.
    SetWindowPos(g_Window.handle, nullptr, 0, 0, 700, 500, SWP_NOMOVE | SWP_NOZORDER);
    Window_HandleThreadMessage(kThreadMessage_SizeChanged, 0, 0);
    EXPECT_EQ(g_WindowDisplay.requestedWidth, -1);
    g_DisplayResetCountdown = 0;
    Window_HandleThreadMessage(kThreadMessage_SizeChanged, 0, 0);
    EXPECT_EQ(g_WindowDisplay.requestedWidth, 700);
    EXPECT_EQ(g_WindowDisplay.requestedHeight, 500);
    // Only wParam 0 and 2 act.
    g_DisplayResetCountdown = 0;
    g_WindowDisplay.sizeChanged = false;
    Window_HandleThreadMessage(kThreadMessage_SizeChanged, 1, 0);
    EXPECT_FALSE(g_WindowDisplay.sizeChanged);
    EXPECT_EQ(g_DisplayResetCountdown, 0);
    // The flag set by the window services swallows one WM_SIZE.
    g_Window.ignoreNextSize = true;
    Window_Proc(g_Window.handle, WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_FALSE(g_Window.ignoreNextSize);
    EXPECT_EQ(g_DisplayResetCountdown, 0);
}

TEST_F(WindowTest, ASizingLoopActsOnceWhenItEnds) {
    Window_Proc(g_Window.handle, WM_SIZING, 0, 0);
    EXPECT_TRUE(g_Window.sizing);
    Window_Proc(g_Window.handle, WM_SIZE, SIZE_RESTORED, 0);
    EXPECT_EQ(g_DisplayResetCountdown, 0);  // inside the loop the size messages wait
    SetWindowPos(g_Window.handle, nullptr, 0, 0, 720, 540, SWP_NOMOVE | SWP_NOZORDER);
    Window_Proc(g_Window.handle, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_FALSE(g_Window.sizing);
    EXPECT_EQ(g_DisplayResetCountdown, 10);
    EXPECT_EQ(g_WindowDisplay.requestedWidth, 720);
    EXPECT_EQ(g_WindowDisplay.requestedHeight, 540);
    // Without a loop the end of one does nothing.
    g_DisplayResetCountdown = 0;
    Window_Proc(g_Window.handle, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(g_DisplayResetCountdown, 0);
}

TEST_F(WindowTest, FullscreenOnAndOffTwiceRestoresTheWindowedSize) {
    for (int round = 0; round < 2; ++round) {
        Window_SetFullscreen(true);
        EXPECT_EQ(g_SharedBlock->fullscreen, 1);
        EXPECT_EQ(g_SharedBlock->windowedWidth, 640);
        EXPECT_EQ(g_SharedBlock->windowedHeight, 480);
        EXPECT_EQ(g_Window.style, kWindowStyle_Borderless);
        EXPECT_EQ(g_DisplayResetCountdown, 10);
        EXPECT_TRUE(OS_Window_IsFullscreen(g_Window.handle));
        Window_Drain();
        // Size messages while fullscreen do not act.
        g_DisplayResetCountdown = 0;
        Window_HandleThreadMessage(kThreadMessage_SizeChanged, 0, 0);
        EXPECT_EQ(g_DisplayResetCountdown, 0);
        Window_SetFullscreen(false);
        EXPECT_EQ(g_SharedBlock->fullscreen, 0);
        EXPECT_EQ(g_Window.style, kWindowStyle_Resizable);
        EXPECT_FALSE(OS_Window_IsFullscreen(g_Window.handle));
        EXPECT_TRUE(WaitForClient(640, 480)) << "round " << round;
    }
    // No change, nothing scheduled.
    g_DisplayResetCountdown = 0;
    Window_SetFullscreen(false);
    EXPECT_EQ(g_DisplayResetCountdown, 0);
}

TEST_F(WindowTest, FullscreenBeforeTheWindowIsShownOnlySchedulesTheReset) {
    g_WindowDisplay.ready = false;
    g_WindowDisplay.sizeChanged = false;
    Window_SetFullscreen(true);
    EXPECT_EQ(g_SharedBlock->fullscreen, 1);
    EXPECT_EQ(g_DisplayResetCountdown, 10);
    EXPECT_TRUE(g_WindowDisplay.sizeChanged);
    EXPECT_FALSE(OS_Window_IsFullscreen(g_Window.handle));
    EXPECT_EQ(g_Window.style, kWindowStyle_Resizable);
    g_SharedBlock->fullscreen = 0;
}

TEST_F(WindowTest, BorderSwitchRestylesOnlyWhenWindowed) {
    Window_SetShowBorder(false);
    EXPECT_EQ(g_Window.style, kWindowStyle_Borderless);
    EXPECT_EQ(uint32_t(GetWindowLongPtrW(g_Window.handle, GWL_STYLE)), kWindowStyle_Borderless | WS_VISIBLE);
    EXPECT_EQ(g_DisplayResetCountdown, 10);
    g_DisplayResetCountdown = 0;
    Window_SetShowBorder(false);  // already so
    EXPECT_EQ(g_DisplayResetCountdown, 0);
    Window_SetShowBorder(true);
    EXPECT_EQ(g_Window.style, kWindowStyle_Resizable);
    RECT r = Client();
    EXPECT_EQ(r.right, 640);
    EXPECT_EQ(r.bottom, 480);
}

TEST_F(WindowTest, SizeRequests) {
    // The current size changes nothing and schedules nothing.
    Window_SetSize(640, 480);
    EXPECT_EQ(g_DisplayResetCountdown, 0);
    EXPECT_FALSE(g_WindowDisplay.sizeChanged);
    Window_SetSize(0, 300);
    Window_SetSize(300, -1);
    EXPECT_EQ(g_WindowDisplay.requestedWidth, 640);
    Window_SetSize(800, 600);
    EXPECT_EQ(g_DisplayResetCountdown, 10);
    EXPECT_TRUE(g_WindowDisplay.sizeChanged);
    EXPECT_TRUE(WaitForClient(800, 600));
    EXPECT_EQ(Window_UpdateClientRect(), 800);
    // A pending display_reset (1) is kept.
    g_DisplayResetCountdown = 1;
    Window_SetSize(820, 610);
    EXPECT_EQ(g_DisplayResetCountdown, 1);
}

TEST_F(WindowTest, PositionPlacesTheClientArea) {
    Window_SetPosition(100, 120);
    POINT origin = {0, 0};
    for (int i = 0; i < 50; ++i) {
        Window_Drain();
        origin = POINT{0, 0};
        ClientToScreen(g_Window.handle, &origin);
        if (origin.x == 100 && origin.y == 120) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(origin.x, 100);
    EXPECT_EQ(origin.y, 120);
    // Not in fullscreen.
    g_SharedBlock->fullscreen = 1;
    Window_SetPosition(5, 5);
    Window_Drain();
    origin = POINT{0, 0};
    ClientToScreen(g_Window.handle, &origin);
    EXPECT_EQ(origin.x, 100);
    g_SharedBlock->fullscreen = 0;
}

TEST_F(WindowTest, CursorCodes) {
    struct Case {
        int32_t code, index;
        uint32_t id;
    } cases[] = {
        {0, 0, IDC_ARROW},      {-2, 0, IDC_ARROW},         {-1, 1, 0},           {-5, 1, 0},
        {-3, 2, IDC_CROSS},     {-4, 3, IDC_IBEAM},         {-6, 4, IDC_SIZENESW}, {-7, 5, IDC_SIZENS},
        {-8, 6, IDC_SIZENWSE},  {-9, 7, IDC_SIZEWE},        {-10, 8, IDC_UPARROW}, {-11, 9, IDC_WAIT},
        {-12, 10, IDC_HAND},    {-21, 10, IDC_HAND},        {-13, 11, IDC_NO},    {-18, 11, IDC_NO},
        {-19, 12, IDC_APPSTARTING}, {-22, 14, IDC_SIZEALL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Window_CursorIndex(c.code), c.index) << c.code;
        Window_SetCursor(c.code);
        EXPECT_EQ(OS_Cursor_Id(GetCursor()), c.id) << c.code;
        EXPECT_EQ(g_Window.cursor, GetCursor()) << c.code;
    }
    // Code -20 (and anything else unknown) leaves the cursor as it was.
    Window_SetCursor(-3);
    for (int32_t code : {-20, 1, -23, 100}) {
        EXPECT_EQ(Window_CursorIndex(code), -1);
        Window_SetCursor(code);
        EXPECT_EQ(OS_Cursor_Id(GetCursor()), uint32_t(IDC_CROSS)) << code;
    }
    // A locked mouse hides the cursor whatever the code.
    g_MouseLocked = true;
    Window_SetCursor(-4);
    EXPECT_EQ(GetCursor(), nullptr);
    g_MouseLocked = false;
    Window_SetCursor(0);
    // In the client area the window's cursor is shown; with the options' switch off none.
    Window_Proc(g_Window.handle, WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(OS_Cursor_Id(GetCursor()), uint32_t(IDC_ARROW));
    g_GameOptions.showCursor = false;
    Window_Proc(g_Window.handle, WM_SETCURSOR, 0, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), nullptr);
}

TEST_F(WindowTest, MinimumAndMaximumTrackSizesComeFromTheBlock) {
    g_SharedBlock->minWidth = 200;
    g_SharedBlock->maxHeight = 900;
    MINMAXINFO info{};
    info.ptMinTrackSize = {1, 1};
    info.ptMaxTrackSize = {5000, 5000};
    Window_Proc(g_Window.handle, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 200);
    EXPECT_EQ(info.ptMinTrackSize.y, 1);
    EXPECT_EQ(info.ptMaxTrackSize.x, 5000);
    EXPECT_EQ(info.ptMaxTrackSize.y, 900);
}

TEST(Monitors, RectanglesAndTheOverlapWithEach) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    std::vector<double> rects;
    int32_t n = Display_GetMonitorRects(-10, -10, 100, 50, &rects);
    if (n == 0) GTEST_SKIP() << "no display";
    ASSERT_EQ(rects.size(), size_t(n) * 8);
    EXPECT_EQ(rects[4], 0.0);
    EXPECT_EQ(rects[5], 0.0);
    EXPECT_EQ(rects[6], double(GetSystemMetrics(SM_CXSCREEN)));
    EXPECT_EQ(rects[7], double(GetSystemMetrics(SM_CYSCREEN)));
    EXPECT_EQ(rects[0], 0.0);
    EXPECT_EQ(rects[1], 0.0);
    EXPECT_EQ(rects[2], 100.0);
    EXPECT_EQ(rects[3], 50.0);
    // Touching edges do not overlap.
    Display_GetMonitorRects(-100, -100, 0, 0, &rects);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(rects[size_t(i)], 0.0);
}

TEST(Monitors, BestMonitorByOverlapElseNearest) {
    // Two monitors side by side with a gap: [0,100)x[0,100) and [200,300)x[0,100), then one below.
    const double m[] = {0, 0, 0, 0, 0,   0, 100, 100,  //
                        0, 0, 0, 0, 200, 0, 300, 100,  //
                        0, 0, 0, 0, 0,   300, 100, 400};
    struct Case {
        double x, y, w, h;
        int32_t n;
        bool nearest;
        int32_t want;
    } cases[] = {
        {10, 10, 20, 20, 3, false, 0},     // inside the first
        {90, 10, 150, 20, 3, false, 1},    // more of it on the second
        {50, 10, 200, 20, 3, false, 0},    // equal overlap (50 each): the first wins
        {120, 10, 40, 20, 3, true, 0},     // in the gap, nearer the first (20 against 40)
        {150, 10, 40, 20, 3, true, 1},     // nearer the second (10 against 50)
        {150, 10, 40, 20, 3, false, -1},   // the nearest not allowed
        {140, 10, 20, 20, 3, true, 0},     // equal distances: the first
        {0, 260, 50, 20, 3, true, 2},      // between the first and the third: 160 against 20
        {10, 10, 20, 20, 0, true, -1},     // no monitors
    };
    for (const Case& c : cases)
        EXPECT_EQ(Window_FindBestMonitor(c.x, c.y, c.w, c.h, c.n, m, c.nearest), c.want)
            << c.x << "," << c.y << " " << c.w << "x" << c.h;
}
