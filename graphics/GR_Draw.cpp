/*
 * Turns shape calls into vertices written straight into memory that Reserve16 and Reserve24 take
 * from the batch. Depth, draw alpha, the white texture and the circle tables all come from
 * g_DrawState, so a setter affects only shapes drawn after it. The plain triangle and rounded
 * rectangle calls fill in the current colour and forward to their Colour forms, and the health bar
 * is composed of rectangles. GR_PrimitiveBeginTexture stores the page rectangle that
 * GR_MapTexCoord later applies. Clearing and pixel reading flush the batch first, because queued
 * shapes have not reached the target yet.
 */
#include "graphics/GR_Draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/PixelFormat.h"
#include "graphics/TextureArgument.h"
#include "script/Error.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr float kMaxDepth = 16000.0f;
// Values up to this are texture ids (or -1); a larger one is taken as a page entry.
constexpr int64_t kLargestTextureId = 0x4000;

// The two built-in layouts the primitives write.
using Vertex16 = GR_BatchVertex16;
using Vertex24 = GR_BatchVertex24;

// The third batch argument is the vertex size in bytes and must agree with the struct cast to:
// three floats and a colour word make 16, and the two leading fields of Vertex24 bring it to 24.
Vertex16* Reserve16(int32_t type, int32_t count) {
    return static_cast<Vertex16*>(GR_Batch_Alloc(type, g_DrawState.whiteTexture, 16, count));
}
Vertex24* Reserve24(int32_t type, int32_t count) {
    return static_cast<Vertex24*>(GR_Batch_Alloc(type, g_DrawState.whiteTexture, 24, count));
}
Vertex24 At24(float x, float y, uint32_t colour) { return Vertex24{0, 0, colour, x, y, g_DrawState.depth}; }

// Entry p repeats the angle of entry 0, so a loop over segments can read i + 1 without wrapping.
// At the highest precision, 64, this fills all 65 entries.
void FillTables(GR_DrawState& s) {
    const int32_t p = s.circlePrecision;
    for (int32_t i = 0; i <= p; ++i) {
        const float a = kTwoPi * float(i) / float(p);
        s.cosine[i] = std::cos(a);
        s.sine[i] = std::sin(a);
    }
}

// Refills both white caches together, so switching cornerIds needs no refill. With alpha byte 255
// the corner words are 0xFFFEFFFE, 0xFFFEFFFF, 0xFFFFFFFE and 0xFFFFFFFF.
void FillWhite(GR_DrawState& s, uint32_t alphaByte) {
    const uint32_t white = 0x00FFFFFFu | (alphaByte << 24);
    for (int k = 0; k < 4; ++k) {
        s.whiteQuad[k] = white;
        // Corner k: bit 0 = k & 1, bit 16 = k >> 1.
        s.whiteCornerQuad[k] = (white & ~0x10001u) | (uint32_t(k) & 1u) | ((uint32_t(k) >> 1) << 16);
    }
}

// Clamped before the conversion: an alpha far above 1 would not fit the integer (NaN gives 0).
uint32_t AlphaByte(float alpha) {
    // The negated test also catches NaN, for which every comparison is false.
    if (!(alpha > 0.0f)) return 0u;
    // The conversion truncates: 0.5 gives 127.5 and so 127.
    return alpha >= 1.0f ? 255u : uint32_t(alpha * 255.0f);
}

// Moves a right or bottom edge on a whole number off it, so that the edge pixel is covered.
float OffWhole(float v) { return v == std::floor(v) ? v + 0.01f : v; }

}  // namespace

// The member initialisers have already run here, so FillTables sees precision 24, and alpha byte
// 255 agrees with whiteAlpha at 1.
GR_DrawState::GR_DrawState() {
    FillTables(*this);
    FillWhite(*this, 255);
    std::memcpy(quad, whiteQuad, sizeof quad);
}

GR_DrawState g_DrawState;

void GR_SetDepth(float depth) {
    float d = std::max(depth, -kMaxDepth);
    if (d > kMaxDepth) d = kMaxDepth;
    g_DrawState.depth = d;
}

