/*
 * Draws text glyph by glyph, as textured quads or as sprite frames. The GR_Text functions lead to
 * one of two shared drawers, one upright and one scaled and rotated, which resolve the font, split
 * the text into lines, apply the alignment in g_TextState and hand each line to a line drawer. The
 * line drawers take the font from g_CurrentFont and walk a pen along zero-terminated 32-bit
 * characters, with separate branches for sprite fonts and for fonts on a texture. SDF passes are
 * bracketed by Font_BeginDraw and Font_EndDraw.
 */
#include "sprites/TextDraw.h"

#include <algorithm>
#include <cmath>

#include "graphics/backend/VertexBuilder.h"
#include "graphics/GR_Draw.h"
#include "graphics/Shader.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include "sprites/FontEffects.h"
#include "sprites/TextLayout.h"
#include "script/TextParse.h"

TextState g_TextState;

namespace {

constexpr float kDegToRad = 0.017453292f;
constexpr float kNoRotation = 0.001f;
constexpr uint32_t kSpace = 32;
// The lowest bits of the first and third colour bytes carry the corner's number, so a channel
// changes by at most one step.
constexpr uint32_t kCornerBits[4] = {0x00000, 0x00001, 0x10000, 0x10001}; // TL, TR, BR, BL

using Vertex = GR_BatchVertex24;

// Where a font's glyph cells are: the texture, its texel size and the offset of the cells on it.
struct GlyphSource {
    D3DTexture* texture = nullptr;
    float texelW = 0, texelH = 0;
    float ox = 0, oy = 0;
};

// A font on a texture page entry takes its page from the entry and shifts its cells by the entry's
// position; a font with its own texture keeps the offset 0. On false the callers draw nothing.
bool SourceOf(const CFont* f, GlyphSource* out) {
    const TexturePage* page = nullptr;
    if (f->tpe) {
        page = GR_Texture_Get(f->tpe->texture, false, false, false, true);
        out->ox = f->tpe->x;
        out->oy = f->tpe->y;
    } else if (f->textureId >= 0) {
        page = GR_Texture_Entry(f->textureId);
    }
    if (!page || !page->texture)
        return false;
    out->texture = page->texture;
    out->texelW = page->texelWidth;
    out->texelH = page->texelHeight;
    return true;
}

uint32_t ColourWord(uint32_t colour, float alpha) {
    // Truncated, not rounded: alpha 0.5 gives 127, so white becomes 0x7FFFFFFF.
    float a = std::trunc(alpha * 255.0f);
    // The negated test sends NaN to 0 along with negative values; alphas above 1 stop at 255.
    const uint32_t byte = !(a >= 0.0f) ? 0u : a > 255.0f ? 255u : uint32_t(a);
    return (colour & 0xFFFFFFu) | byte << 24;
}

// Corners top-left, top-right, bottom-right, bottom-left; the cell of the glyph on the source.
void EmitGlyph(const GlyphSource& src, const FontGlyph* g, const float (&cx)[4], const float (&cy)[4],
               const uint32_t (&colour)[4]) {
    auto* v = static_cast<Vertex*>(g_QuadSink(kPrimitive_QuadList, src.texture, 24, 4));
    if (!v)
        return;
    // The cell is read one texel wider on each side, so callers make the quad two units larger to
    // match. With the source at 100, g->x 10 and width 8, it covers texels 109 to 119.
    const float uL = (src.ox + float(g->x) - 1) * src.texelW, vT = (src.oy + float(g->y) - 1) * src.texelH;
    const float uR = uL + float(g->width + 2) * src.texelW, vB = vT + float(g->height + 2) * src.texelH;
    const float u[4] = {uL, uR, uR, uL}, tv[4] = {vT, vT, vB, vB};
    const float z = g_DrawState.depth;
    for (int k = 0; k < 4; ++k) {
        uint32_t c = colour[k];
        // The corner's bits replace the colour's own, which are cleared first so that an odd
        // channel value cannot pass for another corner.
        if (g_DrawState.cornerIds)
            c = (c & ~0x10001u) | kCornerBits[k];
        v[k] = Vertex{u[k], tv[k], c, cx[k], cy[k], z};
    }
}

void EmitAxisGlyph(const GlyphSource& src, const FontGlyph* g, float x, float y, float w, float h, uint32_t colour) {
    const float cx[4] = {x, x + w, x + w, x}, cy[4] = {y, y, y + h, y + h};
    const uint32_t c[4] = {colour, colour, colour, colour};
    EmitGlyph(src, g, cx, cy, c);
}

// Distance-field cells are padded by the spread; taking it off the position puts the shape, not
// its padding, at the pen.
float Spread(const CFont* f) {
    return f->sdf ? float(f->sdfSpread) : 0.0f;
}

// Looked up at each draw, since the sprite may have been deleted after the font began to use it.
CSprite* SpriteOf(const CFont* f) {
    return f->spriteIndex >= 0 ? Sprite_Data(f->spriteIndex) : nullptr;
}

// The gradient's corner colours of a glyph reached after distance d with advance a over a line of width W.
void Gradient(uint32_t (&out)[4], float d, float a, float W, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4) {
    // The glyph's left and right edges as fractions of the line: d 20 and a 10 on a width of 100
    // give 0.2 and 0.3. A line of no width takes the colours of its left end.
    const float tL = W != 0 ? d / W : 0.0f, tR = W != 0 ? (d + a) / W : 0.0f;
    out[0] = GR_MixColour(c1, c2, tL);
    out[1] = GR_MixColour(c1, c2, tR);
    out[2] = GR_MixColour(c4, c3, tR);
    out[3] = GR_MixColour(c4, c3, tL);
}

} // namespace

