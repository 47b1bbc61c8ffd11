#include "physics/TilemapPlace.h"

#include <algorithm>
#include <cmath>

#include "script/ProfileHooks.h"
#include "ds/DSList.h"
#include "instances/CInstance.h"
#include "physics/InstanceGeometry.h"
#include "rooms/CRoom.h"
#include "rooms/CTileset.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerOperations.h"
#include "script/Error.h"
#include "script/RValue.h"
#include "sprites/CSprite.h"

namespace {

constexpr uint32_t kTileTransformBits = kTileMirror | kTileFlip | kTileRotate;
constexpr int kQuarterTurnShift = 30;

struct Map {
    const CLayerTilemapElement* e = nullptr;
    const CTileset* t = nullptr;
    const CSprite* sprite = nullptr;  // the tileset's collision sprite
    const uint8_t* spriteMask = nullptr;  // its frame-0 mask (null: the whole box is solid)
    bool perPixel = false;  // the sprite's collision kind is the per-pixel mask
    uint32_t columns = 1;   // tiles per row of the sprite
    float ox = 0, oy = 0;
    float tw = 0, th = 0;
    uint32_t mask = 0;
    int32_t frame = 0;
};

// The tilemap of a ref in the target room; false (with the form's message when the tileset is missing) when it
// cannot be tested.
bool FindMap(uint64_t ref, const char* form, Map* m) {
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return false;
    CLayer* layer = nullptr;
    CLayerElement* el = Room_FindElement(room, static_cast<int32_t>(static_cast<uint32_t>(ref)), &layer);
    if (!el || el->kind != kLayerElement_Tilemap) return false;
    auto* e = static_cast<const CLayerTilemapElement*>(el);
    if (!layer) layer = el->layer;
    if (!layer || !e->cells || e->width <= 0 || e->height <= 0) return false;
    const CTileset* t = Tileset_Get(e->tileset);
    if (!t) {
        Error_Raise("%s() - could not find tileset for this map", form);
        return false;
    }
    const CSprite* s = Sprite_Data(t->collisionSprite);
    if (!s || s->frameCount <= 0) return false;
    if (t->tile_width <= 0 || t->tile_height <= 0) return false;
    m->e = e;
    m->t = t;
    m->sprite = s;
    m->spriteMask = s->GetMask(0);
    m->perPixel = s->collisionKind == kSpriteCollision_Mask;
    // A sprite narrower than one tile still holds one column, so that every tile has a place in it.
    m->columns = uint32_t(std::max(1, s->width / t->tile_width));
    m->ox = layer->x + e->x;
    m->oy = layer->y + e->y;
    m->tw = float(t->tile_width);
    m->th = float(t->tile_height);
    m->mask = e->mask & g_TilemapGlobalMask;
    const float f = std::trunc(e->frame);
    m->frame = (f >= 0 && f < float(t->frame_count)) ? int32_t(f) : 0;
    return true;
}

// A cell that shows a tile: its rectangle in the room, its masked value and the tile image it shows.
struct Cell {
    float left, top, right, bottom;
    uint32_t value, image;
};

// The cell at (col, row) of the map; false when it shows nothing.
bool CellAt(const Map& m, int32_t col, int32_t row, Cell* cell) {
    const uint32_t v = m.e->cells[size_t(row) * size_t(m.e->width) + size_t(col)] & m.mask;
    const uint32_t index = v & kTileIndexMask;
    cell->image = index ? m.t->TileNumber(index, m.frame) : 0;
    if (!cell->image) return false;
    cell->value = v;
    cell->left = float(col) * m.tw + m.ox;
    cell->top = float(row) * m.th + m.oy;
    cell->right = cell->left + m.tw;
    cell->bottom = cell->top + m.th;
    return true;
}

// The cell's quad in the room and the quad of the collision sprite it shows.
void Quads(const Map& m, const Cell& c, float cell[8], float source[8]) {
    const float q[8] = {c.left, c.top, c.right, c.top, c.right, c.bottom, c.left, c.bottom};
    std::copy(q, q + 8, cell);
    Tilemap_GetTileCorners(source, c.image / m.columns, c.image % m.columns, m.t->tile_width, m.t->tile_height,
                           c.value);
}

bool Hit(uint64_t ref, DSList* collection) {
    if (collection) {
        RValue v = RValue_Ref(ref);
        collection->Add(&v);
    }
    return true;
}

// A cell index from a f32 cell coordinate cut to 0 .. n - 1 (the lower end 0, the upper n - 1).
struct Range {
    float lo, hi;
};
Range Clamped(float lo, float hi, int32_t n) {
    Range r{lo, hi};
    if (!(r.hi < float(n - 1))) r.hi = float(n - 1);
    if (!(r.lo > 0)) r.lo = 0;
    return r;
}
Range CellRange(float a, float b, float origin, float size, int32_t n) {
    return Clamped((std::min(a, b) - origin) / size, (std::max(a, b) - origin) / size, n);
}

// Visits the cells that show a tile within the ranges (columns outer, rows inner) until fn answers true.
template <typename Fn>
bool Visit(const Map& m, Range cols, Range rows, Fn fn) {
    // A start past the map visits nothing (kept within int range before the cut to whole cells).
    cols.lo = std::min(cols.lo, float(m.e->width));
    rows.lo = std::min(rows.lo, float(m.e->height));
    for (int32_t c = int32_t(cols.lo); float(c) <= cols.hi; ++c)
        for (int32_t r = int32_t(rows.lo); float(r) <= rows.hi; ++r) {
            Cell cell;
            if (CellAt(m, c, r, &cell) && fn(cell)) return true;
        }
    return false;
}

// Whether the ordered rectangle overlaps the cell (the precise forms test no pixels otherwise).
bool Overlaps(const Cell& c, const float r[4]) {
    return !(r[0] >= c.right || c.left > r[2] || r[1] >= c.bottom || c.top > r[3]);
}

bool Finite(float a, float b, float c, float d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

}  // namespace

void Tilemap_GetTileCorners(float quad[8], uint32_t row, uint32_t column, int32_t tw, int32_t th, uint32_t value) {
    const float x0 = float(int64_t(column) * tw), y0 = float(int64_t(row) * th);
    const float x1 = float(int64_t(column) * tw + tw), y1 = float(int64_t(row) * th + th);
    float q[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    if (value & kTileTransformBits) {
        if (value & kTileMirror) {
            const float m[8] = {x1, y0, x0, y0, x0, y1, x1, y1};
            std::copy(m, m + 8, q);
        }
        if (value & kTileFlip) {
            // Corners c0 .. c3 become c3, c2, c1, c0: top and bottom swap.
            std::swap(q[0], q[6]);
            std::swap(q[1], q[7]);
            std::swap(q[2], q[4]);
            std::swap(q[3], q[5]);
        }
        // Corner i of the result is corner (i - turns) mod 4: each turn a quarter clockwise on screen.
        const uint32_t turns = value >> kQuarterTurnShift;
        for (uint32_t i = 0; i < 4; ++i) {
            const uint32_t from = (i + 4 - turns) % 4;
            quad[2 * i] = q[2 * from];
            quad[2 * i + 1] = q[2 * from + 1];
        }
        return;
    }
    std::copy(q, q + 8, quad);
}

bool Tilemap_PointPlace(float x, float y, uint64_t ref, DSList* collection) {
    Map m;
    if (!FindMap(ref, "Tilemap_PointPlace", &m)) return false;
    const float cx = (x - m.ox) * (1.0f / m.tw), cy = (y - m.oy) * (1.0f / m.th);
    if (!(cx >= 0 && cx < float(m.e->width) && cy >= 0 && cy < float(m.e->height))) return false;
    Cell cell;
    if (!CellAt(m, int32_t(cx), int32_t(cy), &cell)) return false;
    if (m.perPixel) {
        float quad[8], q[8];
        Quads(m, cell, quad, q);
        const float fx = (x - cell.left) / m.tw, fy = (y - cell.top) / m.th;
        // The image point, rounded and kept inside the tile's own (unturned) cell of the sprite.
        const double ix = std::nearbyint(double(q[0]) + double(q[2] - q[0]) * fx + double(q[6] - q[0]) * fy);
        const double iy = std::nearbyint(double(q[1]) + double(q[3] - q[1]) * fx + double(q[7] - q[1]) * fy);
        const double left = double(cell.image % m.columns) * m.tw, top = double(cell.image / m.columns) * m.th;
        const double px = std::clamp(ix, left, left + m.tw - 1), py = std::clamp(iy, top, top + m.th - 1);
        if (!(px >= INT32_MIN && px <= INT32_MAX && py >= INT32_MIN && py <= INT32_MAX)) return false;
        if (!m.sprite->MaskPoint(int32_t(px), int32_t(py), m.spriteMask)) return false;
    }
    return Hit(ref, collection);
}

bool Tilemap_ElementPosition(uint64_t ref, float* x, float* y) {
    CRoom* room = Layer_GetTargetRoom();
    if (!room) return false;
    CLayer* layer = nullptr;
    const CLayerElement* el = Room_FindElement(room, static_cast<int32_t>(static_cast<uint32_t>(ref)), &layer);
    if (!el || el->kind != kLayerElement_Tilemap) return false;
    const auto* e = static_cast<const CLayerTilemapElement*>(el);
    if (!e->cells) return false;
    *x = e->x;
    *y = e->y;
    return true;
}

bool Tilemap_InstancePlace(CInstance* self, float x, float y, uint64_t ref, DSList* collection) {
    if (!self) return false;
    float l, t, r, b;
    Instance_GetBBox(self, &l, &t, &r, &b);
    const float sx = self->x, sy = self->y;
    Instance_SetPosition(self, x, y);
    Instance_GetBBox(self, &l, &t, &r, &b);
    bool hit = false;
    const CSprite* own = Sprite_Data(self->mask_index >= 0 ? self->mask_index : self->sprite_index);
    Map m;
    if (own && own->frameCount > 0 && FindMap(ref, "Tilemap_InstancePlace", &m) && Finite(l, t, r, b)) {
        const Range cols = Clamped((std::max(l, m.ox) - m.ox) / m.tw,
                                   (std::min(m.ox + float(m.e->width) * m.tw, r) - m.ox) / m.tw, m.e->width);
        const Range rows = Clamped((std::max(t, m.oy) - m.oy) / m.th,
                                   (std::min(m.oy + float(m.e->height) * m.th, b) - m.oy) / m.th, m.e->height);
        const bool precise = m.perPixel || own->collisionKind == kSpriteCollision_Mask;
        const float box[4] = {l, t, r, b};
        const float index = std::trunc(self->image_index);
        const int32_t frame = std::fabs(index) < 2e9f ? int32_t(index) : 0;
        hit = Visit(m, cols, rows, [&](const Cell& c) {
            if (precise) {
                float quad[8], q[8];
                Quads(m, c, quad, q);
                return own->PreciseCollisionSprite(frame, box, self->x, self->y, self->image_xscale,
                                                   self->image_yscale, self->image_angle, quad, q,
                                                   m.perPixel ? m.spriteMask : nullptr, m.sprite);
            }
            return std::floor(std::max(l, c.left) + 0.49999f) != std::floor(std::min(r, c.right) + 0.5f) &&
                   std::floor(std::max(t, c.top) + 0.49999f) != std::floor(std::min(b, c.bottom) + 0.5f);
        });
    }
    Instance_SetPosition(self, sx, sy);
    Instance_GetBBox(self, &l, &t, &r, &b);
    return hit ? Hit(ref, collection) : false;
}

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, uint64_t ref, DSList* collection, bool precise,
                           bool ellipse) {
    Map m;
    if (!FindMap(ref, "Tilemap_CollisionRect", &m) || !Finite(x1, y1, x2, y2)) return false;
    const Range cols = CellRange(x1, x2, m.ox, m.tw, m.e->width), rows = CellRange(y1, y2, m.oy, m.th, m.e->height);
    const float rect[4] = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    const bool perPixel = precise && m.perPixel;
    const bool hit = Visit(m, cols, rows, [&](const Cell& c) {
        if (perPixel) {
            if (!Overlaps(c, rect)) return false;
            float quad[8], q[8];
            Quads(m, c, quad, q);
            return ellipse ? m.sprite->PreciseCollisionTileEllipse(m.spriteMask, quad, q, rect)
                           : m.sprite->PreciseCollisionTileRect(m.spriteMask, quad, q, rect);
        }
        if (!ellipse) return true;
        // The cell's whole pixels against the ellipse inscribed in the rectangle as given.
        ProfileMarkerScope profile(kProfileKind_Engine, kProfile_PreciseCollision);
        const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f, rx = (x2 - x1) * 0.5f, ry = (y2 - y1) * 0.5f;
        const double off = 32768.0;
        const double pxEnd = std::ceil(double(std::min(x2, c.right)) + off) - off;
        const double pyEnd = std::ceil(double(std::min(y2, c.bottom)) + off) - off;
        const double pxStart = std::trunc(std::floor(double(std::max(x1, c.left)) + off) - off + 0.5);
        const double pyStart = std::trunc(std::floor(double(std::max(y1, c.top)) + off) - off + 0.5);
        if (pxEnd - pxStart > 1e6 || pyEnd - pyStart > 1e6) return false;
        for (double px = pxStart; px <= pxEnd; px += 1)
            for (double py = pyStart; py <= pyEnd; py += 1) {
                const double dx = (px - cx) / rx, dy = (py - cy) / ry;
                if (dx * dx + dy * dy <= 1) return true;
            }
        return false;
    });
    return hit ? Hit(ref, collection) : false;
}

bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, uint64_t ref, DSList* collection, bool precise) {
    Map m;
    if (!FindMap(ref, "Tilemap_CollisionLine", &m) || !Finite(x1, y1, x2, y2)) return false;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const Range cols = CellRange(x1, x2, m.ox, m.tw, m.e->width), rows = CellRange(y1, y2, m.oy, m.th, m.e->height);
    const float bounds[4] = {x1, std::min(y1, y2), x2, std::max(y1, y2)};
    const bool perPixel = precise && m.perPixel;
    const bool hit = Visit(m, cols, rows, [&](const Cell& c) {
        if (perPixel) {
            if (!Overlaps(c, bounds)) return false;
            // The line cut to the cell's columns.
            float xa = x1, ya = y1, xb = x2, yb = y2;
            if (x1 != x2) {
                if (c.left > x1) {
                    xa = c.left;
                    ya = y1 + (c.left - x1) * (y2 - y1) / (x2 - x1);
                }
                if (x2 > c.right) {
                    xb = c.right;
                    yb = y2 + (c.right - x2) * (y2 - ya) / (x2 - xa);
                }
            }
            if ((ya < c.top && yb < c.top) || (ya >= c.bottom && yb >= c.bottom)) return false;
            float quad[8], q[8];
            Quads(m, c, quad, q);
            return m.sprite->PreciseCollisionTileLine(m.spriteMask, quad, q, xa, ya, xb, yb);
        }
        // Steps of one unit along the longer axis; a point inside the cell is a hit. Only the steps over the cell's
        // extent on that axis are taken (with a few to spare at each end), so a long line costs no more per cell
        // than a short one and is not walked in longer steps that could pass over the cell.
        const float dx = x2 - x1, dy = y2 - y1;
        const bool alongX = std::fabs(dx) >= std::fabs(dy);
        const float steps = alongX ? std::fabs(dx) : std::fabs(dy);
        const int64_t n = int64_t(std::min(double(std::ceil(steps)), double(INT32_MAX)));
        int64_t first = 0, last = n;
        if (n > 0) {
            const double a = alongX ? x1 : y1, d = alongX ? dx : dy;
            const double lo = alongX ? c.left : c.top, hi = alongX ? c.right : c.bottom;
            double t0 = (lo - a) / d * double(n), t1 = (hi - a) / d * double(n);
            if (t0 > t1) std::swap(t0, t1);
            // The steps' positions are rounded to floats: the spare steps cover that rounding too.
            const double magnitude = std::max({std::fabs(a), std::fabs(a + d), std::fabs(lo), std::fabs(hi)});
            const double spare = 2 + std::ceil(magnitude * 2.5e-7 * double(n) / std::fabs(d));
            if (t1 < -spare || t0 > double(n) + spare) return false;
            first = std::max<int64_t>(0, int64_t(std::floor(std::max(t0, -spare) - spare)));
            last = std::min<int64_t>(n, int64_t(std::ceil(std::min(t1, double(n) + spare) + spare)));
        }
        for (int64_t i = first; i <= last; ++i) {
            const float s = n ? float(i) / float(n) : 0.0f;
            const float px = x1 + dx * s, py = y1 + dy * s;
            if (px >= c.left && px < c.right && py >= c.top && py < c.bottom) return true;
        }
        return false;
    });
    return hit ? Hit(ref, collection) : false;
}
