/*
 * Implements Windows-style calls for windows, messages, input, cursors and monitors on top of
 * SDL2. SDL events are translated into MSG records in g_eventQueue, while messages posted from any
 * thread go into g_posted under a lock; PeekMessageW takes the posted ones first, and
 * DispatchMessageW hands a message to its window's procedure. A window handle is a pointer to an
 * OS_Window, looked up in g_windows before the public calls use it. The window list and the event
 * queue have no lock and belong to the thread that started video. A failing call leaves its reason
 * in a per-thread last error.
 */
#include "os/user32/User32.h"

#include <SDL2/SDL.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "os/kernel32/OS_WaitableTimer.h"
#include "os/user32/Utf16.h"
#include "os/user32/VirtualKey.h"

// What an HWND points at. Style, extended style, title and parent are answered from this record
// and not from SDL, so a call that changes one has to keep the record and the SDL window in step.
// A cloaked window is hidden in SDL while its WS_VISIBLE bit still says what the program asked
// for.
struct OS_Window {
    SDL_Window* sdl = nullptr;
    uint32_t sdlId = 0;
    WNDPROC procedure = nullptr;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    std::u16string title;
    HWND parent = nullptr;
    bool cloaked = false;
    // An outside resize (the user dragging the frame) is reported as a sizing loop that ends once no resize has
    // come for a moment; resizes made by this layer are reported as plain size messages.
    bool userSizing = false;
    // The sizing loop ends at sizingEnd, which each further outside resize pushes on by
    // kSizingQuiet. Before ownResizeUntil a size change counts as this layer's own and starts no
    // loop.
    std::chrono::steady_clock::time_point sizingEnd{};
    std::chrono::steady_clock::time_point ownResizeUntil{};
};

// There is one object per cursor id, kept in g_cursors and not freed, so a handle stays usable for
// the whole run. sdl is null until SetCursor makes the shape.
struct OS_Cursor {
    uint32_t id;
    SDL_Cursor* sdl;
};

