#pragma once
// Writes the texture chunks of a game data file made by GameDataWriter: the texture page entries (TPAG), the
// texture groups (TGIN) and the embedded images (EMBI). The pages themselves are GameDataWriter::AddTexturePage
// (TXTR, written last, after these).
//
//   GameDataWriter w;
//   int page = w.AddTexturePage(64, 64, PNG_EncodeRGBA(pixels, 64, 64));
//   TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 16, 16, page)});  // entry 0
//   EmbeddedImages_Add(w, list, {{"fallbacktexture", 0}});
//   TextureGroups_Add(w, {{"grp_level", "", ".png", 1, {page}}});
#include <cstdint>
#include <string>
#include <vector>

class ChunkBuilder;
class GameDataWriter;

// A 22-byte texture page entry (page: the page's index in TXTR).
struct TPESpec {
    int16_t x = 0, y = 0, width = 0, height = 0;
    int16_t xOffset = 0, yOffset = 0;
    uint16_t cropWidth = 0, cropHeight = 0, frameWidth = 0, frameHeight = 0;
    int16_t page = 0;
    // A w x h rectangle at (x, y) of the page, uncropped and unscaled.
    static TPESpec Rect(int16_t x, int16_t y, int16_t w, int16_t h, int16_t page) {
        TPESpec e;
        e.x = x;
        e.y = y;
        e.width = w;
        e.height = h;
        e.cropWidth = e.frameWidth = uint16_t(w);
        e.cropHeight = e.frameHeight = uint16_t(h);
        e.page = page;
        return e;
    }
};

// Where the entries of a TPAG chunk lie, for the chunks that refer to them.
struct TexturePageEntries {
    const ChunkBuilder* chunk = nullptr;
    std::vector<size_t> positions; // of entry i inside the chunk
};
// TPAG: a count, then the offsets of the entries (written after the list). Entry i of the list is entries[i].
TexturePageEntries TexturePageEntries_Add(GameDataWriter& writer, const std::vector<TPESpec>& entries);

struct TextureGroupSpec {
    std::string name;           // empty: offset 0
    std::string directory;      // empty: offset 0
    std::string extension;      // empty: offset 0
    uint32_t loadType = 0;      // 0 default, 1 dynamic
    std::vector<int32_t> pages; // page indices of TXTR
    std::vector<int32_t> sprites, fonts, tilesets;
};
// TGIN of that version with the groups in order.
void TextureGroups_Add(GameDataWriter& writer, const std::vector<TextureGroupSpec>& groups, uint32_t version = 1);

struct EmbeddedImageSpec {
    std::string name;
    uint32_t entry; // index in the TPAG list
};
// EMBI (version 1): the images' names and the offsets of their entries in the TPAG list.
void EmbeddedImages_Add(GameDataWriter& writer, const TexturePageEntries& entries,
                        const std::vector<EmbeddedImageSpec>& images);
