#pragma once
// The texture pages of the game data file (TXTR).
#include <cstdint>
#include <vector>

#include "game/GameData.h"

struct TexturePage {
    uint32_t flags;      // bit 0 goes to the image decoder
    uint32_t value4;     // stored on the texture-table entry
    uint32_t dataSize;   // bytes of embedded image data
    uint32_t width, height;
    uint32_t value20;    // stored on the texture-table entry
    const uint8_t* data; // embedded image data, or null for an external page ("texture_%d.zqtex")
};
// The pages in TXTR order (a page's index is its position).
extern std::vector<TexturePage> g_TexturePages;

// Rewrites the page field (u16 at byte 20) of every texture page entry of the TPAG list from a page index to
// the texture id of that page (textureIds[index]); an index outside the pages prints "what!!!!\n" on the debug
// console and is left. False (reported) when the list or an entry lies outside the file.
bool TXTR_RewritePageEntries(const std::vector<int32_t>& textureIds);
// Reads and checks the page entries. The texture table itself belongs to the graphics back end, which makes
// the textures from these pages and rewrites the page indices of the texture page entries.
bool TXTR_Load(const ChunkView& chunk);
