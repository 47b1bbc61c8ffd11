#include "game/TXTR.h"

std::vector<TexturePage> g_TexturePages;

bool TXTR_Load(const ChunkView& c) {
    uint32_t count;
    if (!GameData_ChunkCount(c, 4, &count)) return false;
    g_TexturePages.assign(count, TexturePage{});
    for (uint32_t i = 0; i < count; i++) {
        uint32_t off = GameData_U32(c.data + 4 + 4ull * i);
        if (!GameData_InFile(off, 28)) {
            GameData_Fail("TXTR: page %u at offset %u lies outside the file", i, off);
            return false;
        }
        const uint8_t* e = g_GameFile.base + off;
        TexturePage& p = g_TexturePages[i];
        p.flags = GameData_U32(e);
        p.value4 = GameData_U32(e + 4);
        p.dataSize = GameData_U32(e + 8);
        p.width = GameData_U32(e + 12);
        p.height = GameData_U32(e + 16);
        p.value20 = GameData_U32(e + 20);
        uint32_t data = GameData_U32(e + 24);
        if (data) {
            if (!GameData_InFile(data, p.dataSize)) {
                GameData_Fail("TXTR: image data of page %u (offset %u, %u bytes) lies outside the file", i, data,
                              p.dataSize);
                return false;
            }
            p.data = g_GameFile.base + data;
        }
    }
    return true;
}