namespace {

// A window copies the procedure when it is made, so registering a name again affects only the
// windows made afterwards.
struct WindowClass {
    std::u16string name;
    WNDPROC procedure;
};

// Main-thread state: classes, windows (front first), the queue of messages made from platform events.
std::vector<WindowClass> g_classes;
// New windows go in at the front, so front() is the newest one; raising or focusing a window does
// not reorder the list.
std::vector<OS_Window*> g_windows;
std::deque<MSG> g_eventQueue;
HWND g_capture = nullptr;
HWND g_focus = nullptr;
// One of this process's windows has the focus: moving it between them does not activate or deactivate the
// application.
bool g_appActive = false;
HCURSOR g_cursor = nullptr;
std::vector<OS_Cursor*> g_cursors;
bool g_videoStarted = false;
// A failed start is remembered and not tried again, so a run without a display pays for the
// attempt once.
bool g_videoFailed = false;
std::thread::id g_windowThread;
// Success does not clear this (MapWindowPoints is the exception), so the value means something
// only right after a call has reported failure.
thread_local DWORD g_lastError = 0;

// Keys injected down by keybd_event and not yet injected up.
bool g_injectedDown[256] = {};

// Touch fingers to small pointer ids.
std::map<int64_t, int32_t> g_fingers;
// Ids run from 1 to 65535 and then start at 1 again, because a pointer message carries only 16
// bits of id; 0 is not given out.
int32_t g_nextPointer = 1;

// Posted messages, from any thread.
std::mutex g_postedLock;
std::deque<MSG> g_posted;

// UTF-8 to code points; a malformed sequence gives U+FFFD for its first byte.
std::vector<uint32_t> CodePoints(const char* s) {
    std::vector<uint32_t> out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        uint32_t c = *p;
        // The lead byte tells how many continuation bytes follow: none below 0x80, one for
        // 110xxxxx, two for 1110xxxx, three for 11110xxx. A stray continuation byte, or a byte
        // from 0xF8 up, gives -1.
        int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        if (extra < 0) {
            out.push_back(0xFFFD);
            ++p;
            continue;
        }
        // The lead byte's payload bits come first and each continuation byte adds six more: E2 82
        // AC gives 2, then 0x82, then 0x20AC.
        uint32_t v = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
        bool ok = true;
        for (int i = 1; i <= extra; ++i) {
            // The string's closing zero fails this test too, so a sequence cut off at the end is
            // not read past it.
            if ((p[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            v = (v << 6) | (p[i] & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Only the lead byte is skipped, so a whole character right behind a broken sequence
            // is still decoded.
            ++p;
            continue;
        }
        out.push_back(v);
        p += extra + 1;
    }
    return out;
}

// Gives false so that a call can fail in one expression: the value converts to 0 for a BOOL, and
// calls with another result write Fail(...), nullptr or Fail(...), 0.
bool Fail(DWORD error) {
    g_lastError = error;
    return false;
}

// Compares the pointer with the live windows without dereferencing it, so a handle whose window
// has been freed can still be tested.
bool Valid(HWND w) { return w && std::find(g_windows.begin(), g_windows.end(), w) != g_windows.end(); }

// Null for an id that no live window has, as can happen when SDL still holds events of a window
// that was destroyed. Callers must handle that case.
HWND FromSdlId(uint32_t id) {
    for (OS_Window* w : g_windows)
        if (w->sdlId == id) return w;
    return nullptr;
}

// The window that keyboard and device events go to when the event names none: the focused one, else the first.
HWND DefaultWindow() {
    if (Valid(g_focus)) return g_focus;
    return g_windows.empty() ? nullptr : g_windows.front();
}

// Drivers with no display of their own (offscreen, dummy, evdev): their windows show nothing, and the graphics
// layer draws without their OpenGL, so windows are made without it and its library is never loaded.
bool DriverHasDisplay() {
    // The name is null while no video driver runs, which counts as having no display.
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0 &&
           std::strcmp(driver, "evdev") != 0;
}

// Starts SDL video on first need and answers from two flags after that. The thread that gets here
// first becomes the window thread, and that first caller need not be CreateWindowExW:
// GetSystemMetrics, GetDC and the monitor calls come through here as well.
bool StartVideo() {
    if (g_videoStarted) return true;
    if (g_videoFailed) return false;
    // The player has its own signal handling and its own minimising on focus loss.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Touches arrive as pointer messages only, and the mouse never pretends to be a finger.
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The signal-handler hint above counts only when it is set before this call, since SDL
    // installs its handlers while it starts.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        g_videoFailed = true;
        return Fail(ENODEV);
    }
    g_videoStarted = true;
    g_windowThread = std::this_thread::get_id();
    // The OpenGL library is loaded once and kept: windows made with OpenGL come and go without the driver being
    // unloaded and loaded again (and a leak checker can still name the driver's allocations at the end).
    if (DriverHasDisplay()) SDL_GL_LoadLibrary(nullptr);
    return true;
}

// False on every thread until video has started; up to then PeekMessageW and the wait serve posted
// messages only.
bool OnWindowThread() { return g_videoStarted && std::this_thread::get_id() == g_windowThread; }

// The style's frame as offsets of the outer rectangle from the client rectangle (left and top negative). The
// window manager draws decorations outside the client area, so every offset is 0.
RECT FrameOf(uint32_t /*style*/) { return RECT{0, 0, 0, 0}; }

// Brings the SDL window to the new style bits. The old w->style is compared with the new one to
// find a change of WS_VISIBLE, so it must be stored last. For a cloaked window that becomes
// visible only the bit is recorded.
void ApplyStyle(OS_Window* w, uint32_t style) {
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the two tests accept a full caption or
    // a plain border; the dialog-frame bit alone gives a borderless window.
    bool bordered = (style & WS_CAPTION) == WS_CAPTION || (style & WS_CAPTION) == WS_BORDER;
    SDL_SetWindowBordered(w->sdl, bordered ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(w->sdl, (style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    if ((style & WS_VISIBLE) && !(w->style & WS_VISIBLE) && !w->cloaked) SDL_ShowWindow(w->sdl);
    if (!(style & WS_VISIBLE) && (w->style & WS_VISIBLE)) SDL_HideWindow(w->sdl);
    w->style = style;
}

// The buttons come from the caller, but Shift and Ctrl are read from SDL's modifier state at the
// moment of translation. Keys held through keybd_event are not in that state and so set no flag
// here.
WPARAM MouseKeys(uint32_t buttons) {
    WPARAM k = 0;
    if (buttons & SDL_BUTTON_LMASK) k |= MK_LBUTTON;
    if (buttons & SDL_BUTTON_RMASK) k |= MK_RBUTTON;
    if (buttons & SDL_BUTTON_MMASK) k |= MK_MBUTTON;
    if (buttons & SDL_BUTTON_X1MASK) k |= MK_XBUTTON1;
    if (buttons & SDL_BUTTON_X2MASK) k |= MK_XBUTTON2;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT) k |= MK_SHIFT;
    if (mod & KMOD_CTRL) k |= MK_CONTROL;
    return k;
}

void Queue(HWND w, UINT message, WPARAM wParam, LPARAM lParam) { g_eventQueue.push_back(MSG{w, message, wParam, lParam}); }

// Sends WM_GETMINMAXINFO and applies the track sizes it gives as the platform's size limits.
void ApplyMinMax(OS_Window* w) {
    if (!w->procedure) return;
    MINMAXINFO info{};
    int maxW = 0, maxH = 0;
    SDL_Rect bounds;
    // A window whose display cannot be told gives a negative index, which the clamp turns into
    // display 0. If the bounds cannot be read either, the procedure is told a maximum size of 0 by
    // 0.
    if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(w->sdl)), &bounds) == 0) {
        maxW = bounds.w;
        maxH = bounds.h;
    }
    info.ptMaxSize = {maxW, maxH};
    // These limits stand when the procedure leaves the record alone: 1 to 16384 pixels each way.
    info.ptMinTrackSize = {1, 1};
    info.ptMaxTrackSize = {16384, 16384};
    // The procedure is called directly and not through the queue, because the limits it writes
    // into info are needed just below. Whoever calls ApplyMinMax must therefore expect the
    // window's own code to run inside the call.
    w->procedure(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    RECT f = FrameOf(w->style);
    int frameW = f.right - f.left, frameH = f.bottom - f.top;
    // Track sizes are outer sizes, so the frame is taken off to get SDL's client sizes. The floor
    // of 1 keeps a zero or negative limit away from SDL.
    SDL_SetWindowMinimumSize(w->sdl, std::max(1, info.ptMinTrackSize.x - frameW), std::max(1, info.ptMinTrackSize.y - frameH));
    SDL_SetWindowMaximumSize(w->sdl, std::max(1, info.ptMaxTrackSize.x - frameW), std::max(1, info.ptMaxTrackSize.y - frameH));
}

// Wheel and pointer messages carry screen coordinates, while mouse moves and buttons stay in
// client ones. With the window at (100, 50), the client point (10, 20) becomes (110, 70).
LPARAM ScreenPoint(OS_Window* w, int32_t x, int32_t y) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(w->sdl, &wx, &wy);
    return MAKELPARAM(x + wx, y + wy);
}

// A sizing loop ends after 200 ms without an outside resize. The 500 ms grace has to outlast the
// delay between a size call made here and SDL's report of it, or that report could pass for the
// user's drag.
constexpr auto kSizingQuiet = std::chrono::milliseconds(200);
constexpr auto kOwnResizeGrace = std::chrono::milliseconds(500);

// A size change that the window manager made: the platform queues its "resized" report right behind it.
bool OutsideResize(uint32_t windowId) {
    // Looks at up to 16 queued window events and leaves them in SDL's queue. A report further back
    // than that is not seen, and the change then starts no sizing loop.
    SDL_Event pending[16];
    int n = SDL_PeepEvents(pending, 16, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (pending[i].window.windowID == windowId && pending[i].window.event == SDL_WINDOWEVENT_RESIZED) return true;
    return false;
}

// The window of this process that is about to gain the focus, when the platform has queued that already.
HWND PendingFocusGain() {
    // Called while a focus loss is being translated, so that the loss can already name the window
    // that takes over. The events stay queued, and ids that match no live window are passed over.
    SDL_Event pending[16];
    int n = SDL_PeepEvents(pending, 16, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT);
    for (int i = 0; i < n; ++i)
        if (pending[i].window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
            if (HWND w = FromSdlId(pending[i].window.windowID)) return w;
    return nullptr;
}

// Must run before the SDL call that may change the size, so that the report it causes falls inside
// the grace period. Each call starts the period afresh.
void MarkOwnResize(OS_Window* w) { w->ownResizeUntil = std::chrono::steady_clock::now() + kOwnResizeGrace; }

// Ends the sizing loops that have been quiet long enough.
void EndQuietSizing() {
    // Both callers come here only with an empty event queue, so WM_EXITSIZEMOVE follows the size
    // messages of the loop it closes.
    auto now = std::chrono::steady_clock::now();
    for (OS_Window* w : g_windows) {
        if (!w->userSizing || now < w->sizingEnd) continue;
        w->userSizing = false;
        Queue(w, WM_EXITSIZEMOVE, 0, 0);
    }
}

// Turns one SDL window event into the run of messages a Windows program expects. They are only
// queued, so the procedure sees them later and in this order; ApplyMinMax is the one step that
// calls it at once.
void TranslateWindowEvent(const SDL_WindowEvent& e) {
    HWND w = FromSdlId(e.windowID);
    if (!w) return;
    switch (e.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED: {
            auto now = std::chrono::steady_clock::now();
            bool fullscreen = SDL_GetWindowFlags(w->sdl) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP);
            // WM_SIZING is queued once, at the start of a loop, and later changes only move its
            // end: outside resizes at 0 and 150 ms let the loop close at 350 ms at the earliest.
            if (!fullscreen && now >= w->ownResizeUntil && OutsideResize(e.windowID)) {
                if (!w->userSizing) Queue(w, WM_SIZING, 0, 0);
                w->userSizing = true;
                w->sizingEnd = now + kSizingQuiet;
            }
            ApplyMinMax(w);
            WPARAM kind = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED) ? SIZE_MAXIMIZED : SIZE_RESTORED;
            Queue(w, WM_SIZE, kind, MAKELPARAM(e.data1, e.data2));
            break;
        }
        case SDL_WINDOWEVENT_MINIMIZED:
            Queue(w, WM_SIZE, SIZE_MINIMIZED, 0);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: {
            int cw = 0, ch = 0;
            // The maximise and restore events carry no size of their own, so it is read from the
            // window.
            SDL_GetWindowSize(w->sdl, &cw, &ch);
            Queue(w, WM_SIZE, e.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED, MAKELPARAM(cw, ch));
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
            // This is set only when the gain arrives before the other window's loss, since
            // translating the loss clears g_focus.
            HWND previous = Valid(g_focus) && g_focus != w ? g_focus : nullptr;
            g_focus = w;
            if (!g_appActive) Queue(w, WM_ACTIVATEAPP, 1, 0);
            g_appActive = true;
            Queue(w, WM_NCACTIVATE, 1, 0);
            Queue(w, WM_ACTIVATE, WA_ACTIVE, LPARAM(reinterpret_cast<intptr_t>(previous)));
            Queue(w, WM_SETFOCUS, 0, 0);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (g_focus == w) g_focus = nullptr;
            // The platform drops the capture with the focus.
            if (g_capture == w) {
                g_capture = nullptr;
                Queue(w, WM_CAPTURECHANGED, 0, 0);
            }
            {
                // Deactivated in favour of another window of this process (lParam names it) or of another
                // application (lParam 0, and the application loses its activation).
                HWND next = PendingFocusGain();
                Queue(w, WM_NCACTIVATE, 0, 0);
                Queue(w, WM_ACTIVATE, WA_INACTIVE, LPARAM(reinterpret_cast<intptr_t>(next)));
                if (!next && g_appActive) {
                    g_appActive = false;
                    Queue(w, WM_ACTIVATEAPP, 0, 0);
                }
                Queue(w, WM_KILLFOCUS, 0, 0);
            }
            break;
        case SDL_WINDOWEVENT_CLOSE:
            Queue(w, WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_ENTER:
            Queue(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            break;
        default:
            break;
    }
}

// A Ctrl held by keybd_event and no Alt: the keyboard's keys type as with Ctrl held, which the platform's text
// knows nothing of. A letter types its control character (as TranslateMessage makes it for the keyboard's own
// Ctrl) and no key types printable text.
bool InjectedCtrlTyping() {
    const bool ctrl = g_injectedDown[VK_CONTROL] || g_injectedDown[VK_LCONTROL] || g_injectedDown[VK_RCONTROL];
    // A held key sets the top bit of GetKeyState's signed 16-bit result and makes it negative, so
    // a value of 0 or more means that Alt is up.
    return ctrl && GetKeyState(VK_MENU) >= 0;
}

// Queues just the key message in the usual case: printable characters arrive separately as
// SDL_TEXTINPUT, and TranslateMessage makes the control characters. A key without a virtual-key
// code is dropped.
void TranslateKey(const SDL_KeyboardEvent& e) {
    HWND w = FromSdlId(e.windowID);
    if (!w) w = DefaultWindow();
    if (!w) return;
    bool extended = false;
    uint32_t vk = VirtualKey_FromScancode(e.keysym.scancode, e.keysym.sym, &extended);
    if (vk == 0) return;
    bool up = e.type == SDL_KEYUP;
    bool alt = (e.keysym.mod & KMOD_ALT) != 0;
    // Keys typed with Alt held, Alt itself and F10 are system keys.
    bool system = alt || vk == VK_MENU || vk == VK_F10;
    // The scan-code byte is the low byte of SDL's own scancode. For the A key, which is 4 there, a
    // first press without Alt gives 0x00040001 and its release 0xC0040001.
    uint32_t l = 1;                                    // repeat count
    l |= (uint32_t(e.keysym.scancode) & 0xFF) << 16;   // scan code
    if (extended) l |= 1u << 24;
    if (alt) l |= 1u << 29;                            // context code
    if (up || e.repeat) l |= 1u << 30;                 // previous key state
    if (up) l |= 1u << 31;                             // transition
    UINT message = up ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
    Queue(w, message, vk, static_cast<LPARAM>(l));
    // TranslateMessage reads only the keyboard's own Ctrl, so under an injected one the character
    // is made here, 1 for A to 26 for Z. When the keyboard's Ctrl is held as well this is skipped,
    // or the character would come twice.
    if (!up && !system && vk >= 'A' && vk <= 'Z' && !(e.keysym.mod & KMOD_CTRL) && InjectedCtrlTyping())
        Queue(w, WM_CHAR, vk - 'A' + 1, static_cast<LPARAM>(l));
}

void TranslateMouseButton(const SDL_MouseButtonEvent& e) {
    // Mouse events that SDL derives from touches are dropped, because the finger events already
    // give pointer messages.
    if (e.which == SDL_TOUCH_MOUSEID) return;
    HWND w = FromSdlId(e.windowID);
    if (!w) return;
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    UINT message;
    WPARAM extra = 0;
    switch (e.button) {
        case SDL_BUTTON_LEFT: message = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
        case SDL_BUTTON_RIGHT: message = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
        case SDL_BUTTON_MIDDLE: message = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
        // The two extra buttons share one message, so the high word of wParam says which of them
        // it was.
        case SDL_BUTTON_X1: message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; extra = WPARAM(XBUTTON1) << 16; break;
        case SDL_BUTTON_X2: message = down ? WM_XBUTTONDOWN : WM_XBUTTONUP; extra = WPARAM(XBUTTON2) << 16; break;
        default: return;
    }
    Queue(w, message, MouseKeys(SDL_GetMouseState(nullptr, nullptr)) | extra, MAKELPARAM(e.x, e.y));
}

void TranslateFinger(const SDL_TouchFingerEvent& e) {
    HWND w = FromSdlId(e.windowID);
    if (!w) w = DefaultWindow();
    if (!w) return;
    int32_t id;
    // A finger keeps one id from press to release. Motion or release of a finger whose press was
    // not seen gives no message.
    auto it = g_fingers.find(int64_t(e.fingerId));
    if (it != g_fingers.end()) {
        id = it->second;
    } else {
        if (e.type != SDL_FINGERDOWN) return;
        id = g_nextPointer;
        g_nextPointer = g_nextPointer >= 0xFFFF ? 1 : g_nextPointer + 1;
        g_fingers[int64_t(e.fingerId)] = id;
    }
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    // SDL gives a touch as a fraction of the window's size: 0.25 in a window 800 wide is 200.
    int32_t x = int32_t(std::lround(double(e.x) * cw));
    int32_t y = int32_t(std::lround(double(e.y) * ch));
    UINT message = e.type == SDL_FINGERDOWN ? WM_POINTERDOWN : e.type == SDL_FINGERUP ? WM_POINTERUP : WM_POINTERUPDATE;
    // The id was copied above, so the release message still carries it while the finger's next
    // press gets a new one.
    if (e.type == SDL_FINGERUP) g_fingers.erase(int64_t(e.fingerId));
    Queue(w, message, WPARAM(uint16_t(id)), ScreenPoint(w, x, y));
}

void TranslateEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(e.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            TranslateKey(e.key);
            break;
        case SDL_TEXTINPUT: {
            if (InjectedCtrlTyping()) break;
            HWND w = FromSdlId(e.text.windowID);
            if (!w) w = DefaultWindow();
            if (!w) break;
            // There is one message for each code point and not for each UTF-16 unit: U+1F600
            // arrives as a single WM_CHAR with 0x1F600.
            for (uint32_t c : CodePoints(e.text.text)) Queue(w, WM_CHAR, c, 1);
            break;
        }
        case SDL_MOUSEMOTION: {
            if (e.motion.which == SDL_TOUCH_MOUSEID) break;
            HWND w = FromSdlId(e.motion.windowID);
            if (!w) break;
            // WM_SETCURSOR goes ahead of the move, so the window can choose its cursor before it
            // handles the new position.
            Queue(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            Queue(w, WM_MOUSEMOVE, MouseKeys(e.motion.state), MAKELPARAM(e.motion.x, e.motion.y));
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            TranslateMouseButton(e.button);
            break;
        case SDL_MOUSEWHEEL: {
            if (e.wheel.which == SDL_TOUCH_MOUSEID) break;
            HWND w = FromSdlId(e.wheel.windowID);
            if (!w) break;
            float y = e.wheel.preciseY;
            // In the flipped direction SDL's values run the other way round, so the sign is turned
            // back.
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            // The precise value has parts of a notch: with WHEEL_DELTA at 120, half a notch gives
            // 60. A movement that rounds to 0 gives no message, and the clamp keeps the rest
            // within the signed 16 bits that wParam has for it.
            int32_t delta = int32_t(std::lround(double(y) * WHEEL_DELTA));
            if (delta == 0) break;
            delta = std::clamp(delta, -32768, 32767);
            int mx = 0, my = 0;
            uint32_t buttons = SDL_GetMouseState(&mx, &my);
            // The cast through 16 bits keeps the sign of a downward turn out of wParam's upper
            // bits: -120 goes in as 0xFF88.
            WPARAM wp = (WPARAM(uint16_t(int16_t(delta))) << 16) | MouseKeys(buttons);
            Queue(w, WM_MOUSEWHEEL, wp, ScreenPoint(w, mx, my));
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERUP:
        case SDL_FINGERMOTION:
            TranslateFinger(e.tfinger);
            break;
        case SDL_JOYDEVICEADDED:
        case SDL_JOYDEVICEREMOVED:
        case SDL_CONTROLLERDEVICEADDED:
        case SDL_CONTROLLERDEVICEREMOVED:
        case SDL_AUDIODEVICEADDED:
        case SDL_AUDIODEVICEREMOVED:
            // A device change belongs to no window, so each window without a parent is told.
            for (OS_Window* w : g_windows)
                if (!w->parent) Queue(w, WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0);
            break;
        default:
            break;
    }
}

// Places a message made by TranslateMessage so that it is the next one taken.
void QueueNext(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    // Posted messages still come ahead of this one, since PeekMessageW looks at g_posted first.
    g_eventQueue.push_front(MSG{w, message, wParam, lParam});
}

SDL_SystemCursor SystemCursorOf(uint32_t id) {
    switch (id) {
        case IDC_IBEAM: return SDL_SYSTEM_CURSOR_IBEAM;
        case IDC_WAIT: return SDL_SYSTEM_CURSOR_WAIT;
        case IDC_CROSS: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case IDC_SIZENWSE: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case IDC_SIZENESW: return SDL_SYSTEM_CURSOR_SIZENESW;
        case IDC_SIZEWE: return SDL_SYSTEM_CURSOR_SIZEWE;
        case IDC_SIZENS: return SDL_SYSTEM_CURSOR_SIZENS;
        case IDC_SIZEALL: return SDL_SYSTEM_CURSOR_SIZEALL;
        case IDC_NO: return SDL_SYSTEM_CURSOR_NO;
        case IDC_HAND: return SDL_SYSTEM_CURSOR_HAND;
        case IDC_APPSTARTING: return SDL_SYSTEM_CURSOR_WAITARROW;
        default: return SDL_SYSTEM_CURSOR_ARROW;  // the arrow, and the up-arrow and help shapes the platform lacks
    }
}

// Decides which ids LoadCursorW accepts. An id added to SystemCursorOf has to be added here too,
// or no handle is made for it.
bool KnownCursor(uint32_t id) {
    switch (id) {
        case IDC_ARROW: case IDC_IBEAM: case IDC_WAIT: case IDC_CROSS: case IDC_UPARROW: case IDC_SIZENWSE:
        case IDC_SIZENESW: case IDC_SIZEWE: case IDC_SIZENS: case IDC_SIZEALL: case IDC_NO: case IDC_HAND:
        case IDC_APPSTARTING: case IDC_HELP:
            return true;
        default:
            return false;
    }
}

}  // namespace

// The atom is 0xC000 plus the class's place in the list, so the third class gets 0xC002; nothing
// is removed from the list, which keeps atoms stable. A name registered again keeps its atom and
// takes the new procedure.
uint16_t RegisterClassExW(const WNDCLASSEXW* windowClass) {
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return Fail(EINVAL), 0;
    std::u16string name = windowClass->lpszClassName;
    for (size_t i = 0; i < g_classes.size(); ++i) {
        if (g_classes[i].name == name) {
            g_classes[i].procedure = windowClass->lpfnWndProc;
            return uint16_t(0xC000 + i);
        }
    }
    g_classes.push_back(WindowClass{name, windowClass->lpfnWndProc});
    return uint16_t(0xC000 + g_classes.size() - 1);
}

// Makes the window hidden and shows it only at the end, once it is in g_windows, since ShowWindow
// refuses a handle it cannot find there. The procedure gets no message during this call.
HWND CreateWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* title, uint32_t style, int32_t x,
                     int32_t y, int32_t width, int32_t height, HWND parent) {
    if (!className) return Fail(EINVAL), nullptr;
    const WindowClass* cls = nullptr;
    for (const WindowClass& c : g_classes)
        if (c.name == className) cls = &c;
    if (!cls) return Fail(ENOENT), nullptr;
    if (!StartVideo()) return nullptr;
    // Tested after StartVideo, because a first call makes its own thread the window thread.
    if (!OnWindowThread()) return Fail(EPERM), nullptr;
    RECT f = FrameOf(style);
    int cw = std::max(1, width - (f.right - f.left));
    int ch = std::max(1, height - (f.bottom - f.top));
    int cx = x - f.left, cy = y - f.top;
    uint32_t flags = SDL_WINDOW_HIDDEN | (DriverHasDisplay() ? SDL_WINDOW_OPENGL : 0);
    if (style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if ((style & WS_CAPTION) != WS_CAPTION && (style & WS_CAPTION) != WS_BORDER) flags |= SDL_WINDOW_BORDERLESS;
    std::string text = Utf16_ToUtf8(title);
    SDL_Window* sdl = SDL_CreateWindow(text.c_str(), cx, cy, cw, ch, flags);
    // Where no OpenGL window can be made a plain one may still work, so the second try drops that
    // flag and keeps the others.
    if (!sdl) sdl = SDL_CreateWindow(text.c_str(), cx, cy, cw, ch, flags & ~uint32_t(SDL_WINDOW_OPENGL));
    if (!sdl) return Fail(ENODEV), nullptr;
    OS_Window* w = new OS_Window;
    w->sdl = sdl;
    w->sdlId = SDL_GetWindowID(sdl);
    w->procedure = cls->procedure;
    // WS_VISIBLE is held back until ShowWindow sets it, so the record does not call the window
    // visible while SDL still hides it.
    w->style = style & ~uint32_t(WS_VISIBLE);
    w->exStyle = exStyle;
    w->title = title ? title : u"";
    w->parent = parent;
    g_windows.insert(g_windows.begin(), w);
    if (style & WS_VISIBLE) ShowWindow(w, SW_SHOWNORMAL);
    return w;
}

// The order matters: the procedure gets WM_DESTROY while the handle is still valid, then capture,
// focus, list entry and waiting messages are dropped, and only then is the memory freed. By that
// point neither queue holds a message for the window.
BOOL DestroyWindow(HWND w) {
    if (!Valid(w)) return Fail(EINVAL);
    if (w->procedure) w->procedure(w, WM_DESTROY, 0, 0);
    if (g_capture == w) {
        SDL_CaptureMouse(SDL_FALSE);
        g_capture = nullptr;
    }
    if (g_focus == w) g_focus = nullptr;
    g_windows.erase(std::find(g_windows.begin(), g_windows.end(), w));
    for (auto it = g_eventQueue.begin(); it != g_eventQueue.end();) it = it->hwnd == w ? g_eventQueue.erase(it) : it + 1;
    {
        // Other threads may be posting at this moment, so this queue is filtered under its lock.
        std::lock_guard<std::mutex> lock(g_postedLock);
        for (auto it = g_posted.begin(); it != g_posted.end();) it = it->hwnd == w ? g_posted.erase(it) : it + 1;
    }
    SDL_DestroyWindow(w->sdl);
    delete w;
    return 1;
}

BOOL IsWindow(HWND w) { return Valid(w); }

// The result is whether the window was visible before, taken from the style bit, and not whether
// the call worked: the first show of a window gives 0. An invalid handle gives 0 too, but also
// sets the last error.
BOOL ShowWindow(HWND w, int command) {
    if (!Valid(w)) return Fail(EINVAL);
    BOOL wasVisible = (w->style & WS_VISIBLE) != 0;
    MarkOwnResize(w);
    // While the window is cloaked only the wish is recorded; OS_Window_SetCloaked acts on the bit
    // when the cloak is taken off.
    if (w->cloaked) {
        w->style = command == SW_HIDE ? (w->style & ~uint32_t(WS_VISIBLE)) : (w->style | WS_VISIBLE);
        return wasVisible;
    }
    switch (command) {
        case SW_HIDE:
            SDL_HideWindow(w->sdl);
            w->style &= ~uint32_t(WS_VISIBLE);
            break;
        case SW_SHOWMINIMIZED:
        case SW_MINIMIZE:
            SDL_ShowWindow(w->sdl);
            SDL_MinimizeWindow(w->sdl);
            w->style |= WS_VISIBLE;
            break;
        case SW_SHOWMAXIMIZED:
            SDL_ShowWindow(w->sdl);
            SDL_MaximizeWindow(w->sdl);
            w->style |= WS_VISIBLE;
            break;
        case SW_RESTORE:
            SDL_ShowWindow(w->sdl);
            SDL_RestoreWindow(w->sdl);
            w->style |= WS_VISIBLE;
            break;
        default:
            SDL_ShowWindow(w->sdl);
            w->style |= WS_VISIBLE;
            break;
    }
    return wasVisible;
}

// These three read SDL's flags and not the style bits, so a cloaked window counts as not visible
// although its style may still have WS_VISIBLE.
BOOL IsWindowVisible(HWND w) { return Valid(w) && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) != 0; }
BOOL IsIconic(HWND w) { return Valid(w) && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MINIMIZED) != 0; }
BOOL IsZoomed(HWND w) { return Valid(w) && (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED) != 0; }

BOOL SetWindowTextW(HWND w, const char16_t* text) {
    if (!Valid(w)) return Fail(EINVAL);
    w->title = text ? text : u"";
    SDL_SetWindowTitle(w->sdl, Utf16_ToUtf8(w->title.c_str()).c_str());
    return 1;
}

// size includes the closing zero: a title of 10 units read into a buffer of 5 gives 4 units and
// the zero, and the result is 4.
int GetWindowTextW(HWND w, char16_t* text, int size) {
    if (!Valid(w) || !text || size <= 0) return Fail(EINVAL), 0;
    int n = std::min<int>(size - 1, int(w->title.size()));
    std::copy(w->title.begin(), w->title.begin() + n, text);
    text[n] = 0;
    return n;
}

BOOL GetClientRect(HWND w, RECT* rect) {
    if (!Valid(w) || !rect) return Fail(EINVAL);
    int cw = 0, ch = 0;
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    *rect = RECT{0, 0, cw, ch};
    return 1;
}

BOOL GetWindowRect(HWND w, RECT* rect) {
    if (!Valid(w) || !rect) return Fail(EINVAL);
    int x = 0, y = 0, cw = 0, ch = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &cw, &ch);
    // With every frame offset at 0, the outer rectangle is the client area in screen coordinates.
    RECT f = FrameOf(w->style);
    *rect = RECT{x + f.left, y + f.top, x + cw + f.right, y + ch + f.bottom};
    return 1;
}

BOOL AdjustWindowRectEx(RECT* rect, uint32_t style, BOOL, uint32_t) {
    if (!rect) return Fail(EINVAL);
    RECT f = FrameOf(style);
    rect->left += f.left;
    rect->top += f.top;
    rect->right += f.right;
    rect->bottom += f.bottom;
    return 1;
}

// The z-order argument is ignored, and a width or height of 0 or less ends up as 1. A resize or
// SWP_FRAMECHANGED runs the window's procedure inside this call through ApplyMinMax, while the
// WM_SIZE comes later, from SDL's size event.
BOOL SetWindowPos(HWND w, HWND, int32_t x, int32_t y, int32_t width, int32_t height, UINT flags) {
    if (!Valid(w)) return Fail(EINVAL);
    RECT f = FrameOf(w->style);
    MarkOwnResize(w);
    if (!(flags & SWP_NOSIZE)) {
        // A new size keeps to the track sizes the window gives now: its limits may have changed since it was last
        // resized.
        ApplyMinMax(w);
        int cw = std::max(1, width - (f.right - f.left));
        int ch = std::max(1, height - (f.bottom - f.top));
        SDL_SetWindowSize(w->sdl, cw, ch);
    }
    if (!(flags & SWP_NOMOVE)) SDL_SetWindowPosition(w->sdl, x - f.left, y - f.top);
    if (flags & SWP_FRAMECHANGED) ApplyMinMax(w);
    return 1;
}

// Gives back the previous value. Only the two style indices are known here, and since an old value
// can itself be 0, the result alone does not tell failure from success.
uint64_t SetWindowLongPtrW(HWND w, int index, uint64_t value) {
    if (!Valid(w)) return Fail(EINVAL), 0;
    if (index == GWL_STYLE) {
        uint64_t old = w->style;
        ApplyStyle(w, uint32_t(value));
        return old;
    }
    if (index == GWL_EXSTYLE) {
        // The extended style is only recorded; nothing in SDL follows from it.
        uint64_t old = w->exStyle;
        w->exStyle = uint32_t(value);
        return old;
    }
    return Fail(EINVAL), 0;
}

uint64_t GetWindowLongPtrW(HWND w, int index) {
    if (!Valid(w)) return Fail(EINVAL), 0;
    if (index == GWL_STYLE) return w->style;
    if (index == GWL_EXSTYLE) return w->exStyle;
    return Fail(EINVAL), 0;
}

BOOL GetWindowPlacement(HWND w, WINDOWPLACEMENT* p) {
    if (!Valid(w) || !p) return Fail(EINVAL);
    *p = WINDOWPLACEMENT{};
    p->length = sizeof(WINDOWPLACEMENT);
    // Minimised is tested first, so it wins when SDL reports a window as both minimised and
    // maximised.
    p->showCmd = IsIconic(w) ? SW_SHOWMINIMIZED : IsZoomed(w) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
    GetWindowRect(w, &p->rcNormalPosition);
    return 1;
}

// An empty or reversed rectangle leaves position and size alone. The rectangle is applied before
// the show command, so maximising or minimising has the last word; any other showCmd neither shows
// nor restores the window.
BOOL SetWindowPlacement(HWND w, const WINDOWPLACEMENT* p) {
    if (!Valid(w) || !p || p->length != sizeof(WINDOWPLACEMENT)) return Fail(EINVAL);
    const RECT& r = p->rcNormalPosition;
    if (r.right > r.left && r.bottom > r.top)
        SetWindowPos(w, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER);
    if (p->showCmd == SW_SHOWMAXIMIZED) ShowWindow(w, SW_SHOWMAXIMIZED);
    else if (p->showCmd == SW_SHOWMINIMIZED) ShowWindow(w, SW_SHOWMINIMIZED);
    return 1;
}

BOOL SetLayeredWindowAttributes(HWND w, uint32_t, uint8_t alpha, DWORD flags) {
    if (!Valid(w)) return Fail(EINVAL);
    // Alpha runs from 0 to 255 and SDL's opacity from 0 to 1, so 51 becomes 0.2. Without LWA_ALPHA
    // the call succeeds and changes nothing.
    if (flags & LWA_ALPHA) SDL_SetWindowOpacity(w->sdl, float(alpha) / 255.0f);
    return 1;
}

// Nothing is marked for repainting, since this layer makes no paint messages; the call only checks
// the handle, as UpdateWindow does.
BOOL InvalidateRect(HWND w, const RECT*, BOOL) { return Valid(w) ? 1 : Fail(EINVAL); }

// Only the record changes and SDL is not told. The parent matters to EnumWindows and to
// device-change messages, which both skip a window that has one.
HWND SetParent(HWND w, HWND parent) {
    if (!Valid(w)) return Fail(EINVAL), nullptr;
    HWND old = w->parent;
    w->parent = parent;
    return old;
}

// No search is made: both calls answer "not found", also for this process's own windows.
HWND FindWindowW(const char16_t*, const char16_t*) { return Fail(ENOENT), nullptr; }
HWND FindWindowExW(HWND, HWND, const char16_t*, const char16_t*) { return Fail(ENOENT), nullptr; }

// Visits the windows without a parent, newest first. The result is 1 even when the callback stops
// the walk early; only a null callback fails.
BOOL EnumWindows(WNDENUMPROC callback, LPARAM context) {
    if (!callback) return Fail(EINVAL);
    std::vector<OS_Window*> windows = g_windows;
    for (OS_Window* w : windows) {
        if (w->parent) continue;
        if (!callback(w, context)) break;
    }
    return 1;
}

// This only asks for the focus: g_focus changes once SDL's focus event has been translated, so
// GetFocus may still name the old window right after this call.
HWND SetFocus(HWND w) {
    HWND old = g_focus;
    if (!Valid(w)) return old;
    SDL_RaiseWindow(w->sdl);
    SDL_SetWindowInputFocus(w->sdl);
    return old;
}

HWND GetFocus() { return Valid(g_focus) ? g_focus : nullptr; }

// SDL's live flag is asked first, because g_focus lags behind until the focus event has been
// translated.
HWND GetForegroundWindow() {
    for (OS_Window* w : g_windows)
        if (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_INPUT_FOCUS) return w;
    return GetFocus();
}

HWND SetCapture(HWND w) {
    HWND old = g_capture;
    if (!Valid(w)) return old;
    // The platform captures only for a window that has the focus; the capture is tracked either way.
    SDL_CaptureMouse(SDL_TRUE);
    g_capture = w;
    return old;
}

// g_capture is cleared before the procedure is called, so a WM_CAPTURECHANGED handler that asks
// GetCapture finds none. The message goes straight to the procedure here, whereas a focus loss
// queues it.
BOOL ReleaseCapture() {
    HWND old = g_capture;
    g_capture = nullptr;
    if (g_videoStarted) SDL_CaptureMouse(SDL_FALSE);
    if (Valid(old) && old->procedure) old->procedure(old, WM_CAPTURECHANGED, 0, 0);
    return 1;
}

HWND GetCapture() { return Valid(g_capture) ? g_capture : nullptr; }

// Takes a message from posted ones first, then from the translated queue, and turns to SDL only
// when that queue is empty. The window and range filters are ignored. Without PM_REMOVE the
// message stays in its queue and will be given again.
BOOL PeekMessageW(MSG* message, HWND, UINT, UINT, UINT remove) {
    if (!message) return Fail(EINVAL);
    {
        std::lock_guard<std::mutex> lock(g_postedLock);
        if (!g_posted.empty()) {
            *message = g_posted.front();
            if (remove & PM_REMOVE) g_posted.pop_front();
            return 1;
        }
    }
    // Other threads get posted messages only, because SDL's events are to be pumped on the thread
    // that started video.
    if (!OnWindowThread()) return 0;
    if (g_eventQueue.empty()) {
        // One platform event may give several messages or none, so events are taken until the
        // queue holds something; the rest stay with SDL.
        SDL_Event e;
        while (g_eventQueue.empty() && SDL_PollEvent(&e)) TranslateEvent(e);
    }
    if (g_eventQueue.empty()) EndQuietSizing();
    if (g_eventQueue.empty()) return 0;
    *message = g_eventQueue.front();
    if (remove & PM_REMOVE) g_eventQueue.pop_front();
    return 1;
}

namespace {

// Says whether a peek is worth making. New events are pumped into SDL's queue but left there
// untranslated, so an event that makes no message still counts, and the PeekMessageW that follows
// may come back empty.
bool MessagesPending() {
    {
        std::lock_guard<std::mutex> lock(g_postedLock);
        if (!g_posted.empty()) return true;
    }
    if (!OnWindowThread()) return false;
    if (!g_eventQueue.empty()) return true;
    EndQuietSizing();
    if (!g_eventQueue.empty()) return true;
    SDL_PumpEvents();
    return SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) == SDL_TRUE;
}

}  // namespace

// Each round tests the timers, then messages, then the time left, so a signalled timer wins over a
// waiting message, and a wait of 0 ms still looks at both once. The result is WAIT_OBJECT_0 plus
// the timer's index, or plus count for messages: with two timers, 0 and 1 are timers and 2 means
// messages.
DWORD MsgWaitForMultipleObjectsEx(DWORD count, OS_WaitableTimer* const* timers, DWORD milliseconds, DWORD,
                                  DWORD flags) {
    if (count > 64 || (count && !timers)) return Fail(EINVAL), WAIT_FAILED;
    bool alertable = (flags & MWMO_ALERTABLE) != 0;
    using Clock = std::chrono::steady_clock;
    // For INFINITE the 0 only fills the variable, as the loop does not read the deadline then.
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(milliseconds == INFINITE ? 0 : milliseconds);
    std::vector<pollfd> fds(count);
    for (;;) {
        for (DWORD i = 0; i < count; ++i)
            if (OS_WaitableTimer_IsSignalled(timers[i], true)) return WAIT_OBJECT_0 + i;
        if (MessagesPending()) return WAIT_OBJECT_0 + count;
        // Platform events have no descriptor to wait on: the wait looks at them every few milliseconds.
        int slice = g_videoStarted ? 4 : 50;
        if (milliseconds != INFINITE) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return WAIT_TIMEOUT;
            // The last slice is cut to the time left: with 3 ms to go, a slice of 4 becomes 3.
            slice = int(std::min<int64_t>(slice, left));
        }
        for (DWORD i = 0; i < count; ++i) fds[i] = pollfd{OS_WaitableTimer_Descriptor(timers[i]), POLLIN, 0};
        // With no timers this simply sleeps for the slice. A message posted by another thread does
        // not wake it and is noticed at the next round, after about 4 ms with video running or 50
        // ms without.
        int ready = poll(fds.data(), nfds_t(count), slice);
        // A signal only cuts the slice short; the next round tests everything again.
        if (ready < 0 && errno != EINTR) return Fail(DWORD(errno)), WAIT_FAILED;
        for (DWORD i = 0; ready > 0 && i < count; ++i) {
            if (!(fds[i].revents & POLLIN)) continue;
            // Reached only for a descriptor that poll found readable. When this gives false, the
            // wait goes on and the tests at the top of the next round decide.
            if (OS_WaitableTimer_Fired(timers[i], alertable)) return WAIT_IO_COMPLETION;
        }
    }
}

// The handle is not checked, as g_windows has no lock and this may run on any thread;
// DispatchMessageW ignores a message whose window is not alive by then.
BOOL PostMessageW(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    std::lock_guard<std::mutex> lock(g_postedLock);
    g_posted.push_back(MSG{w, message, wParam, lParam});
    return 1;
}

// The process has one posted queue, so a thread message is a post without a window and is not
// aimed at a chosen thread.
BOOL PostThreadMessageW(UINT message, WPARAM wParam, LPARAM lParam) {
    return PostMessageW(nullptr, message, wParam, lParam);
}

// The quit message waits behind those already posted but is taken ahead of everything in
// g_eventQueue. The code passes through 32 unsigned bits, so -1 arrives as 0xFFFFFFFF.
void PostQuitMessage(int exitCode) { PostMessageW(nullptr, WM_QUIT, WPARAM(uint32_t(exitCode)), 0); }

// Calls the procedure at once on the caller's thread, past both queues. A result of 0 may be the
// procedure's own answer or a refused handle.
LRESULT SendMessageW(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Valid(w) || !w->procedure) return Fail(EINVAL), 0;
    return w->procedure(w, message, wParam, lParam);
}

