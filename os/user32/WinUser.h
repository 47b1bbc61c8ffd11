// The window layer's types and numbers, in the shape the player's window code expects: handles, message
// records, window messages and their parameters, styles, virtual-key codes, system metrics and cursors.
#pragma once

#include <cstdint>

// Declared but not defined here, so code that sees only this header can pass handles around but
// not look inside them. A separate type for each kind lets the compiler reject, say, a cursor
// given as a window.
struct OS_Window;
struct OS_Cursor;
struct OS_Icon;
struct OS_Hook;
struct OS_Monitor;
struct OS_DC;

using HWND = OS_Window*;
using HCURSOR = OS_Cursor*;
using HICON = OS_Icon*;
using HHOOK = OS_Hook*;
using HMONITOR = OS_Monitor*;
using HDC = OS_DC*;
using WPARAM = uint64_t;
using LPARAM = int64_t;
using LRESULT = int64_t;
using UINT = uint32_t;
using INT = int32_t;
using DWORD = uint32_t;
using BOOL = int;

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using HOOKPROC = LRESULT (*)(int, WPARAM, LPARAM);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);

struct POINT {
    int32_t x, y;
};
struct RECT {
    int32_t left, top, right, bottom;
};

// One message: the window it is for (null for a thread message), its number and parameters.
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// On Windows, WM_GETMINMAXINFO carries a pointer to this record in lParam, and the window
// procedure edits it in place to limit the window's size.
struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// 44 bytes, as kept in the shared window-state block.
struct WINDOWPLACEMENT {
    uint32_t length;
    uint32_t flags;
    uint32_t showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};
// Three 4-byte numbers, two 8-byte points and a 16-byte rectangle: 12 + 16 + 16 = 44. A new or
// widened field would shift the layout of the shared block, so the build stops here instead.
static_assert(sizeof(WINDOWPLACEMENT) == 44, "WINDOWPLACEMENT is 44 bytes");

// The low-level mouse hook's record.
struct MSLLHOOKSTRUCT {
    POINT pt;
    uint32_t mouseData;
    uint32_t flags;
    uint32_t time;
    // The fields before it take 20 bytes; where uint64_t is aligned to 8, the compiler adds 4
    // bytes of padding and this one starts at 24.
    uint64_t dwExtraInfo;
};

// Holds fewer fields than the Windows record, and hIconSm comes before the class name, so fill it
// by field name, not with an initialiser list in the Windows order.
struct WNDCLASSEXW {
    uint32_t cbSize;
    uint32_t style;
    WNDPROC lpfnWndProc;
    HICON hIcon;
    HCURSOR hCursor;
    HICON hIconSm;
    const char16_t* lpszClassName;
};

// Window messages.
enum : UINT {
    WM_NULL = 0x0000,
    WM_DESTROY = 0x0002,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SETTINGCHANGE = 0x001A,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_GETMINMAXINFO = 0x0024,
    WM_SETICON = 0x0080,
    WM_NCACTIVATE = 0x0086,
    WM_NCLBUTTONUP = 0x00A2,
    WM_NCRBUTTONUP = 0x00A5,
    WM_NCMBUTTONUP = 0x00A8,
    WM_NCXBUTTONUP = 0x00AC,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    // Windows sends the SYS forms for keys pressed while Alt is held, and for F10.
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_SYSCOMMAND = 0x0112,
    WM_MENUCHAR = 0x0120,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MOUSEWHEEL = 0x020A,
    WM_XBUTTONDOWN = 0x020B,
    WM_XBUTTONUP = 0x020C,
    WM_SIZING = 0x0214,
    WM_CAPTURECHANGED = 0x0215,
    WM_DEVICECHANGE = 0x0219,
    WM_EXITSIZEMOVE = 0x0232,
    WM_POINTERUPDATE = 0x0245,
    WM_POINTERDOWN = 0x0246,
    WM_POINTERUP = 0x0247,
    WM_IME_NOTIFY = 0x0282,
    // On Windows, the numbers below this one are reserved for the system; a program's private
    // messages start here.
    WM_USER = 0x0400,
};

