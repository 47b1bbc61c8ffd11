/*
 * Turns requests to draw TPE images and whole textures into batched vertices. A drawer first
 * obtains a page with a usable texture, then works out corner positions, texture coordinates and
 * corner colours, and writes them straight into memory obtained from g_QuadSink. The TPE drawers
 * may use a placeholder page and place the cropped image inside its larger frame; the texture
 * drawers insist on the real texture. Depth, corner ids and, for the plain drawers, alpha come
 * from g_DrawState at the moment of the call. Angles are in radians throughout.
 */
#include "graphics/TPE.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/backend/VertexBuilder.h"
#include "graphics/GR_Draw.h"
#include "graphics/GR_View.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "rooms/cameras/CCamera.h"

// Called with primitive type, texture, stride and vertex count. A replacement must return writable
// room for that many vertices, or null, because the drawers fill the block in place.
GR_VertexSink g_QuadSink = GR_Batch_Alloc;
GR_VertexReturn g_QuadReturn = GR_Batch_Return;

namespace {

// Must match the size of Vertex: two texture coordinates, colour, x, y and depth at 4 bytes each
// make 24.
constexpr uint32_t kTexturedStride = 24;
constexpr uint32_t kWhite = 0xFFFFFF;
// Below this angle sine and cosine are skipped and the corners are plain sums. The limit is about
// 0.057 degrees, a shift of one pixel at the far end of an image 1000 pixels long.
constexpr float kNoRotation = 0.001f;
constexpr float kNoRotationGeneral = 0.0001f;
// Tiles scaled closer to zero than this are refused, since the tile pitch is a divisor when the
// columns and rows are counted.
constexpr float kMinTileScale = 0.0001f;
// A run of tiles is reserved at most this many vertices at once, whole tiles only.
constexpr int32_t kTiledRun = kTiledRunVertices / 6 * 6;
// The most tiles one tiled draw emits (a scale near zero over a large area would otherwise never end).
constexpr double kMaxTiles = double(1 << 24);
// Corner k carries bit 0 = k & 1 (red) and bit 16 = k >> 1 (blue).
constexpr uint32_t kCornerBits[4] = {0x00000, 0x00001, 0x10000, 0x10001};

using Vertex = GR_BatchVertex24;

struct Corners {
    float x[4], y[4]; // top-left, top-right, bottom-right, bottom-left
};

// Depth is copied into the vertex here, so a later change of the draw depth does not move quads
// already in the batch.
void Put(Vertex* v, float x, float y, float u, float tv, uint32_t colour) {
    *v = Vertex{u, tv, colour, x, y, g_DrawState.depth};
}

// Writes a quad as six list vertices in the given corner order.
void WriteQuad(Vertex* v, const Corners& c, float uL, float vT, float uR, float vB, const uint32_t* colours,
               const int (&order)[6]) {
    // Indexed like Corners: 0 and 3 lie on the left edge, 1 and 2 on the right; 0 and 1 lie on
    // top, 2 and 3 at the bottom.
    const float u[4] = {uL, uR, uR, uL}, tv[4] = {vT, vT, vB, vB};
    for (int i = 0; i < 6; ++i) {
        const int k = order[i];
        Put(v + i, c.x[k], c.y[k], u[k], tv[k], colours[k]);
    }
}

// Both orders cut the quad along the diagonal from corner 0 to corner 2 and keep the same winding;
// they differ only in the corner the second triangle starts with.
constexpr int kQuadOrder[6] = {0, 1, 2, 2, 3, 0};
constexpr int kTileOrder[6] = {0, 1, 2, 0, 2, 3};

// The colours must be an array of four, one for each corner. When the sink gives no memory nothing
// is written and the result is false.
bool EmitQuad(D3DTexture* texture, const Corners& c, float uL, float vT, float uR, float vB, const uint32_t* colours) {
    auto* v = static_cast<Vertex*>(g_QuadSink(kPrimitive_TriangleList, texture, kTexturedStride, 6));
    if (!v)
        return false;
    WriteQuad(v, c, uL, vT, uR, vB, colours, kQuadOrder);
    return true;
}

// The corner offsets (p, q) of a rectangle a..c by b..d placed around (x, y), rotated by angle.
Corners Place(float x, float y, float a, float b, float c, float d, float angle, float threshold) {
    Corners out;
    // The offsets are already scaled and are measured from (x, y), so that point is the pivot: it
    // stays put whatever the angle.
    const float px[4] = {a, c, c, a}, py[4] = {b, b, d, d};
    if (std::fabs(angle) < threshold) {
        for (int k = 0; k < 4; ++k) {
            out.x[k] = x + px[k];
            out.y[k] = y + py[k];
        }
        return out;
    }
    // With y growing downwards a positive angle turns counter-clockwise. At a quarter turn s is 1
    // and k is 0, so the offset (10, 0) ends up at (x, y - 10), straight above the pivot.
    const float s = std::sin(angle), k = std::cos(angle);
    for (int i = 0; i < 4; ++i) {
        out.x[i] = x + px[i] * k + py[i] * s;
        out.y[i] = y - px[i] * s + py[i] * k;
    }
    return out;
}

// The four corner colours of the four-colour drawers: each colour with the alpha byte, and the corner ids.
void GeneralColours(uint32_t* out, const uint32_t (&in)[4], uint32_t alphaByte) {
    for (int k = 0; k < 4; ++k) {
        // The top byte of the incoming colour is thrown away, so alphaByte alone decides the
        // alpha; it must not exceed 255.
        uint32_t c = (in[k] & kWhite) | alphaByte << 24;
        // Both marker bits are cleared before the corner's own are set, otherwise a colour that
        // already has them would give a wrong corner. Opaque white at corner 1 goes from
        // 0xFFFFFFFF to 0xFFFEFFFE and then to 0xFFFEFFFF.
        if (g_DrawState.cornerIds)
            c = (c & ~kCornerBits[3]) | kCornerBits[k];
        out[k] = c;
    }
}

uint32_t AlphaTruncated(float alpha) {
    const float a = std::trunc(alpha * 255.0f);
    // The negated test catches NaN as well as negative values; converting either to an unsigned
    // integer would be undefined. An alpha of 0.5 gives 127 here, because 127.5 is cut.
    if (!(a >= 0.0f))
        return 0;
    return a > 255.0f ? 255u : uint32_t(a);
}
uint32_t AlphaRounded(float alpha) {
    const float a = std::clamp(alpha * 255.0f, 0.0f, 255.0f);
    // The self-comparison fails for NaN alone, which then gives 0 instead of reaching lround. An
    // alpha of 0.5 gives 128, one more than AlphaTruncated.
    return a == a ? uint32_t(std::lround(a)) : 0u;
}

// The page of a whole-texture drawer: only a ready texture, never a placeholder.
TexturePage* ReadyPage(int32_t id) {
    if (!TextureLoadManager::RequestTexture(id, false, false, false, true))
        return nullptr;
    TexturePage* page = GR_Texture_Entry(id);
    // The texture is tested here so that the drawers can hand page->texture to the sink without a
    // check of their own.
    return page && page->texture ? page : nullptr;
}

// The page a TPE draws with (its own or a placeholder); none when there is nothing to draw with.
TexturePage* EntryPage(const TPE* tpe) {
    // A null TPE is accepted and gives no page, so a drawer has to call this and test the result
    // before it touches any field of the TPE.
    if (!tpe)
        return nullptr;
    TexturePage* page = GR_Texture_Get(tpe->texture, false, false, false, true);
    return page && page->texture ? page : nullptr;
}

// The minimum of 1 is written back into the TPE and stays there for later draws. It keeps the
// drawers that size their quad by the crop from producing one without area.
void FixCrop(TPE* tpe) {
    if (tpe->cropWidth == 0)
        tpe->cropWidth = 1;
    if (tpe->cropHeight == 0)
        tpe->cropHeight = 1;
}

// The texture coordinates of a TPE's whole rectangle.
void EntryCoords(const TPE* tpe, const TexturePage* page, float* uL, float* vT, float* uR, float* vB) {
    *uL = float(tpe->x) * page->texelWidth;
    *vT = float(tpe->y) * page->texelHeight;
    *uR = float(tpe->x + tpe->width) * page->texelWidth;
    *vB = float(tpe->y + tpe->height) * page->texelHeight;
}

// The clipping and mapping of the part drawers: a part of the full frame (left, top, width, height) cut to the
// cropped image, the position moved along the rotated axes where the part starts inside the transparent border.
struct PartMapping {
    // When false, w or h is zero or negative and the other members are of no use.
    bool visible;
    // The size is in unscaled pixels of the frame; the caller multiplies it by the scales.
    float x, y, w, h;
    float uL, vT, uR, vB;
};
PartMapping MapPart(const TPE* tpe, const TexturePage* page, float left, float top, float width, float height, float x,
                    float y, float xScale, float yScale, float angle) {
    PartMapping m{};
    const float s = std::sin(angle), k = std::cos(angle);
    float sx, sy;
    // With xOffset 10, left 4 and width 20, the first 6 columns are border: d is 6, sx becomes 0,
    // the width shrinks to 14 and, at angle 0, x moves by 6 * xScale. With left 12 there is no
    // border to skip and sx is 2.
    if (float(tpe->xOffset) > left) {
        const float d = float(tpe->xOffset) - left;
        sx = 0;
        width -= d;
        x += d * k * xScale;
        y -= d * s * yScale;
    } else {
        sx = left - float(tpe->xOffset);
    }
    if (float(tpe->yOffset) > top) {
        const float e = float(tpe->yOffset) - top;
        sy = 0;
        height -= e;
        x += e * s * xScale;
        y += e * k * yScale;
    } else {
        sy = top - float(tpe->yOffset);
    }
    // The same minimum as in FixCrop, applied to local copies because the TPE is const here;
    // without it the ratios below could divide by zero.
    const float cw = float(std::max<uint16_t>(tpe->cropWidth, 1)), ch = float(std::max<uint16_t>(tpe->cropHeight, 1));
    // Cuts the far side. For a crop width of 32, sx 20 and width 20 reach 40, so 12 remain. A part
    // starting at sx 40 gives -8, which the visible test turns away.
    m.w = sx + width > cw ? cw - sx : width;
    m.h = sy + height > ch ? ch - sy : height;
    m.visible = m.w > 0 && m.h > 0;
    m.x = x;
    m.y = y;
    // The image may be stored on the page at another size than its crop. A stored width of 64 for
    // a crop width of 128 gives 0.5, so an sx of 20 starts 10 texels into the stored rectangle.
    const float rx = float(tpe->width) / cw, ry = float(tpe->height) / ch;
    m.uL = (float(tpe->x) + sx * rx) * page->texelWidth;
    m.vT = (float(tpe->y) + sy * ry) * page->texelHeight;
    m.uR = (float(tpe->x) + sx * rx + m.w * rx) * page->texelWidth;
    m.vB = (float(tpe->y) + sy * ry + m.h * ry) * page->texelHeight;
    return m;
}

bool CameraIsPerspective() {
    const CCamera* camera = Camera_GetActive();
    // No active camera counts as not perspective, so tiling goes ahead.
    return camera && !Camera_IsOrthographic(camera);
}

} // namespace