// The key message must already have been taken with PM_REMOVE: the character goes to the front of
// the queue, and would otherwise land ahead of its own key.
BOOL TranslateMessage(const MSG* m) {
    if (!m || !m->hwnd) return 0;
    SDL_Keymod mod = g_videoStarted ? SDL_GetModState() : KMOD_NONE;
    if (m->message == WM_KEYDOWN) {
        uint32_t vk = uint32_t(m->wParam);
        uint32_t c = 0;
        // The codes of these four keys are also their control characters, such as 9 for Tab and 13
        // for Return. Printable keys give nothing here, because SDL's text event already queues
        // their characters and each would be typed twice.
        if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE) c = vk;
        else if ((mod & KMOD_CTRL) && vk >= 'A' && vk <= 'Z') c = vk - 'A' + 1;  // control characters
        if (c == 0) return 0;
        QueueNext(m->hwnd, WM_CHAR, c, m->lParam);
        return 1;
    }
    if (m->message == WM_SYSKEYDOWN) {
        uint32_t vk = uint32_t(m->wParam);
        uint32_t c = 0;
        // Alt with a letter gives the lower-case character whatever Shift says, so Alt+F sends
        // 0x66; a digit gives itself.
        if (vk == VK_RETURN) c = 13;
        else if (vk >= 'A' && vk <= 'Z') c = vk - 'A' + 'a';
        else if (vk >= '0' && vk <= '9') c = vk;
        if (c == 0) return 0;
        QueueNext(m->hwnd, WM_SYSCHAR, c, m->lParam);
        return 1;
    }
    return 0;
}