// WM_SIZE kinds, WM_ACTIVATE states, WM_SETCURSOR hit codes, WM_SYSCOMMAND commands.
enum : UINT {
    // Several unrelated sets share this enum, so values repeat: 1 is SIZE_MINIMIZED, WA_ACTIVE,
    // HTCLIENT and XBUTTON1 among others. A constant has meaning only beside the message it
    // belongs to.
    SIZE_RESTORED = 0,
    SIZE_MINIMIZED = 1,
    SIZE_MAXIMIZED = 2,
    WA_INACTIVE = 0,
    WA_ACTIVE = 1,
    HTCLIENT = 1,
    // Windows uses the low four bits of a WM_SYSCOMMAND wParam itself, so mask it with 0xFFF0
    // before comparing it with an SC_ value.
    SC_CLOSE = 0xF060,
    SC_KEYMENU = 0xF100,
    MNC_CLOSE = 1,
    XBUTTON1 = 1,
    XBUTTON2 = 2,
    IMN_OPENCANDIDATE = 5,
    DBT_DEVNODES_CHANGED = 7,
    ICON_SMALL = 0,
    ICON_BIG = 1,
    HC_ACTION = 0,
    WH_MOUSE_LL = 14,
};

// Mouse key state bits of the mouse messages' wParam.
enum : UINT {
    // Single bits that combine: the left button with Shift held is 0x1 | 0x4 = 0x5.
    MK_LBUTTON = 0x1,
    MK_RBUTTON = 0x2,
    MK_SHIFT = 0x4,
    MK_CONTROL = 0x8,
    MK_MBUTTON = 0x10,
    MK_XBUTTON1 = 0x20,
    MK_XBUTTON2 = 0x40,
};

// Window styles.
enum : uint32_t {
    // Zero, so no bit test can detect it; it is merely the absence of WS_POPUP and the other bits.
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_VISIBLE = 0x10000000,
    WS_MINIMIZE = 0x20000000,
    WS_MAXIMIZE = 0x01000000,
    // Two bits, one of which is WS_BORDER. To test for a caption, compare (style & WS_CAPTION)
    // with WS_CAPTION, since a plain border also gives a nonzero result.
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_SYSMENU = 0x00080000,
    WS_THICKFRAME = 0x00040000,
    WS_MINIMIZEBOX = 0x00020000,
    WS_MAXIMIZEBOX = 0x00010000,
    WS_OVERLAPPEDWINDOW = 0x00CF0000,
    // Belongs to the extended style, a separate word: the same number in the ordinary style is
    // WS_SYSMENU.
    WS_EX_LAYERED = 0x00080000,
    // The CS_ bits go in the style of the window class, not of a window.
    CS_VREDRAW = 0x1,
    CS_HREDRAW = 0x2,
    CS_PARENTDC = 0x80,
};

// SetWindowPos flags and window-long indices, show commands.
enum : uint32_t {
    SWP_NOSIZE = 0x1,
    SWP_NOMOVE = 0x2,
    SWP_NOZORDER = 0x4,
    SWP_FRAMECHANGED = 0x20,
    // The SW_ commands are plain values, not flags, and must not be combined: 1 | 2 would read as
    // SW_SHOWMAXIMIZED.
    SW_HIDE = 0,
    SW_SHOWNORMAL = 1,
    SW_SHOWMINIMIZED = 2,
    SW_SHOWMAXIMIZED = 3,
    SW_SHOW = 5,
    SW_MINIMIZE = 6,
    SW_RESTORE = 9,
};
// SetWindowPos's place in the Z order: below every topmost window.
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(intptr_t(-2));
// The indices are negative, so this enum needs a signed type, unlike the style enums.
enum : int {
    GWL_STYLE = -16,
    GWL_EXSTYLE = -20,
};

// System metrics.
enum : int {
    SM_CXSCREEN = 0,
    SM_CYSCREEN = 1,
    SM_CYCAPTION = 4,
    SM_CXSIZEFRAME = 32,
    SM_CYSIZEFRAME = 33,
};

// System cursors.
enum : uint32_t {
    IDC_ARROW = 32512,
    IDC_IBEAM = 32513,
    IDC_WAIT = 32514,
    IDC_CROSS = 32515,
    IDC_UPARROW = 32516,
    IDC_SIZENWSE = 32642,
    IDC_SIZENESW = 32643,
    IDC_SIZEWE = 32644,
    IDC_SIZENS = 32645,
    IDC_SIZEALL = 32646,
    IDC_NO = 32648,
    IDC_HAND = 32649,
    IDC_APPSTARTING = 32650,
    IDC_HELP = 32651,
};

