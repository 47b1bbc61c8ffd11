/*
 * Implements the display, window, mouse and screenshot functions that scripts call, and registers
 * them by name. Handlers write their answer into the first parameter and read script arguments
 * from the last. Setters forward to the Window_ functions or store into shared state such as
 * g_DisplayTiming, g_SharedBlock and g_Window, and many getters read that same state back. The
 * screenshot handlers first work out a rectangle, then share one routine that reads the current
 * render target and writes the PNG.
 */
#include "game/DisplayWindowFunctions.h"

#include <algorithm>

#include "graphics/backend/FramePacing.h"
#include "graphics/backend/Display.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "core/Timing.h"
#include "game/CommandLine.h"
#include "game/SharedTavellBlock.h"
#include "game/Window.h"
#include "graphics/Surface.h"
#include "graphics/WritePNG.h"
#include "input/InputState.h"
#include "os/user32/User32.h"
#include "os/user32/WinUser.h"
#include "platform/DisplayFunctions.h"
#include "rooms/CRoom.h"
#include "rooms/MouseRoomPosition.h"
#include "rooms/RoomDraw.h"
#include "script/BuiltinAdd.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"

namespace {

void Real(RValue& r, double v) { r = RValue_Real(v); }

// The rectangle is zeroed before the query, so a caller that ignores a false result still sees an
// empty area. A client rectangle starts at 0,0, which makes right and bottom its width and height.
bool ClientRect(RECT* rect) {
    *rect = RECT{};
    return g_Window.handle && GetClientRect(g_Window.handle, rect);
}

// ---- display ----

void F_DisplayGetWidth(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Real(r, g_GRDisplay.outputWidth); }
void F_DisplayGetHeight(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Real(r, g_GRDisplay.outputHeight); }

void F_DisplayGetFrequency(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    // The null device name asks about the display the calling thread runs on. A failed query
    // answers 0 instead of an undefined rate.
    DEVMODEW mode{};
    Real(r, EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &mode) ? double(mode.dmDisplayFrequency) : 0.0);
}

// The three constant handlers below serve names that have no effect or a fixed answer here, such
// as window_set_sizeable and window_get_visible. F_Nothing leaves the result slot untouched, while
// the other two write a number.
void F_Zero(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Real(r, 0); }
void F_One(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Real(r, 1); }
void F_Nothing(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

void F_DisplayReset(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // Only the low byte counts: 260 becomes 4.
    const uint32_t level = uint32_t(Arg_GetInt32(args, 0)) & 0xFF;
    const bool vsync = Arg_GetBool(args, 1);
    // A level is kept when it shares a bit with the supported mask, otherwise multisampling is
    // turned off. With a mask of 14, level 4 stays 4, while level 16 gives 0.
    g_GRDisplay.multisampleCount = level != 0 && (level & g_GRDisplay.multisampleMask) ? level : 0;
    g_DisplayTiming.vsync = vsync;
    // No device call is made here; the handler stores the settings and arms the countdown that
    // stands for the pending reset.
    g_DisplayResetCountdown = 1;
}

// Screen coordinates, unlike window_mouse_get_x, which reads the input state's device position.
// The point starts at zero, so a failed query answers 0.
void F_DisplayMouseGetX(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    POINT p{};
    GetCursorPos(&p);
    Real(r, p.x);
}
void F_DisplayMouseGetY(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    POINT p{};
    GetCursorPos(&p);
    Real(r, p.y);
}

void F_DisplayMouseSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t x = Arg_GetInt32(args, 0), y = Arg_GetInt32(args, 1);
    // The pointer is moved only while the window is active, so a game in the background does not
    // pull it away from another program.
    if (g_SharedBlock && g_SharedBlock->windowActive) SetCursorPos(x, y);
}

void F_DrawEnableDrawevent(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    g_DisplayTiming.drawEventsEnabled = Arg_GetBool(args, 0);
}

void F_DisplaySetTimingMethod(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t method = Arg_GetInt32(args, 0);
    // Accepted methods are 0, 1 and 2; for other values the previous method stays in force without
    // an error.
    if (method >= 0 && method <= 2) g_DisplayTiming.timingMethod = method;
}
void F_DisplayGetTimingMethod(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    Real(r, g_DisplayTiming.timingMethod);
}
void F_DisplaySetSleepMargin(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    g_SleepMargin = Arg_GetInt32(args, 0);
}
void F_DisplayGetSleepMargin(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Real(r, g_SleepMargin.load()); }

// ---- window ----

