/*
 * Turns touches inside on-screen rectangles into key and mouse button input, and lets scripts add,
 * show, hide and delete those rectangles. Everything works on g_VirtualKeys, a fixed table whose
 * records are taken and released through their flags. VirtualKeys_Update tests the touches against
 * the table, compares the outcome with the pass before and lets Hold write the frame state.
 * VirtualKeys_Draw turns the visible records into triangles, and the save and load functions move
 * the table through a stream. Until VirtualKeys_Init has run, adding a key fails and the update
 * and draw passes do nothing.
 */
#include "input/VirtualKeys.h"

#include <cmath>
#include <cstring>

#include "core/ByteStream.h"
#include "graphics/backend/Display.h"
#include "graphics/backend/VertexBuilder.h"
#include "debug/DebugOverlay.h"
#include "graphics/AppSurfaceState.h"
#include "input/InputHooks.h"
#include "input/InputState.h"
#include "os/user32/User32.h"
#include "rooms/GUISpace.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "core/WrappingInt.h"

VirtualKeyTable g_VirtualKeys;

namespace {

// The word is i / 32 and the bit i % 32: key 37 is bit 5 of word 1.
bool Bit(const uint32_t* set, int i) { return (set[i >> 5] >> (i & 31)) & 1; }

// Applies one key's touch state to the frame state. A touch writes down again on every pass and
// pressed just on the pass where it began. Untouched and unchanged writes nothing, so a key held
// on the real keyboard is left alone.
void Hold(int32_t code, int32_t button, bool touched, bool changed) {
    InputFrameState& f = g_InputState.frame;
    if (code != 0) {
        // A non-zero code that is out of range is dropped here; it doesn't fall through to the
        // button.
        if (code < 0 || code >= kInputKeyCount) return;
        if (touched) {
            f.keyDown[code] = 1;
            if (changed) f.keyPressed[code] = 1;
        } else if (changed) {
            f.keyDown[code] = 0;
            f.keyReleased[code] = 1;
        }
        return;
    }
    // Reached with key code 0. VirtualKey_Add stores button 0, so a key added with code 0 stops
    // here and has no effect.
    if (button < 1 || button > kInputButtonCount) return;
    if (touched) {
        f.buttonDown[0][button - 1] = 1;
        if (changed) f.buttonPressed[0][button - 1] = 1;
    } else if (changed) {
        f.buttonReleased[0][button - 1] = 1;
    }
}

}  // namespace

void VirtualKeys_Init() {
    // Releases an earlier table first, so a second call neither leaks it nor keeps its touch bits.
    VirtualKeys_Free();
    // The empty parentheses zero the records, and flags 0 is what marks a record as free.
    g_VirtualKeys.keys = new VirtualKey[kVirtualKeyCount]();
    for (int i = 0; i < kVirtualKeyCount; ++i) g_VirtualKeys.keys[i].index = static_cast<int16_t>(i);
    g_VirtualKeys.count = kVirtualKeyCount;
}

void VirtualKeys_Free() {
    delete[] g_VirtualKeys.keys;
    // Resets the pointer, the count and both bit sets together, so calling this twice is harmless:
    // delete[] on null does nothing.
    g_VirtualKeys = VirtualKeyTable{};
}

void VirtualKeys_Clear() {
    for (int32_t i = 0; g_VirtualKeys.keys && i < g_VirtualKeys.count; ++i) g_VirtualKeys.keys[i].flags = 0;
}

VirtualKey* VirtualKey_FromHandle(int32_t handle) {
    // Handles start at 1, which leaves 0 and negative numbers free to mean no key.
    if (!g_VirtualKeys.keys || handle < 1 || handle > g_VirtualKeys.count) return nullptr;
    return &g_VirtualKeys.keys[handle - 1];
}