// The pen starts at x and moves right by each glyph's scaled shift; y is the top of the line,
// corrected by the ascender offset. Without a current font or text nothing is drawn.
void Font_DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha) {
    CFont* f = g_CurrentFont;
    if (!f || !text)
        return;
    const float sx = f->xScale, sy = f->yScale;
    const float T = y - float(f->ascenderOffset) * sy;
    float pen = x;
    // A sprite font keeps the frame number in the glyph's width field, so its glyphs must not
    // reach the textured path, which takes width as texels.
    if (f->spriteIndex >= 0) {
        CSprite* s = SpriteOf(f);
        if (!s)
            return;
        for (const uint32_t* p = text; *p; ++p) {
            const FontGlyph* g = f->GetGlyph(*p, true);
            if (!g)
                continue;
            if (*p != kSpace)
                s->DrawExt(float(g->width), pen + float(g->offset) * sx, T + float(g->yOffset) * sy, sx, sy, 0, colour,
                           alpha);
            pen += float(g->shift) * sx;
        }
        return;
    }
    GlyphSource src;
    if (!SourceOf(f, &src))
        return;
    const float S = Spread(f);
    const uint32_t word = ColourWord(colour, alpha);
    const FontGlyph* prev = nullptr;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = f->GetGlyph(*p, true);
        // A character without a glyph takes no room and ends the kerning pair, so the next glyph
        // is not kerned against the one before the gap.
        if (!g) {
            prev = nullptr;
            continue;
        }
        // Kerning is stored on the right-hand glyph and looked up by the character to its left;
        // the pen shifts before the glyph is placed.
        if (prev && g->kerningCount > 0)
            if (const KerningPair* k = CFont::GetKerning(prev->character, g))
                pen += float(k->amount) * sx;
        // Glyphs with no area emit no quad. One unit comes off the position for the margin: at
        // scale 1 and without a spread, pen 50 and offset 2 start a glyph of width 8 at 51 with a
        // quad 10 wide, so its first texel lands on 52.
        if (g->width * g->height > 0)
            EmitAxisGlyph(src, g, pen + (float(g->offset) - S) * sx - 1, T + (float(g->yOffset) - S) * sy - 1,
                          float(g->width + 2) * sx, float(g->height + 2) * sy, word);
        pen += float(g->shift) * sx;
        prev = g;
    }
}