bool GR_DrawTexturedQuad(D3DTexture* texture, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                         float y3, float uLeft, float vTop, float uRight, float vBottom, uint32_t c0, uint32_t c1,
                         uint32_t c2, uint32_t c3) {
    // The corners must come in the order top-left, top-right, bottom-right, bottom-left. The
    // colours are written as given, so alpha and any corner ids must already be in them.
    const Corners c = {{x0, x1, x2, x3}, {y0, y1, y2, y3}};
    const uint32_t colours[4] = {c0, c1, c2, c3};
    EmitQuad(texture, c, uLeft, vTop, uRight, vBottom, colours);
    return true;
}

bool GR_TPE_Draw(TPE* tpe, float x, float y) {
    TexturePage* page = EntryPage(tpe);
    if (!page)
        return false;
    FixCrop(tpe);
    // (x, y) is the corner of the full frame, not of the visible image: with xOffset 3 and x 100
    // the quad starts at 103.
    const float l = x + float(tpe->xOffset), t = y + float(tpe->yOffset);
    const Corners c = Place(l, t, 0, 0, float(tpe->cropWidth), float(tpe->cropHeight), 0, kNoRotation);
    float uL, vT, uR, vB;
    EntryCoords(tpe, page, &uL, &vT, &uR, &vB);
    return EmitQuad(page->texture, c, uL, vT, uR, vB, GR_SetQuadColours(kWhite, float(g_DrawState.alpha) / 255.0f));
}

