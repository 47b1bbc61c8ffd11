#pragma once
// A font of the game data rendered from a TrueType face when the game is written: the glyphs of a range of
// characters drawn through FreeType onto a sheet of their own, with the glyph records of a FONT entry that shows
// them (FontChunkWriter.h). The sheet goes onto a texture page; the font's TPAG entry is the sheet's rectangle
// there, as the glyph positions are relative to it.
//
//   FontSheet s;
//   FontSheet_Render("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 12, 32, 126, {}, 0, &s, &error);
//   s.font.name = "fnt_small";
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/lib/FontChunkWriter.h"

struct FontSheet {
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels; // pixel words, red in the low byte
    FontSpec font;                // glyphs, size and line height; name and entry are the caller's
};

// Row colour of a glyph: y from the line's top, of lineHeight rows; alpha is taken from the glyph's coverage.
using FontSheetFill = std::function<uint32_t(int32_t y, int32_t lineHeight)>;

// Renders characters first..last of the face at pixelHeight pixels per em. Glyphs are filled with fill (white when
// empty); an outline colour with a non-zero alpha byte rings every glyph with one pixel of it. False with *error
// when the face cannot be read.
bool FontSheet_Render(const std::string& facePath, int32_t pixelHeight, uint16_t first, uint16_t last,
                      const FontSheetFill& fill, uint32_t outline, FontSheet* out, std::string* error);
