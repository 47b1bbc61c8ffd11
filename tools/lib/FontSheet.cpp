/*
 * Renders a character range through FreeType, packs the images into rows on a fixed-width sheet
 * and composites fill and outline into the pixels. The work runs in separate passes: all coverage
 * is copied out first, which lets FreeType be shut down early, then positions are assigned, and
 * only then is the sheet's height known and its memory allocated. The glyph records are filled in
 * along with the pixels.
 */
#include "tools/lib/FontSheet.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

namespace {

constexpr int32_t kSheetWidth = 256;
constexpr int32_t kGap = 1; // between glyph images, so that filtered drawing never takes a neighbour's pixels

struct Glyph {
    uint16_t character;
    int32_t width, height, left, top, advance;
    std::vector<uint8_t> coverage; // width x height, padded by the outline's pixel on every side
};

// Reads outside the image count as empty, so the outline search may step one pixel past any edge.
uint8_t At(const Glyph& g, int32_t x, int32_t y) {
    if (x < 0 || y < 0 || x >= g.width || y >= g.height)
        return 0;
    return g.coverage[size_t(y) * size_t(g.width) + size_t(x)];
}

// Fill with alpha a over outline with alpha o, both 0..1; red in the low byte.
uint32_t Over(uint32_t fill, float a, uint32_t outline, float o) {
    // The result is not premultiplied, hence the division by the combined alpha below. With a and
    // o both 0.5 the alpha is 0.75, and a fill channel of 255 over an outline of 0 gives 127.5 /
    // 0.75 = 170.
    const float outA = a + o * (1 - a);
    if (outA <= 0)
        return 0;
    uint32_t out = uint32_t(std::lround(outA * 255)) << 24;
    for (int shift = 0; shift < 24; shift += 8) {
        const float f = float((fill >> shift) & 255), l = float((outline >> shift) & 255);
        out |= uint32_t(std::lround((f * a + l * o * (1 - a)) / outA)) << shift;
    }
    return out;
}

} // namespace

bool FontSheet_Render(const std::string& facePath, int32_t pixelHeight, uint16_t first, uint16_t last,
                      const FontSheetFill& fill, uint32_t outline, FontSheet* out, std::string* error) {
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&lib) != 0) {
        *error = "FreeType does not start";
        return false;
    }
    if (FT_New_Face(lib, facePath.c_str(), 0, &face) != 0 || FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelHeight)) != 0) {
        *error = "cannot read the face " + facePath + " at " + std::to_string(pixelHeight) + " pixels";
        // The face is open here when only setting the size failed; it must be closed before the
        // library.
        if (face)
            FT_Done_Face(face);
        FT_Done_FreeType(lib);
        return false;
    }
    const bool outlined = (outline >> 24) != 0;
    const int32_t pad = outlined ? 1 : 0;
    // FreeType metrics are in 1/64 pixel; adding 63 rounds up, so 705 becomes 12.
    const int32_t ascent = int32_t((face->size->metrics.ascender + 63) >> 6);
    const int32_t lineHeight = int32_t((face->size->metrics.height + 63) >> 6);
    std::vector<Glyph> glyphs;
    // The counter is wider than last, so a range ending at 65535 still terminates.
    for (uint32_t c = first; c <= last; ++c) {
        if (FT_Load_Char(face, c, FT_LOAD_RENDER) != 0)
            continue;
        // FreeType reuses this slot on the next load, so the bitmap has to be copied within this
        // pass.
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        // bitmap_top counts upwards from the baseline while top counts down from the line's top:
        // ascent 12, bitmap_top 9 and pad 1 give 2. The advance is rounded to nearest and does not
        // grow with the outline.
        Glyph g{uint16_t(c),
                0,
                0,
                slot->bitmap_left - pad,
                ascent - slot->bitmap_top - pad,
                int32_t((slot->advance.x + 32) >> 6),
                {}};
        // A blank glyph such as the space stays 0 x 0 but keeps its record, since its advance is
        // still needed.
        if (bm.width > 0 && bm.rows > 0) {
            g.width = int32_t(bm.width) + 2 * pad;
            g.height = int32_t(bm.rows) + 2 * pad;
            g.coverage.assign(size_t(g.width) * size_t(g.height), 0);
            for (uint32_t y = 0; y < bm.rows; ++y)
                for (uint32_t x = 0; x < bm.width; ++x)
                    g.coverage[size_t(y + pad) * size_t(g.width) + size_t(x + pad)] =
                        bm.buffer[size_t(y) * size_t(std::abs(bm.pitch)) + x];
        }
        glyphs.push_back(std::move(g));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);

    // Shelves of glyph images, left to right and top to bottom.
    std::vector<std::pair<int32_t, int32_t>> at;
    int32_t x = 0, y = 0, shelf = 0;
    for (const Glyph& g : glyphs) {
        // A glyph may end exactly at the edge: at x 248 a width of 8 fits, at 250 it starts a new
        // shelf.
        if (x + g.width > kSheetWidth) {
            x = 0;
            y += shelf + kGap;
            shelf = 0;
        }
        at.push_back({x, y});
        x += g.width + kGap;
        shelf = std::max(shelf, g.height);
    }
    out->width = kSheetWidth;
    // At least one row, even when no glyph has an image.
    out->height = std::max(1, y + shelf);
    out->pixels.assign(size_t(out->width) * size_t(out->height), 0);
    // Clears whatever the caller had put in the font, so name and entry must be set after this
    // call.
    out->font = FontSpec{};
    out->font.size = float(pixelHeight);
    out->font.range = first;
    out->font.last = last;
    out->font.lineHeight = lineHeight;
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const Glyph& g = glyphs[i];
        const auto [gx, gy] = at[i];
        for (int32_t yy = 0; yy < g.height; ++yy) {
            // Asked once per row, so colour varies only vertically. The row can be -1 when an
            // outlined glyph reaches the ascent.
            const uint32_t rowFill = fill ? fill(g.top + yy, lineHeight) : 0xFFFFFFFFu;
            for (int32_t xx = 0; xx < g.width; ++xx) {
                const float a = At(g, xx, yy) / 255.0f;
                float o = 0;
                if (outlined)
                    for (int32_t dy = -1; dy <= 1; ++dy)
                        for (int32_t dx = -1; dx <= 1; ++dx)
                            o = std::max(o, At(g, xx + dx, yy + dy) / 255.0f);
                // The strongest coverage in the 3 x 3 neighbourhood, scaled by the outline's own
                // alpha; it stays 0 without an outline.
                o *= float(outline >> 24) / 255.0f;
                out->pixels[size_t(gy + yy) * size_t(out->width) + size_t(gx + xx)] =
                    Over(rowFill & 0xFFFFFFu, a, outline & 0xFFFFFFu, o);
            }
        }
        FontGlyphSpec spec = FontGlyphSpec::Cell(g.character, uint16_t(gx), uint16_t(gy), int16_t(g.width),
                                                 int16_t(g.height), int16_t(g.advance));
        spec.offset = int16_t(g.left);
        spec.yOffset = int16_t(g.top);
        out->font.glyphs.push_back(spec);
    }
    return true;
}