void F_WindowSetFullscreen(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetFullscreen(Arg_GetBool(args, 0));
}
void F_WindowGetFullscreen(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    // Without a shared block the answer is 0, the same as for a windowed game.
    Real(r, g_SharedBlock && g_SharedBlock->fullscreen ? 1 : 0);
}
void F_WindowSetShowborder(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetShowBorder(Arg_GetBool(args, 0));
}
void F_WindowGetShowborder(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    // The answer comes from comparing the current style with the bordered one, not from a separate
    // flag, so any other style reads as borderless.
    Real(r, g_Window.style == g_Window.borderedStyle ? 1 : 0);
}
void F_WindowSetCaption(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetCaption(Arg_GetString(args, 0));
}
void F_WindowGetCaption(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetString(&r, Window_GetCaption());
}
void F_WindowSetCursor(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetCursor(Arg_GetInt32(args, 0));
}
void F_WindowGetCursor(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Real(r, g_Window.cursorCode); }
void F_WindowSetColour(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // The top byte is forced to 255 whatever the script passes, and the getter masks it off again.
    // Setting 255 stores 0xFF0000FF and reads back as 255.
    g_WindowColour = uint32_t(Arg_GetInt32(args, 0)) | 0xFF000000u;
}
void F_WindowGetColour(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    Real(r, g_WindowColour & 0xFFFFFFu);
}
void F_WindowEnableBorderlessFullscreen(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const bool on = Arg_GetBool(args, 0);
    // The setting lives in the shared block; without one the call has no effect and the getter
    // keeps answering 0.
    if (g_SharedBlock) g_SharedBlock->borderlessFullscreen = on ? 1 : 0;
}
void F_WindowGetBorderlessFullscreen(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    Real(r, g_SharedBlock && g_SharedBlock->borderlessFullscreen ? 1 : 0);
}

// One handler body for the four size limits: the member pointer picks the field at compile time,
// so each registered name gets its own instance. The value is stored as given, and the window is
// not resized here.
template <int32_t SharedTavellBlock::*Field> void F_WindowSetLimit(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t value = Arg_GetInt32(args, 0);
    if (g_SharedBlock) g_SharedBlock->*Field = value;
}

