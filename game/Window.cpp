/*
 * Owns the game's one main window, from its creation through its messages to the calls that change
 * its caption, size, style and cursor. Window_Proc receives the messages and passes many of them
 * to Window_HandleThreadMessage, which turns them into input, pause and resize state. Size changes
 * are not applied by the message code: it fills g_WindowDisplay and starts g_DisplayResetCountdown
 * for other code to act on. Style, sizes and the fullscreen flag are mirrored in g_SharedBlock,
 * from which a player started by a hand-over rebuilds the window. g_SharedBlock and g_StartupLog
 * must therefore exist before Window_Create makes a window.
 */
#include "game/Window.h"
#include "debug/DebugOverlay.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "graphics/backend/Display.h"
#include "core/ConsoleOutput.h"
#include "core/Timing.h"
#include "game/CommandLine.h"
#include "datafile/GEN8.h"
#include "game/GraphicsHost.h"
#include "game/InputEvents.h"
#include "datafile/OPTN.h"
#include "game/PumpMessages.h"
#include "game/SharedTavellBlock.h"
#include "input/DirectInput.h"
#include "input/Gamepad.h"
#include "input/InputState.h"
#include "input/XInput.h"
#include "os/dwmapi/DwmApi.h"
#include "os/user32/User32.h"
#include "os/user32/Utf16.h"
#include "script/vm/VM.h"

WindowState g_Window;
// What the window asks of the display: the requested client size, whether a size change is
// waiting, and whether the window has been shown (ready).
WindowDisplay g_WindowDisplay;
// While this is not 0, kThreadMessage_SizeChanged is ignored, so that size messages caused by a
// change of the window's own do not ask for another one.
int32_t g_DisplayResetCountdown = 0;
// Raised when the window is deactivated; nothing in the window code lowers it.
bool g_PauseRequested = false;
// While set, the cursor is hidden over the client area, and Window_SetCursor records a new code
// without showing its shape.
bool g_MouseLocked = false;

namespace {

constexpr const char16_t* kWindowClassName = u"ZQBrickvaneZQ";
constexpr uint32_t kIconResource = 152;

// The stored caption and whether the window shows the game's cursor.
std::string g_caption;
bool g_cursorShown = false;
// Set while an earlier window is replaced: its WM_DESTROY must not end the new run.
bool g_replacingWindow = false;
// The client rectangle seen by the last size message that acted.
RECT g_lastClient = {0, 0, 0, 0};

// The flag lives in the shared block, so a handed-over player sees the state its predecessor left.
bool Fullscreen() { return g_SharedBlock->fullscreen != 0; }

void SetCountdownTen() { g_DisplayResetCountdown = 10; }

// Applies a style and places the window so that its client area keeps its place and size (the fullscreen and
// border switches of the window services).
void Restyle(uint32_t newStyle) {
    // The client rectangle has its origin at (0, 0), so its right and bottom are the width and
    // height; ClientToScreen supplies the place on the screen. If either call fails, nothing has
    // been changed yet.
    HWND w = g_Window.handle;
    RECT client;
    POINT origin = {0, 0};
    if (!GetClientRect(w, &client) || !ClientToScreen(w, &origin)) return;
    // The bordered style grows the client rectangle by its frame; without a border the outer rectangle is the
    // client rectangle (the old frame's borders and caption are gone).
    RECT outer = {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    // WS_CAPTION is made of two bits, so the whole mask is compared; one of them alone means a
    // border without a caption. A client of 800 by 600 at (100, 100) with an 8 pixel frame and 31
    // pixels above it gives an outer rectangle from (92, 69) to (908, 708).
    if ((newStyle & WS_CAPTION) == WS_CAPTION) AdjustWindowRectEx(&outer, newStyle, 0, 0);
    // The countdown must run before SetWindowPos, which sends WM_SIZE while it works: with the
    // countdown at 10 that message is ignored.
    SetCountdownTen();
    g_Window.style = newStyle;
    g_SharedBlock->currentStyle = newStyle;
    // This call replaces the whole style, so WS_VISIBLE is added or the window would lose it. The
    // new frame takes effect with SWP_FRAMECHANGED in the call below.
    SetWindowLongPtrW(w, GWL_STYLE, newStyle | WS_VISIBLE);
    SetWindowPos(w, nullptr, outer.left, outer.top, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER | SWP_FRAMECHANGED);
}

// Buttons are numbered 1 left, 2 right, 3 middle, and 4 or 5 for the extra ones. Both extra
// buttons share one message, and the high word of wParam tells them apart.
int32_t ButtonOf(UINT message, WPARAM wParam) {
    switch (message) {
        case WM_LBUTTONDOWN: case WM_LBUTTONUP: case WM_NCLBUTTONUP: return 1;
        case WM_RBUTTONDOWN: case WM_RBUTTONUP: case WM_NCRBUTTONUP: return 2;
        case WM_MBUTTONDOWN: case WM_MBUTTONUP: case WM_NCMBUTTONUP: return 3;
        default: return HIWORD(wParam) == XBUTTON2 ? 5 : 4;
    }
}

// The keyboard messages: Alt and Ctrl also as their left or right forms, by the extended-key bit.
void KeyMessage(WPARAM wParam, LPARAM lParam, bool down) {
    uint32_t vk = uint32_t(wParam);
    // Bit 30 of lParam is set when the key was already down before the message, which marks
    // auto-repeat. It matters for key-down alone.
    bool repeat = ((uint64_t(lParam) >> 30) & 1) != 0;
    bool extended = ((uint64_t(lParam) >> 24) & 1) != 0;
    auto key = [&](uint32_t k) {
        if (down) Input_KeyDown(k, repeat);
        else Input_KeyUp(k);
    };
    // Both codes are reported, so a right Alt press reaches code that asks for VK_MENU as well as
    // code that asks for VK_RMENU. Down and up take the same path, which keeps the two codes in
    // step.
    if (vk == VK_MENU) {
        key(VK_MENU);
        key(extended ? VK_RMENU : VK_LMENU);
    } else if (vk == VK_CONTROL) {
        key(VK_CONTROL);
        key(extended ? VK_RCONTROL : VK_LCONTROL);
    } else if (vk == VK_PROCESSKEY || vk == 0xF2) {
        // Keys of an input method: its text arrives as characters.
    } else {
        key(vk);
    }
}

// Ends the message loop through WM_QUIT and leaves the window standing, since the WM_CLOSE case
// returns before the default handling could destroy it.
void CloseQuit() {
    g_OutputConsole.Output("###game_end###254\n");
    PostQuitMessage(0);
}

void LoadCursors() {
    // The position in this table is the index that Window_CursorIndex returns: code -4 gives 3,
    // the text beam. An id of 0 loads nothing and leaves a null cursor, and a null cursor hides
    // the pointer; entry 1 serves for that.
    static const uint32_t ids[kWindowCursorCount] = {IDC_ARROW, 0, IDC_CROSS, IDC_IBEAM, IDC_SIZENESW,
                                                     IDC_SIZENS, IDC_SIZENWSE, IDC_SIZEWE, IDC_UPARROW, IDC_WAIT,
                                                     IDC_HAND, IDC_NO, IDC_APPSTARTING, IDC_HELP, IDC_SIZEALL, 0};
    for (int i = 0; i < kWindowCursorCount; ++i) g_Window.cursors[i] = ids[i] ? LoadCursorW(nullptr, ids[i]) : nullptr;
}

// Builds the monitor rectangles in desktop coordinates, from the mode stored in the registry for
// each attached display. A display at (1920, 0) with 2560 by 1440 pixels becomes {1920, 0, 4480,
// 1440}. Skipped devices take no place, so a monitor number counts the listed monitors and not the
// system's devices.
void ReadMonitors() {
    g_Window.monitors.clear();
    g_Window.primaryMonitor = 0;
    DISPLAY_DEVICEW device{};
    // Windows requires the structure's size to be filled in before the call.
    device.cb = sizeof(device);
    for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
        if (!(device.StateFlags & DISPLAY_DEVICE_ATTACHED_TO_DESKTOP)) continue;
        DEVMODEW mode{};
        if (!EnumDisplaySettingsW(device.DeviceName, ENUM_REGISTRY_SETTINGS, &mode)) continue;
        // The size before push_back is the index that this monitor is about to get. Without a
        // primary display the index stays 0.
        if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) g_Window.primaryMonitor = int32_t(g_Window.monitors.size());
        g_Window.monitors.push_back(RECT{mode.dmPosition.x, mode.dmPosition.y,
                                         mode.dmPosition.x + int32_t(mode.dmPelsWidth),
                                         mode.dmPosition.y + int32_t(mode.dmPelsHeight)});
    }
}

}  // namespace