bool GR_Texture_Draw(int32_t id, float x, float y) {
    TexturePage* page = ReadyPage(id);
    if (!page)
        return false;
    const float w = float(int16_t(page->width)), h = float(int16_t(page->height));
    const Corners c = Place(x, y, 0, 0, w, h, 0, kNoRotation);
    return EmitQuad(page->texture, c, 0, 0, w * page->texelWidth, h * page->texelHeight,
                    GR_SetQuadColours(kWhite, float(g_DrawState.alpha) / 255.0f));
}

bool GR_TPE_DrawExt(TPE* tpe, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale, float angle,
                    uint32_t colour, float alpha) {
    TexturePage* page = EntryPage(tpe);
    if (!page)
        return false;
    FixCrop(tpe);
    // These are the scaled distances from the origin to the image's edges. Origin 16, xOffset 4
    // and scale 2 give a = -24, and a crop width of 20 then gives c = 16. A negative scale puts c
    // to the left of a, which mirrors the image.
    const float a = -(xOrigin - float(tpe->xOffset)) * xScale, b = -(yOrigin - float(tpe->yOffset)) * yScale;
    const float c = a + float(tpe->cropWidth) * xScale, d = b + float(tpe->cropHeight) * yScale;
    float uL, vT, uR, vB;
    EntryCoords(tpe, page, &uL, &vT, &uR, &vB);
    return EmitQuad(page->texture, Place(x, y, a, b, c, d, angle, kNoRotation), uL, vT, uR, vB,
                    GR_SetQuadColours(colour, alpha));
}