// A message without a window, such as WM_QUIT, or for a window destroyed since, gives 0 and calls
// nothing. A message loop has to look at those itself before dispatching.
LRESULT DispatchMessageW(const MSG* m) {
    if (!m || !Valid(m->hwnd) || !m->hwnd->procedure) return 0;
    return m->hwnd->procedure(m->hwnd, m->message, m->wParam, m->lParam);
}

// Each step is sent back through the window's own procedure, which may stop the chain: Alt+F4 goes
// from WM_SYSKEYDOWN to WM_SYSCOMMAND with SC_CLOSE, then to WM_CLOSE, and ends here in
// DestroyWindow. After that w has been freed and must not be used.
LRESULT DefWindowProcW(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SYSKEYDOWN:
            // Alt+F4 closes the window.
            if (wParam == VK_F4 && (uint64_t(lParam) & (1u << 29))) SendMessageW(w, WM_SYSCOMMAND, SC_CLOSE, 0);
            return 0;
        case WM_SYSCHAR:
            SendMessageW(w, WM_SYSCOMMAND, SC_KEYMENU, LPARAM(wParam));  // the menu key: Alt+character
            return 0;
        case WM_SYSCOMMAND:
            // The low four bits are not part of the command, so they are masked off before the
            // comparison.
            if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageW(w, WM_CLOSE, 0, 0);
            return 0;
        case WM_CLOSE:
            DestroyWindow(w);
            return 0;
        case WM_SETCURSOR:
            return 0;
        default:
            return 0;
    }
}

