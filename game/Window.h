// The main window: its creation, its window procedure (window messages into the live input state and into
// window-state changes), the handler of the engine's thread messages, and the services of the window built-ins
// (caption, fullscreen, border, position, size, cursor, mouse position).
//
//   Window_Create(480, 640);                         // start-up: the general information's height and width
//   Window_SetCaption("My Game", true);              // the title bar
//   PostThreadMessageW(1024, 37, 0);                 // key down of vk_left from any thread; the pump delivers it
//
// Window geometry lives in the shared block (g_SharedBlock), so that a player started by game_change takes the
// window over as it was. Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "os/user32/WinUser.h"

// Engine thread messages (posted with no window, or passed on by the window procedure).
enum : UINT {
    kThreadMessage_KeyDown = 1024,      // wParam virtual key, lParam bit 0 repeat
    kThreadMessage_KeyUp = 1025,        // wParam virtual key
    kThreadMessage_MouseDown = 1026,    // wParam button 1..5, lParam x low 16 bits, y high 16 bits (signed)
    kThreadMessage_MouseUp = 1027,
    kThreadMessage_SizeChanged = 1028,  // wParam 0 or 2 act (restored, maximised); other values are ignored
    kThreadMessage_SizeFinished = 1029,
};

// Window styles.
constexpr uint32_t kWindowStyle_Popup = 0x80000000u;        // WS_POPUP
constexpr uint32_t kWindowStyle_Borderless = 0x80080000u;   // WS_POPUP | WS_SYSMENU
constexpr uint32_t kWindowStyle_Resizable = 0x00CF0000u;    // WS_OVERLAPPEDWINDOW
constexpr uint32_t kWindowStyle_Fixed = 0x00CA0000u;        // WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX

constexpr int kWindowCursorCount = 16;

// The window part's state.
struct WindowState {
    HWND handle = nullptr;
    uint32_t borderedStyle = kWindowStyle_Fixed;
    uint32_t borderlessStyle = kWindowStyle_Borderless;
    uint32_t style = kWindowStyle_Fixed;     // the style in force
    int32_t originX = 0, originY = 0;        // left and top of the monitor area the window is placed on
    HICON largeIcon = nullptr, smallIcon = nullptr;
    HCURSOR cursor = nullptr;                // the window's cursor: the arrow, or none
    int32_t cursorValue = 0;                 // for scripts: 0 arrow, -1 none
    HCURSOR cursors[kWindowCursorCount] = {};  // the system cursors of window_set_cursor, by table index
    HCURSOR currentCursor = nullptr;         // the cursor handle last set by Window_SetCursor
    int32_t cursorCode = 0;                  // the code last given to Window_SetCursor
    bool sizing = false;                     // between WM_SIZING and WM_EXITSIZEMOVE
    bool ignoreNextSize = false;             // the next WM_SIZE is ignored
    int32_t captureCount = 0;                // mouse buttons held over the window
    HWND wallpaperWorker = nullptr;          // live wallpaper: the desktop worker window and the icon host
    HWND iconHost = nullptr;
    std::vector<RECT> monitors;              // monitors attached to the desktop, in enumeration order
    int32_t primaryMonitor = 0;
};
extern WindowState g_Window;

// The display record: the window has been shown, its size changed, and the requested client size (-1 none).
struct WindowDisplay {
    bool ready = false;
    bool sizeChanged = false;
    int32_t requestedWidth = -1;
    int32_t requestedHeight = -1;
};
extern WindowDisplay g_WindowDisplay;

// Frames until the display is reset: 10 after a change of window size, border or fullscreen; 1 asks for a reset
// at the next tick (the main tick counts it down).
extern int32_t g_DisplayResetCountdown;
// Set when the window is deactivated in favour of another application; the frame's input phase turns it into the
// one-frame paused state.
extern bool g_PauseRequested;
// The mouse is locked to the window's centre (window_mouse_set_locked): the cursor stays hidden.
extern bool g_MouseLocked;

// Creates the main window. The size comes from the general information (g_GeneralInfo), which the arguments
// only repeat; an earlier window of this process is destroyed first. With "-headless", or without a usable video
// driver ("Failed to create mainwindow"), no window is made and start-up goes on.
void Window_Create(int32_t height, int32_t width);
// Called after every present of the frame: the second present of a game run un-cloaks the window and counts
// in the shared block (the player that started this one by game_change waits for it).
void Window_OnPresent();
LRESULT Window_Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void Window_HandleThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

// The caption: stored as an owned UTF-8 copy (null or empty gives ""), then shown. Without force an unchanged
// caption is not shown again.
void Window_SetCaption(const char* text, bool force = false);
// Shows the stored caption (converted to UTF-16) as the window's text.
void Window_SetCaptionWide();
// The stored caption ("" before any).
const char* Window_GetCaption();

void Window_SetFullscreen(bool on);
void Window_SetShowBorder(bool show);
// Places the client area's top-left corner at (x, y) in screen coordinates.
void Window_SetPosition(int32_t x, int32_t y);
// Requests a client size; nothing unless both are above 0.
void Window_SetSize(int32_t width, int32_t height);
// The client width; 0 when it cannot be read.
int32_t Window_UpdateClientRect();
// Moves the cursor to the client point (x, y) while the window has the focus.
void Window_SetMousePosition(int32_t x, int32_t y);
// Selects the cursor of a cursor code (0 arrow, -1 none, -3 cross ...); unknown codes change nothing.
void Window_SetCursor(int32_t code);
// The cursor table index of a code, -1 for a code that changes nothing.
int32_t Window_CursorIndex(int32_t code);

// Live wallpaper: the enumeration callback that finds the desktop worker window behind the icons.
BOOL Desktop_FindWorkerWindow(HWND window, LPARAM worker);
// Live wallpaper: the low-level mouse hook; the desktop's mouse messages reach the window procedure.
LRESULT Wallpaper_MouseHookProc(int code, WPARAM message, LPARAM data);
