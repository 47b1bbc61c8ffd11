/*
 * Draws a sprite frame cut into a 3 by 3 grid and lets scripts read and set the cuts and the cell
 * modes. A draw wraps the frame number, finds the texture, then turns the slice sizes into source
 * and target boundaries, from which the cells are built as textured triangles. That geometry
 * starts at (0, 0), without position, angle or colour; these are applied when the vertices are
 * written to the batch. If a cell mode is not stretch, the geometry is kept in the slice object
 * and rebuilt only when the dirty flag, size, frame or sprite revision calls for it. A setter that
 * changes what the geometry is made from must therefore set the dirty flag.
 */
#include "sprites/NineSlice.h"

#include <algorithm>
#include <cmath>

#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "graphics/GR_Draw.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ScriptArray.h"
#include "sprites/CSprite.h"

namespace {

// The index argument of a property access: none is 0x80000000.
constexpr int64_t kNoIndex = int64_t(0x80000000u);
// Must match the size of the vertex Emit writes: u, v, colour, x, y and depth, four bytes each.
constexpr uint32_t kTexturedStride = 24;
// The most vertices one reservation of the batch takes (whole triangles).
constexpr int32_t kBlockVertices = 16383;
constexpr float kDegreesToRadians = 0.017453292f;

ScriptObject* g_NineSlicePrototype = nullptr;

// Getters find the index in args[0]. Setters have the value there and the index in args[1], and
// pass argc + 1, so the index is read once argc is 1 or more.
int64_t IndexOf(int32_t argc, RValue** args, int32_t at) {
    return argc > at && args[at] ? RValue_ToInt64(args[at]) : kNoIndex;
}

// Checks the kind before the cast. On null or an object of another kind the accessors return
// without touching the result or raising an error.
NineSlice* Self(ScriptObject* self) {
    return self && self->objectKind == kObjectKind_NineSlice ? static_cast<NineSlice*>(self) : nullptr;
}

bool NoIndex(int64_t index) {
    if (index == kNoIndex)
        return true;
    Error_Raise("trying to index a property which is not an array");
    return false;
}

// left, top, right, bottom: 32-bit integers; writing marks the geometry dirty.
template <int32_t NineSlice::*Field>
void GetSide(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    NineSlice* n = Self(self);
    if (n && NoIndex(IndexOf(argc, args, 0)))
        RValue_SetReal(result, n->*Field);
}
template <int32_t NineSlice::*Field>
void SetSide(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    NineSlice* n = Self(self);
    if (!n || !NoIndex(IndexOf(argc + 1, args, 1)))
        return;
    // The value is stored as it comes, negative or larger than the sprite; NineSlice_Boundaries
    // and the empty-cell tests deal with it when the geometry is built.
    n->*Field = RValue_ToInt32(args[0]);
    n->geometryDirty = 1;
}

void GetEnabled(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    NineSlice* n = Self(self);
    if (n && NoIndex(IndexOf(argc, args, 0)))
        RValue_SetReal(result, n->enabled ? 1 : 0);
}
// The dirty flag stays as it is, because Build does not read enabled and the cached vertices
// remain right.
void SetEnabled(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    NineSlice* n = Self(self);
    if (n && NoIndex(IndexOf(argc + 1, args, 1)))
        n->enabled = RValue_ToBool(args[0]);
}

// Tests the 64-bit index before it is narrowed, so a huge value cannot wrap round into the valid
// range.
bool ModeIndex(int64_t index) {
    if (index >= 0 && index < kNineSliceModeCount)
        return true;
    Error_Raise("trying to access index %d from an array with %d elements", int32_t(index), kNineSliceModeCount);
    return false;
}

// With an index gives one mode, without one an array of all of them. The array is filled from a
// local copy, so writing to its elements does not change the slice; the property itself has to be
// set.
void GetTileMode(ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
    NineSlice* n = Self(self);
    if (!n)
        return;
    const int64_t index = IndexOf(argc, args, 0);
    if (index != kNoIndex) {
        if (ModeIndex(index))
            RValue_SetReal(result, n->tileModes[index]);
        return;
    }
    double modes[kNineSliceModeCount];
    for (int32_t i = 0; i < kNineSliceModeCount; ++i)
        modes[i] = n->tileModes[i];
    Array_CreateReals(result, kNineSliceModeCount, modes);
}

void SetTileMode(ScriptObject* self, ScriptObject*, RValue*, int32_t argc, RValue** args) {
    NineSlice* n = Self(self);
    if (!n)
        return;
    const int64_t index = IndexOf(argc + 1, args, 1);
    if (index != kNoIndex) {
        if (!ModeIndex(index))
            return;
        n->tileModes[index] = RValue_ToInt32(args[0]);
        n->geometryDirty = 1;
        return;
    }
    const RValue* value = args[0];
    // A value that is not an array leaves the modes as they were, without an error.
    if ((value->kind & kRValueKindMask) != RVK_Array || !value->arr)
        return;
    const ScriptArray* a = value->arr;
    if (a->length > 0 && !a->items) {
        Error_Raise("Invalid array passed to tilemode property");
        return;
    }
    // A longer array is accepted and its extra elements are ignored. Both length tests come before
    // the loop, so a refused array changes no mode.
    if (a->length < kNineSliceModeCount) {
        Error_Raise("Array passed to tilemode property is too small - should have %d elements", kNineSliceModeCount);
        return;
    }
    for (int32_t i = 0; i < kNineSliceModeCount; ++i) {
        int32_t mode = RValue_ToInt32(&a->items[i]);
        // The same constant bounds the cells and the mode values: there are as many modes as cells
        // that can have one. A bad entry is replaced alone and the others are still taken.
        if (mode < 0 || mode >= kNineSliceModeCount) {
            Console_Output(&g_DebugConsole,
                           "Invalid mode (%d) passed to tilemode property in nineslice, defaulting to stretch mode\n",
                           mode);
            mode = kNineSlice_Stretch;
        }
        n->tileModes[i] = mode;
    }
    n->geometryDirty = 1;
}

const ScriptObject::ClassProperty kProperties[] = {
    {"left", GetSide<&NineSlice::left>, SetSide<&NineSlice::left>},
    {"top", GetSide<&NineSlice::top>, SetSide<&NineSlice::top>},
    {"right", GetSide<&NineSlice::right>, SetSide<&NineSlice::right>},
    {"bottom", GetSide<&NineSlice::bottom>, SetSide<&NineSlice::bottom>},
    {"enabled", GetEnabled, SetEnabled},
    {"tilemode", GetTileMode, SetTileMode},
};

// ---- geometry ----

struct Rect {
    float x0, y0, x1, y1;
    float W() const { return x1 - x0; }
    float H() const { return y1 - y0; }
};

// Maps a frame-pixel rectangle of the frame onto the texture it is drawn from.
struct FrameTexture {
    TexturePage* page = nullptr;
    const TPE* tpe = nullptr;
    float trim[4] = {0, 0, 0, 0}; // the trimmed area in frame pixels (left, top, right, bottom)
    float spriteW = 1, spriteH = 1;
    // Turns a frame x into a texture coordinate. The page may hold the trimmed area at another
    // scale: with x 100, width 28, cropWidth 56 and a left trim of 4, frame pixel 14 lies at 100 +
    // (14 - 4) * 0.5 = 105 texels. Without a page entry the frame fills the whole texture.
    float U(float sx) const {
        if (!tpe)
            return sx / spriteW * float(page->width) * page->texelWidth;
        const float ratio = tpe->cropWidth ? float(tpe->width) / float(tpe->cropWidth) : 1.0f;
        return (float(tpe->x) + (sx - trim[0]) * ratio) * page->texelWidth;
    }
    float V(float sy) const {
        if (!tpe)
            return sy / spriteH * float(page->height) * page->texelHeight;
        const float ratio = tpe->cropHeight ? float(tpe->height) / float(tpe->cropHeight) : 1.0f;
        return (float(tpe->y) + (sy - trim[1]) * ratio) * page->texelHeight;
    }
};

// Fills in the page, the trimmed area and the sprite size, which is kept at 1 or more because U
// and V divide by it. False means there is nothing to draw with, and the page may then be null.
bool FrameTextureOf(CSprite* sprite, int32_t frame, FrameTexture* out) {
    out->spriteW = float(std::max(sprite->width, 1));
    out->spriteH = float(std::max(sprite->height, 1));
    if (!sprite->tpes.empty()) {
        const TPE* t = sprite->FrameTPE(frame);
        if (!t)
            return false;
        out->tpe = t;
        out->page = GR_Texture_Get(t->texture, false, false, false, true);
        out->trim[0] = float(t->xOffset);
        out->trim[1] = float(t->yOffset);
        out->trim[2] = float(t->xOffset) + float(t->cropWidth);
        out->trim[3] = float(t->yOffset) + float(t->cropHeight);
    } else {
        out->page = GR_Texture_Get(sprite->FrameTexture(frame), false, false, false, true);
        out->trim[2] = out->spriteW;
        out->trim[3] = out->spriteH;
    }
    return out->page && out->page->texture;
}

// The most copies a repeated or mirrored cell is drawn with (each is six vertices of four floats).
constexpr double kMaxCellCopies = 1 << 20;

// Collects the triangles of the cells.
struct Builder {
    const FrameTexture* tex;
    // The signs of the drawn width and height, 1 or -1. Cells are laid out at positive size and
    // each vertex is multiplied by these at the end.
    float fx, fy;
    std::vector<float>* out;