bool GR_Texture_DrawExt(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                        float angle, uint32_t colour, float alpha) {
    TexturePage* page = ReadyPage(id);
    if (!page)
        return false;
    // An empty page would give a quad without area. The substitute size is written into the page
    // itself, so later draws see it too; 8 times 0.125 is 1, the full texture.
    if (page->width == 0 || page->height == 0) {
        page->width = page->height = page->backendWidth = page->backendHeight = 8;
        page->texelWidth = page->texelHeight = 0.125f;
    }
    const float w = float(int16_t(page->width)), h = float(int16_t(page->height));
    const float a = -xOrigin * xScale, b = -yOrigin * yScale;
    return EmitQuad(page->texture, Place(x, y, a, b, a + w * xScale, b + h * yScale, angle, kNoRotation), 0, 0,
                    w * page->texelWidth, h * page->texelHeight, GR_SetQuadColours(colour, alpha));
}

bool GR_Texture_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y, float xScale,
                         float yScale, float angle, uint32_t colour, float alpha) {
    TexturePage* page = ReadyPage(id);
    if (!page)
        return false;
    // The part's own top-left corner sits at (x, y) and is the pivot. Nothing is clipped: a
    // rectangle larger than the texture yields coordinates beyond its edge.
    const Corners c = Place(x, y, 0, 0, width * xScale, height * yScale, angle, kNoRotation);
    return EmitQuad(page->texture, c, left * page->texelWidth, top * page->texelHeight,
                    (left + width) * page->texelWidth, (top + height) * page->texelHeight,
                    GR_SetQuadColours(colour, alpha));
}

bool GR_Texture_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                            float xScale, float yScale, float angle, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3,
                            float alpha) {
    TexturePage* page = ReadyPage(id);
    if (!page)
        return false;
    uint32_t colours[4];
    GeneralColours(colours, {c0, c1, c2, c3}, AlphaTruncated(alpha));
    const Corners c = Place(x, y, 0, 0, width * xScale, height * yScale, angle, kNoRotationGeneral);
    return EmitQuad(page->texture, c, left * page->texelWidth, top * page->texelHeight,
                    (left + width) * page->texelWidth, (top + height) * page->texelHeight, colours);
}

bool GR_TPE_DrawPart(TPE* tpe, float left, float top, float width, float height, float x, float y, float xScale,
                     float yScale, float angle, uint32_t colour, float alpha) {
    TexturePage* page = EntryPage(tpe);
    if (!page)
        return false;
    const PartMapping m = MapPart(tpe, page, left, top, width, height, x, y, xScale, yScale, angle);
    // A part lying wholly in the transparent border counts as drawn, so the caller can tell it
    // from a missing page.
    if (!m.visible)
        return true;
    const Corners c = Place(m.x, m.y, 0, 0, m.w * xScale, m.h * yScale, angle, kNoRotation);
    return EmitQuad(page->texture, c, m.uL, m.vT, m.uR, m.vB, GR_SetQuadColours(colour, alpha));
}