// The top bit means held, and bit 0 means switched on for the three lock keys. A key counts as
// held while either keybd_event or the real device holds it, so releasing an injected key does not
// make a physically held one read as up.
int16_t GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    if (!g_videoStarted) return g_injectedDown[virtualKey] ? int16_t(0x8000) : 0;
    int16_t v = g_injectedDown[virtualKey] ? int16_t(0x8000) : 0;
    // Codes 1, 2, 4, 5 and 6 are the mouse buttons; 3 is not a button and goes on to the keyboard
    // test.
    if (virtualKey >= int(VK_LBUTTON) && virtualKey <= 0x06 && virtualKey != 0x03) {
        uint32_t b = SDL_GetMouseState(nullptr, nullptr);
        uint32_t mask = virtualKey == 1 ? SDL_BUTTON_LMASK : virtualKey == 2 ? SDL_BUTTON_RMASK
                        : virtualKey == 4 ? SDL_BUTTON_MMASK : virtualKey == 5 ? SDL_BUTTON_X1MASK : SDL_BUTTON_X2MASK;
        if (b & mask) v = int16_t(0x8000);
        return v;
    }
    if (VirtualKey_IsDown(uint32_t(virtualKey))) v = int16_t(0x8000);
    // The generic shift, Ctrl and Alt keys are held while either side is, injected or not.
    if (virtualKey == VK_SHIFT && (g_injectedDown[VK_LSHIFT] || g_injectedDown[VK_RSHIFT])) v = int16_t(0x8000);
    if (virtualKey == VK_CONTROL && (g_injectedDown[VK_LCONTROL] || g_injectedDown[VK_RCONTROL])) v = int16_t(0x8000);
    if (virtualKey == VK_MENU && (g_injectedDown[VK_LMENU] || g_injectedDown[VK_RMENU])) v = int16_t(0x8000);
    SDL_Keymod mod = SDL_GetModState();
    if (virtualKey == VK_NUMLOCK && (mod & KMOD_NUM)) v |= 1;
    if (virtualKey == VK_CAPITAL && (mod & KMOD_CAPS)) v |= 1;
    if (virtualKey == VK_SCROLL && (mod & KMOD_SCROLL)) v |= 1;
    return v;
}