    // One copy: the source range maps onto the destination, reversed in x or y when flipped; both are cut to the
    // trimmed area of the frame in proportion.
    void Quad(Rect s, Rect d, bool flipX, bool flipY) const {
        if (s.W() <= 0 || s.H() <= 0 || d.W() <= 0 || d.H() <= 0)
            return;
        // Transparent borders trimmed from the frame have no texels, so the quad shrinks instead
        // of sampling a neighbour on the page. With source 0 to 16, target 0 to 32 and a left trim
        // of 4, the left edge moves to 8, or to 24 when flipped.
        const float l = std::max(s.x0, tex->trim[0]), r = std::min(s.x1, tex->trim[2]);
        const float t = std::max(s.y0, tex->trim[1]), b = std::min(s.y1, tex->trim[3]);
        if (r <= l || b <= t)
            return;
        auto mapX = [&](float sx) {
            const float k = (sx - s.x0) / s.W();
            return flipX ? d.x1 - k * d.W() : d.x0 + k * d.W();
        };
        auto mapY = [&](float sy) {
            const float k = (sy - s.y0) / s.H();
            return flipY ? d.y1 - k * d.H() : d.y0 + k * d.H();
        };
        const float x0 = mapX(l), x1 = mapX(r), y0 = mapY(t), y1 = mapY(b);
        const float u0 = tex->U(l), u1 = tex->U(r), v0 = tex->V(t), v1 = tex->V(b);
        // Corners: (x0, y0) carries (u0, v0) and so on, whatever the flips did to their order on screen.
        const float cx[4] = {x0, x1, x1, x0}, cy[4] = {y0, y0, y1, y1};
        const float cu[4] = {u0, u1, u1, u0}, cv[4] = {v0, v0, v1, v1};
        int order[6] = {0, 1, 2, 2, 3, 0};
        // A reflection (one flip, or one negative size) turns the winding: the order is reversed to keep it.
        const bool reflected = (flipX != flipY) != ((fx < 0) != (fy < 0));
        // Two reflections cancel out: a copy flipped in x and drawn at a negative width keeps the
        // normal order.
        if (reflected)
            std::reverse(order, order + 6);
        for (int k : order) {
            out->push_back(cx[k] * fx);
            out->push_back(cy[k] * fy);
            out->push_back(cu[k]);
            out->push_back(cv[k]);
        }
    }

