// The window layer over SDL2, in the shape of the Windows calls the player's window code makes: windows with
// styles, captions and placement, the message queue with the window messages and their parameters, mouse
// capture, focus, cursors, system metrics and the monitors.
//
//   HWND w = CreateWindowExW(0, u"ZQBrickvaneZQ", u"", WS_OVERLAPPEDWINDOW, 0, 0, 640, 480, nullptr);
//   MSG m;
//   while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) { TranslateMessage(&m); DispatchMessageW(&m); }
//
// Only the thread that made the first window (the main thread) may create windows and take messages;
// PostThreadMessageW and PostMessageW may be called from any thread.
//
// What this platform does not have: window decorations are drawn by the window manager outside the client area,
// so the frame metrics are 0 and a window's outer rectangle is its client rectangle; there is no desktop shell
// to parent a window to (FindWindowW finds no shell window) and no global mouse hook (SetWindowsHookExW fails);
// EnumWindows knows only this process's windows; there are no icon resources.
#pragma once

#include <cstdint>

#include "os/user32/WinUser.h"

enum : UINT {
    PM_NOREMOVE = 0,
    PM_REMOVE = 1,
    LWA_ALPHA = 2,
};

// Display devices and their modes, as EnumDisplayDevicesW and EnumDisplaySettingsW give them.
enum : DWORD {
    DISPLAY_DEVICE_ATTACHED_TO_DESKTOP = 0x1,
    DISPLAY_DEVICE_PRIMARY_DEVICE = 0x4,
    ENUM_CURRENT_SETTINGS = 0xFFFFFFFFu,
    ENUM_REGISTRY_SETTINGS = 0xFFFFFFFEu,
};
struct DISPLAY_DEVICEW {
    uint32_t cb;
    char16_t DeviceName[32];
    uint32_t StateFlags;
};
struct DEVMODEW {
    POINT dmPosition;
    uint32_t dmPelsWidth;
    uint32_t dmPelsHeight;
    uint32_t dmDisplayFrequency;
};

// Window classes and windows. x, y, width and height are the outer rectangle; CW_USEDEFAULT is not supported.
uint16_t RegisterClassExW(const WNDCLASSEXW* windowClass);
// Null when the class is unknown or no window can be made (no usable video driver); GetLastError says why.
HWND CreateWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style, int32_t x,
                     int32_t y, int32_t width, int32_t height, HWND parent);
BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
BOOL ShowWindow(HWND window, int command);
BOOL IsWindowVisible(HWND window);
BOOL IsIconic(HWND window);
BOOL IsZoomed(HWND window);
BOOL SetWindowTextW(HWND window, const char16_t* text);
// Copies at most size - 1 characters and a terminating 0; returns the number copied.
int GetWindowTextW(HWND window, char16_t* text, int size);
BOOL GetClientRect(HWND window, RECT* rect);
BOOL GetWindowRect(HWND window, RECT* rect);
BOOL AdjustWindowRectEx(RECT* rect, uint32_t style, BOOL menu, uint32_t exStyle);
BOOL SetWindowPos(HWND window, HWND insertAfter, int32_t x, int32_t y, int32_t width, int32_t height, UINT flags);
uint64_t SetWindowLongPtrW(HWND window, int index, uint64_t value);
uint64_t GetWindowLongPtrW(HWND window, int index);
BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);
BOOL SetLayeredWindowAttributes(HWND window, uint32_t colourKey, uint8_t alpha, DWORD flags);
BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
HWND SetParent(HWND window, HWND parent);
HWND FindWindowW(const char16_t* className, const char16_t* title);
HWND FindWindowExW(HWND parent, HWND after, const char16_t* className, const char16_t* title);
// The top-level windows of this process from the top of the Z order, until the callback returns 0.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM context);

// Focus, activation and capture.
HWND SetFocus(HWND window);
HWND GetFocus();
HWND GetForegroundWindow();
HWND SetCapture(HWND window);
BOOL ReleaseCapture();
HWND GetCapture();