void F_WindowSetPosition(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetPosition(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}
void F_WindowSetSize(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetSize(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}
void F_WindowSetRectangle(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t x = Arg_GetInt32(args, 0), y = Arg_GetInt32(args, 1), w = Arg_GetInt32(args, 2),
                  h = Arg_GetInt32(args, 3);
    Window_SetPosition(x, y);
    Window_SetSize(w, h);
    // Set on each call, even when the new size equals the old one.
    g_WindowDisplay.sizeChanged = true;
}

void F_WindowCenter(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    // A fullscreen window has no position to centre, and the calls below need a real window
    // handle.
    if ((g_SharedBlock && g_SharedBlock->fullscreen) || !g_Window.handle) return;
    RECT rect{};
    // This is the outer rectangle including the frame, so the whole window is centred and not just
    // its drawing area.
    GetWindowRect(g_Window.handle, &rect);
    // In wallpaper mode the window stays where it is.
    if (g_CommandLine.wallpaper) return;
    const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top;
    // On a 1920 by 1080 display, an 816 by 639 window goes to 552, 220. A window larger than the
    // display gets a negative corner, so it overhangs both sides equally. The flags make the call
    // ignore the zero size and the null insert-after handle, leaving size and stacking order
    // alone.
    SetWindowPos(g_Window.handle, nullptr, (g_GRDisplay.outputWidth - w) / 2, (g_GRDisplay.outputHeight - h) / 2, 0,
                 0, SWP_NOSIZE | SWP_NOZORDER);
}

void F_WindowGetX(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    POINT p{};
    // Converting the client origin 0,0 gives the screen position of the drawing area's top left
    // corner, not that of the frame. Without a window the point stays 0,0.
    if (g_Window.handle) ClientToScreen(g_Window.handle, &p);
    Real(r, p.x);
}
void F_WindowGetY(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    POINT p{};
    if (g_Window.handle) ClientToScreen(g_Window.handle, &p);
    Real(r, p.y);
}
void F_WindowGetWidth(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    RECT rect;
    if (!ClientRect(&rect)) {
        // The failure is logged and answered with 0, so the script goes on with an empty width.
        g_DebugConsole.Output("GetClientRect failed (%d)\n", int(GetLastError()));
        Real(r, 0);
        return;
    }
    Real(r, rect.right - rect.left);
}
void F_WindowGetHeight(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    RECT rect;
    // The result can be ignored because ClientRect has already zeroed the rectangle, so a failure
    // gives height 0.
    ClientRect(&rect);
    Real(r, rect.bottom - rect.top);
}

// Per monitor: the part of the rectangle on it (zeros when they only touch or miss) and the monitor's rectangle.
void F_WindowGetVisibleRects(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    const double x1 = Arg_GetReal(args, 0), y1 = Arg_GetReal(args, 1), x2 = Arg_GetReal(args, 2),
                 y2 = Arg_GetReal(args, 3);
    std::vector<double> values;
    for (const RECT& m : g_Window.monitors) {
        const double ix1 = std::max(x1, double(m.left)), iy1 = std::max(y1, double(m.top));
        const double ix2 = std::min(x2, double(m.right)), iy2 = std::min(y2, double(m.bottom));
        // With monitors spanning 0 to 1920 and 1920 to 3840, a rectangle from x 1800 to 2100
        // yields 1800 to 1920 on the first and 1920 to 2100 on the second. The strict comparison
        // rejects overlaps of zero width or height.
        if (ix1 < ix2 && iy1 < iy2)
            values.insert(values.end(), {ix1, iy1, ix2, iy2});
        else
            values.insert(values.end(), {0, 0, 0, 0});
        // Both branches above add four numbers and this adds four more, so monitor n always starts
        // at index 8 * n. Scripts can rely on that stride only while the zero filler is kept.
        values.insert(values.end(), {double(m.left), double(m.top), double(m.right), double(m.bottom)});
    }
    // The array is flat, not nested, and has no elements when the monitor list is empty.
    Array_CreateReals(&r, int32_t(values.size()), values.data());
}

void F_WindowMinimise(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    if (g_Window.handle) ShowWindow(g_Window.handle, SW_MINIMIZE);
}
void F_WindowRestore(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    // Besides undoing a minimise, SW_RESTORE also brings a maximised window back to its normal
    // size.
    if (g_Window.handle) ShowWindow(g_Window.handle, SW_RESTORE);
}

// ---- window mouse ----

void F_WindowMouseGetX(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Real(r, g_InputState.deviceX[0]); }
void F_WindowMouseGetY(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { Real(r, g_InputState.deviceY[0]); }
void F_WindowMouseSet(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    Window_SetMousePosition(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}
void F_WindowMouseSetLocked(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const bool on = Arg_GetBool(args, 0);
    // A repeated call with the same state must not restart the skip count below.
    if (on == g_MouseLocked) return;
    // The count is loaded on unlocking as well as on locking, before the flag changes.
    g_InputState.lockSkipCount = 10;
    g_MouseLocked = on;
    // The cursor code itself does not change; it is applied again after the flag is set, so that
    // Window_SetCursor runs under the new lock state.
    Window_SetCursor(g_Window.cursorCode);
}
// Answers with a boolean value, where the other yes-or-no getters here answer with the number 1 or
// 0.
void F_WindowMouseGetLocked(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { r = RValue_Bool(g_MouseLocked); }
void F_WindowMouseGetDeltaX(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    Real(r, g_InputState.mouseDeltaX);
}
void F_WindowMouseGetDeltaY(RValue& r, CInstance*, CInstance*, int32_t, RValue*) {
    Real(r, g_InputState.mouseDeltaY);
}

// Converts the window mouse position into room coordinates through the view given by the first
// argument. Both axes are computed each time and the flag picks one; they start at 0, which is the
// answer if the conversion writes nothing.
void ViewMouse(RValue& r, RValue* args, bool y) {
    int32_t rx = 0, ry = 0;
    View_WindowToRoom(Arg_GetInt32(args, 0), g_InputState.deviceX[0], g_InputState.deviceY[0], &rx, &ry, true);
    Real(r, y ? ry : rx);
}
void F_WindowViewMouseGetX(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) { ViewMouse(r, args, false); }
void F_WindowViewMouseGetY(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) { ViewMouse(r, args, true); }

void ViewsMouse(RValue& r, bool y) {
    int32_t x = g_InputState.deviceX[0], yy = g_InputState.deviceY[0];
    // The two variables are input and output at once: they go in as window coordinates and come
    // back as room coordinates. Without a current room they are left alone, so the raw window
    // position is returned.
    if (Room_Current()) Mouse_GetRoomPosition(&x, &yy);
    Real(r, y ? yy : x);
}
void F_WindowViewsMouseGetX(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { ViewsMouse(r, false); }
void F_WindowViewsMouseGetY(RValue& r, CInstance*, CInstance*, int32_t, RValue*) { ViewsMouse(r, true); }

// ---- screenshots ----

// Saves a rectangle of the current target as a PNG file with opaque pixels; other formats than 8-bit RGBA are
// refused with the caller's message.
void SaveRect(const char* name, int32_t x, int32_t y, int32_t w, int32_t h, const char* caller) {
    // Draws still queued in the batch must reach the target before it is read, or the picture
    // would lack them.
    GR_Batch_Flush();
    D3DTexture* target = GR_Target_Top().colour[0];
    const uint32_t format = target ? target->format : kTexFormat_RGBA8;
    uint8_t* pixels = target ? GR_Texture_ReadPixels(target, x, y, w, h) : nullptr;
    // Covers both a missing target and a failed read; no file is written and no error is raised.
    if (!pixels) return;
    if (format != kTexFormat_RGBA8) {
        Error_Raise("%s() trying to save screen from surface with unsupported format %s", caller,
                    GR_Surface_FormatName(format));
        // The pixels were read before the format check, so this path owns the array and must free
        // it too.
        delete[] pixels;
        return;
    }
    // Alpha is the fourth byte of each pixel: a 2 by 1 image has its bytes 3 and 7 set. Widening
    // each factor to size_t first keeps the product out of 32-bit arithmetic.
    for (size_t i = 3; i < size_t(w) * size_t(h) * 4; i += 4) pixels[i] = 255;
    write_png_file(name, pixels, w, h);
    delete[] pixels;
}

void F_ScreenSave(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    int32_t p[4];
    // Filled as left, top, right, bottom: 240, 0, 1680, 1080 saves 1440 by 1080 pixels starting at
    // 240, 0. An empty or inverted rectangle saves nothing.
    Display_GetApplicationPosition(p);
    if (p[2] - p[0] > 0 && p[3] - p[1] > 0) SaveRect(name, p[0], p[1], p[2] - p[0], p[3] - p[1], "screen_save");
}

void F_ScreenSavePart(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const char* name = Arg_GetString(args, 0);
    // In 64 bits: a negative corner added to a negative size must not wrap round to a large one.
    int64_t x = Arg_GetInt32(args, 1), y = Arg_GetInt32(args, 2), w = Arg_GetInt32(args, 3), h = Arg_GetInt32(args, 4);
    // The part left of the window is cut off the width, not shifted into view: x -10 with width
    // 100 becomes x 0 with width 90. The same is done for the top edge.
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (y < 0) {
        h += y;
        y = 0;
    }
    RECT client;
    if (!ClientRect(&client)) {
        g_DebugConsole.Output("GetClientRect failed (%d)\n", int(GetLastError()));
        // An empty client area makes both limits below zero or less, so nothing is saved after a
        // failed query.
        client = RECT{};
    }
    // The right and bottom edges are clipped to the client area: in an 800 wide window, x 750 with
    // width 100 leaves 50. A start beyond the edge gives a negative width.
    w = std::min(w, int64_t(client.right - client.left) - x);
    h = std::min(h, int64_t(client.bottom - client.top) - y);
    // Past this test the corner lies inside the client area and the size is at most that of the
    // area, so the casts back to 32 bits lose nothing.
    if (w >= 1 && h >= 1)
        SaveRect(name, int32_t(x), int32_t(y), int32_t(w), int32_t(h), "screen_save_part");
}

}  // namespace

// Binds the script names to the handlers. The handlers ignore their count parameter and index the
// arguments directly, so the number given with Function_Add has to cover the highest index read:
// window_set_rectangle reads 0 to 3 and is registered with 4.
void InitDisplayWindowFunctions() {
    Function_Add("display_get_width", F_DisplayGetWidth, 0);
    Function_Add("display_get_height", F_DisplayGetHeight, 0);
    Function_Add("display_get_frequency", F_DisplayGetFrequency, 0);
    Function_Add("display_get_orientation", F_Zero, 0);
    Builtin_Add<F_DisplayReset, 2>("display_reset", 1);
    Function_Add("display_mouse_get_x", F_DisplayMouseGetX, 0);
    Function_Add("display_mouse_get_y", F_DisplayMouseGetY, 0);
    Function_Add("display_mouse_set", F_DisplayMouseSet, 2);
    Function_Add("draw_enable_drawevent", F_DrawEnableDrawevent, 1);
    Function_Add("display_set_windows_alternate_sync", F_Zero, 1);
    Function_Add("display_set_ui_visibility", F_Zero, 1);
    Function_Add("display_set_timing_method", F_DisplaySetTimingMethod, 1);
    Function_Add("display_get_timing_method", F_DisplayGetTimingMethod, 0);
    Function_Add("display_set_sleep_margin", F_DisplaySetSleepMargin, 1);
    Function_Add("display_get_sleep_margin", F_DisplayGetSleepMargin, 0);
    // Names bound to F_Nothing stay callable, so scripts that use them run on without effect.
    Function_Add("window_set_visible", F_Nothing, 1);
    Function_Add("window_get_visible", F_One, 0);
    Function_Add("window_set_fullscreen", F_WindowSetFullscreen, 1);
    Function_Add("window_get_fullscreen", F_WindowGetFullscreen, 0);
    Function_Add("window_set_showicons", F_Nothing, 1);
    Function_Add("window_get_showicons", F_Zero, 0);
    Function_Add("window_set_stayontop", F_Nothing, 1);
    Function_Add("window_get_stayontop", F_Zero, 0);
    Function_Add("window_set_sizeable", F_Nothing, 1);
    Function_Add("window_get_sizeable", F_Zero, 0);
    Function_Add("window_set_showborder", F_WindowSetShowborder, 1);
    Function_Add("window_get_showborder", F_WindowGetShowborder, 0);
    Function_Add("window_set_caption", F_WindowSetCaption, 1);
    Function_Add("window_get_caption", F_WindowGetCaption, 0);
    Function_Add("window_set_cursor", F_WindowSetCursor, 1);
    Function_Add("window_get_cursor", F_WindowGetCursor, 0);
    // Both spellings share one handler, here and for window_minimise, so they cannot drift apart.
    Function_Add("window_set_color", F_WindowSetColour, 1);
    Function_Add("window_set_colour", F_WindowSetColour, 1);
    Function_Add("window_get_color", F_WindowGetColour, 0);
    Function_Add("window_get_colour", F_WindowGetColour, 0);
    Function_Add("window_enable_borderless_fullscreen", F_WindowEnableBorderlessFullscreen, 1);
    Function_Add("window_get_borderless_fullscreen", F_WindowGetBorderlessFullscreen, 0);
    Function_Add("window_set_min_width", F_WindowSetLimit<&SharedTavellBlock::minWidth>, 1);
    Function_Add("window_set_max_width", F_WindowSetLimit<&SharedTavellBlock::maxWidth>, 1);
    Function_Add("window_set_min_height", F_WindowSetLimit<&SharedTavellBlock::minHeight>, 1);
    Function_Add("window_set_max_height", F_WindowSetLimit<&SharedTavellBlock::maxHeight>, 1);
    Function_Add("window_set_position", F_WindowSetPosition, 2);
    Function_Add("window_set_size", F_WindowSetSize, 2);
    Function_Add("window_set_rectangle", F_WindowSetRectangle, 4);
    Function_Add("window_center", F_WindowCenter, 0);
    Function_Add("window_default", F_Nothing, 0);
    Function_Add("window_get_x", F_WindowGetX, 0);
    Function_Add("window_get_y", F_WindowGetY, 0);
    Function_Add("window_get_width", F_WindowGetWidth, 0);
    Function_Add("window_get_height", F_WindowGetHeight, 0);
    Function_Add("window_get_visible_rects", F_WindowGetVisibleRects, 4);
    Function_Add("window_minimise", F_WindowMinimise, 0);
    Function_Add("window_minimize", F_WindowMinimise, 0);
    Function_Add("window_restore", F_WindowRestore, 0);
    Function_Add("window_mouse_get_x", F_WindowMouseGetX, 0);
    Function_Add("window_mouse_get_y", F_WindowMouseGetY, 0);
    Function_Add("window_mouse_set", F_WindowMouseSet, 2);
    Function_Add("window_mouse_set_locked", F_WindowMouseSetLocked, 1);
    Function_Add("window_mouse_get_locked", F_WindowMouseGetLocked, 0);
    Function_Add("window_mouse_get_delta_x", F_WindowMouseGetDeltaX, 0);
    Function_Add("window_mouse_get_delta_y", F_WindowMouseGetDeltaY, 0);
    Function_Add("window_view_mouse_get_x", F_WindowViewMouseGetX, 1);
    Function_Add("window_view_mouse_get_y", F_WindowViewMouseGetY, 1);
    // Setting the mouse through a view has no effect, although the matching getters do real
    // conversions.
    Function_Add("window_view_mouse_set", F_Nothing, 3);
    Function_Add("window_views_mouse_get_x", F_WindowViewsMouseGetX, 0);
    Function_Add("window_views_mouse_get_y", F_WindowViewsMouseGetY, 0);
    Function_Add("window_views_mouse_set", F_Nothing, 2);
    Function_Add("screen_save", F_ScreenSave, 1);
    Function_Add("screen_save_part", F_ScreenSavePart, 5);
}