bool GR_TPE_DrawGeneral(TPE* tpe, float left, float top, float width, float height, float x, float y, float xScale,
                        float yScale, float angle, uint32_t c0, uint32_t c1, uint32_t c2, uint32_t c3, float alpha) {
    TexturePage* page = EntryPage(tpe);
    if (!page)
        return false;
    const PartMapping m = MapPart(tpe, page, left, top, width, height, x, y, xScale, yScale, angle);
    if (!m.visible)
        return true;
    uint32_t colours[4];
    // The four colours go to the corners of what is left after clipping, so a gradient spans the
    // visible piece and not the requested rectangle.
    GeneralColours(colours, {c0, c1, c2, c3}, AlphaRounded(alpha));
    const Corners c = Place(m.x, m.y, 0, 0, m.w * xScale, m.h * yScale, angle, kNoRotationGeneral);
    return GR_DrawTexturedQuad(page->texture, c.x[0], c.y[0], c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3], m.uL,
                               m.vT, m.uR, m.vB, colours[0], colours[1], colours[2], colours[3]);
}

bool GR_TPE_DrawTiled(TPE* tpe, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                      bool tileHorizontally, bool tileVertically, uint32_t colour, float alpha) {
    // The magnitude is tested, so mirrored images with a negative scale still pass.
    if (std::fabs(xScale) < kMinTileScale || std::fabs(yScale) < kMinTileScale)
        return false;
    // Under a perspective camera, or with neither direction tiled, a single image is drawn around
    // its origin instead.
    if (CameraIsPerspective() || (!tileHorizontally && !tileVertically)) {
        GR_TPE_DrawExt(tpe, xOrigin, yOrigin, x, y, xScale, yScale, 0, colour, alpha);
        return true;
    }
    TexturePage* page = EntryPage(tpe);
    if (!page)
        return false;
    // Tiles repeat at the size of the whole frame, border included. The absolute scale keeps the
    // pitch positive for mirrored images.
    const float tw = float(tpe->frameWidth) * std::fabs(xScale), th = float(tpe->frameHeight) * std::fabs(yScale);
    const float* area = g_View.visible; // left, top, right, bottom
    // Columns and their first x, rows and their first y; the origin plays no part in tiling.
    auto span = [](bool tiled, float pos, float lo, float hi, float pitch, double* count, float* first) {
        if (!tiled) {
            *count = 1;
            *first = pos;
            return;
        }
        *count = pitch > 0 ? std::trunc(double((hi - lo + pitch - 1) / pitch + 2)) : 0;
        *first = std::fmod(pos - lo, pitch) + lo - pitch;
    };
    double columns, rows;
    float firstX, firstY;
    // With x 100, an area from 0 to 320 and a pitch of 64, the first column is 36 - 64 = -28 and
    // the count is trunc(383 / 64 + 2) = 7, so the last one starts at 356. fmod keeps the sign of
    // its first operand, so the start can lie nearly two pitches left of the area; the added 2
    // makes up for that.
    span(tileHorizontally, x, area[0], area[2], tw, &columns, &firstX);
    span(tileVertically, y, area[1], area[3], th, &rows, &firstY);
    // Written as negated tests so that a NaN count also ends here, before the conversion to an
    // integer.
    if (!(rows >= 1) || !(columns >= 1))
        return true;
    // Compared in doubles, so a huge product cannot overflow before it is refused.
    if (rows * columns > kMaxTiles)
        return true;
    float uL, vT, uR, vB;
    EntryCoords(tpe, page, &uL, &vT, &uR, &vB);
    const uint32_t* quad = GR_SetQuadColours(colour, alpha);
    // Copied once, so that the colours stay the same for all tiles while the sink is called again
    // for further runs.
    const uint32_t colours[4] = {quad[0], quad[1], quad[2], quad[3]};
    const float w = float(tpe->cropWidth) * xScale, h = float(tpe->cropHeight) * yScale;
    const float dx = float(tpe->xOffset) * std::fabs(xScale), dy = float(tpe->yOffset) * std::fabs(yScale);
    const int64_t nc = int64_t(columns), total = int64_t(rows) * nc;
    int64_t done = 0;
    while (done < total) {
        // Both limits are multiples of 6, so a run ends on a whole tile.
        const int32_t run = int32_t(std::min<int64_t>(kTiledRun, (total - done) * 6));
        auto* v = static_cast<Vertex*>(g_QuadSink(kPrimitive_TriangleList, page->texture, kTexturedStride, run));
        if (!v)
            return false;
        // done counts tiles across the runs, so a run may stop in the middle of a row and the next
        // one carries on there. With 7 columns, tile 15 is column 1 of row 2.
        for (int32_t i = 0; i < run; i += 6, ++done) {
            const float l = firstX + float(done % nc) * tw + dx, t = firstY + float(done / nc) * th + dy;
            const Corners c = Place(l, t, 0, 0, w, h, 0, kNoRotation);
            WriteQuad(v + i, c, uL, vT, uR, vB, colours, kTileOrder);
        }
    }
    return true;
}