// Works like Font_DrawLine with extra spacing after each character and, on request, the line moved
// down. Both spacings are added as given, without the font's scale.
void Font_DrawLineItem(float x, float y, const uint32_t* text, uint32_t colour, float alpha, float charSpacing,
                       float wordSpacing, bool lineOffset) {
    CFont* f = g_CurrentFont;
    if (!f || !text)
        return;
    const float sx = f->xScale, sy = f->yScale;
    float T = y;
    // A line height of 20, ascender 15 and ascender offset 1 at scale 1 move the text down by 4.
    if (lineOffset)
        T += float(f->lineHeight - f->ascender - f->ascenderOffset) * sy;
    float pen = x;
    if (f->spriteIndex >= 0) {
        CSprite* s = SpriteOf(f);
        if (!s)
            return;
        pen += float(s->originX) * sx;
        T += float(s->originY) * sy;
        for (const uint32_t* p = text; *p; ++p) {
            const FontGlyph* g = f->GetGlyph(*p, true);
            if (g) {
                if (*p != kSpace)
                    s->DrawExt(float(g->width), pen + float(g->offset) * sx, T + float(g->yOffset) * sy, sx, sy, 0,
                               colour, alpha);
                pen += float(g->shift) * sx;
            }
            // Spacing is added even for a character without a glyph, which therefore takes up room
            // here but none in Font_DrawLine.
            pen += charSpacing;
            if (*p == kSpace)
                pen += wordSpacing;
        }
        return;
    }
    GlyphSource src;
    if (!SourceOf(f, &src))
        return;
    const float S = Spread(f);
    const uint32_t word = ColourWord(colour, alpha);
    const FontGlyph* prev = nullptr;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = f->GetGlyph(*p, true);
        if (g) {
            if (prev && g->kerningCount > 0)
                if (const KerningPair* k = CFont::GetKerning(prev->character, g))
                    pen += float(k->amount) * sx;
            if (g->width * g->height > 0)
                EmitAxisGlyph(src, g, pen + (float(g->offset) - S) * sx - 1, T + float(g->yOffset) - S - 1,
                              float(g->width + 2) * sx, float(g->height + 2) * sy, word);
            pen += float(g->shift) * sx;
        }
        prev = g;
        pen += charSpacing;
        if (*p == kSpace)
            pen += wordSpacing;
    }
}