void GR_SetCirclePrecision(int32_t precision) {
    // 3 becomes 4, 30 becomes 28 and 100 becomes 64. The rounded rectangle relies on the multiple
    // of 4 to split the tables into four equal quarters.
    int32_t p = std::max(precision, 4);
    if (p > 64) p = 64;
    else p -= p % 4;
    g_DrawState.circlePrecision = p;
    // The tables hold angles for one precision only, so they must be refilled whenever it changes.
    FillTables(g_DrawState);
}

void GR_DrawLine(float x1, float y1, float x2, float y2) {
    Vertex16* v = Reserve16(kPrimitive_LineList, 2);
    const float z = g_DrawState.depth;
    // The stored colour is used whole, because its top byte already carries the draw alpha.
    const uint32_t c = g_DrawState.colour;
    v[0] = Vertex16{x1 + 1, y1 + 1, z, c};
    v[1] = Vertex16{x2 + 1, y2 + 1, z, c};
}

void GR_DrawTriangle(float x1, float y1, float x2, float y2, float x3, float y3, bool outline) {
    const uint32_t c = g_DrawState.colour;
    GR_DrawTriangleColour(x1, y1, x2, y2, x3, y3, c, c, c, outline);
}

void GR_DrawTriangleColour(float x1, float y1, float x2, float y2, float x3, float y3, uint32_t colour1,
                           uint32_t colour2, uint32_t colour3, bool outline) {
    const Vertex24 a = At24(x1 + 1, y1 + 1, GR_WithDrawAlpha(colour1));
    const Vertex24 b = At24(x2 + 1, y2 + 1, GR_WithDrawAlpha(colour2));
    const Vertex24 c = At24(x3 + 1, y3 + 1, GR_WithDrawAlpha(colour3));
    if (outline) {
        // A line strip does not close itself, so the first vertex is repeated as the fourth.
        Vertex24* v = Reserve24(kPrimitive_LineStrip, 4);
        v[0] = a, v[1] = b, v[2] = c, v[3] = a;
    } else {
        Vertex24* v = Reserve24(kPrimitive_TriangleList, 3);
        v[0] = a, v[1] = b, v[2] = c;
    }
}

void GR_DrawRectangle(float x1, float y1, float x2, float y2, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                      uint32_t colour4, bool outline) {
    // The 1 goes to the second corner as passed, before the edges are sorted: x from 10 to 20
    // spans 10 to 21.01, while 20 to 10 spans 11 to 20.01. The colours belong to the sorted
    // corners, so colour1 is at the top left in both cases.
    x2 += 1;
    y2 += 1;
    const float left = std::min(x1, x2), top = std::min(y1, y2);
    const float right = OffWhole(std::max(x1, x2)), bottom = OffWhole(std::max(y1, y2));
    const Vertex24 tl = At24(left, top, GR_WithDrawAlpha(colour1));
    const Vertex24 tr = At24(right, top, GR_WithDrawAlpha(colour2));
    const Vertex24 br = At24(right, bottom, GR_WithDrawAlpha(colour3));
    const Vertex24 bl = At24(left, bottom, GR_WithDrawAlpha(colour4));
    if (outline) {
        Vertex24* v = Reserve24(kPrimitive_LineStrip, 5);
        v[0] = tl, v[1] = tr, v[2] = br, v[3] = bl, v[4] = tl;
        // The corner pixels, which a strip's ends may leave out.
        Vertex24* p = Reserve24(kPrimitive_PointList, 4);
        p[0] = tl, p[1] = tr, p[2] = br, p[3] = bl;
    } else {
        Vertex24* v = Reserve24(kPrimitive_QuadList, 4);
        v[0] = tl, v[1] = tr, v[2] = br, v[3] = bl;
    }
}