    void Cell(int32_t mode, Rect s, Rect d) const {
        if (mode == kNineSlice_Hide || s.W() <= 0 || s.H() <= 0 || d.W() <= 0 || d.H() <= 0)
            return;
        // Leaves before any copies are counted when the cell ends before the trimmed area starts.
        // Cells beyond its right or bottom edge produce nothing in Quad.
        if (tex->trim[0] > s.x1 || tex->trim[1] > s.y1)
            return;
        if (mode == kNineSlice_Stretch) {
            Quad(s, d, false, false);
            return;
        }
        if (mode == kNineSlice_Repeat || mode == kNineSlice_Mirror) {
            const bool mirror = mode == kNineSlice_Mirror;
            // Rounded up so that a partial copy fills the rest: a 16 wide source in a 40 wide
            // target takes 3 columns, the last cut to 8. The counts stay doubles until the limit
            // is checked, as a huge ratio would not fit an int32_t.
            const double columns = std::ceil(double(d.W()) / s.W()), rows = std::ceil(double(d.H()) / s.H());
            // A cell that would take more copies than any screen shows (a tiny source drawn at a huge scale) is
            // stretched instead: its copies would not fit in memory.
            if (!(columns * rows <= kMaxCellCopies)) {
                Quad(s, d, false, false);
                return;
            }
            const int32_t nx = int32_t(columns), ny = int32_t(rows);
            for (int32_t j = 0; j < ny; ++j)
                for (int32_t i = 0; i < nx; ++i) {
                    // Odd columns and rows are reversed, so neighbouring copies meet at the same
                    // source edge.
                    const bool flipX = mirror && (i & 1), flipY = mirror && (j & 1);
                    Copy(s, d, d.x0 + float(i) * s.W(), d.y0 + float(j) * s.H(), flipX, flipY);
                }
            return;
        }
        // Single, and any value that is no mode: one copy at the top-left corner.
        Copy(s, d, d.x0, d.y0, false, false);
    }