// The mask keeps the held bit and drops the lock keys' toggle bit.
int16_t GetAsyncKeyState(int virtualKey) { return int16_t(GetKeyState(virtualKey) & 0x8000); }

// Records the key in g_injectedDown, which GetKeyState reads, and queues the messages a real key
// would give. Without a focused window of this process the state still changes and only the
// messages are left out.
void keybd_event(uint8_t virtualKey, uint8_t scanCode, DWORD flags, uintptr_t) {
    bool up = (flags & KEYEVENTF_KEYUP) != 0;
    bool wasDown = g_injectedDown[virtualKey];
    g_injectedDown[virtualKey] = !up;
    // Each injected press flips Num Lock, a repeated one included; the release leaves it alone.
    if (!up && virtualKey == VK_NUMLOCK && g_videoStarted) SDL_SetModState(SDL_Keymod(SDL_GetModState() ^ KMOD_NUM));
    HWND w = Valid(g_focus) ? g_focus : nullptr;
    if (!w) return;
    // Key messages name the generic Shift, Ctrl and Alt keys, as those of real keys do; the right-hand Ctrl and Alt
    // carry the extended-key bit. The side stays readable through GetKeyState.
    uint32_t messageKey = virtualKey;
    bool extended = (flags & KEYEVENTF_EXTENDEDKEY) != 0;
    switch (virtualKey) {
        case VK_LSHIFT: case VK_RSHIFT: messageKey = VK_SHIFT; break;
        case VK_LCONTROL: messageKey = VK_CONTROL; break;
        case VK_RCONTROL: messageKey = VK_CONTROL; extended = true; break;
        case VK_LMENU: messageKey = VK_MENU; break;
        case VK_RMENU: messageKey = VK_MENU; extended = true; break;
        default: break;
    }
    uint32_t l = 1u | (uint32_t(scanCode) << 16);
    if (extended) l |= 1u << 24;
    // A second press without a release between is a repeat, so it carries the previous-state bit
    // as a release does.
    if (up || wasDown) l |= 1u << 30;
    if (up) l |= 1u << 31;
    bool system = messageKey == VK_MENU || virtualKey == VK_F10;
    UINT message = up ? (system ? WM_SYSKEYUP : WM_KEYUP) : (system ? WM_SYSKEYDOWN : WM_KEYDOWN);
    Queue(w, message, messageKey, static_cast<LPARAM>(l));
    // A real key's character comes as the platform's text; an injected key has none, so its character follows
    // its key-down here. With Ctrl or Alt held a key types no printable character; with only Ctrl held a letter
    // types its control character (1 for A to 26 for Z). The Ctrl of the keyboard gives that character through
    // TranslateMessage, which reads the keyboard's modifiers when the message is taken; an injected Ctrl is often
    // released again before then, so its character is made here.
    if (up || system || GetKeyState(VK_MENU) < 0) return;
    uint32_t c;
    if (GetKeyState(VK_CONTROL) < 0) {
        // While the keyboard's own Ctrl is held TranslateMessage makes the character, and making
        // it here too would type it twice.
        const bool keyboardCtrl = g_videoStarted && (SDL_GetModState() & KMOD_CTRL) != 0;
        if (keyboardCtrl || virtualKey < 'A' || virtualKey > 'Z') return;
        c = uint32_t(virtualKey - 'A' + 1);
    } else {
        c = VirtualKey_Character(virtualKey, GetKeyState(VK_SHIFT) < 0, (GetKeyState(VK_CAPITAL) & 1) != 0);
    }
    if (c != 0) Queue(w, WM_CHAR, c, static_cast<LPARAM>(l));
}