void GR_DrawEllipse(float x1, float y1, float x2, float y2, uint32_t centre, uint32_t edge, bool outline) {
    x1 += 1, y1 += 1, x2 += 1, y2 += 1;
    const GR_DrawState& s = g_DrawState;
    const int32_t p = s.circlePrecision;
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // The absolute value lets the box corners come in either order.
    const float rx = std::fabs(x1 - x2) / 2, ry = std::fabs(y1 - y2) / 2;
    const float z = s.depth;
    auto point = [&](int32_t i) { return Vertex16{cx + rx * s.cosine[i], cy + ry * s.sine[i], z, edge}; };
    if (outline) {
        Vertex16* v = Reserve16(kPrimitive_LineStrip, p + 1);
        for (int32_t i = 0; i <= p; ++i) v[i] = point(i);
        return;
    }
    Vertex16* v = Reserve16(kPrimitive_TriangleList, 3 * p);
    // One triangle per segment, each repeating the centre: precision 24 writes 72 vertices, where
    // the outline needs 25.
    for (int32_t i = 0; i < p; ++i) {
        v[3 * i] = Vertex16{cx, cy, z, centre};
        v[3 * i + 1] = point(i);
        v[3 * i + 2] = point(i + 1);
    }
}

void GR_DrawRoundRect(float x1, float y1, float x2, float y2, float radiusX, float radiusY, bool outline) {
    const uint32_t c = g_DrawState.colour;
    GR_DrawRoundRectColour(x1, y1, x2, y2, radiusX, radiusY, c, c, outline);
}

// Sorts the corners and applies the draw alpha, then the core adds 1 to every edge: a right edge
// of 20 becomes 20.01 here and 21.01 there. Calling the core directly skips these steps and uses
// the colours as given.
void GR_DrawRoundRectColour(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centre,
                            uint32_t edge, bool outline) {
    const float left = std::min(x1, x2), top = std::min(y1, y2);
    const float right = OffWhole(std::max(x1, x2)), bottom = OffWhole(std::max(y1, y2));
    GR_DrawRoundRectCore(left, top, right, bottom, radiusX, radiusY, GR_WithDrawAlpha(centre),
                         GR_WithDrawAlpha(edge), outline);
}

void GR_DrawRoundRectCore(float x1, float y1, float x2, float y2, float radiusX, float radiusY, uint32_t centre,
                          uint32_t edge, bool outline) {
    x1 += 1, y1 += 1, x2 += 1, y2 += 1;
    const GR_DrawState& s = g_DrawState;
    const int32_t p = s.circlePrecision, q = p / 4;
    const float w = std::fabs(x2 - x1), h = std::fabs(y2 - y1);
    // A radius wider than the box is cut to it. With w = 40 and radiusX = 100, rx is 40 and hx is
    // 0, so the left and right corner centres meet in the middle.
    const float rx = std::min(w, radiusX), ry = std::min(h, radiusY);
    const float cx = (x1 + x2) / 2, cy = (y1 + y2) / 2;
    // Distance from the box centre to a corner's centre. With w = 40 and rx = 10 it is 15, and the
    // arc's reach of 5 ends exactly on the edge at 20.
    const float hx = w / 2 - rx / 2, hy = h / 2 - ry / 2;
    // The centre, four quarter arcs of q + 1 points each (the radii are the corner ellipse's full width and
    // height), and the first arc point again.
    struct Point {
        float x, y;
    };
    // p + 6 points are stored, at most 70, which fits the 71 places.
    Point points[kCircleTableSize + 6];
    int32_t n = 0;
    points[n++] = {cx, cy};
    const float cornerX[4] = {cx + hx, cx - hx, cx - hx, cx + hx}, cornerY[4] = {cy + hy, cy + hy, cy - hy, cy - hy};
    // Neighbouring arcs both emit their shared angle, each around its own corner; the step between
    // those two points is the straight side.
    for (int32_t arc = 0; arc < 4; ++arc)
        for (int32_t i = arc * q; i <= (arc == 3 ? p : (arc + 1) * q); ++i)
            points[n++] = {cornerX[arc] + rx / 2 * s.cosine[i], cornerY[arc] + ry / 2 * s.sine[i]};
    // Closes the ring: the outline ends where it began, and the last triangle can read point k +
    // 2.
    points[n++] = points[1];
    auto vertex = [&](int32_t i, uint32_t colour) { return At24(points[i].x, points[i].y, colour); };
    if (outline) {
        Vertex24* v = Reserve24(kPrimitive_LineStrip, p + 5);
        // Starts at point 1 because point 0 is the centre, which only the filled form uses.
        for (int32_t k = 0; k < p + 5; ++k) v[k] = vertex(k + 1, edge);
        return;
    }
    Vertex24* v = Reserve24(kPrimitive_TriangleList, (p + 4) * 3);
    for (int32_t k = 0; k < p + 4; ++k) {
        v[3 * k] = vertex(0, centre);
        v[3 * k + 1] = vertex(k + 1, edge);
        v[3 * k + 2] = vertex(k + 2, edge);
    }
}