    // A copy of s at its own size at (x, y), cut at d's right and bottom edges (the source in proportion; a
    // reversed copy shows the source from its far end).
    void Copy(Rect s, Rect d, float x, float y, bool flipX, bool flipY) const {
        const float w = std::min(s.W(), d.x1 - x), h = std::min(s.H(), d.y1 - y);
        if (w <= 0 || h <= 0)
            return;
        // Reversed copies keep the far end so that the seam matches. With a 16 wide source in a 24
        // wide target, the second copy starts at 16, is 8 wide and shows source 16 down to 8,
        // beginning where the first copy ended.
        Rect src = s;
        if (flipX)
            src.x0 = s.x1 - w;
        else
            src.x1 = s.x0 + w;
        if (flipY)
            src.y0 = s.y1 - h;
        else
            src.y1 = s.y0 + h;
        Quad(src, Rect{x, y, x + w, y + h}, flipX, flipY);
    }
};

// The cell modes, row by row from the top-left.
int32_t CellMode(const NineSlice* n, int32_t row, int32_t column) {
    // Corners have the same size in source and target, so stretch draws them unscaled. The other
    // indices are 0 left, 1 top, 2 right, 3 bottom and 4 centre.
    if (row != 1 && column != 1)
        return kNineSlice_Stretch;
    if (row == 0)
        return n->tileModes[1];
    if (row == 2)
        return n->tileModes[3];
    if (column == 0)
        return n->tileModes[0];
    if (column == 2)
        return n->tileModes[2];
    return n->tileModes[4];
}

// Replaces the contents of out with x, y, u, v per vertex and gives the sprite's origin scaled to
// the drawn size. The boundaries are worked out from absolute sizes; the signs come back in
// through the Builder and the origin.
void Build(const NineSlice* n, float width, float height, CSprite* sprite, const FrameTexture& tex,
           std::vector<float>* out, float origin[2]) {
    const float fx = width < 0 ? -1.0f : 1.0f, fy = height < 0 ? -1.0f : 1.0f;
    const float w = std::fabs(width), h = std::fabs(height);
    float tc[4], sc[4], tr[4], sr[4];
    NineSlice_Boundaries(w, n->left, n->right, sprite->width, tc, sc);
    NineSlice_Boundaries(h, n->top, n->bottom, sprite->height, tr, sr);
    // The origin takes the sign as well: origin 32 of a 64 wide sprite drawn at width -100 is -50,
    // so geometry from 0 to -100 lands between 50 and -50 around x.
    origin[0] = float(sprite->originX) * w / float(std::max(sprite->width, 1)) * fx;
    origin[1] = float(sprite->originY) * h / float(std::max(sprite->height, 1)) * fy;
    out->clear();
    const Builder b{&tex, fx, fy, out};
    for (int32_t row = 0; row < 3; ++row)
        for (int32_t column = 0; column < 3; ++column)
            b.Cell(CellMode(n, row, column), Rect{sc[column], sr[row], sc[column + 1], sr[row + 1]},
                   Rect{tc[column], tr[row], tc[column + 1], tr[row + 1]});
}

using Vertex = GR_BatchVertex24;

// Moves the geometry so that its origin, or its (0, 0) corner with atTopLeft, lies at (x, y), and
// turns it about that point. Colour and the current draw depth are added here, so changing them
// needs no rebuild.
void Emit(const std::vector<float>& geometry, const float origin[2], D3DTexture* texture, float x, float y, float angle,
          uint32_t colour, bool atTopLeft) {
    const float ox = atTopLeft ? 0 : origin[0], oy = atTopLeft ? 0 : origin[1];
    const float a = angle * kDegreesToRadians, s = std::sin(a), c = std::cos(a);
    const bool turned = angle != 0;
    const int32_t total = int32_t(geometry.size() / 4);
    for (int32_t first = 0; first < total; first += kBlockVertices) {
        // The block size is a multiple of 3, so a split may fall between the two triangles of a
        // quad but not inside one.
        const int32_t n = std::min(kBlockVertices, total - first);
        auto* v = static_cast<Vertex*>(g_QuadSink(kPrimitive_TriangleList, texture, kTexturedStride, n));
        if (!v)
            return;
        for (int32_t i = 0; i < n; ++i) {
            const float* g = &geometry[size_t(first + i) * 4];
            const float px = g[0] - ox, py = g[1] - oy;
            float vx = x + px, vy = y + py;
            if (turned) {
                // At 90 degrees a point 10 to the right of the origin goes to y - 10, so positive
                // angles turn counter-clockwise on a screen whose y runs down.
                vx = x + px * c + py * s;
                vy = y - px * s + py * c;
            }
            v[i] = Vertex{g[2], g[3], colour, vx, vy, g_DrawState.depth};
        }
    }
}

uint32_t ColourWord(uint32_t colour, float alpha) {
    const float a = std::trunc(alpha * 255.0f);
    const uint32_t byte = !(a >= 0.0f) ? 0u : a > 255.0f ? 255u : uint32_t(a);
    return (colour & 0xFFFFFFu) | byte << 24;
}

} // namespace