// No hook is ever installed, so callers must be able to go on without one.
HHOOK SetWindowsHookExW(int, HOOKPROC, void*, DWORD) { return Fail(ENOSYS), nullptr; }
BOOL UnhookWindowsHookEx(HHOOK hook) { return hook ? 1 : Fail(EINVAL); }
LRESULT CallNextHookEx(HHOOK, int, WPARAM, LPARAM) { return 0; }

HCURSOR LoadCursorW(void*, uint32_t id) {
    if (!KnownCursor(id)) return Fail(ENOENT), nullptr;
    for (OS_Cursor* c : g_cursors)
        if (c->id == id) return c;
    // The handle names the cursor; its shape is made when it is first set (a window loads every cursor a game may
    // pick, and reading each from the cursor theme is a good part of a short run's start).
    OS_Cursor* c = new OS_Cursor{id, nullptr};
    g_cursors.push_back(c);
    return c;
}

// The handle is remembered even before video starts, but it is not applied then, so the cursor has
// to be set again later to show. Null hides the pointer.
HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    if (!g_videoStarted) return old;
    if (!cursor) {
        SDL_ShowCursor(SDL_DISABLE);
        return old;
    }
    // If SDL cannot make the shape, the pointer keeps its previous look but is still shown, and
    // the next call with this handle tries again.
    if (!cursor->sdl) cursor->sdl = SDL_CreateSystemCursor(SystemCursorOf(cursor->id));
    if (cursor->sdl) SDL_SetCursor(cursor->sdl);
    SDL_ShowCursor(SDL_ENABLE);
    return old;
}

HCURSOR GetCursor() { return g_cursor; }
uint32_t OS_Cursor_Id(HCURSOR cursor) { return cursor ? cursor->id : 0; }

HICON LoadIconW(uint32_t, int) { return Fail(ENOENT), nullptr; }
HWND GetConsoleWindow() { return nullptr; }

BOOL SetCursorPos(int32_t x, int32_t y) {
    if (!g_videoStarted) return Fail(ENODEV);
    return SDL_WarpMouseGlobal(x, y) == 0 ? 1 : Fail(ENOSYS);
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return Fail(EINVAL);
    if (!g_videoStarted) return Fail(ENODEV);
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    *point = POINT{x, y};
    return 1;
}

// A null window stands for the screen, whose offset is 0. From a window at (100, 50) to the
// screen, each point moves by (100, 50). The points are changed in place.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    if ((from && !Valid(from)) || (to && !Valid(to)) || (!points && count)) return Fail(EINVAL), 0;
    int fx = 0, fy = 0, tx = 0, ty = 0;
    if (from) SDL_GetWindowPosition(from->sdl, &fx, &fy);
    if (to) SDL_GetWindowPosition(to->sdl, &tx, &ty);
    int dx = fx - tx, dy = fy - ty;
    for (UINT i = 0; i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // Windows gives the offset in its two words; a zero offset must still read as success.
    g_lastError = 0;
    int result = int(MAKELPARAM(dx, dy));
    return result != 0 ? result : 1;
}

// MapWindowPoints gives a nonzero result even for a zero offset, so comparing with 0 tests for
// success.
BOOL ClientToScreen(HWND w, POINT* p) { return Valid(w) && p && MapWindowPoints(w, nullptr, p, 1) != 0; }
BOOL ScreenToClient(HWND w, POINT* p) { return Valid(w) && p && MapWindowPoints(nullptr, w, p, 1) != 0; }

// The screen size is that of display 0. The caption and frame metrics are worked out from FrameOf
// and so are 0 as long as it returns zeros; an index not listed here gives 0 as well.
int GetSystemMetrics(int index) {
    switch (index) {
        case SM_CXSCREEN:
        case SM_CYSCREEN: {
            SDL_Rect r;
            if (!StartVideo() || SDL_GetDisplayBounds(0, &r) != 0) return 0;
            return index == SM_CXSCREEN ? r.w : r.h;
        }
        case SM_CYCAPTION:  // the frame's top inset less its side inset
            return FrameOf(WS_OVERLAPPEDWINDOW).left - FrameOf(WS_OVERLAPPEDWINDOW).top;
        case SM_CXSIZEFRAME:
        case SM_CYSIZEFRAME:
            return -FrameOf(WS_OVERLAPPEDWINDOW).left;
        default:
            return 0;
    }
}

