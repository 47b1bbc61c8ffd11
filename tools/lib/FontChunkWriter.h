#pragma once
// Writes the FONT chunk (fonts) into a game data file made by GameDataWriter: a count, one record offset per slot
// (0 for an empty slot), and each record in the layout of the file's version (17 and later: float size, ascender
// offset, ascender, SDF spread and line height; before: integer size). Glyph images lie on a TPAG entry written
// before.
//
//   TexturePageEntries list = TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 64, 16, page)});
//   FontSpec f = FontSpec::Make("fnt_main", "Sans", 0);          // glyph sheet: entry 0 of the list
//   f.glyphs = {FontGlyphSpec::Cell('A', 0, 0, 8, 12, 9)};
//   FontChunk_Add(w, list, {f});
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class GameDataWriter;
struct TexturePageEntries;

struct FontGlyphSpec {
    uint16_t character = 0;
    uint16_t x = 0, y = 0;
    int16_t width = 0, height = 0, shift = 0, offset = 0, yOffset = 0;
    std::vector<std::pair<uint16_t, int16_t>> kerning; // (preceding character, amount), sorted
    // Kerning count written in place of kerning.size() when >= 0 (malformed records for the fuzzer's seeds).
    int32_t countOverride = -1;
    static FontGlyphSpec Cell(uint16_t c, uint16_t x, uint16_t y, int16_t w, int16_t h, int16_t shift) {
        FontGlyphSpec g;
        g.character = c;
        g.x = x;
        g.y = y;
        g.width = w;
        g.height = h;
        g.shift = shift;
        return g;
    }
};

struct FontSpec {
    bool present = true; // false: a zero record offset (an empty slot)
    std::string name, faceName;
    float size = 12.0f;
    bool bold = false, italic = false;
    uint32_t range = 32; // first character, charset << 16, (antialias + 1) << 24
    uint32_t last = 127;
    int32_t entry = -1; // TPAG list index of the glyph sheet, -1 none
    float xScale = 1.0f, yScale = 1.0f;
    int32_t ascenderOffset = 0, ascender = 0, sdfSpread = 0, lineHeight = 0;
    std::vector<FontGlyphSpec> glyphs; // ascending by character
    static FontSpec Make(std::string name, std::string face, int32_t entry) {
        FontSpec f;
        f.name = std::move(name);
        f.faceName = std::move(face);
        f.entry = entry;
        return f;
    }
};

// Adds the FONT chunk with these records (font id = position in the list), in the layout of the writer's version.
void FontChunk_Add(GameDataWriter& writer, const TexturePageEntries& list, const std::vector<FontSpec>& fonts);

// Small game data files with fonts of both layouts: seeds for the font reader's fuzzer.
std::vector<std::vector<uint8_t>> FontChunk_SeedFiles();