void Font_DrawLineTransformed(float x, float y, const uint32_t* text, float xs, float ys, float angle,
                              uint32_t colour, float alpha) {
    CFont* f = g_CurrentFont;
    if (!f || !text)
        return;
    const float A = float(f->ascenderOffset);
    const bool rotated = !(std::fabs(angle) < kNoRotation);
    const float r = angle * kDegToRad, s = std::sin(r), c = std::cos(r);
    // (Rx, Ry) is the screen step for one font unit along the line and (Dx, Dy) the step for one
    // unit down it. At 90 degrees and scale 1 they are (0, -1) and (1, 0): the text climbs the
    // screen, as y grows downwards.
    const float Rx = c * xs, Ry = -s * xs, Dx = s * ys, Dy = c * ys;
    if (f->spriteIndex >= 0) {
        CSprite* sp = SpriteOf(f);
        if (!sp)
            return;
        if (!rotated) {
            float pen = x;
            const float T = y - A * ys;
            for (const uint32_t* p = text; *p; ++p) {
                const FontGlyph* g = f->GetGlyph(*p, true);
                if (!g)
                    continue;
                if (*p != kSpace)
                    sp->DrawExt(float(g->width), pen + float(g->offset) * xs, T + float(g->yOffset) * ys, xs, ys,
                                angle, colour, alpha);
                pen += float(g->shift) * xs;
            }
            return;
        }
        // The start moves back along the line's own down axis, so the ascender offset turns with
        // the text.
        float Px = x - A * Dx, Py = y - A * Dy;
        Px += float(sp->originX) * c * xs + float(sp->originY) * s * xs;
        Py += float(sp->originX) * -s * xs + float(sp->originY) * c * xs;
        for (const uint32_t* p = text; *p; ++p) {
            const FontGlyph* g = f->GetGlyph(*p, true);
            if (!g)
                continue;
            if (*p != kSpace)
                sp->DrawExt(float(g->width), Px + float(g->offset) * Rx + float(g->yOffset) * Dx,
                            Py + float(g->offset) * Ry + float(g->yOffset) * Dy, xs, ys, angle, colour, alpha);
            Px += float(g->shift) * Rx;
            Py += float(g->shift) * Ry;
        }
        return;
    }
    GlyphSource src;
    if (!SourceOf(f, &src))
        return;
    const float S = Spread(f);
    const uint32_t word = ColourWord(colour, alpha);
    const uint32_t cols[4] = {word, word, word, word};
    const FontGlyph* prev = nullptr;
    if (!rotated) {
        float pen = x;
        const float T = y - A * ys;
        for (const uint32_t* p = text; *p; ++p) {
            const FontGlyph* g = f->GetGlyph(*p, true);
            // prev survives a missing glyph here, so the next glyph is kerned against the last one
            // found.
            if (!g)
                continue;
            if (prev && g->kerningCount > 0)
                if (const KerningPair* k = CFont::GetKerning(prev->character, g))
                    pen += float(k->amount) * xs;
            // Margin and spread are scaled with the glyph: at xs 3 and without a spread, a glyph
            // of width 8 gives a quad 30 wide that starts 3 pixels further left.
            if (g->width * g->height > 0)
                EmitAxisGlyph(src, g, pen + (float(g->offset) - 1 - S) * xs, T + (float(g->yOffset) - 1 - S) * ys,
                              float(g->width + 2) * xs, float(g->height + 2) * ys, word);
            pen += float(g->shift) * xs;
            prev = g;
        }
        return;
    }
    float Px = x - A * Dx, Py = y - A * Dy;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = f->GetGlyph(*p, true);
        if (!g)
            continue;
        if (prev && g->kerningCount > 0)
            if (const KerningPair* k = CFont::GetKerning(prev->character, g)) {
                Px += float(k->amount) * Rx;
                Py += float(k->amount) * Ry;
            }
        if (g->width * g->height > 0) {
            const float a = float(g->offset) - S - 1, b = float(g->yOffset) - S - 1;
            const float Qx = Px + a * Rx + b * Dx, Qy = Py + a * Ry + b * Dy;
            const float w = float(g->width + 2), h = float(g->height + 2);
            // The other corners step w along the line and h down it. At 90 degrees and scale 1, Q
            // (100, 100), w 10 and h 12 give (100, 90), (112, 90) and (112, 100).
            const float cx[4] = {Qx, Qx + w * Rx, Qx + w * Rx + h * Dx, Qx + h * Dx};
            const float cy[4] = {Qy, Qy + w * Ry, Qy + w * Ry + h * Dy, Qy + h * Dy};
            EmitGlyph(src, g, cx, cy, cols);
        }
        Px += float(g->shift) * Rx;
        Py += float(g->shift) * Ry;
        prev = g;
    }
}

// Spreads one gradient over the whole line instead of repeating it per glyph: the line is measured
// first and each glyph takes the slice it covers.
void Font_DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4,
                         float alpha) {
    CFont* f = g_CurrentFont;
    if (!f || !text)
        return;
    const float sx = f->xScale, sy = f->yScale;
    const float T = y - float(f->ascenderOffset) * sy;
    const float W = float(Font_LineWidth(f, text, 0.0f));
    float pen = x, d = 0;
    uint32_t cols[4];
    if (f->spriteIndex >= 0) {
        CSprite* s = SpriteOf(f);
        if (!s)
            return;
        for (const uint32_t* p = text; *p; ++p) {
            const FontGlyph* g = f->GetGlyph(*p, true);
            if (!g)
                continue;
            const float a = float(g->shift) * sx;
            if (*p != kSpace) {
                Gradient(cols, d, a, W, c1, c2, c3, c4);
                s->DrawGeneral(float(g->width), 0, 0, float(s->width), float(s->height), pen + float(g->offset) * sx,
                               T + float(g->yOffset) * sy, sx, sy, 0, cols[0], cols[1], cols[2], cols[3], alpha);
            }
            pen += a;
            d += a;
        }
        return;
    }
    if (!f->tpe && f->textureId < 0)
        return;
    const float S = Spread(f);
    const FontGlyph* prev = nullptr;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = f->GetGlyph(*p, true);
        if (!g)
            continue;
        if (prev && g->kerningCount > 0)
            if (const KerningPair* k = CFont::GetKerning(prev->character, g))
                pen += float(k->amount) * sx;
        const float a = float(g->shift) * sx;
        if (g->width * g->height > 0) {
            Gradient(cols, d, a, W, c1, c2, c3, c4);
            const float px = pen + float(g->offset) - S - 1, py = T + float(g->yOffset) - S - 1;
            if (f->tpe)
                GR_TPE_DrawGeneral(f->tpe, float(g->x) - 1, float(g->y) - 1, float(g->width + 2),
                                   float(g->height + 2), px, py, sx, sy, 0, cols[0], cols[1], cols[2], cols[3], alpha);
            else
                GR_Texture_DrawGeneral(f->textureId, float(g->x) - 1, float(g->y) - 1, float(g->width + 2),
                                       float(g->height + 2), px, py, 1, 1, 0, cols[0], cols[1], cols[2], cols[3],
                                       alpha);
        }
        pen += a;
        // Glyphs of no area still add to d, so the gradient runs on across spaces.
        d += a;
        prev = g;
    }
}