NineSlice::NineSlice() {
    objectKind = kObjectKind_NineSlice;
    ScriptObject_Register(this);
    InitClass(&g_NineSlicePrototype, "NineSlice", "NineSlicePrototype", kProperties,
              int32_t(sizeof kProperties / sizeof kProperties[0]));
}

NineSlice::~NineSlice() = default;

// Weak references and properties are released while the object is still intact, so Delete has to
// stay last.
void NineSlice::Free(bool keepSmallMaps) {
    ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
    Delete(1);
}

void NineSlice::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    Delete(1);
}

NineSlice* NineSlice_Create() {
    return new NineSlice;
}

// Copies the settings only. The target's cached vertices belong to its old settings, so it is
// marked dirty.
void NineSlice_CopySettings(NineSlice* to, const NineSlice* from) {
    to->left = from->left;
    to->top = from->top;
    to->right = from->right;
    to->bottom = from->bottom;
    to->enabled = from->enabled;
    std::copy(from->tileModes, from->tileModes + kNineSliceModeCount, to->tileModes);
    to->geometryDirty = 1;
}

// Gives the four cut positions along one axis, in the target and in the source. For size 100,
// slices 10 and 20 and a sprite side of 64, the source is 0, 10, 44, 64 and the target 0, 10, 80,
// 100: the outer slices keep their size and the middle takes the difference.
void NineSlice_Boundaries(float size, int32_t nearSlice, int32_t farSlice, int32_t spriteSide, float target[4],
                          float source[4]) {
    float nearCut = float(nearSlice), farCut = float(farSlice);
    bool middle = true;
    // Too small a size uses up the middle first, then the far slice, then the near one. With
    // slices 10 and 20, size 25 leaves 15 for the far slice: source 0, 10, 44, 59 and target 0,
    // 10, 10, 25. The empty middle is skipped by Cell.
    if (nearCut > size) {
        nearCut = size;
        farCut = 0;
        middle = false;
    } else if (nearCut + farCut > size) {
        farCut = size - nearCut;
        middle = false;
    }
    // Slices that together exceed the sprite side put source[2] before source[1]: 40 and 40 on 64
    // give 24. The middle then has a negative width and is not drawn.
    source[0] = 0;
    source[1] = nearCut;
    // The middle's width in floats: slices that scripts set as large as they like cannot overflow it.
    source[2] = nearCut + (float(spriteSide) - float(farSlice) - float(nearSlice));
    source[3] = source[2] + farCut;
    target[0] = 0;
    target[1] = nearCut;
    // With a middle its stretch ends where the far slice begins; without, the far slice follows the near one.
    target[2] = middle ? size - farCut : nearCut;
    target[3] = target[2] + (source[3] - source[2]);
}