// Callback of EnumWindows, where 1 goes on to the next window and 0 stops. It looks for the
// top-level window that holds the icon view and stores the WorkerW window belonging to it through
// the pointer passed as worker. That pointer must stay valid for the whole enumeration.
BOOL Desktop_FindWorkerWindow(HWND window, LPARAM worker) {
    HWND view = FindWindowExW(window, nullptr, u"SHELLDLL_DefView", nullptr);
    if (!view) return 1;
    g_Window.iconHost = view;
    // With no parent given, the search covers the top-level windows that come after this one in
    // the stacking order. If none is a WorkerW, the children of this window are tried.
    HWND found = FindWindowExW(nullptr, window, u"WorkerW", nullptr);
    if (!found) found = FindWindowExW(window, nullptr, u"WorkerW", nullptr);
    *reinterpret_cast<HWND*>(worker) = found;
    return found ? 0 : 1;
}

// Feeds mouse events of the whole desktop to the window as if they were its own messages. The hook
// reports screen positions, so the window's origin is taken off: with a monitor starting at x =
// 1920, a pointer at 2000 becomes 80.
LRESULT Wallpaper_MouseHookProc(int code, WPARAM message, LPARAM data) {
    const MSLLHOOKSTRUCT* info = reinterpret_cast<const MSLLHOOKSTRUCT*>(data);
    // The covered test of the main tick: on this platform the window always counts as visible.
    if (code == HC_ACTION && info && g_Window.handle) {
        LPARAM point = MAKELPARAM(info->pt.x - g_Window.originX, info->pt.y - g_Window.originY);
        Window_Proc(g_Window.handle, UINT(message), 0, point);
    }
    // The event is passed on in all cases, so that other hooks and the desktop still receive it.
    return CallNextHookEx(nullptr, code, message, data);
}

namespace {
int32_t s_presentsThisRun = 0;
}  // namespace

void Window_OnPresent() {
    // Tested for exactly 2, so the block below runs once in a run; Window_Create sets the count
    // back to 0.
    if (++s_presentsThisRun != 2) return;
    // The second present of the run shows the window that a game_change hand-over made cloaked, and tells the
    // player that started this one that it may end.
    if (g_Window.handle) {
        uint32_t zero = 0;
        // The two attributes are cleared whether or not this run had set them, so a window that
        // was never cloaked takes the same path.
        DwmSetWindowAttribute(g_Window.handle, DWMWA_TRANSITIONS_FORCEDISABLED, &zero, sizeof(zero));
        DwmSetWindowAttribute(g_Window.handle, DWMWA_CLOAK, &zero, sizeof(zero));
    }
    // Reported even without a window, because the waiting player depends on the count and not on
    // what is visible.
    SharedTavellBlock_CountPresent();
}