// Joins the pen of Font_DrawLineTransformed to the gradient of Font_DrawLineColour. There is no
// separate upright branch, as angle 0 simply gives the axes (xs, 0) and (0, ys).
void Font_DrawLineTransformedColour(float x, float y, const uint32_t* text, float xs, float ys, float angle,
                                    uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    CFont* f = g_CurrentFont;
    if (!f || !text)
        return;
    // The font's own scale, without the caller's: W is measured in it, so d must use it too for d
    // / W to hold at any xs.
    const float sx = f->xScale;
    const float A = float(f->ascenderOffset);
    const float r = angle * kDegToRad, s = std::sin(r), c = std::cos(r);
    const float Rx = c * xs, Ry = -s * xs, Dx = s * ys, Dy = c * ys;
    const float W = float(Font_LineWidth(f, text, 0.0f));
    float Px = x - A * Dx, Py = y - A * Dy, d = 0;
    uint32_t cols[4];
    if (f->spriteIndex >= 0) {
        CSprite* sp = SpriteOf(f);
        if (!sp)
            return;
        Px -= float(sp->originX) * c * xs + float(sp->originY) * s * xs;
        Py -= float(sp->originX) * -s * xs + float(sp->originY) * c * xs;
        for (const uint32_t* p = text; *p; ++p) {
            const FontGlyph* g = f->GetGlyph(*p, true);
            if (!g)
                continue;
            if (*p != kSpace) {
                Gradient(cols, d, float(g->shift) * sx, W, c1, c2, c3, c4);
                sp->DrawGeneral(float(g->width), 0, 0, float(sp->width), float(sp->height),
                                Px + float(g->offset) * Rx + float(g->yOffset) * Dx,
                                Py + float(g->offset) * Ry + float(g->yOffset) * Dy, xs, ys, angle, cols[0], cols[1],
                                cols[2], cols[3], alpha);
            }
            Px += float(g->shift) * Rx;
            Py += float(g->shift) * Ry;
            d += float(g->shift) * sx;
        }
        return;
    }
    if (!f->tpe && f->textureId < 0)
        return;
    const float S = Spread(f);
    const FontGlyph* prev = nullptr;
    for (const uint32_t* p = text; *p; ++p) {
        const FontGlyph* g = f->GetGlyph(*p, true);
        if (!g)
            continue;
        if (prev && g->kerningCount > 0)
            if (const KerningPair* k = CFont::GetKerning(prev->character, g)) {
                Px += float(k->amount) * Rx;
                Py += float(k->amount) * Ry;
            }
        if (g->width * g->height > 0) {
            Gradient(cols, d, float(g->shift) * sx, W, c1, c2, c3, c4);
            const float a = float(g->offset) - S - 1, yo = float(g->yOffset);
            const float px = Px + a * Rx + yo * s * xs - (S + 1) * Dx;
            const float py = Py + a * Ry + yo * c * xs - (S + 1) * Dy;
            // These calls get the angle in radians (r), while the sprite branch passes degrees.
            if (f->tpe)
                GR_TPE_DrawGeneral(f->tpe, float(g->x) - 1, float(g->y) - 1, float(g->width + 2),
                                   float(g->height + 2), px, py, xs, ys, r, cols[0], cols[1], cols[2], cols[3], alpha);
            else
                GR_Texture_DrawGeneral(f->textureId, float(g->x) - 1, float(g->y) - 1, float(g->width + 2),
                                       float(g->height + 2), px, py, xs, ys, r, cols[0], cols[1], cols[2], cols[3],
                                       alpha);
        }
        Px += float(g->shift) * Rx;
        Py += float(g->shift) * Ry;
        d += float(g->shift) * sx;
        prev = g;
    }
}

