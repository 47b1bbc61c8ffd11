// On-screen virtual keys: rectangles in GUI coordinates that hold a key code (or a mouse button of device 0)
// in the frame state while any touch, or the mouse's left button, is down inside them. A key's handle is its
// record index + 1.
//
//   int32_t h = VirtualKey_Add(0, 0, 100, 100, 37);   // vk_left while touched; hidden until shown
//   VirtualKeys_Update();                             // each frame, after the latch
#pragma once

#include <cstdint>

#include "graphics/backend/VertexBuilder.h"

class ByteStream;

// The vertex the keys are drawn with: the batch's 24-byte one, drawn untextured (colour 0xAABBGGRR).
using VirtualKeyVertex = GR_BatchVertex24;

constexpr int32_t kVirtualKeyCount = 128;
constexpr int32_t kVirtualKeySaveVersion = 854;

enum : uint16_t {
    kVirtualKey_InUse = 1,
    kVirtualKey_Visible = 2,
};

// 44 bytes, as saved.
struct VirtualKey {
    uint16_t flags;
    int16_t index;
    int32_t left, top, right, bottom;
    int32_t width, height;
    int32_t reserved[2];
    int32_t keyCode;  // 0 selects the button field
    int32_t button;   // a mouse button 1..5 of device 0
};
static_assert(sizeof(VirtualKey) == 44, "a virtual key is 44 bytes");

struct VirtualKeyTable {
    VirtualKey* keys = nullptr;  // kVirtualKeyCount records, null before input start-up
    int32_t count = 0;
    uint32_t touched[kVirtualKeyCount / 32] = {};
    uint32_t previous[kVirtualKeyCount / 32] = {};
};
extern VirtualKeyTable g_VirtualKeys;

// Makes the table: every record free except for its index; the count 128.
void VirtualKeys_Init();
void VirtualKeys_Free();
// Frees every key (flags 0), as each room end does: keys added in one room are gone in the next.
void VirtualKeys_Clear();
// The key of a handle for the handle built-ins (1..count), else null.
VirtualKey* VirtualKey_FromHandle(int32_t handle);
// A new hidden key in the first free record: its handle, or -1 when all records are taken.
int32_t VirtualKey_Add(int32_t x, int32_t y, int32_t width, int32_t height, int32_t keyCode);

// The frame pass: the previous-touch copy against the keys, written into the frame copy.
void VirtualKeys_Update();
// Draws every visible key as a white rectangle over the finished frame.
void VirtualKeys_Draw();
// The vertices of the visible keys (six each, table order) for a window and GUI size and the offsets of the
// window area in use; returns the number written (out holds 6 x 128).
int32_t VirtualKeys_BuildVertices(VirtualKeyVertex* out, int32_t windowWidth, int32_t windowHeight, int32_t guiWidth,
                                  int32_t guiHeight, int32_t offsetX, int32_t offsetY);

// The saved form: i32 854, i32 count, then per record i16 flags, i16 index and ten i32.
void IO_SaveVirtualKeys(ByteStream* stream);
// False when the first word is not 854 (nothing else is read). At most 128 records are taken; the rest of a
// longer table is read past.
bool IO_LoadVirtualKeys(ByteStream* stream);

// Registers virtual_key_add, virtual_key_delete, virtual_key_show and virtual_key_hide.
void InitVirtualKeyFunctions();