// Messages. The queue of posted messages is thread-safe; the window messages made from the platform's events
// are queued behind it.
BOOL PeekMessageW(MSG* message, HWND window, UINT first, UINT last, UINT remove);
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts a thread message (no window) to the main thread.
BOOL PostThreadMessageW(UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageW(const MSG* message);
LRESULT DefWindowProcW(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Waits until one of the timers is signalled, a message arrives (any input: the wake mask is not narrowed) or the
// time-out passes. With MWMO_ALERTABLE a timer's completion routine runs inside the wait when the timer fires, and
// the wait then returns WAIT_IO_COMPLETION. Otherwise WAIT_OBJECT_0 + i for timer i, WAIT_OBJECT_0 + count for a
// message, WAIT_TIMEOUT.
struct OS_WaitableTimer;
enum : DWORD {
    WAIT_OBJECT_0 = 0,
    WAIT_IO_COMPLETION = 0xC0,
    WAIT_TIMEOUT = 258,
    WAIT_FAILED = 0xFFFFFFFFu,
    QS_ALLINPUT = 0x4FF,
    MWMO_ALERTABLE = 0x2,
    INFINITE = 0xFFFFFFFFu,
};
DWORD MsgWaitForMultipleObjectsEx(DWORD count, OS_WaitableTimer* const* timers, DWORD milliseconds, DWORD wakeMask,
                                  DWORD flags);

// Keyboard: the high bit (the value is negative) while the key is held; bit 0 the toggle of Caps and Num Lock.
// A key injected down with keybd_event counts as held until it is injected up.
int16_t GetKeyState(int virtualKey);
// The same high bit, read at the moment of the call (no toggle bit).
int16_t GetAsyncKeyState(int virtualKey);
// Injects a key event as if the key were pressed or released: the window with the keyboard focus receives its
// key message (none when no window has it). Injecting Num Lock down toggles the lock.
enum : DWORD {
    KEYEVENTF_EXTENDEDKEY = 0x1,
    KEYEVENTF_KEYUP = 0x2,
};
void keybd_event(uint8_t virtualKey, uint8_t scanCode, DWORD flags, uintptr_t extraInfo);

// Mouse hooks: not available on this platform (SetWindowsHookExW gives null).
HHOOK SetWindowsHookExW(int kind, HOOKPROC procedure, void* module, DWORD threadId);
BOOL UnhookWindowsHookEx(HHOOK hook);
LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);

// Cursors and icons. LoadCursorW gives a handle for every system cursor of WinUser.h, shown as the closest shape
// the platform has; SetCursor(nullptr) hides the cursor. There are no icon resources: LoadIconW gives null.
HCURSOR LoadCursorW(void* instance, uint32_t id);
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
uint32_t OS_Cursor_Id(HCURSOR cursor);
HICON LoadIconW(uint32_t resource, int size);
HWND GetConsoleWindow();
BOOL SetCursorPos(int32_t x, int32_t y);
BOOL GetCursorPos(POINT* point);
// Client points of from to client points of to; a null window stands for the screen. 0 on failure.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
BOOL ClientToScreen(HWND window, POINT* point);
BOOL ScreenToClient(HWND window, POINT* point);

int GetSystemMetrics(int index);

// Monitors: a handle names a display by its place in the platform's list. MonitorFromWindow gives the display that
// holds most of the window; with MONITOR_DEFAULTTONEAREST a window off every display (or no window) gives the
// first display, null only when there is no display.
enum : DWORD {
    MONITOR_DEFAULTTONULL = 0,
    MONITOR_DEFAULTTOPRIMARY = 1,
    MONITOR_DEFAULTTONEAREST = 2,
    MONITORINFOF_PRIMARY = 1,
};
struct MONITORINFOEXW {
    uint32_t cbSize;
    RECT rcMonitor;
    RECT rcWork;
    uint32_t dwFlags;
    char16_t szDevice[32];
};
HMONITOR MonitorFromWindow(HWND window, DWORD flags);
// rcMonitor, rcWork and dwFlags; szDevice too when cbSize is that of MONITORINFOEXW (the name EnumDisplaySettingsW
// takes).
BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFOEXW* info);
BOOL UpdateWindow(HWND window);
// The platform's display number of a monitor handle (-1 for none), and the handle of display number n.
int32_t OS_Monitor_Index(HMONITOR monitor);
HMONITOR OS_Monitor_FromIndex(int32_t index);

// Device contexts: only the screen's (GetDC(nullptr)), for its pixels per inch (96 when the display does not
// say; null while no display is known).
enum : int {
    LOGPIXELSX = 88,
    LOGPIXELSY = 90,
};
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
int GetDeviceCaps(HDC dc, int index);

BOOL EnumDisplayDevicesW(const char16_t* device, DWORD index, DISPLAY_DEVICEW* out, DWORD flags);
BOOL EnumDisplaySettingsW(const char16_t* deviceName, DWORD mode, DEVMODEW* out);

// The error of the last failing call of this layer (an errno-style code, 0 when none).
DWORD GetLastError();

// Beyond the Windows calls: the platform window behind a handle (for the graphics back end), an identifier that
// names the window outside this process, and the display mode that on Windows belongs to the swap chain:
// fullscreen on the window's monitor at the desktop resolution, or back to the windowed size.
void* OS_Window_NativeHandle(HWND window);
uint64_t OS_Window_Identifier(HWND window);
// The window as the display server knows it, for native code given it: the X11 window id (as a pointer value) or
// the Wayland surface (wl_surface*); null for a driver with no display server (offscreen) and for no window.
void* OS_Window_SystemHandle(HWND window);
BOOL OS_Window_SetFullscreen(HWND window, bool on);
bool OS_Window_IsFullscreen(HWND window);
// Cloaking (the desktop composition's attribute): a cloaked window is not shown even when its style is visible.
BOOL OS_Window_SetCloaked(HWND window, bool cloaked);
bool OS_Window_IsCloaked(HWND window);
// True once a window layer exists (a video driver was started).
bool OS_Window_VideoAvailable();
// True while a video driver with a display of its own is started (not offscreen, dummy or evdev, whose windows show
// nothing): only then are windows made for OpenGL.
bool OS_Window_HasDisplay();