namespace {

// The state holds alpha as 0 to 255 and the line drawers take 0 to 1: 51 gives 0.2.
float DrawAlpha() {
    return float(g_DrawState.alpha) / 255.0f;
}

// The passes of one text drawer: the shadow pass first when the font's SDF effects have a drop shadow and no
// script shader is set.
int32_t PassCount(const CFont* f) {
    return (!g_ShaderState.committed && f->sdf && f->effects.enabled && f->effects.dropShadowEnable) ? 2 : 1;
}

// Tells the shared drawers which line drawer to use: with on false the colours and alpha here are
// ignored and the draw state supplies them.
struct Gradient4 {
    bool on = false;
    uint32_t c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    float alpha = 1;
};

void DrawPlain(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, const Gradient4& grad) {
    CFont* f = GR_Text_ResolveFont();
    TextLineList lines;
    GR_Text_Layout(text, wrapWidth, &lines);
    const float L = float(f->lineHeight) * f->yScale;
    // Negative means not given: a line height of 20 at scale 1.48 is 29.6, so 29 is used. A
    // separation of 0 is kept and stacks the lines.
    if (separation < 0)
        separation = Double_Trunc32(L);
    // Products of the separation are taken in 64 bits: a game may pass any 32-bit separation.
    const int64_t n = lines.count;
    // The last line counts by its height and the others by the separation. With L 20, separation
    // 24 and 3 lines, middle moves y up by 10 + 24 = 34 and bottom by 20 + 48 = 68.
    if (g_TextState.valign == 1)
        y -= float(Double_Trunc64(L) / 2 + ((n - 1) * separation) / 2);
    else if (g_TextState.valign == 2)
        y -= float(Double_Trunc64(L) + (n - 1) * separation);
    const int32_t passes = PassCount(f);
    for (int32_t pass = 0; pass < passes; ++pass) {
        // With two passes the first is the shadow, so that the text is drawn over it.
        const bool shadow = passes == 2 && pass == 0;
        if (f->sdf)
            Font_BeginDraw(shadow, nullptr);
        float ox = x, oy = y;
        if (shadow) {
            ox += f->effects.dropShadowOffsetX;
            oy += f->effects.dropShadowOffsetY;
        }
        int64_t i = 0;
        for (TextLine* l = lines.head; l; l = l->next, ++i) {
            // An empty line is skipped, but the loop still counts it, so blank lines keep their
            // height.
            if (!l->text[0])
                continue;
            float dx = 0;
            // Each line is aligned by its own width: one 80 wide starts 40 left of x when centred
            // and 80 left when right-aligned.
            if (g_TextState.halign == 1)
                dx = float(-(Font_LineWidth(f, l->text, 0.0f) / 2));
            else if (g_TextState.halign == 2)
                dx = float(-Font_LineWidth(f, l->text, 0.0f));
            const float lx = ox + dx, ly = oy + float(i * separation);
            if (grad.on)
                Font_DrawLineColour(lx, ly, l->text, grad.c1, grad.c2, grad.c3, grad.c4, grad.alpha);
            else
                Font_DrawLine(lx, ly, l->text, g_DrawState.colour & 0xFFFFFFu, DrawAlpha());
        }
        if (f->sdf)
            Font_EndDraw();
    }
}

void DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                     float yscale, float angle, const Gradient4& grad) {
    CFont* f = GR_Text_ResolveFont();
    TextLineList lines;
    GR_Text_Layout(text, wrapWidth, &lines);
    const float L = float(f->lineHeight) * f->yScale;
    if (separation < 0)
        separation = Double_Trunc32(L);
    const float r = angle * 3.1415927f / 180.0f, s = std::sin(r), c = std::cos(r);
    // The step from one line to the next, down the rotated text: separation 20 at yscale 2 gives
    // (0, 40) at 0 degrees and (40, 0) at 90.
    const float Vx = s * yscale * float(separation), Vy = c * yscale * float(separation);
    const float n = float(lines.count);
    // Here the last line counts as a full step too: 3 lines of 20, unrotated at yscale 1, move up
    // by 30 for middle and 60 for bottom.
    if (g_TextState.valign == 1) {
        x -= n * Vx * 0.5f;
        y -= n * Vy * 0.5f;
    } else if (g_TextState.valign == 2) {
        x -= n * Vx;
        y -= n * Vy;
    }
    const float xs = xscale * f->xScale, ys = yscale * f->yScale;
    const int32_t passes = PassCount(f);
    for (int32_t pass = 0; pass < passes; ++pass) {
        const bool shadow = passes == 2 && pass == 0;
        if (f->sdf)
            Font_BeginDraw(shadow, nullptr);
        float ox = x, oy = y;
        if (shadow) {
            const float sx0 = f->effects.dropShadowOffsetX, sy0 = f->effects.dropShadowOffsetY;
            // The shadow offset is scaled and turned with the text: (2, 2) at scale 1 and 90
            // degrees moves it by (2, -2).
            ox += xs * sx0 * c + ys * sy0 * s;
            oy += -xs * sx0 * s + ys * sy0 * c;
        }
        for (TextLine* l = lines.head; l; l = l->next) {
            float dx = 0;
            // The width already includes the font's scale, hence xscale and not xs.
            if (g_TextState.halign == 1)
                dx = -(float(Font_LineWidth(f, l->text, 0.0f)) * xscale * 0.5f);
            else if (g_TextState.halign == 2)
                dx = -(float(Font_LineWidth(f, l->text, 0.0f)) * xscale);
            if (l->text[0]) {
                if (grad.on)
                    Font_DrawLineTransformedColour(ox + dx * c, oy - dx * s, l->text, xs, ys, angle, grad.c1, grad.c2,
                                                   grad.c3, grad.c4, grad.alpha);
                else
                    Font_DrawLineTransformed(ox + dx * c, oy - dx * s, l->text, xs, ys, angle,
                                             g_DrawState.colour & 0xFFFFFFu, DrawAlpha());
            }
            // Taken for empty lines too, which keeps the gap of a blank line.
            ox += Vx;
            oy += Vy;
        }
        if (f->sdf)
            Font_EndDraw();
    }
}

} // namespace