int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t keyCode) {
    if (!g_VirtualKeys.keys) return -1;
    // The lowest free record is taken, so handles are reused: with 1, 2 and 3 in use, deleting 2
    // makes the next added key 2 again.
    for (int i = 0; i < g_VirtualKeys.count; ++i) {
        VirtualKey& k = g_VirtualKeys.keys[i];
        if (k.flags != 0) continue;
        k.left = x;
        k.top = y;
        k.width = width;
        k.height = height;
        // Summed as the 32-bit words they are stored in: a rectangle past the integer range wraps around.
        k.right = Int32_WrapAdd(x, width);
        k.bottom = Int32_WrapAdd(y, height);
        k.keyCode = keyCode;
        k.reserved[0] = k.reserved[1] = 0;
        k.button = 0;
        // Visible is left off. The key still reacts to touches, because VirtualKeys_Update looks
        // at the in-use flag alone.
        k.flags = kVirtualKey_InUse;
        return i + 1;
    }
    return -1;
}

void VirtualKeys_Update() {
    VirtualKeyTable& t = g_VirtualKeys;
    if (!t.keys) return;
    // The touched set is rebuilt from nothing on each pass, while the previous set carries over to
    // give the changes.
    std::memset(t.touched, 0, sizeof t.touched);
    const float (&m)[4][4] = g_WindowToGUI;
    for (TouchRecord& r : g_InputState.previousTouches) {
        if (!(r.flags & kTouchInUse)) continue;
        const float x = static_cast<float>(r.x), y = static_cast<float>(r.y);
        // The cast drops the fraction toward zero, so -0.5 becomes 0, where the floor used for the
        // mouse's GUI position gives -1.
        const int32_t gx = static_cast<int32_t>(x * m[0][0] + y * m[1][0] + m[3][0]);
        const int32_t gy = static_cast<int32_t>(x * m[0][1] + y * m[1][1] + m[3][1]);
        for (int i = 0; i < t.count; ++i) {
            const VirtualKey& k = t.keys[i];
            if (!(k.flags & kVirtualKey_InUse)) continue;
            // Right and bottom are exclusive: a key at 0 with width 100 covers 0 to 99, so two
            // adjoining keys don't share a pixel. The loop goes on after a hit, so one touch can
            // hold several overlapping keys.
            if (k.left <= gx && gx < k.right && k.top <= gy && gy < k.bottom) t.touched[i >> 5] |= 1u << (i & 31);
        }
        r.flags = 0;  // each record of the copy is looked at once
    }
    uint32_t changed[kVirtualKeyCount / 32];
    for (int w = 0; w < kVirtualKeyCount / 32; ++w) {
        // XOR leaves the bits that differ from the last pass. With touched 0110 and previous 0011
        // it gives 0101: key 0 was released and key 2 newly touched.
        changed[w] = t.touched[w] ^ t.previous[w];
        t.previous[w] = t.touched[w];
    }
    // A separate loop, because a key's bit is final only after every touch has been tested.
    for (int i = 0; i < t.count; ++i) {
        const VirtualKey& k = t.keys[i];
        if (!(k.flags & kVirtualKey_InUse)) continue;
        Hold(k.keyCode, k.button, Bit(t.touched, i), Bit(changed, i));
    }
}

int32_t VirtualKeys_BuildVertices(VirtualKeyVertex* out, int32_t windowWidth, int32_t windowHeight, int32_t guiWidth,
                                  int32_t guiHeight, int32_t offsetX, int32_t offsetY) {
    if (!g_VirtualKeys.keys) return 0;
    const float w = static_cast<float>(guiWidth), h = static_cast<float>(guiHeight);
    // The offset is taken off both sides. With a GUI width of 320, a window width of 1280 and an
    // offset of 160 the span is 960, so a GUI x of 80 lands at 80 / 320 * 960 + 160 = 400.
    const float spanX = static_cast<float>(windowWidth - 2 * offsetX),
                spanY = static_cast<float>(windowHeight - 2 * offsetY);
    auto X = [&](int32_t v) { return static_cast<float>(v) / w * spanX + static_cast<float>(offsetX); };
    auto Y = [&](int32_t v) { return static_cast<float>(v) / h * spanY + static_cast<float>(offsetY); };
    int32_t n = 0;
    for (int i = 0; i < g_VirtualKeys.count; ++i) {
        const VirtualKey& k = g_VirtualKeys.keys[i];
        // The same test that VirtualKeys_Draw counts with; the two must agree, or the vertices
        // written would not match the batch space requested.
        if (!(k.flags & kVirtualKey_Visible)) continue;
        const float l = X(k.left), r = X(k.right), t = Y(k.top), b = Y(k.bottom);
        // Two triangles that share the diagonal from the top left to the bottom right corner.
        const float corners[6][2] = {{l, t}, {r, t}, {r, b}, {r, b}, {l, b}, {l, t}};
        for (const auto& c : corners) out[n++] = VirtualKeyVertex{0.0f, 0.0f, 0xFFFFFFFFu, c[0], c[1], 0.5f};
    }
    return n;
}