bool GR_Texture_DrawTiled(int32_t id, float xOrigin, float yOrigin, float x, float y, float xScale, float yScale,
                          bool tileHorizontally, bool tileVertically, float areaLeft, float areaTop, float areaWidth,
                          float areaHeight, uint32_t colour, float alpha) {
    TexturePage* page = ReadyPage(id);
    if (!page)
        return false;
    const float pw = float(int16_t(page->width)), ph = float(int16_t(page->height));
    // The pitch is cut to whole pixels while the tile itself is not: 33 pixels at scale 0.5 repeat
    // every 16 but are drawn 16.5 wide. Negative scales, NaN and pitches under one pixel are
    // refused.
    const float twf = std::trunc(pw * xScale), thf = std::trunc(ph * yScale);
    if (!(twf >= 1) || !(thf >= 1))
        return false;
    const double tw = twf, th = thf;
    uint32_t c = (colour & kWhite) | AlphaRounded(alpha) << 24;
    uint32_t colours[4];
    for (int k = 0; k < 4; ++k)
        colours[k] = g_DrawState.cornerIds ? (c & ~kCornerBits[3]) | kCornerBits[k] : c;
    // The first column at or left of the area, found by division rather than by stepping.
    auto start = [](bool tiled, float pos, double pitch, double areaStart) {
        const double p = std::nearbyint(double(pos));
        if (!tiled)
            return p;
        // Position 100 with pitch 64 leaves 36, so s is -28. If the area starts at 200, ceil(164 /
        // 64) = 3 pitches are added, giving 164, and the tile from 164 to 228 contains the area's
        // edge.
        double r = std::fmod(p, pitch);
        double s = r >= 1 ? r - pitch : r;
        if (areaStart > s + pitch)
            s += std::ceil((areaStart - s - pitch) / pitch) * pitch;
        return s;
    };
    const double sx = start(tileHorizontally, x, tw, areaLeft), sy = start(tileVertically, y, th, areaTop);
    // The first column already starts at or beyond the right edge, so there is nothing to draw;
    // this applies to a single untiled column as well.
    if (!(double(areaLeft) + areaWidth > sx))
        return true;
    // An area from 0 to 320 with sx -28 and pitch 64 needs ceil(348 / 64) = 6 columns, the last
    // starting at 292.
    const double columns = tileHorizontally ? std::ceil((double(areaLeft) + areaWidth - sx) / tw) : 1;
    const double rows = tileVertically ? std::ceil((double(areaTop) + areaHeight - sy) / th) : 1;
    if (columns * rows > kMaxTiles)
        return true;
    const float uR = pw * page->texelWidth, vB = ph * page->texelHeight;
    for (double tx = sx, i = 0; i < columns; ++i, tx += tw) {
        // The second condition matters when the rows are not tiled: rows is then 1 even if that
        // row starts below the area.
        for (double ty = sy, j = 0; j<rows&&double(areaTop) + areaHeight> ty; ++j, ty += th) {
            // The scaled origin is subtracted from each tile here, whereas GR_TPE_DrawTiled leaves
            // it out of its grid.
            const float l = float(tx) - xScale * xOrigin, t = float(ty) - yScale * yOrigin;
            const float r = l + pw * xScale, b = t + ph * yScale;
            // A fan needs just the four corners in their usual order, but each tile takes a sink
            // call of its own.
            auto* v = static_cast<Vertex*>(g_QuadSink(kPrimitive_TriangleFan, page->texture, kTexturedStride, 4));
            if (!v)
                return false;
            Put(v + 0, l, t, 0, 0, colours[0]);
            Put(v + 1, r, t, uR, 0, colours[1]);
            Put(v + 2, r, b, uR, vB, colours[2]);
            Put(v + 3, l, b, 0, vB, colours[3]);
        }
    }
    return true;
}