// A default Gradient4 has on false, so the draw state's colour and alpha apply.
void GR_Text_Draw(float x, float y, const char* text, int32_t separation, int32_t wrapWidth) {
    DrawPlain(x, y, text, separation, wrapWidth, Gradient4{});
}

void GR_Text_DrawColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, uint32_t c1,
                        uint32_t c2, uint32_t c3, uint32_t c4, float alpha) {
    DrawPlain(x, y, text, separation, wrapWidth, Gradient4{true, c1, c2, c3, c4, alpha});
}

void GR_Text_DrawTransformed(float x, float y, const char* text, int32_t separation, int32_t wrapWidth, float xscale,
                             float yscale, float angle) {
    DrawTransformed(x, y, text, separation, wrapWidth, xscale, yscale, angle, Gradient4{});
}

// The alpha given here is used for each line in place of the draw state's.
void GR_Text_DrawTransformedColour(float x, float y, const char* text, int32_t separation, int32_t wrapWidth,
                                   float xscale, float yscale, float angle, uint32_t c1, uint32_t c2, uint32_t c3,
                                   uint32_t c4, float alpha) {
    DrawTransformed(x, y, text, separation, wrapWidth, xscale, yscale, angle, Gradient4{true, c1, c2, c3, c4, alpha});
}
