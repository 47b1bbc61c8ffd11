/*
 * Turns a path's control points into a polyline with running distances, reads positions off it,
 * and keeps the table that owns the paths. The editing methods change points and then bring
 * computed and length up to date, mostly through Compute; GetPosition and Draw work from those
 * two, so code that writes points, kind, closed or precision directly has to call Compute
 * afterwards. The table holds owning raw pointers: deleting a path nulls its slot instead of
 * removing it, which keeps the other ids valid. Path_LoadChunk replaces the whole table, while
 * Path_Add and Path_Duplicate append to it.
 */
#include "physics/CPath.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "graphics/backend/VertexBuilder.h"
#include "graphics/GR_Draw.h"

PathTable g_PathTable;

namespace {

// The speed factor is averaged with the position, so speed changes smoothly along a curve too.
PathPoint Mid(const PathPoint& p, const PathPoint& q) {
    return {(p.x + q.x) / 2, (p.y + q.y) / 2, (p.speed + q.speed) / 2};
}

// Stays squared to spare a square root; compare it with squared limits such as kMinLegSquared.
float Distance2(const PathPoint& a, const PathPoint& b) {
    return (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
}

// Legs of 4 units or less are not subdivided further.
constexpr float kMinLegSquared = 16;
// The deepest subdivision computed: the path built-ins keep the precision within 0..8, and a deeper one read from
// the game data would make up to 2^precision vertices a piece on long legs.
constexpr int32_t kMaxPrecision = 8;

int32_t AppendSlot(const char* pattern) {
    // The id is the slot about to be filled. Deleted slots stay in items as null, so the size
    // never falls back to an id already given out, short of Path_FreeAll. The pattern must hold
    // exactly one %d.
    const int32_t id = static_cast<int32_t>(g_PathTable.items.size());
    char name[256];
    std::snprintf(name, sizeof name, pattern, id);
    g_PathTable.items.push_back(new CPath());
    g_PathTable.names.emplace_back(name);
    return id;
}

uint32_t U32(const uint8_t* p) {
    // Little-endian, put together byte by byte, so the address needs no alignment and the host's
    // byte order does not matter.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

float F32(const uint8_t* p) {
    const uint32_t bits = U32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

// ---- path operations ----

void CPath::AppendComputedPoint(float x, float y, float speed) { computed.push_back({x, y, speed, 0}); }

// Must run after every change to points, kind, closed or precision. For an open straight path
// (0,0), (3,4), (3,10) the vertices get lengths 0, 5 and 11, and length ends as 11.
void CPath::Compute() {
    computed.clear();
    if (kind == kPathKind_Smooth) {
        ComputeCurved();
    } else if (!points.empty()) {
        for (const PathPoint& p : points) AppendComputedPoint(p.x, p.y, p.speed);
        // The first point is repeated at the end, so the closing leg counts in the length and
        // fraction 1 lands on the start again.
        if (closed) AppendComputedPoint(points[0].x, points[0].y, points[0].speed);
    }
    length = 0;
    for (size_t i = 0; i < computed.size(); ++i) {
        if (i > 0) {
            const float dx = computed[i].x - computed[i - 1].x, dy = computed[i].y - computed[i - 1].y;
            length += std::sqrt(dx * dx + dy * dy);
        }
        computed[i].length = length;
    }
}

void CPath::ComputeCurved() {
    computed.clear();
    const int32_t n = PointCount();
    if (n == 0) return;
    if (!closed) AppendComputedPoint(points[0].x, points[0].y, points[0].speed);
    // Each piece uses three consecutive points. Open, 4 points give the pieces 0-1-2 and 1-2-3
    // (last is 1); closed, they give 4 pieces, the indices wrapping round by the modulo. With 1 or
    // 2 open points last is negative, no piece is made, and just the two end points are joined.
    const int32_t last = closed ? n - 1 : n - 3;
    for (int32_t i = 0; i <= last; ++i) {
        const PathPoint& p = points[size_t(i % n)];
        const PathPoint& q = points[size_t((i + 1) % n)];
        const PathPoint& r = points[size_t((i + 2) % n)];
        // Neighbouring pieces share the midpoint where they meet, so the curve joins there without
        // a corner. The inner control points pull the curve towards them but are not passed
        // through in general.
        SubdivideCurve(precision < kMaxPrecision ? precision : kMaxPrecision, Mid(p, q), q, Mid(q, r));
    }
    if (closed) {
        // A closed path without curve vertices (precision 0) closes on nothing: its polyline stays empty.
        if (!computed.empty()) {
            // Copied before the call, because appending may reallocate computed and would leave a
            // reference into it dangling.
            const PathComputedPoint first = computed[0];
            AppendComputedPoint(first.x, first.y, first.speed);
        }
    } else {
        AppendComputedPoint(points[size_t(n - 1)].x, points[size_t(n - 1)].y, points[size_t(n - 1)].speed);
    }
}

// Splits the quadratic a, b, c at its middle. Going left half, m, right half keeps the vertices in
// path order. The ends a and c are not appended, so a piece gives at most 2^depth - 1 vertices: 15
// at precision 4, 255 at 8, none at 0.
void CPath::SubdivideCurve(int32_t depth, const PathPoint& a, const PathPoint& b, const PathPoint& c) {
    if (depth <= 0) return;
    // The curve's point at parameter one half: (0,0), (10,0), (10,10) give (7.5, 2.5).
    const PathPoint m{(a.x + 2 * b.x + c.x) / 4, (a.y + 2 * b.y + c.y) / 4, (a.speed + 2 * b.speed + c.speed) / 4};
    if (Distance2(a, b) > kMinLegSquared) SubdivideCurve(depth - 1, a, Mid(a, b), m);
    AppendComputedPoint(m.x, m.y, m.speed);
    if (Distance2(b, c) > kMinLegSquared) SubdivideCurve(depth - 1, m, Mid(b, c), c);
}

// The polyline is computed anew from the copied settings instead of being copied, so it matches
// them even when source's own was out of date.
void CPath::Assign(const CPath& source) {
    kind = source.kind;
    closed = source.closed;
    precision = source.precision;
    points = source.points;
    Compute();
}

void CPath::Clear() {
    points.clear();
    points.shrink_to_fit();
    computed.clear();
    computed.shrink_to_fit();
    length = 0;
}

void CPath::InsertPoint(int32_t index, float x, float y, float speed) {
    // Index equal to the count is allowed and means append; DeletePoint, by contrast, stops one
    // short of it.
    if (index < 0 || index > PointCount()) return;
    // Appending to a straight open path adds one leg to its polyline, its length summed as Compute sums it, so that
    // a path built point by point (the planners append one a round) costs linear time, not quadratic.
    if (index == PointCount() && kind != kPathKind_Smooth && !closed && computed.size() == points.size()) {
        points.push_back(PathPoint{x, y, speed});
        if (computed.empty()) {
            length = 0;
        } else {
            const float dx = x - computed.back().x, dy = y - computed.back().y;
            length += std::sqrt(dx * dx + dy * dy);
        }
        computed.push_back({x, y, speed, length});
        return;
    }
    // Any other insertion can change legs in the middle, the closing leg or neighbouring curve
    // pieces, hence the full rebuild.
    points.insert(points.begin() + index, PathPoint{x, y, speed});
    Compute();
}

void CPath::DeletePoint(int32_t index) {
    if (index < 0 || index >= PointCount()) return;
    points.erase(points.begin() + index);
    Compute();
}

void CPath::GetPosition(float t, float* x, float* y, float* speed) const {
    *x = *y = 0;
    *speed = 100;
    // Counts polyline vertices, not control points. A closed smooth path of precision 0 has points
    // but no vertices, and gives the empty path's answer.
    const int32_t n = static_cast<int32_t>(computed.size());
    if (n == 0) return;
    // NaN is taken as 0.
    if (!(t > 0)) t = 0;
    if (t > 1) t = 1;
    const PathComputedPoint* v = computed.data();
    // Zero length means that all vertices coincide; the first one answers, and the divisions below
    // are not reached.
    if (n == 1 || length == 0 || t == 0) {
        *x = v[0].x, *y = v[0].y, *speed = v[0].speed;
        return;
    }
    if (t == 1) {
        *x = v[n - 1].x, *y = v[n - 1].y, *speed = v[n - 1].speed;
        return;
    }
    // With vertex lengths 0, 10, 30 and t 0.5, L is 15: the search stops at i = 1, and f = (15 -
    // 10) / 20 = 0.25 of the way along the second leg. The search ends at n - 2 at the latest, so
    // v[i + 1] always exists.
    const float L = length * t;
    int32_t i = 0;
    while (i < n - 2 && L >= v[i + 1].length) ++i;
    const float s = v[i + 1].length - v[i].length;
    // Two vertices at the same spot have no leg to interpolate on; without this the next division
    // would be by zero.
    if (s == 0) {
        *x = v[i].x, *y = v[i].y, *speed = v[i].speed;
        return;
    }
    const float f = (L - v[i].length) / s;
    *x = v[i].x + (v[i + 1].x - v[i].x) * f;
    *y = v[i].y + (v[i + 1].y - v[i].y) * f;
    *speed = v[i].speed + (v[i + 1].speed - v[i].speed) * f;
}

void CPath::GetCentre(float* x, float* y) const {
    if (points.empty()) {
        *x = *y = 0;
        return;
    }
    // Uses the control points, so for a smooth path the centre is that of the points and not of
    // the drawn curve. fmin and fmax pass over a NaN operand.
    float minX = 100000000, minY = 100000000, maxX = -100000000, maxY = -100000000;
    for (const PathPoint& p : points) {
        minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
        minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
    }
    *x = (maxX + minX) / 2;
    *y = (maxY + minY) / 2;
}

void CPath::Reverse() {
    const int32_t n = PointCount();
    if (n < 2) return;
    // Whole points are swapped, so speeds move with their positions. With 5 points the middle one
    // swaps with itself.
    for (int32_t i = 0; i <= (n - 1) / 2; ++i) std::swap(points[size_t(i)], points[size_t(n - 1 - i)]);
    Compute();
}

void CPath::Shift(float dx, float dy) {
    for (PathPoint& p : points) p.x += dx, p.y += dy;
    Compute();
}

void CPath::Draw(float x, float y, bool absolute) const {
    float sx, sy, sp;
    GetPosition(0, &sx, &sy, &sp);
    // When not absolute, the offset moves the path's start onto (x, y).
    const float ox = absolute ? x : x - sx, oy = absolute ? y : y - sy;
    const double steps = std::nearbyint(double(length) / 4);
    // Written as a negation so that a NaN length leaves as well. The upper limit keeps the
    // conversion to int32_t in range.
    if (!(steps >= 1) || steps > 1e7) return;
    // A length of 100 gives 25 vertices, or 26 when closed.
    const int32_t n = static_cast<int32_t>(steps) + (closed ? 1 : 0);
    // Its size has to equal the 16 bytes a vertex requested from GR_Batch_Alloc, since the batch
    // memory is written through this type.
    struct Vertex16 {
        float x, y, z;
        uint32_t colour;
    };
    auto* v = static_cast<Vertex16*>(GR_Batch_Alloc(kPrimitive_LineStrip, g_DrawState.whiteTexture, 16, n));
    if (v == nullptr) return;
    const uint32_t colour = GR_WithDrawAlpha(g_DrawState.colour);
    float t = 0;
    for (int32_t k = 0; k < n; ++k, t += 1.0f / float(n)) {
        float px, py, speed;
        GetPosition(t, &px, &py, &speed);
        v[k] = Vertex16{px + ox, py + oy, g_DrawState.depth, colour};
    }
}

// ---- the path table ----

CPath* Path_Data(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= g_PathTable.items.size()) return nullptr;
    return g_PathTable.items[static_cast<size_t>(index)];
}

int32_t Path_Add() {
    const int32_t id = AppendSlot("__newpath%d");
    g_PathTable.items.back()->Compute();
    return id;
}

int32_t Path_Duplicate(int32_t id) {
    CPath* source = Path_Data(id);
    if (source == nullptr) return -1;
    const int32_t copy = AppendSlot("__newpath%d");
    // Source is still valid although AppendSlot may have grown items: growing moves the pointers,
    // not the paths.
    g_PathTable.items.back()->Assign(*source);
    return copy;
}

const char* Path_GetName(int32_t id) {
    if (Path_Data(id) == nullptr) return "<undefined>";
    // The pointer leads into the table's own string, so do not keep it across calls that add,
    // delete or reload paths.
    return static_cast<size_t>(id) < g_PathTable.names.size() ? g_PathTable.names[static_cast<size_t>(id)].c_str() : "";
}

void Path_Delete(int32_t id) {
    if (Path_Data(id) == nullptr) return;
    delete g_PathTable.items[static_cast<size_t>(id)];
    g_PathTable.items[static_cast<size_t>(id)] = nullptr;
    // The name's storage goes with the path.
    if (static_cast<size_t>(id) < g_PathTable.names.size())
        std::string().swap(g_PathTable.names[static_cast<size_t>(id)]);
}

void Path_FreeAll() {
    for (CPath* p : g_PathTable.items) delete p;
    g_PathTable.items.clear();
    g_PathTable.names.clear();
}

bool Path_LoadChunk(const uint8_t* base, uint64_t fileSize, const uint8_t* chunk, uint64_t chunkSize,
                    std::string* error) {
    // The old paths go first, even if the new chunk then proves unreadable.
    Path_FreeAll();
    auto fail = [&](const std::string& what) {
        Path_FreeAll();
        *error = "PATH: " + what;
        return false;
    };
    if (chunkSize < 4) return fail("no count");
    const uint32_t count = U32(chunk);
    // Multiplied in 64 bits so that a huge count cannot wrap round and pass; the test above keeps
    // chunkSize - 4 from going below zero.
    if (uint64_t(count) * 4 > chunkSize - 4) return fail("count " + std::to_string(count) + " larger than the chunk");
    g_PathTable.items.assign(count, nullptr);
    g_PathTable.names.assign(count, std::string());
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t offset = U32(chunk + 4 + 4 * uint64_t(i));
        // A zero offset leaves the slot null but still uses up its id, so later paths keep their
        // numbers.
        if (offset == 0) continue;
        // A record starts with 20 bytes: name offset, kind, closed, precision and point count, 4
        // bytes each. The points follow, 12 bytes each.
        if (uint64_t(offset) + 20 > fileSize) return fail("path " + std::to_string(i) + " outside the file");
        const uint8_t* rec = base + offset;
        const uint32_t nameOffset = U32(rec);
        const int32_t n = static_cast<int32_t>(U32(rec + 16));
        // For offset 1000 and 3 points the record ends at 1000 + 20 + 36 = 1056, which must not
        // exceed fileSize. A count with its top bit set turns negative and is refused.
        if (n < 0 || uint64_t(offset) + 20 + 12 * uint64_t(n) > fileSize)
            return fail("the points of path " + std::to_string(i) + " outside the file");
        std::string name;
        if (nameOffset != 0) {
            if (nameOffset >= fileSize) return fail("the name of path " + std::to_string(i) + " outside the file");
            // The terminator has to be found inside the file before assign reads the name up to
            // it.
            const void* end = std::memchr(base + nameOffset, 0, size_t(fileSize - nameOffset));
            if (end == nullptr) return fail("the name of path " + std::to_string(i) + " runs past the file");
            name.assign(reinterpret_cast<const char*>(base + nameOffset));
        }
        // Allocated after the last check that can fail, so an early return leaks no path.
        auto* p = new CPath();
        p->kind = static_cast<int32_t>(U32(rec + 4));
        p->closed = U32(rec + 8) != 0;
        p->precision = static_cast<int32_t>(U32(rec + 12));
        p->points.resize(size_t(n));
        for (int32_t k = 0; k < n; ++k) {
            const uint8_t* q = rec + 20 + 12 * size_t(k);
            p->points[size_t(k)] = PathPoint{F32(q), F32(q + 4), F32(q + 8)};
        }
        p->Compute();
        g_PathTable.items[i] = p;
        g_PathTable.names[i] = std::move(name);
    }
    return true;
}