// Virtual-key codes.
enum : uint32_t {
    VK_LBUTTON = 0x01,
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_CLEAR = 0x0C,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_PAUSE = 0x13,
    VK_CAPITAL = 0x14,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_SELECT = 0x29,
    VK_PRINT = 0x2A,
    VK_EXECUTE = 0x2B,
    VK_SNAPSHOT = 0x2C,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_HELP = 0x2F,
    VK_LWIN = 0x5B,
    VK_RWIN = 0x5C,
    VK_APPS = 0x5D,
    VK_SLEEP = 0x5F,
    // The number-pad digits run on from here to 0x69. The top-row digits and the letters have no
    // names in this list because their codes are the ASCII codes of '0' to '9' and 'A' to 'Z'.
    VK_NUMPAD0 = 0x60,
    VK_MULTIPLY = 0x6A,
    VK_ADD = 0x6B,
    VK_SEPARATOR = 0x6C,
    VK_SUBTRACT = 0x6D,
    VK_DECIMAL = 0x6E,
    VK_DIVIDE = 0x6F,
    // Function key n is VK_F1 + n - 1, which is how the unnamed ones are reached: F12 is 0x7B.
    VK_F1 = 0x70,
    VK_F4 = 0x73,
    VK_F10 = 0x79,
    VK_NUMLOCK = 0x90,
    VK_SCROLL = 0x91,
    VK_LSHIFT = 0xA0,
    VK_RSHIFT = 0xA1,
    VK_LCONTROL = 0xA2,
    VK_RCONTROL = 0xA3,
    VK_LMENU = 0xA4,
    VK_RMENU = 0xA5,
    VK_BROWSER_BACK = 0xA6,
    VK_VOLUME_MUTE = 0xAD,
    VK_VOLUME_DOWN = 0xAE,
    VK_VOLUME_UP = 0xAF,
    VK_MEDIA_NEXT_TRACK = 0xB0,
    VK_MEDIA_PREV_TRACK = 0xB1,
    VK_MEDIA_STOP = 0xB2,
    VK_MEDIA_PLAY_PAUSE = 0xB3,
    VK_OEM_1 = 0xBA,
    VK_OEM_PLUS = 0xBB,
    VK_OEM_COMMA = 0xBC,
    VK_OEM_MINUS = 0xBD,
    VK_OEM_PERIOD = 0xBE,
    VK_OEM_2 = 0xBF,
    VK_OEM_3 = 0xC0,
    VK_OEM_4 = 0xDB,
    VK_OEM_5 = 0xDC,
    VK_OEM_6 = 0xDD,
    VK_OEM_7 = 0xDE,
    VK_OEM_102 = 0xE2,
    VK_PROCESSKEY = 0xE5,
};

// Parameter packing of the mouse and key messages.
inline int16_t LOWORD_SIGNED(LPARAM l) { return static_cast<int16_t>(static_cast<uint16_t>(l & 0xFFFF)); }
// The 16-bit cast brings the sign back: a high word of 0xFFFB gives -5, where HIWORD gives 65531.
inline int16_t HIWORD_SIGNED(LPARAM l) { return static_cast<int16_t>(static_cast<uint16_t>((l >> 16) & 0xFFFF)); }
// Read coordinates with the signed helpers: they go negative when a captured mouse moves left of
// or above the client area.
inline int32_t GET_X_LPARAM(LPARAM l) { return LOWORD_SIGNED(l); }
inline int32_t GET_Y_LPARAM(LPARAM l) { return HIWORD_SIGNED(l); }
inline uint16_t LOWORD(uint64_t v) { return static_cast<uint16_t>(v & 0xFFFF); }
inline uint16_t HIWORD(uint64_t v) { return static_cast<uint16_t>((v >> 16) & 0xFFFF); }
// The wheel turn is in the high word: 0xFF880000 gives 0xFF88, which is -120.
inline int16_t GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<int16_t>(HIWORD(w)); }
// Each half is cut to 16 bits first, or the sign bits of a negative lo would overwrite hi: (-5,
// 10) packs to 0x000AFFFB. The upper 32 bits stay 0. Values outside -32768 to 32767 do not survive
// the trip: 40000 reads back as -25536.
inline LPARAM MAKELPARAM(int32_t lo, int32_t hi) {
    return static_cast<LPARAM>(static_cast<uint32_t>((static_cast<uint32_t>(lo) & 0xFFFF) |
                                                     ((static_cast<uint32_t>(hi) & 0xFFFF) << 16)));
}
// One notch of a wheel; finer wheels may report less, so sum the deltas before dividing.
constexpr int32_t WHEEL_DELTA = 120;