void VirtualKeys_Draw() {
    if (!g_VirtualKeys.keys) return;
    // Counted up front, both to leave early when nothing is shown and to size the batch request at
    // six vertices per key.
    int32_t visible = 0;
    for (int i = 0; i < g_VirtualKeys.count; ++i)
        visible += (g_VirtualKeys.keys[i].flags & kVirtualKey_Visible) ? 1 : 0;
    if (visible == 0) return;
    // The window's size as the graphics back end sizes its frames; the client area while it has none.
    int32_t ww = g_GRDisplay.windowWidth, wh = g_GRDisplay.windowHeight;
    if (ww <= 0 || wh <= 0) {
        RECT client = {0, 0, 0, 0};
        HWND window = InputHooks_Window();
        if (!window || !GetClientRect(window, &client)) return;
        ww = client.right;
        wh = client.bottom;
    }
    // Either size may still be zero here, as with a minimised window, and then there is nothing to
    // draw on.
    if (ww <= 0 || wh <= 0) return;
    // A GUI size of -1 stands for the window's own size, so GUI and window units are then the same
    // apart from the offsets.
    const int32_t gw = g_GUIWidth == -1 ? ww : g_GUIWidth;
    const int32_t gh = g_GUIHeight == -1 ? wh : g_GUIHeight;
    // The window area the application surface is drawn in when it keeps its aspect ratio.
    int32_t ox = 0, oy = 0;
    const AppSurfaceState& app = g_AppSurfaceState;
    if (g_InputHooks.keepAspect && g_InputHooks.keepAspect() && app.width > 0 && app.height > 0) {
        const double a = static_cast<double>(app.width) / app.height;
        // For a 640x480 surface in a 1920x1080 window, ww / a is 1440, more than 1080, so the bars
        // are at the sides and ox is (1920 - 1440) / 2 = 240. In a 1000x1000 window it is 750, so
        // oy becomes 125.
        if (wh > ww / a) oy = static_cast<int32_t>(std::lround((wh - ww / a) / 2));
        else ox = static_cast<int32_t>(std::lround((ww - a * wh) / 2));
    }
    // All the early returns lie above this call, so that each begin meets its end, also when the
    // batch gives no memory.
    DebugOverlay_BeginRender();
    auto* v = static_cast<VirtualKeyVertex*>(
        GR_Batch_Alloc(kPrimitive_TriangleList, nullptr, static_cast<uint32_t>(sizeof(VirtualKeyVertex)), 6 * visible));
    if (v) {
        VirtualKeyVertex built[6 * kVirtualKeyCount];
        const int32_t n = VirtualKeys_BuildVertices(built, ww, wh, gw, gh, ox, oy);
        std::memcpy(v, built, sizeof(VirtualKeyVertex) * static_cast<size_t>(n));
    }
    DebugOverlay_EndRender();
}