// Makes the window of a run in four steps: reset the state of the last run, choose style and
// rectangle, create the window hidden, then dress it and show it. The two parameters are unused: a
// first launch takes its size from g_GeneralInfo, a handed-over run from the shared block. Without
// a window, after a headless start or a failed creation, g_Window.handle stays null, and the
// functions here that need a window test for that.
void Window_Create(int32_t /*height*/, int32_t /*width*/) {
    s_presentsThisRun = 0;
    // The graphics back end reaches the window record through these from now on.
    GraphicsHost_Install();
    Gamepad_CreateDInputDevices();
    // A window of an earlier run is replaced.
    if (g_Window.handle) {
        // DestroyWindow delivers WM_DESTROY before it returns, so the flag has to be up around
        // exactly this call. Otherwise Window_Proc would post a quit message that the new run's
        // message loop then finds.
        g_replacingWindow = true;
        DestroyWindow(g_Window.handle);
        g_replacingWindow = false;
        g_Window.handle = nullptr;
    }
    // This also clears ready, so that until the new window is shown Window_SetFullscreen records a
    // request and does not restyle.
    g_WindowDisplay = WindowDisplay{};
    g_Window.captureCount = 0;
    g_Window.sizing = false;
    g_Window.ignoreNextSize = false;
    g_Window.originX = g_Window.originY = 0;
    // A headless run never pumps a window: none is made.
    if (g_CommandLine.headless) return;

    bool wallpaper = g_CommandLine.wallpaper;
    SharedTavellBlock* block = g_SharedBlock;
    uint32_t flags = g_GeneralInfo.windowFlags;

    if (wallpaper) {
        // The desktop host of the icons; this platform has none, so the window stays a normal one.
        if (HWND progman = FindWindowW(u"Progman", nullptr)) {
            SendMessageW(progman, 0x52C, 13, 0);
            SendMessageW(progman, 0x52C, 13, 1);
        }
        HWND worker = nullptr;
        // EnumWindows returns no result of its own making; the callback writes the found window
        // into worker, which stays null when there is none.
        EnumWindows(Desktop_FindWorkerWindow, reinterpret_cast<LPARAM>(&worker));
        g_Window.wallpaperWorker = worker;
        ReadMonitors();
    }

    int32_t screenW = GetSystemMetrics(SM_CXSCREEN);
    int32_t screenH = GetSystemMetrics(SM_CYSCREEN);
    uint32_t createStyle;
    RECT rect;
    // A first launch works out the size and styles and writes them to the block, while a later one
    // reads what is there.
    if (g_FirstLaunch) {
        int32_t w = int32_t(g_GeneralInfo.windowWidth);
        int32_t h = int32_t(g_GeneralInfo.windowHeight);
        if (wallpaper) {
            // The whole screen stands in when no monitor could be read.
            RECT area = {0, 0, screenW, screenH};
            const std::vector<RECT>& m = g_Window.monitors;
            if (!m.empty()) {
                if (g_CommandLine.monitorChoice == kMonitor_Span) {
                    // The span is the smallest rectangle around all monitors: {0, 0, 1920, 1080}
                    // and {1920, 0, 4480, 1440} give {0, 0, 4480, 1440}, thus 4480 by 1440. A
                    // monitor left of or above the primary one makes left or top negative.
                    area = m[0];
                    for (const RECT& r : m) {
                        area.left = std::min(area.left, r.left);
                        area.top = std::min(area.top, r.top);
                        area.right = std::max(area.right, r.right);
                        area.bottom = std::max(area.bottom, r.bottom);
                    }
                } else {
                    int32_t n = g_CommandLine.monitorNumber;
                    // A number outside the list falls back to the primary monitor, as does a
                    // choice that names no number.
                    bool named = g_CommandLine.monitorChoice == kMonitor_Number && n >= 0 && n < int32_t(m.size());
                    area = m[named ? size_t(n) : size_t(g_Window.primaryMonitor)];
                }
            }
            // The mouse hook subtracts this same origin, so it must match the place of the window.
            g_Window.originX = area.left;
            g_Window.originY = area.top;
            w = area.right - area.left;
            h = area.bottom - area.top;
            // The game's own size is overwritten with the monitor area, so later readers of
            // g_GeneralInfo see the size in use. The fields are unsigned, hence the floor at 0.
            g_GeneralInfo.windowWidth = uint32_t(std::max(0, w));
            g_GeneralInfo.windowHeight = uint32_t(std::max(0, h));
        } else {
            bool scale = (flags & kWindowFlag_KeepAspect) != 0;
            // Without a known screen (no display) the game's size stands.
            if (screenW > 0 && w > screenW) {
                // The height is scaled before the width is cut, since the ratio needs the old
                // width: 3840 by 2160 on a screen 1920 wide becomes 1920 by 1080.
                if (scale && w > 0) h = int32_t(double(h) * double(screenW) / double(w));
                w = screenW;
            }
            if (screenH > 0 && !(flags & kWindowFlag_Borderless)) {
                // The room left for the client area once caption and both frames are taken off. On
                // a screen 1080 high with a caption of 23 and a frame of 4 that is 1049, and a
                // 1920 by 1080 game that keeps its aspect becomes 1864 by 1049. Borderless windows
                // skip this limit.
                int32_t maxH = screenH - (GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYSIZEFRAME));
                if (h > maxH) {
                    if (scale && h > 0) w = int32_t(double(w) * double(maxH) / double(h));
                    h = maxH;
                }
            }
        }
        // A size of 0, from the game data or from scaling a very flat window, is raised to 1.
        w = std::max(1, w);
        h = std::max(1, h);
        block->windowWidth = block->clientWidth = w;
        block->windowHeight = block->clientHeight = h;
        // Both styles are kept, whichever is in use, because the border and fullscreen switches
        // later choose between them.
        g_Window.borderedStyle = (flags & kWindowFlag_Resizable) ? kWindowStyle_Resizable : kWindowStyle_Fixed;
        g_Window.borderlessStyle = kWindowStyle_Borderless;
        g_Window.style = ((flags & kWindowFlag_Borderless) || wallpaper) ? g_Window.borderlessStyle : g_Window.borderedStyle;
        createStyle = g_Window.style;
        if ((flags & kWindowFlag_Fullscreen) || wallpaper) {
            // Window_SetFullscreen reads these two when it leaves fullscreen, so a game that
            // starts there still has a windowed size to return to.
            block->windowedWidth = w;
            block->windowedHeight = h;
            createStyle = kWindowStyle_Popup;
        }
        // The client rectangle is centred first and then grown by the frame. As the frame is
        // thicker at the top, the outer size is centred again below.
        rect = RECT{(screenW - w) / 2, (screenH - h) / 2, (screenW - w) / 2 + w, (screenH - h) / 2 + h};
        g_StartupLog->Output("AdjustWindowRectEx\n");
        AdjustWindowRectEx(&rect, createStyle, 0, 0);
        int32_t aw = rect.right - rect.left, ah = rect.bottom - rect.top;
        int32_t x = (screenW - aw) / 2 + g_Window.originX;
        int32_t y = (screenH - ah) / 2 + g_Window.originY;
        if (wallpaper && g_Window.wallpaperWorker) {
            POINT p = {x, y};
            ScreenToClient(g_Window.wallpaperWorker, &p);
            x = p.x;
            y = p.y;
        }
        if (wallpaper) {
            // The window covers its monitor area exactly.
            x = g_Window.originX;
            y = g_Window.originY;
        }
        rect = RECT{x, y, x + aw, y + ah};
        block->clientWidth = aw;
        block->clientHeight = ah;
        block->clientLeft = x;
        block->clientTop = y;
        block->currentStyle = g_Window.style;
        block->borderlessStyle = g_Window.borderlessStyle;
        block->borderedStyle = g_Window.borderedStyle;
    } else {
        // The block holds the client area of the earlier window; growing it by the frame of
        // handoverStyle puts the new client area over the old one.
        block->clientWidth = block->windowWidth;
        block->clientHeight = block->windowHeight;
        rect = RECT{block->clientLeft, block->clientTop, block->clientLeft + block->windowWidth,
                    block->clientTop + block->windowHeight};
        AdjustWindowRectEx(&rect, block->handoverStyle, 0, 0);
        createStyle = block->handoverStyle;
    }

    g_StartupLog->Output("RegisterClassEx\n");
    WNDCLASSEXW cls{};
    cls.cbSize = 80;
    cls.style = CS_VREDRAW | CS_HREDRAW | (wallpaper ? CS_PARENTDC : 0u);
    cls.lpfnWndProc = Window_Proc;
    cls.hIcon = g_Window.largeIcon = LoadIconW(kIconResource, 32);
    cls.hIconSm = g_Window.smallIcon = LoadIconW(kIconResource, 16);
    cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    cls.lpszClassName = kWindowClassName;
    // A failure is printed and creation goes on, so it is CreateWindowExW that decides whether
    // there is a window.
    if (!RegisterClassExW(&cls)) g_OutputConsole.Output("RegisterClassEx failed\n");

    g_StartupLog->Output("CreateWindowEx\n");
    // WS_VISIBLE is masked out, so the window stays hidden until ShowWindow below, when caption,
    // icons and cursor are in place. Messages sent during this call reach Window_Proc before
    // g_Window.handle is set.
    HWND w = CreateWindowExW(wallpaper ? WS_EX_LAYERED : 0u, kWindowClassName, u"", createStyle & ~uint32_t(WS_VISIBLE),
                             rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                             wallpaper ? g_Window.wallpaperWorker : nullptr);
    if (!w) {
        g_OutputConsole.Output("Failed to create mainwindow\n");
        return;
    }
    if (g_FirstLaunch) {
        block->mainWindowHandle = OS_Window_Identifier(w);
    } else {
        // The styles come from the block, because the branch that works them out was skipped. The
        // window is then cloaked, which keeps it invisible even after ShowWindow, until
        // Window_OnPresent lifts the cloak.
        g_Window.style = block->currentStyle;
        g_Window.borderlessStyle = block->borderlessStyle;
        g_Window.borderedStyle = block->borderedStyle;
        uint32_t one = 1;
        DwmSetWindowAttribute(w, DWMWA_TRANSITIONS_FORCEDISABLED, &one, sizeof(one));
        DwmSetWindowAttribute(w, DWMWA_CLOAK, &one, sizeof(one));
        WINDOWPLACEMENT placement;
        static_assert(sizeof(placement) == sizeof(block->windowPlacement), "placement size");
        // The block stores the placement as raw bytes, so it is copied into a real structure. The
        // static_assert stops the build if the two sizes ever differ, and length must be filled in
        // for the call to be valid.
        std::memcpy(&placement, block->windowPlacement, sizeof(placement));
        placement.length = sizeof(placement);
        SetWindowPlacement(w, &placement);
        block->mainWindowHandle = OS_Window_Identifier(w);
    }

    g_Window.handle = w;
    // Long script loops pump the messages every 4,096 branches, so that the window stays alive.
    g_VMPumpHook = PumpMessages;
    g_TimingPumpMessages = PumpMessages;
    // Forced, because the stored caption may already equal the name from an earlier run, while the
    // new window was created with an empty title.
    Window_SetCaption(g_GeneralInfo.displayName, true);

    if (wallpaper) {
        if (g_Window.wallpaperWorker) SetParent(w, g_Window.wallpaperWorker);
        SetLayeredWindowAttributes(w, 0, 255, LWA_ALPHA);
        if (g_Window.iconHost) {
            SendMessageW(g_Window.iconHost, WM_SETTINGCHANGE, 0, 0);
            InvalidateRect(g_Window.iconHost, nullptr, 1);
        }
    }

    if (!g_Window.largeIcon) g_OutputConsole.Output("Unable to load icon\n");
    if (!g_Window.smallIcon) g_OutputConsole.Output("Unable to load small icon\n");
    if (HWND console = GetConsoleWindow()) {
        SendMessageW(console, WM_SETICON, ICON_BIG, LPARAM(reinterpret_cast<intptr_t>(g_Window.largeIcon)));
        SendMessageW(console, WM_SETICON, ICON_SMALL, LPARAM(reinterpret_cast<intptr_t>(g_Window.smallIcon)));
    }

    LoadCursors();
    // Both the window flag and the game option must allow the cursor. When one forbids it,
    // Window_SetCursor keeps recording codes but shows nothing.
    g_cursorShown = (flags & kWindowFlag_ShowCursor) && g_GameOptions.showCursor;
    g_Window.cursor = g_cursorShown ? g_Window.cursors[0] : nullptr;
    g_Window.cursorValue = g_cursorShown ? 0 : -1;
    g_Window.currentCursor = g_Window.cursor;
    SetCursor(g_Window.cursor);

    ShowWindow(w, SW_SHOWNORMAL);
    g_WindowDisplay.ready = true;
    // Remembered as the starting size, so that a later size message with the same client area does
    // not count as a change.
    GetClientRect(w, &g_lastClient);
    SetFocus(w);

    // A game that starts in fullscreen (or a handed-over window that was fullscreen) goes fullscreen on its
    // monitor; leaving it gives back the remembered windowed size.
    bool startFullscreen = g_FirstLaunch ? ((flags & kWindowFlag_Fullscreen) && !wallpaper) : block->fullscreen != 0;
    if (startFullscreen) {
        // The display mode is set directly: in a handed-over run the flag is already 1, and
        // Window_SetFullscreen would return without doing anything.
        block->fullscreen = 1;
        OS_Window_SetFullscreen(w, true);
    }
}

