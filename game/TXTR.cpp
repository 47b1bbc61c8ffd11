#include "game/TXTR.h"

#include "core/ConsoleOutput.h"

std::vector<TexturePage> g_TexturePages;

bool TXTR_RewritePageEntries(const std::vector<int32_t>& textureIds) {
    if (!g_TPAGChunk) return true;
    ChunkView list{GameData_Tag("TPAG"), g_TPAGChunk, g_TPAGSize, static_cast<uint32_t>(g_TPAGChunk - g_GameFile.base)};
    uint32_t count;
    if (!GameData_ChunkCount(list, 4, &count)) return false;
    for (uint32_t i = 0; i < count; i++) {
        uint32_t off = GameData_U32(list.data + 4 + 4ull * i);
        if (!GameData_InFile(off, 22)) {
            GameData_Fail("TPAG: texture page entry %u at offset %u lies outside the file", i, off);
            return false;
        }
        uint8_t* field = g_GameFile.base + off + 20;
        int16_t index = static_cast<int16_t>(field[0] | (field[1] << 8));
        if (index >= 0 && static_cast<size_t>(index) < textureIds.size()) {
            uint16_t id = static_cast<uint16_t>(textureIds[static_cast<size_t>(index)]);
            field[0] = static_cast<uint8_t>(id);
            field[1] = static_cast<uint8_t>(id >> 8);
        } else {
            g_DebugConsole.Output("what!!!!\n");
        }
    }
    return true;
}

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