void IO_SaveVirtualKeys(ByteStream* s) {
    s->WriteInt32(kVirtualKeySaveVersion);
    // A table that doesn't exist is saved as an empty one.
    const int32_t count = g_VirtualKeys.keys ? g_VirtualKeys.count : 0;
    s->WriteInt32(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i) {
        const VirtualKey& k = g_VirtualKeys.keys[i];
        // Flags and index share one word, low byte first: flags 3 and index 5 give the bytes 3, 0,
        // 5, 0, which the loader splits as 0x00050003.
        const uint8_t head[4] = {uint8_t(k.flags), uint8_t(k.flags >> 8), uint8_t(uint16_t(k.index)),
                                 uint8_t(uint16_t(k.index) >> 8)};
        s->WriteBytes(head, 4);
        // This order is the file format; the fields array in IO_LoadVirtualKeys must list the same
        // order.
        const int32_t fields[10] = {k.left,        k.top,         k.right,     k.bottom, k.width,
                                    k.height,      k.reserved[0], k.reserved[1], k.keyCode, k.button};
        for (int32_t f : fields) s->WriteInt32(static_cast<uint32_t>(f));
    }
}

bool IO_LoadVirtualKeys(ByteStream* s) {
    if (static_cast<int32_t>(s->ReadInt32()) != kVirtualKeySaveVersion) return false;
    // Loading can come before input start-up, so the table is made when needed.
    if (!g_VirtualKeys.keys) VirtualKeys_Init();
    int32_t count = static_cast<int32_t>(s->ReadInt32());
    if (count < 0) count = 0;
    for (int32_t i = 0; i < count; ++i) {
        // A record is eleven words: a count beyond what the stream still holds ends the table there.
        if (s->size - s->position < 44) break;
        const uint32_t head = s->ReadInt32();
        int32_t fields[10];
        for (int32_t& f : fields) f = static_cast<int32_t>(s->ReadInt32());
        if (i >= kVirtualKeyCount) continue;  // a longer table than this one holds: read past
        VirtualKey& k = g_VirtualKeys.keys[i];
        k.flags = static_cast<uint16_t>(head & 0xFFFF);
        k.index = static_cast<int16_t>(head >> 16);
        k.left = fields[0];
        k.top = fields[1];
        k.right = fields[2];
        k.bottom = fields[3];
        k.width = fields[4];
        k.height = fields[5];
        k.reserved[0] = fields[6];
        k.reserved[1] = fields[7];
        k.keyCode = fields[8];
        k.button = fields[9];
        if (s->position >= s->size) break;
    }
    // Caps the count at the records allocated: a saved count of 200 becomes 128, which keeps the
    // loops over the table in bounds.
    g_VirtualKeys.count = count < kVirtualKeyCount ? count : kVirtualKeyCount;
    return true;
}

namespace {

void F_VirtualKeyAdd(RValue& r, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t x = Arg_GetInt32(args, 0), y = Arg_GetInt32(args, 1);
    const int32_t w = Arg_GetInt32(args, 2), h = Arg_GetInt32(args, 3);
    const int32_t key = Arg_GetInt32(args, 4);
    r = RValue_Real(VirtualKey_Add(x, y, w, h, key));
}

VirtualKey* HandleArg(RValue* args) {
    VirtualKey* k = VirtualKey_FromHandle(Arg_GetInt32(args, 0));
    // The null is still passed back after the error is raised, and the handlers below test it
    // before touching a record.
    if (!k) Error_Raise("Illegal virtual key handle");
    return k;
}

void F_VirtualKeyDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // Clears in-use and visible together, which makes the record free for VirtualKey_Add.
    if (VirtualKey* k = HandleArg(args)) k->flags = 0;
}
void F_VirtualKeyShow(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (VirtualKey* k = HandleArg(args)) k->flags |= kVirtualKey_Visible;
}
void F_VirtualKeyHide(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // The complement is computed as an int, so the cast brings it back to 16 bits. The in-use bit
    // survives, and a hidden key keeps reacting to touches.
    if (VirtualKey* k = HandleArg(args)) k->flags &= static_cast<uint16_t>(~kVirtualKey_Visible);
}

}  // namespace

void InitVirtualKeyFunctions() {
    Function_Add("virtual_key_add", F_VirtualKeyAdd, 5);
    Function_Add("virtual_key_delete", F_VirtualKeyDelete, 1);
    Function_Add("virtual_key_show", F_VirtualKeyShow, 1);
    Function_Add("virtual_key_hide", F_VirtualKeyHide, 1);
}