// Cases that return have dealt with the message; those that break still go through DefWindowProcW,
// which the default behaviour of activation, focus and closing needs. The handler can be entered
// while another call in this file is running, since DestroyWindow, SetWindowPos and ShowWindow
// send messages at once.
LRESULT Window_Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            if (!g_replacingWindow) PostQuitMessage(0);
            // The handle is dropped only for the current window, so the end of some other window
            // of this class does not cut the game off from its own.
            if (window == g_Window.handle) g_Window.handle = nullptr;
            break;
        case WM_SIZE:
            // ignoreNextSize swallows one message and clears itself. While the user drags the
            // frame, sizes are held back, and WM_EXITSIZEMOVE reports the final one.
            if (g_Window.ignoreNextSize) g_Window.ignoreNextSize = false;
            else if (!g_Window.sizing) Window_HandleThreadMessage(kThreadMessage_SizeChanged, 0, 0);
            break;
        case WM_ACTIVATE:
            Window_HandleThreadMessage(message, wParam, lParam);
            // A window in exclusive fullscreen is minimised when it loses activation and restored
            // when it comes back; borderless fullscreen stays where it is.
            if (Fullscreen() && !g_SharedBlock->borderlessFullscreen) {
                if (LOWORD(wParam) == WA_INACTIVE) ShowWindow(window, SW_MINIMIZE);
                else if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
            }
            break;
        case WM_SETFOCUS:
            g_SharedBlock->windowActive = 1;
            break;
        case WM_KILLFOCUS:
            g_SharedBlock->windowActive = 0;
            IO_CloseTouches();
            break;
        case WM_CLOSE:
            CloseQuit();
            return 0;
        case WM_ERASEBKGND:
            // A result other than 0 tells the system that the background is erased, so it does not
            // paint over the picture between frames.
            return 1;
        case WM_ACTIVATEAPP:
            Window_HandleThreadMessage(message, wParam, lParam);
            g_SharedBlock->windowActive = wParam != 0;
            break;
        case WM_SETCURSOR:
            // Over the frame the default handling goes on, which shows the resize arrows. Inside,
            // returning 1 stops it from putting the class cursor back.
            if (LOWORD(uint64_t(lParam)) == HTCLIENT) {
                SetCursor(g_GameOptions.showCursor && !g_MouseLocked ? g_Window.cursor : nullptr);
                return 1;
            }
            break;
        case WM_GETMINMAXINFO: {
            RECT client, outer;
            MINMAXINFO* info = reinterpret_cast<MINMAXINFO*>(lParam);
            // A minimised window has an empty client area, from which no frame size can be worked
            // out, so the limits are left as they came.
            if (!info || !GetClientRect(window, &client) || client.right <= 0 || !GetWindowRect(window, &outer)) return 0;
            // The game's limits apply to the client area, but the system wants outer sizes. An
            // outer width of 816 around a client of 800 gives a frame of 16, so a minimum width of
            // 640 becomes 656. A limit of 0 or less means none.
            int32_t frameW = (outer.right - outer.left) - client.right;
            int32_t frameH = (outer.bottom - outer.top) - client.bottom;
            const SharedTavellBlock* b = g_SharedBlock;
            if (b->minWidth > 0) info->ptMinTrackSize.x = b->minWidth + frameW;
            if (b->minHeight > 0) info->ptMinTrackSize.y = b->minHeight + frameH;
            if (b->maxWidth > 0) info->ptMaxTrackSize.x = b->maxWidth + frameW;
            if (b->maxHeight > 0) info->ptMaxTrackSize.y = b->maxHeight + frameH;
            return 0;
        }
        case WM_NCACTIVATE:
            // Catches an activation that the focus messages have not yet recorded. In exclusive
            // fullscreen the display is then due for a reset, unless a switch is already under
            // way.
            if (!g_SharedBlock->windowActive && wParam == 1) {
                g_SharedBlock->windowActive = 1;
                SetFocus(window);
                if (Fullscreen() && !g_SharedBlock->borderlessFullscreen && !g_SharedBlock->fullscreenSwitching) {
                    g_DebugConsole.Output("Trying to reset display as we're not in fullscreen\n");
                    SetCountdownTen();
                }
            }
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN:
            if (message == WM_SYSKEYDOWN && wParam == VK_F4) break;  // Alt+F4 closes through the default
            // Returning 0 also for the system keys keeps the default handling from opening the
            // window menu on Alt or F10.
            KeyMessage(wParam, lParam, true);
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            KeyMessage(wParam, lParam, false);
            return 0;
        case WM_CHAR:
            Window_HandleThreadMessage(message, wParam, lParam);
            return 0;
        case WM_SYSCOMMAND:
            // The system uses the low four bits of wParam itself, so they are masked off. For
            // SC_KEYMENU lParam is the character typed with Alt, and 13 is Enter. Alt+Enter is
            // swallowed even when the option is off.
            if ((wParam & 0xFFF0) == SC_KEYMENU && lParam == 13) {
                if (g_GameOptions.altEnterFullscreen) Window_SetFullscreen(!Fullscreen());
                return 0;
            }
            break;
        case WM_MENUCHAR:
            // The answer goes in the high word. MNC_CLOSE avoids the beep that the default gives
            // for Alt with a letter no menu knows.
            return LRESULT(MNC_CLOSE) << 16;
        case WM_MOUSEMOVE:
        case WM_DEVICECHANGE:
            Window_HandleThreadMessage(message, wParam, lParam);
            break;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN:
        case WM_XBUTTONDOWN: {
            int32_t button = ButtonOf(message, wParam);
            // Capture starts with the first button held and ends with the last one released, so a
            // drag that leaves the window still reports its end. Left down, right down, left up,
            // right up counts 1, 2, 1, 0. In wallpaper mode the count is not touched.
            if (!g_CommandLine.wallpaper && g_Window.captureCount++ == 0) SetCapture(window);
            IO_MouseButtonDown(button, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            break;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP:
        case WM_MBUTTONUP:
        case WM_XBUTTONUP:
        case WM_NCLBUTTONUP:
        case WM_NCRBUTTONUP:
        case WM_NCMBUTTONUP:
        case WM_NCXBUTTONUP: {
            int32_t button = ButtonOf(message, wParam);
            // The test for above 0 keeps a release without a counted press, such as one begun
            // outside the window, from making the count negative.
            if (!g_CommandLine.wallpaper && g_Window.captureCount > 0 && --g_Window.captureCount == 0) ReleaseCapture();
            IO_MouseButtonUp(button, GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            break;
        }
        case WM_MOUSEWHEEL:
            if (GET_WHEEL_DELTA_WPARAM(wParam) == 0) return 1;
            Window_HandleThreadMessage(message, wParam, lParam);
            return 0;
        case WM_SIZING:
            g_Window.sizing = true;
            return 0;
        case WM_EXITSIZEMOVE:
            // The message also ends a plain move, in which no WM_SIZING came, and then there is no
            // size to report.
            if (g_Window.sizing) {
                g_Window.sizing = false;
                Window_HandleThreadMessage(kThreadMessage_SizeFinished, 0, 0);
            }
            return 0;
        case WM_CAPTURECHANGED:
            // Another window took the mouse, so releases still due may go there. A count left
            // above 0 would keep the next press from capturing.
            if (reinterpret_cast<HWND>(lParam) != window) g_Window.captureCount = 0;
            break;
        case WM_POINTERDOWN:
        case WM_POINTERUPDATE:
        case WM_POINTERUP: {
            // Pointer messages carry screen positions, unlike the mouse messages above. The low
            // word of wParam identifies the finger through down, move and up.
            POINT p = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ScreenToClient(window, &p);
            int32_t id = LOWORD(wParam);
            bool taken = message == WM_POINTERDOWN     ? IO_TouchDown(id, p.x, p.y)
                         : message == WM_POINTERUPDATE ? IO_TouchMove(id, p.x, p.y)
                                                       : IO_TouchUp(id, p.x, p.y);
            // A touch that was taken stops here, because the default handling would turn it into
            // mouse messages and report it twice.
            if (taken) return 0;
            break;
        }
        case WM_IME_NOTIFY:
            if (wParam == IMN_OPENCANDIDATE) Window_SetFullscreen(false);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Acts on messages forwarded by Window_Proc and on the kThreadMessage codes. It gets no window
// handle, so the size cases use g_Window.handle and allow for it being null.
void Window_HandleThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DEVICECHANGE:
            Joystick_Recheck();
            Gamepad_XInputDetect();
            if (!g_CommandLine.noDirectInput) DInput_EnumerateDevices();
            break;
        case WM_CHAR:
            IO_CharTyped(uint32_t(wParam));
            DebugOverlay_AddInputCharacter(uint32_t(wParam));
            break;
        case WM_ACTIVATE:
            // lParam names the window being activated; the pause is requested when it names none.
            if (LOWORD(wParam) == WA_INACTIVE && lParam == 0) g_PauseRequested = true;
            break;
        case WM_CLOSE:
            CloseQuit();
            break;
        case WM_ACTIVATEAPP:
            // Runs on gaining and on losing activation. A key released while another program is
            // active sends no message here, so it would otherwise stay held.
            IO_ClearKeyboard();
            IO_ClearMouse();
            g_InputState.live.wheelDelta = 0.0f;
            g_InputState.live.wheelDeltaHorizontal = 0.0f;
            break;
        case WM_MOUSEMOVE:
            IO_MouseMove(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            break;
        case WM_MOUSEWHEEL:
            IO_MouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
            break;
        case kThreadMessage_KeyDown:
            // The repeat flag is bit 0 of lParam here, not bit 30 as in the real keyboard
            // messages.
            Input_KeyDown(uint32_t(wParam), (lParam & 1) != 0);
            break;
        case kThreadMessage_KeyUp:
            Input_KeyUp(uint32_t(wParam));
            break;
        case kThreadMessage_MouseDown:
            IO_MouseButtonDown(int32_t(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            break;
        case kThreadMessage_MouseUp:
            IO_MouseButtonUp(int32_t(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            break;
        case kThreadMessage_SizeChanged: {
            // The size is not the user's doing while fullscreen, during a switch or while a
            // countdown runs, so it is ignored. Window_Proc passes 0 as wParam.
            if (Fullscreen() || (wParam != 0 && wParam != 2) || g_DisplayResetCountdown != 0 ||
                g_SharedBlock->fullscreenSwitching)
                break;
            g_WindowDisplay.sizeChanged = true;
            RECT client = {0, 0, 0, 0};
            bool read = g_Window.handle && GetClientRect(g_Window.handle, &client);
            bool changed = client.right != g_lastClient.right || client.bottom != g_lastClient.bottom;
            // A client width of 0, as of a minimised window, and a size seen before both give a
            // request of -1 by -1, which carries no new size, but the countdown starts all the
            // same.
            if (read && client.right != 0 && changed) {
                g_WindowDisplay.requestedWidth = client.right;
                g_WindowDisplay.requestedHeight = client.bottom;
                g_lastClient = client;
            } else {
                g_WindowDisplay.requestedWidth = -1;
                g_WindowDisplay.requestedHeight = -1;
            }
            SetCountdownTen();
            break;
        }
        case kThreadMessage_SizeFinished: {
            g_WindowDisplay.sizeChanged = true;
            RECT client = {0, 0, 0, 0};
            if (g_Window.handle) GetClientRect(g_Window.handle, &client);
            // The end of a drag counts even if a countdown runs. The request is at least 1 by 1,
            // also when the client area could not be read.
            g_WindowDisplay.requestedWidth = std::max(1, client.right);
            g_WindowDisplay.requestedHeight = std::max(1, client.bottom);
            // Storing the size makes a late size message with the same client area count as
            // unchanged.
            g_lastClient = client;
            SetCountdownTen();
            break;
        }
        default:
            break;
    }
}

// An unchanged text returns early, so a game may set its caption each frame at little cost. A null
// text counts as empty.
void Window_SetCaption(const char* text, bool force) {
    std::string next = text ? text : "";
    if (!force && next == g_caption) return;
    g_caption = std::move(next);
    // Message boxes take the caption as their title from the moment there is one.
    g_ConsoleHooks.messageBoxCaption = Window_GetCaption;
    Window_SetCaptionWide();
}

// Without a window the caption just stays in g_caption, where message boxes still find it.
void Window_SetCaptionWide() {
    if (!g_Window.handle) return;
    std::u16string wide = Utf16_FromUtf8(g_caption.c_str());
    SetWindowTextW(g_Window.handle, wide.c_str());
}

// The pointer is never null, but it holds only until Window_SetCaption stores another text, so
// callers should not keep it.
const char* Window_GetCaption() { return g_caption.c_str(); }

// Switches between fullscreen and windowed and does nothing when that state is already in force.
// The steps depend on their order: remember the windowed size, set the flag, restyle, change the
// mode, and on the way back restore the size.
void Window_SetFullscreen(bool on) {
    SharedTavellBlock* b = g_SharedBlock;
    if ((b->fullscreen != 0) == on) return;
    RECT client;
    // Must be read before the restyle, while the client area still has its windowed size.
    if (on && g_Window.handle && GetClientRect(g_Window.handle, &client)) {
        b->windowedWidth = client.right;
        b->windowedHeight = client.bottom;
    }
    b->fullscreen = on ? 1 : 0;
    // Before the window is shown, only the wish is recorded and a display reset requested.
    if (!g_WindowDisplay.ready || !g_Window.handle) {
        SetCountdownTen();
        g_WindowDisplay.sizeChanged = true;
        return;
    }
    // With the flag already set, Fullscreen() answers for the new state in the messages that the
    // restyle sends.
    Restyle(on ? g_Window.borderlessStyle : g_Window.borderedStyle);
    // The fullscreen display mode, which on this platform belongs to the window rather than to the swap chain;
    // leaving it gives the window back its remembered windowed size.
    OS_Window_SetFullscreen(g_Window.handle, on);
    // Restyle keeps the client area as large as it was in fullscreen, so the remembered size is
    // applied afterwards. SWP_NOMOVE makes the two zeros meaningless. Sizes of 0 or less, never
    // remembered, leave the window as it is.
    if (!on && b->windowedWidth > 0 && b->windowedHeight > 0) {
        RECT outer = {0, 0, b->windowedWidth, b->windowedHeight};
        AdjustWindowRectEx(&outer, g_Window.style, 0, 0);
        SetWindowPos(g_Window.handle, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOMOVE | SWP_NOZORDER);
    }
}

void Window_SetShowBorder(bool show) {
    uint32_t wanted = show ? g_Window.borderedStyle : g_Window.borderlessStyle;
    if (g_Window.style == wanted) return;
    g_Window.style = wanted;
    g_SharedBlock->currentStyle = wanted;
    // In fullscreen the choice is only recorded, since a restyle would put a frame around the
    // fullscreen picture.
    if (!Fullscreen() && g_Window.handle) Restyle(wanted);
}

void Window_SetPosition(int32_t x, int32_t y) {
    if (Fullscreen() || g_CommandLine.wallpaper || !g_Window.handle) return;
    RECT outer, client;
    if (!GetWindowRect(g_Window.handle, &outer) || !GetClientRect(g_Window.handle, &client)) return;
    // The position given is that of the client area, so the frame is taken off. An outer width of
    // 816 around a client of 800 gives a border of 8; with a caption of 23 the window goes to x -
    // 8, y - 31. The frame is assumed to be as thick at the top as at the sides.
    int32_t b = ((outer.right - outer.left) - client.right) / 2;
    int32_t c = (g_Window.style == g_Window.borderedStyle) ? GetSystemMetrics(SM_CYCAPTION) : 0;
    SetWindowPos(g_Window.handle, nullptr, x - b, y - b - c, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOZORDER);
}

void Window_SetSize(int32_t width, int32_t height) {
    if (width <= 0 || height <= 0) return;
    // The request is stored before the early returns, so it is remembered even when the window
    // already fits or is fullscreen.
    g_WindowDisplay.requestedWidth = width;
    g_WindowDisplay.requestedHeight = height;
    RECT client;
    if (g_Window.handle && GetClientRect(g_Window.handle, &client) && client.right == width && client.bottom == height)
        return;
    if (Fullscreen()) return;
    // Restarts the wait, so that several calls in a row end in one reset: 0 or 4 becomes 10. A
    // countdown at 1 is left to finish, and one above 10 is not shortened.
    if (g_DisplayResetCountdown != 1 && g_DisplayResetCountdown <= 10) g_DisplayResetCountdown = 10;
    g_WindowDisplay.sizeChanged = true;
    GR_Window_ApplySize();
}

// Returns the client width and changes no state. A result of 0 can mean a failure or a minimised
// window.
int32_t Window_UpdateClientRect() {
    RECT client;
    if (!g_Window.handle || !GetClientRect(g_Window.handle, &client)) {
        g_DebugConsole.Output("GetClientRect failed (%d)\n", int(GetLastError()));
        return 0;
    }
    return client.right;
}

void Window_SetMousePosition(int32_t x, int32_t y) {
    // A game in the background must not move the pointer that the user is working with elsewhere.
    if (!g_Window.handle || !g_SharedBlock->windowActive) return;
    POINT p = {x, y};
    // The call returns the offset it added, so 0 stands for a failure or for a client area at the
    // screen's origin. The fallback then counts from the corner of the outer rectangle.
    if (!MapWindowPoints(g_Window.handle, nullptr, &p, 1)) {
        RECT outer = {0, 0, 0, 0};
        GetWindowRect(g_Window.handle, &outer);
        p = POINT{outer.left + x, outer.top + y};
    }
    SetCursorPos(p.x, p.y);
}

// Turns a cursor code into a place in g_Window.cursors; several codes may share one shape, and -1
// stands for an unknown code. Code -21 gives 10, the hand, and -1 gives 1, the empty entry.
int32_t Window_CursorIndex(int32_t code) {
    switch (code) {
        case 0: case -2: return 0;
        case -1: case -5: return 1;
        case -3: return 2;
        case -4: return 3;
        case -6: return 4;
        case -7: return 5;
        case -8: return 6;
        case -9: return 7;
        case -10: return 8;
        case -11: return 9;
        case -12: case -21: return 10;
        case -13: case -14: case -15: case -16: case -17: case -18: return 11;
        case -19: return 12;
        case -22: return 14;
        default: return -1;
    }
}

void Window_SetCursor(int32_t code) {
    // An unknown code changes nothing, also while the mouse is locked: kept, it would be the code the unlock
    // shows, and the cursor would stay hidden.
    if (Window_CursorIndex(code) < 0) return;
    // While the mouse is locked the empty entry is shown, but cursorCode still takes the code
    // asked for.
    int32_t index = g_MouseLocked ? 1 : Window_CursorIndex(code);
    g_Window.cursorCode = code;
    if (!g_cursorShown) return;
    HCURSOR cursor = g_Window.cursors[index];
    SetCursor(cursor);
    // WM_SETCURSOR sets this cursor again whenever the pointer moves in the client area, so
    // without it the new shape would last only until the next move.
    g_Window.cursor = cursor;
    g_Window.currentCursor = cursor;
}
