/*
 * Looks images up in a byte table and turns one of them into a texture. Lookups go through
 * g_table, so until BuiltinImageTable_MakeCurrent has run the count is 0 and a lookup returns
 * false.
 */
#include "graphics/BuiltinImageTable.h"

#include "graphics/TexturePage.h"

int32_t g_DebugOverlayTexture = -1;

namespace {

constexpr int32_t kDebugOverlayImage = 15;

// The player carries no images of its own: its table holds none.
const uint8_t kProgramTable[4] = {0, 0, 0, 0};
const uint8_t* g_table = nullptr;

uint32_t U32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace

void BuiltinImageTable_MakeCurrent() {
    g_table = kProgramTable;
}

int32_t BuiltinImageTable_Count() {
    return g_table ? int32_t(U32(g_table)) : 0;
}

bool BuiltinImageTable_Image(int32_t index, const uint8_t** data, uint32_t* size) {
    if (!g_table || index < 0 || index >= BuiltinImageTable_Count())
        return false;
    // Skips the 4-byte count, then 8 bytes per entry: entry 2 starts at byte 20, its offset field
    // at byte 24.
    const uint8_t* e = g_table + 4 + size_t(index) * 8;
    *size = U32(e);
    *data = g_table + U32(e + 4);
    return true;
}

void BuiltinImageTable_CreateDebugOverlayTexture() {
    if (GR_Texture_Entry(g_DebugOverlayTexture) || BuiltinImageTable_Count() <= kDebugOverlayImage)
        return;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (BuiltinImageTable_Image(kDebugOverlayImage, &data, &size))
        g_DebugOverlayTexture = GR_Texture_CreateFromImageData(data, size);
}