void GR_DrawHealthbar(float x1, float y1, float x2, float y2, float amount, uint32_t back, uint32_t minimum,
                      uint32_t middle, uint32_t maximum, int32_t direction, bool showBack, bool showBorder) {
    if (showBack) {
        GR_DrawRectangle(x1, y1, x2, y2, back, back, back, back, false);
        // Colour 0 is black here, since GR_DrawRectangle replaces the top byte with the draw
        // alpha.
        if (showBorder) GR_DrawRectangle(x1, y1, x2, y2, 0, 0, 0, 0, true);
    }
    const float a = std::clamp(amount, 0.0f, 100.0f);
    // An empty bar has to stop here: a rectangle of zero width would still be drawn about one
    // pixel wide.
    if (a == 0) return;
    const float f = a / 100;
    float left = x1, top = y1, right = x2, bottom = y2;
    // Each direction keeps one edge fixed and moves the opposite one by the fraction f.
    switch (direction) {
        case 1: left = x2 - (x2 - x1) * f; break;
        case 2: bottom = y1 + (y2 - y1) * f; break;
        case 3: top = y2 - (y2 - y1) * f; break;
        default: right = x1 + (x2 - x1) * f; break;
    }
    // Two ramps that meet at 50, where both give the middle colour. An amount of 25 is halfway
    // from minimum to middle, 75 halfway from middle to maximum.
    const uint32_t colour =
        a <= 50 ? GR_MixColour(minimum, middle, a / 50) : GR_MixColour(middle, maximum, (a - 50) / 50);
    GR_DrawRectangle(left, top, right, bottom, colour, colour, colour, colour, false);
    if (showBorder) GR_DrawRectangle(left, top, right, bottom, 0, 0, 0, 0, true);
}

uint32_t GR_MixColour(uint32_t colour1, uint32_t colour2, float t) {
    // Mixed in single precision, rounded in double to nearest with ties to even; only the low 8 bits are kept,
    // so amounts outside 0 to 1 wrap. Doubles of magnitude 2^61 and more are multiples of 2^9: their low 8 bits
    // are 0, and they (and NaN) are kept out of the integer conversion.
    uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const float a = float((colour1 >> shift) & 0xFF), b = float((colour2 >> shift) & 0xFF);
        const double mixed = std::nearbyint(double(a * (1 - t) + b * t));
        // 255 and 0 mixed at 0.5 give 127.5 and so 128. 0 and 200 at t = 2 give 400, kept as 144,
        // and a result of -1 is kept as 255.
        const uint32_t low = std::fabs(mixed) < 0x1p61 ? uint32_t(uint64_t(int64_t(mixed)) & 0xFFu) : 0u;
        out |= low << shift;
    }
    return out;
}