// Rebuilds the cache without asking whether it is stale. The frame is stored as given, so it must
// already be wrapped into range to match the one NineSlice_Draw compares.
void NineSlice_BuildGeometry(NineSlice* slice, float width, float height, int32_t frame, CSprite* sprite) {
    slice->cacheWidth = width;
    slice->cacheHeight = height;
    slice->cacheFrame = frame;
    slice->cacheRevision = sprite->revision;
    slice->geometryDirty = 0;
    // The keys are stored and the old vertices dropped before the texture is looked up, so a
    // failed lookup leaves an empty cache and not stale geometry.
    slice->vertices.clear();
    ++slice->builds;
    FrameTexture tex;
    if (!FrameTextureOf(sprite, frame, &tex))
        return;
    float origin[2];
    Build(slice, width, height, sprite, tex, &slice->vertices, origin);
    slice->cacheOriginX = origin[0];
    slice->cacheOriginY = origin[1];
}

void NineSlice_Draw(NineSlice* slice, float x, float y, float width, float height, float angle, uint32_t colour,
                    float alpha, int32_t frame, CSprite* sprite, bool atTopLeft) {
    if (!slice || !sprite || sprite->kind != kSpriteKind_Bitmap || sprite->frameCount <= 0)
        return;
    // The remainder keeps the sign of the frame: with 4 frames, -1 stays -1 and becomes 3 below,
    // while 5 becomes 1. The frameCount test above also guards this division.
    frame %= sprite->frameCount;
    if (frame < 0)
        frame += sprite->frameCount;
    // Needed even when the cache is valid, since the slice stores vertices but not the texture
    // they are drawn with.
    FrameTexture tex;
    if (!FrameTextureOf(sprite, frame, &tex))
        return;
    const uint32_t word = ColourWord(colour, alpha);
    const bool allStretch = std::all_of(slice->tileModes, slice->tileModes + kNineSliceModeCount,
                                        [](int32_t m) { return m == kNineSlice_Stretch; });
    if (allStretch) {
        // Nine stretched quads need no cache; their vertices go through one buffer kept for the next draw (drawing
        // belongs to the main thread).
        static std::vector<float> geometry;
        float origin[2];
        Build(slice, width, height, sprite, tex, &geometry, origin);
        Emit(geometry, origin, tex.page->texture, x, y, angle, word, atTopLeft);
        return;
    }
    // One slice holds one geometry, so drawing it in turn at two sizes or frames rebuilds it each
    // time. Position, angle, colour and alpha are not compared, because Emit applies them.
    if (slice->geometryDirty || slice->cacheWidth != width || slice->cacheHeight != height ||
        slice->cacheFrame != frame || slice->cacheRevision != sprite->revision)
        NineSlice_BuildGeometry(slice, width, height, frame, sprite);
    const float origin[2] = {slice->cacheOriginX, slice->cacheOriginY};
    Emit(slice->vertices, origin, tex.page->texture, x, y, angle, word, atTopLeft);
}
