#include "physics/TilemapPlace.h"

#include <algorithm>
#include <cmath>

#include "ds/DSList.h"
#include "instances/CInstance.h"
#include "physics/InstanceGeometry.h"
#include "rooms/CRoom.h"
#include "rooms/CTileset.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerOperations.h"
#include "script/Error.h"
#include "script/RValue.h"

// Tilesets of the data file carry no collision sprite, so every tile that is shown counts as a solid cell; the
// per-pixel forms need one and are not taken.

namespace {

struct Map {
    const CLayerTilemapElement* e = nullptr;
    const CTileset* t = nullptr;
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
    if (t->tile_width <= 0 || t->tile_height <= 0) return false;
    m->e = e;
    m->t = t;
    m->ox = layer->x + e->x;
    m->oy = layer->y + e->y;
    m->tw = float(t->tile_width);
    m->th = float(t->tile_height);
    m->mask = e->mask & g_TilemapGlobalMask;
    const float f = std::trunc(e->frame);
    m->frame = (f >= 0 && f < float(t->frame_count)) ? int32_t(f) : 0;
    return true;
}

// The tile shown in a cell (0: nothing).
uint32_t Shown(const Map& m, int32_t col, int32_t row) {
    const uint32_t v = m.e->cells[size_t(row) * size_t(m.e->width) + size_t(col)] & m.mask;
    const uint32_t index = v & kTileIndexMask;
    return index ? m.t->TileNumber(index, m.frame) : 0;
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
Range CellRange(float a, float b, float origin, float size, int32_t n) {
    Range r{(std::min(a, b) - origin) / size, (std::max(a, b) - origin) / size};
    if (!(r.hi < float(n - 1))) r.hi = float(n - 1);
    if (!(r.lo > 0)) r.lo = 0;
    return r;
}

// Visits the cells of the ranges (columns outer, rows inner) until fn answers true.
template <typename Fn>
bool Visit(const Map& m, Range cols, Range rows, Fn fn) {
    // A start past the map visits nothing (kept within int range before the cut to whole cells).
    cols.lo = std::min(cols.lo, float(m.e->width));
    rows.lo = std::min(rows.lo, float(m.e->height));
    for (int32_t c = int32_t(cols.lo); float(c) <= cols.hi; ++c)
        for (int32_t r = int32_t(rows.lo); float(r) <= rows.hi; ++r) {
            if (!Shown(m, c, r)) continue;
            const float left = float(c) * m.tw + m.ox, top = float(r) * m.th + m.oy;
            if (fn(left, top, left + m.tw, top + m.th)) return true;
        }
    return false;
}

bool Finite(float a, float b, float c, float d) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c) && std::isfinite(d);
}

}  // namespace

bool Tilemap_PointPlace(float x, float y, uint64_t ref, DSList* collection) {
    Map m;
    if (!FindMap(ref, "Tilemap_PointPlace", &m)) return false;
    const float cx = (x - m.ox) * (1.0f / m.tw), cy = (y - m.oy) * (1.0f / m.th);
    if (!(cx >= 0 && cx < float(m.e->width) && cy >= 0 && cy < float(m.e->height))) return false;
    if (!Shown(m, int32_t(cx), int32_t(cy))) return false;
    return Hit(ref, collection);
}

bool Tilemap_InstancePlace(CInstance* self, float x, float y, uint64_t ref, DSList* collection) {
    if (!self) return false;
    float l, t, r, b;
    Instance_GetBBox(self, &l, &t, &r, &b);
    const float sx = self->x, sy = self->y;
    Instance_SetPosition(self, x, y);
    Instance_GetBBox(self, &l, &t, &r, &b);
    bool hit = false;
    Map m;
    if (FindMap(ref, "Tilemap_InstancePlace", &m) && Finite(l, t, r, b)) {
        auto clampRange = [](float lo, float hi, int32_t n) {
            Range rr{lo, hi};
            if (!(rr.hi < float(n - 1))) rr.hi = float(n - 1);
            if (!(rr.lo > 0)) rr.lo = 0;
            return rr;
        };
        const Range cols = clampRange((std::max(l, m.ox) - m.ox) / m.tw,
                                      (std::min(m.ox + float(m.e->width) * m.tw, r) - m.ox) / m.tw, m.e->width);
        const Range rows = clampRange((std::max(t, m.oy) - m.oy) / m.th,
                                      (std::min(m.oy + float(m.e->height) * m.th, b) - m.oy) / m.th, m.e->height);
        hit = Visit(m, cols, rows, [&](float cl, float ct, float cr, float cb) {
            return std::floor(std::max(l, cl) + 0.49999f) != std::floor(std::min(r, cr) + 0.5f) &&
                   std::floor(std::max(t, ct) + 0.49999f) != std::floor(std::min(b, cb) + 0.5f);
        });
    }
    Instance_SetPosition(self, sx, sy);
    Instance_GetBBox(self, &l, &t, &r, &b);
    return hit ? Hit(ref, collection) : false;
}

bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, uint64_t ref, DSList* collection, bool,
                           bool ellipse) {
    Map m;
    if (!FindMap(ref, "Tilemap_CollisionRect", &m) || !Finite(x1, y1, x2, y2)) return false;
    const Range cols = CellRange(x1, x2, m.ox, m.tw, m.e->width), rows = CellRange(y1, y2, m.oy, m.th, m.e->height);
    const bool hit = Visit(m, cols, rows, [&](float left, float top, float right, float bottom) {
        if (!ellipse) return true;
        const float cx = (x1 + x2) * 0.5f, cy = (y1 + y2) * 0.5f, rx = (x2 - x1) * 0.5f, ry = (y2 - y1) * 0.5f;
        const double off = 32768.0;
        const double pxEnd = std::ceil(double(std::min(x2, right)) + off) - off;
        const double pyEnd = std::ceil(double(std::min(y2, bottom)) + off) - off;
        const double pxStart = std::trunc(std::floor(double(std::max(x1, left)) + off) - off + 0.5);
        const double pyStart = std::trunc(std::floor(double(std::max(y1, top)) + off) - off + 0.5);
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

bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, uint64_t ref, DSList* collection, bool) {
    Map m;
    if (!FindMap(ref, "Tilemap_CollisionLine", &m) || !Finite(x1, y1, x2, y2)) return false;
    if (x1 > x2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const Range cols = CellRange(x1, x2, m.ox, m.tw, m.e->width), rows = CellRange(y1, y2, m.oy, m.th, m.e->height);
    const bool hit = Visit(m, cols, rows, [&](float left, float top, float right, float bottom) {
        // Steps of one unit along the longer axis; a point inside the cell is a hit.
        const float dx = x2 - x1, dy = y2 - y1;
        const float steps = std::max(std::fabs(dx), std::fabs(dy));
        const int32_t n = int32_t(std::min(std::ceil(steps), 1e6f));
        for (int32_t i = 0; i <= n; ++i) {
            const float s = n ? float(i) / float(n) : 0.0f;
            const float px = x1 + dx * s, py = y1 + dy * s;
            if (px >= left && px < right && py >= top && py < bottom) return true;
        }
        return false;
    });
    return hit ? Hit(ref, collection) : false;
}