// The one screen device context.
struct OS_DC {};
// It holds no data: its address alone is the handle, and the calls that take an HDC compare with
// it.
OS_DC g_screenDC;

HDC GetDC(HWND window) {
    if (window || !StartVideo()) return Fail(window ? ENOSYS : ENODEV), nullptr;
    return &g_screenDC;
}

int ReleaseDC(HWND, HDC dc) { return dc == &g_screenDC ? 1 : 0; }

int GetDeviceCaps(HDC dc, int index) {
    if (dc != &g_screenDC) return Fail(EINVAL), 0;
    if (index != LOGPIXELSX && index != LOGPIXELSY) return 0;
    float h = 0, v = 0;
    // 96 dots per inch is the usual Windows default, given when the display reports no density or
    // one below 1.
    if (SDL_GetDisplayDPI(0, nullptr, &h, &v) != 0) return 96;
    const float dpi = index == LOGPIXELSX ? h : v;
    return dpi >= 1.0f ? int(std::lround(dpi)) : 96;
}

// Callers count index up from 0 until the call gives 0. Names count from 1, so index 0 is
// DISPLAY1, which is also the one flagged as primary.
BOOL EnumDisplayDevicesW(const char16_t*, DWORD index, DISPLAY_DEVICEW* out, DWORD) {
    if (!out) return Fail(EINVAL);
    if (!StartVideo()) return 0;
    int count = SDL_GetNumVideoDisplays();
    if (count < 0 || index >= DWORD(count)) return Fail(ENOENT);
    *out = DISPLAY_DEVICEW{};
    out->cb = sizeof(DISPLAY_DEVICEW);
    std::string name = "\\\\.\\DISPLAY" + std::to_string(index + 1);
    // At most 31 characters go into a field that was just zeroed, so the name stays terminated.
    for (size_t i = 0; i < name.size() && i < 31; ++i) out->DeviceName[i] = char16_t(name[i]);
    out->StateFlags = DISPLAY_DEVICE_ATTACHED_TO_DESKTOP | (index == 0 ? uint32_t(DISPLAY_DEVICE_PRIMARY_DEVICE) : 0u);
    return 1;
}

BOOL EnumDisplaySettingsW(const char16_t* deviceName, DWORD which, DEVMODEW* out) {
    if (!out) return Fail(EINVAL);
    if (!StartVideo()) return 0;
    // No name is the current display device: the primary one.
    int index = 0;
    if (deviceName) {
        std::string name = Utf16_ToUtf8(deviceName);
        const std::string prefix = "\\\\.\\DISPLAY";
        if (name.compare(0, prefix.size(), prefix) != 0) return Fail(ENOENT);
        // Undoes the naming of EnumDisplayDevicesW: DISPLAY2 gives index 1. A name without a
        // number gives 0 from atoi and thus -1, which the range test below refuses.
        index = std::atoi(name.c_str() + prefix.size()) - 1;
    }
    SDL_Rect r;
    if (index < 0 || index >= SDL_GetNumVideoDisplays() || SDL_GetDisplayBounds(index, &r) != 0) return Fail(ENOENT);
    // The current settings are the mode the display runs now (a fullscreen game's own), the registry's its desktop's.
    SDL_DisplayMode mode{};
    if (which == ENUM_CURRENT_SETTINGS) SDL_GetCurrentDisplayMode(index, &mode);
    else SDL_GetDesktopDisplayMode(index, &mode);
    *out = DEVMODEW{};
    out->dmPosition = POINT{r.x, r.y};
    out->dmPelsWidth = uint32_t(r.w);
    out->dmPelsHeight = uint32_t(r.h);
    // mode starts zeroed, so a rate that SDL does not know is reported as 0.
    out->dmDisplayFrequency = uint32_t(std::max(0, mode.refresh_rate));
    return 1;
}

// A monitor handle is the display index plus one, cast to a pointer, so that display 0 does not
// look like null; display 1 has the value 2. It points at nothing and must not be dereferenced.
int32_t OS_Monitor_Index(HMONITOR monitor) { return monitor ? int32_t(reinterpret_cast<intptr_t>(monitor) - 1) : -1; }

HMONITOR OS_Monitor_FromIndex(int32_t index) {
    return index >= 0 ? reinterpret_cast<HMONITOR>(intptr_t(index) + 1) : nullptr;
}

// An invalid window, or one whose display cannot be told, gives display 0 unless the flags ask for
// null.
HMONITOR MonitorFromWindow(HWND w, DWORD flags) {
    if (!StartVideo()) return nullptr;
    int count = SDL_GetNumVideoDisplays();
    if (count <= 0) return nullptr;
    int index = Valid(w) ? SDL_GetWindowDisplayIndex(w->sdl) : -1;
    if (index < 0 || index >= count) {
        if (flags == MONITOR_DEFAULTTONULL) return nullptr;
        index = 0;
    }
    return OS_Monitor_FromIndex(index);
}

BOOL GetMonitorInfoW(HMONITOR monitor, MONITORINFOEXW* info) {
    if (!info || !monitor) return Fail(EINVAL);
    if (!StartVideo()) return 0;
    int index = OS_Monitor_Index(monitor);
    SDL_Rect r, usable;
    if (index < 0 || index >= SDL_GetNumVideoDisplays() || SDL_GetDisplayBounds(index, &r) != 0) return Fail(ENOENT);
    if (SDL_GetDisplayUsableBounds(index, &usable) != 0) usable = r;
    info->rcMonitor = RECT{r.x, r.y, r.x + r.w, r.y + r.h};
    info->rcWork = RECT{usable.x, usable.y, usable.x + usable.w, usable.y + usable.h};
    info->dwFlags = index == 0 ? uint32_t(MONITORINFOF_PRIMARY) : 0u;
    // The caller must set cbSize beforehand. Only the larger record has room for the name, and
    // writing it into the plain one would run past the caller's memory.
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
        std::string name = "\\\\.\\DISPLAY" + std::to_string(index + 1);
        for (char16_t& c : info->szDevice) c = 0;
        for (size_t i = 0; i < name.size() && i < 31; ++i) info->szDevice[i] = char16_t(name[i]);
    }
    return 1;
}

BOOL UpdateWindow(HWND w) { return Valid(w) ? 1 : Fail(EINVAL); }

DWORD GetLastError() { return g_lastError; }

// This is the SDL_Window itself and not a handle of the display server. It stays owned by this
// layer and ends with DestroyWindow.
void* OS_Window_NativeHandle(HWND w) { return Valid(w) ? w->sdl : nullptr; }
uint64_t OS_Window_Identifier(HWND w) { return Valid(w) ? w->sdlId : 0; }

// Uses the desktop-size kind of fullscreen, which keeps the display's mode. The resize is marked
// as this layer's own first; on the way back to a window the fullscreen test in
// TranslateWindowEvent no longer keeps it from passing for a drag.
BOOL OS_Window_SetFullscreen(HWND w, bool on) {
    if (!Valid(w)) return Fail(EINVAL);
    MarkOwnResize(w);
    return SDL_SetWindowFullscreen(w->sdl, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) == 0 ? 1 : Fail(ENOSYS);
}

bool OS_Window_IsFullscreen(HWND w) {
    return Valid(w) && (SDL_GetWindowFlags(w->sdl) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

// Taking the cloak off shows the window only when WS_VISIBLE is set, and ShowWindow and ApplyStyle
// keep that bit current while the window is cloaked.
BOOL OS_Window_SetCloaked(HWND w, bool cloaked) {
    if (!Valid(w)) return Fail(EINVAL);
    if (cloaked == w->cloaked) return 1;
    w->cloaked = cloaked;
    if (cloaked) SDL_HideWindow(w->sdl);
    else if (w->style & WS_VISIBLE) SDL_ShowWindow(w->sdl);
    return 1;
}

bool OS_Window_IsCloaked(HWND w) { return Valid(w) && w->cloaked; }

// This is more than a query: a first call starts video and makes its thread the window thread.
// OS_Window_HasDisplay starts nothing and is false until video runs.
bool OS_Window_VideoAvailable() { return StartVideo(); }
bool OS_Window_HasDisplay() { return SDL_WasInit(SDL_INIT_VIDEO) && DriverHasDisplay(); }