void GR_PrimitiveBeginTexture(int32_t kind, int64_t texture) {
    GR_DrawState& s = g_DrawState;
    s.primitiveKind = kind;
    s.primitiveTexture = int32_t(uint32_t(uint64_t(texture)));
    s.primitiveVertexCount = 0;
    s.primitiveEntry = nullptr;
    // With a ready texture id primitiveEntry stays null, so coordinates pass through
    // GR_MapTexCoord unchanged.
    if (GR_TextureId_Ready(s.primitiveTexture)) return;
    if (texture == -1) return;
    // A value above the texture ids is used as a page entry only when the texture table knows it as one: any
    // other number from a script is not a pointer to read.
    GR_PageEntryView entry;
    const void* pointer = reinterpret_cast<const void*>(uintptr_t(texture));
    // The range test comes first, so small numbers are never handed to GR_PageEntry_Read as
    // pointers.
    if (texture <= kLargestTextureId || !GR_PageEntry_Read(pointer, &entry)) {
        Error_Raise("Illegal texture supplied.");
        return;
    }
    // Replaces the truncated pointer stored above with the real texture id. The rectangle is
    // copied as well, so GR_MapTexCoord tests primitiveEntry for null but does not read through
    // it.
    s.primitiveTexture = entry.textureId;
    s.primitiveEntry = pointer;
    s.entryX = entry.x;
    s.entryY = entry.y;
    s.entryCropWidth = entry.cropWidth;
    s.entryCropHeight = entry.cropHeight;
    s.primitivePageWidth = entry.pageWidth;
    s.primitivePageHeight = entry.pageHeight;
}

// Scales by the crop size, shifts by the entry's position and divides by the page size. With
// entryX 64, crop width 32 and page width 256, u = 0.5 gives 80 / 256 = 0.3125.
void GR_MapTexCoord(float* outU, float* outV, float u, float v) {
    const GR_DrawState& s = g_DrawState;
    // A zero page size would otherwise be divided by.
    if (!s.primitiveEntry || s.primitivePageWidth == 0 || s.primitivePageHeight == 0) {
        *outU = u;
        *outV = v;
        return;
    }
    *outU = (s.entryCropWidth * u + s.entryX) / s.primitivePageWidth;
    *outV = (s.entryCropHeight * v + s.entryY) / s.primitivePageHeight;
}

const uint32_t* GR_SetQuadColours(uint32_t colour, float alpha) {
    GR_DrawState& s = g_DrawState;
    if ((colour & 0xFFFFFFu) != 0xFFFFFFu) {
        uint32_t c = (colour & 0xFFFFFFu) | (AlphaByte(alpha) << 24);
        if (!s.cornerIds) {
            s.quad[0] = s.quad[1] = s.quad[2] = s.quad[3] = c;
        } else {
            // The corner number takes over the lowest bit of two colour channels, so each changes
            // by at most 1. The bits follow the same scheme as FillWhite.
            c &= ~0x10001u;
            s.quad[0] = c, s.quad[1] = c | 1, s.quad[2] = c | 0x10000u, s.quad[3] = c | 0x10001u;
        }
        return s.quad;
    }
    // The comparison is with the alpha of the last refill, not of the last call, so small changes
    // add up until they cause one. The tolerance is far below one alpha step, about 0.0039.
    if (std::fabs(alpha - s.whiteAlpha) > 0.0001f) {
        s.whiteAlpha = alpha;
        FillWhite(s, AlphaByte(alpha));
    }
    return s.cornerIds ? s.whiteCornerQuad : s.whiteQuad;
}

void GR_ClearColour(uint32_t colour) {
    // Without the flush, shapes queued before the clear would be drawn on top of it.
    GR_Batch_Flush();
    GR_D3D_Clear(colour, 1.0f, 0, 7);
}

void GR_ClearColourAlpha(uint32_t colour, float alpha) {
    // The alpha is OR-ed in, so colour must come with its top byte zero.
    GR_ClearColour(colour | (AlphaByte(alpha) << 24));
}

bool GR_GetPixel(int32_t x, int32_t y, RValue* result) {
    // Shapes still in the batch must be drawn before the pixel is read.
    GR_Batch_Flush();
    D3DTexture* target = GR_Target_Top().colour[0];
    uint8_t* pixel = target ? GR_Texture_ReadPixels(target, x, y, 1, 1) : nullptr;
    const bool read = pixel != nullptr;
    // Runs even when nothing was read, with a null pixel and, without a target, the RGBA8 format.
    Pixel_ConvertFormat(result, pixel, target ? target->format : kTexFormat_RGBA8);
    // The array from GR_Texture_ReadPixels is freed here, after the conversion has used it;
    // deleting null does nothing.
    delete[] pixel;
    return read;
}
