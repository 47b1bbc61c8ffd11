// The texture pages of the game data file (TXTR) and the rewrite of the texture page entries (TPAG) and the
// texture groups' lists from page indices to texture ids, once the pages are in the texture table.
//
//   TXTR_Load(txtr, &tpag, &error);   // every page a texture-table entry (decoded when first drawn)
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/DataChunk.h"

// One page record of the chunk (28 bytes).
struct TXTREntry {
    uint32_t flags = 0;    // bit 0: the image is premultiplied when decoded
    uint32_t mipLimit = 0; // stored on the texture-table entry (and on the texture when embedded)
    uint32_t dataSize = 0; // bytes of embedded image data
    uint32_t width = 0, height = 0;
    uint32_t indexInGroup = 0;     // stored on the texture-table entry
    const uint8_t* data = nullptr; // embedded image data, or none for a page in its own file
};
// The pages in chunk order, and the texture id each became.
extern std::vector<TXTREntry> g_TXTRPages;
extern std::vector<int32_t> g_TXTRTextureIds;
// The texture page entries of the TPAG list, in address order (a script's pointer value is one of them or none).
struct TPE;
extern std::vector<const TPE*> g_TXTRPageEntries;

// Reads the pages, makes their texture-table entries, then rewrites the texture page entries of the TPAG list
// (none when the file has no list) and the texture groups read before. False when a page, its data, the list or
// an entry lies outside the file.
bool TXTR_Load(const GR_DataChunk& chunk, const GR_DataChunk* pageEntries, GR_ReadError* error);
// Rewrites the page field (byte 20) of every entry of the TPAG list from a page index to the texture id of that
// page; an index outside the pages prints "what!!!!\n" on the debug console and is left.
bool TXTR_RewritePageEntries(const GR_DataChunk& pageEntries, const std::vector<int32_t>& textureIds,
                             GR_ReadError* error);
void TXTR_Free();
