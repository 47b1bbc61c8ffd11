/*
 * Keeps grids of free and forbidden cells, addressed by integer handles, and plans routes through
 * them. Cells become forbidden from rectangles, instances or a ds_grid. A search then floods
 * outward from the start, writing step numbers into the same cells, walks back from the goal along
 * falling numbers to fill a path, and wipes the numbers again. One queue is shared between
 * searches, so two cannot run at the same time.
 */
#include "physics/MPGrid.h"

#include <cmath>
#include <optional>

#include "graphics/backend/VertexBuilder.h"
#include "ds/DSGrid.h"
#include "graphics/GR_Draw.h"
#include "instances/CInstance.h"
#include "physics/InstanceGeometry.h"
#include "physics/CPath.h"
#include "script/ConversionScope.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/ScriptCallback.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "sprites/CSprite.h"

namespace {

// Tests look for any negative value rather than this one. Zero is a free cell, and FindPath writes
// positive step numbers while it runs.
constexpr int32_t kForbidden = -1;

// A grid's handle is its index here. Destroying one leaves a null slot, so the other handles stay
// valid, and MPGrid_Create fills the first such slot.
std::vector<MPGrid*> g_Grids;

// The search queue: a ring of cell indices with a power-of-two capacity, kept between searches.
struct SearchQueue {
    // The size must stay a power of two, because positions wrap by masking with size - 1. It
    // starts at 4096 and only doubles.
    std::vector<int32_t> ring;
    uint32_t head = 0, tail = 0, count = 0;

    void Reset() {
        // Storage grown by an earlier search is kept; only the positions start over.
        if (ring.empty()) ring.resize(4096);
        head = tail = count = 0;
    }
    void Grow() {
        std::vector<int32_t> bigger(ring.size() * 2);
        const uint32_t mask = uint32_t(ring.size()) - 1;
        // Unrolls the ring so that the oldest entry lands at 0. With 4096 slots and head at 4000,
        // slot 4000 moves to 0 and slot 0 moves to 96, which keeps the order first in, first out.
        for (uint32_t i = 0; i < count; ++i) bigger[i] = ring[(head + i) & mask];
        ring.swap(bigger);
        head = 0;
        tail = count;
    }
    void Push(int32_t cell) {
        // One slot stays empty, so a ring of 4096 grows when the 4096th entry is pushed. Growing
        // must come before the write, since it moves tail.
        if (((tail + 1) & (uint32_t(ring.size()) - 1)) == head) Grow();
        ring[tail] = cell;
        tail = (tail + 1) & (uint32_t(ring.size()) - 1);
        ++count;
    }
    // Does not check for an empty queue; the caller tests count first.
    int32_t Pop() {
        const int32_t cell = ring[head];
        head = (head + 1) & (uint32_t(ring.size()) - 1);
        --count;
        return cell;
    }
};
SearchQueue g_Queue;

// Motion planning fills a path afresh: straight, open, empty.
void ResetPath(CPath* path) {
    path->Clear();
    path->kind = kPathKind_Straight;
    path->Compute();
    path->closed = false;
    path->Compute();
}

// The room coordinate of edge i of cells of the size from origin, in 64 bits: huge cells or origins put an edge or
// the product alone past the 32-bit range.
float Edge(int32_t origin, int32_t size, int32_t i) { return float(int64_t(size) * i + origin); }

// Rounds toward zero, so -0.3 gives 0. NaN gives 0 and values beyond the range are clamped,
// because converting them directly to an integer is undefined in C++.
int32_t Trunc(double v) {
    if (!(v == v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(v);
}

}  // namespace

MPGrid::MPGrid(int32_t l, int32_t t, int32_t h, int32_t v, int32_t w, int32_t ht)
    : left(l), top(t), cellWidth(w), cellHeight(ht), hcells(h), vcells(v), cells(size_t(h) * size_t(v), 0) {}

void MPGrid::ClearAll() {
    for (int32_t& c : cells) c = 0;
}

// Takes the corners in either order and includes the cells holding both. With left 0 and cells 32
// wide, x from 40 to 100 covers columns 1 to 3.
void MPGrid::SetRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t value) {
    if (cellWidth == 0 || cellHeight == 0) return;
    int32_t c1 = Trunc((double(std::min(x1, x2)) - left) / cellWidth);
    int32_t c2 = Trunc((double(std::max(x1, x2)) - left) / cellWidth);
    int32_t r1 = Trunc((double(std::min(y1, y2)) - top) / cellHeight);
    int32_t r2 = Trunc((double(std::max(y1, y2)) - top) / cellHeight);
    // Clips to the grid. A rectangle wholly outside ends with its first index above its last, so
    // the loops do nothing: columns -3 to -1 become 0 to -1.
    c1 = std::max(c1, 0), r1 = std::max(r1, 0);
    c2 = std::min(c2, hcells - 1), r2 = std::min(r2, vcells - 1);
    for (int32_t c = c1; c <= c2; ++c)
        for (int32_t r = r1; r <= r2; ++r) Cell(c, r) = value;
}

void MPGrid::AddInstances(CInstance* inst, bool precise) {
    if (cellWidth == 0 || cellHeight == 0) return;
    float l, t, r, b;
    Instance_GetBBox(inst, &l, &t, &r, &b);
    // Box edges on a cell border do not reach the cell beyond, unless boxes are whole pixels.
    const float e = Geometry_WholePixel() ? 0.0f : 0.0001f;
    // With cells 32 wide from 0, a right edge at 64 gives column 1 when e is 0.0001, but column 2
    // in whole-pixel mode, where e is 0.
    const int32_t c1 = std::max(Trunc((l + e - float(left)) / float(cellWidth)), 0);
    const int32_t c2 = std::min(Trunc((r - e - float(left)) / float(cellWidth)), hcells - 1);
    const int32_t r1 = std::max(Trunc((t + e - float(top)) / float(cellHeight)), 0);
    const int32_t r2 = std::min(Trunc((b - e - float(top)) / float(cellHeight)), vcells - 1);
    if (c1 > c2) return;
    const CSprite* s = Sprite_Data(inst->sprite_index);
    // Without a shape test each cell the box touches is forbidden. With one, the box only narrows
    // down which cells are tested.
    const bool shapeTest = precise || (inst->mask_index < 0 && s != nullptr && s->collisionKind == 2);
    for (int32_t c = c1; c <= c2; ++c)
        for (int32_t rr = r1; rr <= r2; ++rr) {
            if (!shapeTest) {
                Cell(c, rr) = kForbidden;
                continue;
            }
            // A cell already forbidden needs no collision test, which saves work when instances
            // overlap.
            if (Cell(c, rr) < 0) continue;
            const float x1 = Edge(left, cellWidth, c), y1 = Edge(top, cellHeight, rr);
            // The far edge stops one short of the next cell: column 1 of 32-wide cells from 0 is
            // tested from 32 to 63.
            const float x2 = float(int64_t(c + 1) * cellWidth + left - 1);
            const float y2 = float(int64_t(rr + 1) * cellHeight + top - 1);
            if (Instance_CollisionRectangle(inst, x1, y1, x2, y2, precise)) Cell(c, rr) = kForbidden;
        }
}

// Breadth-first search in which a diagonal step counts the same as a straight one. When it returns
// false the path is left as it was.
bool MPGrid::FindPath(CPath* path, int32_t xs, int32_t ys, int32_t xg, int32_t yg, bool diag) {
    if (path == nullptr || cellWidth == 0 || cellHeight == 0) return false;
    const int32_t sc = Trunc((double(xs) - left) / cellWidth), sr = Trunc((double(ys) - top) / cellHeight);
    const int32_t gc = Trunc((double(xg) - left) / cellWidth), gr = Trunc((double(yg) - top) / cellHeight);
    if (!InGrid(sc, sr) || !InGrid(gc, gr) || Cell(sc, sr) < 0 || Cell(gc, gr) < 0) return false;
    auto open = [&](int32_t c, int32_t r) { return InGrid(c, r) && Cell(c, r) == 0; };
    // Numbering starts at 1 because 0 means unvisited; this also stops the flood from entering the
    // start again.
    Cell(sc, sr) = 1;
    g_Queue.Reset();
    g_Queue.Push(sc * vcells + sr);
    bool found = false;
    while (g_Queue.count > 0) {
        const int32_t index = g_Queue.Pop();
        // Undoes the packing c * vcells + r: with 10 rows, cell (3, 4) is 34, and 34 / 10 and 34 %
        // 10 give 3 and 4 back.
        const int32_t c = index / vcells, r = index % vcells;
        if (c == gc && r == gr) {
            found = true;
            break;
        }
        const int32_t v = Cell(c, r);
        // Every neighbour's openness is decided before any is written.
        const bool L = open(c - 1, r), R = open(c + 1, r), U = open(c, r - 1), D = open(c, r + 1);
        // A diagonal needs both cells beside it open too, so the route does not cut across a
        // forbidden corner. Marking L first would make LD fail this test.
        const bool LD = diag && L && D && open(c - 1, r + 1), LU = diag && L && U && open(c - 1, r - 1);
        const bool RD = diag && R && D && open(c + 1, r + 1), RU = diag && R && U && open(c + 1, r - 1);
        auto take = [&](bool ok, int32_t nc, int32_t nr) {
            if (!ok) return;
            Cell(nc, nr) = v + 1;
            g_Queue.Push(nc * vcells + nr);
        };
        take(L, c - 1, r), take(R, c + 1, r), take(U, c, r - 1), take(D, c, r + 1);
        take(LD, c - 1, r + 1), take(LU, c - 1, r - 1), take(RD, c + 1, r + 1), take(RU, c + 1, r - 1);
    }
    if (found) {
        ResetPath(path);
        // The route is built from goal to start and turned round at the end. Both ends use the
        // exact positions passed in, not cell centres.
        path->InsertPoint(path->PointCount(), float(xg), float(yg), 100);
        auto is = [&](int32_t c, int32_t r, int32_t value) { return InGrid(c, r) && Cell(c, r) == value; };
        // Accepts numbered cells as well as free ones, since the flood has usually marked the
        // cells beside a diagonal by now.
        auto passable = [&](int32_t c, int32_t r) { return InGrid(c, r) && Cell(c, r) >= 0; };
        int32_t c = gc, r = gr;
        while (!(c == sc && r == sr)) {
            // Each cell was numbered from a neighbour one lower, so stepping to that number leads
            // back to the start's 1. If the goal holds 3, the walk looks for 2, then 1. Straight
            // neighbours are tried before diagonal ones.
            const int32_t want = Cell(c, r) - 1;
            int32_t nc = c, nr = r;
            if (is(c - 1, r, want)) nc = c - 1;
            else if (is(c + 1, r, want)) nc = c + 1;
            else if (is(c, r - 1, want)) nr = r - 1;
            else if (is(c, r + 1, want)) nr = r + 1;
            else if (diag && is(c - 1, r + 1, want) && passable(c - 1, r) && passable(c, r + 1)) nc = c - 1, nr = r + 1;
            else if (diag && is(c + 1, r + 1, want) && passable(c + 1, r) && passable(c, r + 1)) nc = c + 1, nr = r + 1;
            else if (diag && is(c - 1, r - 1, want) && passable(c - 1, r) && passable(c, r - 1)) nc = c - 1, nr = r - 1;
            else if (diag && is(c + 1, r - 1, want) && passable(c + 1, r) && passable(c, r - 1)) nc = c + 1, nr = r - 1;
            else break;  // no step back (cannot happen on a flood's numbering); the route ends here
            c = nc, r = nr;
            // The start cell's centre is left out because the exact start point follows. Column 1
            // of 32-wide cells from 0 would add x = 48.
            if (!(c == sc && r == sr))
                path->InsertPoint(path->PointCount(), Edge(left, cellWidth, c) + float(cellWidth) * 0.5f,
                                  Edge(top, cellHeight, r) + float(cellHeight) * 0.5f, 100);
        }
        path->InsertPoint(path->PointCount(), float(xs), float(ys), 100);
        path->Reverse();
    }
    // Must run whether or not a route was found: leftover numbers would look blocked to the next
    // search, which enters only cells holding 0.
    for (int32_t& cell : cells)
        if (cell > 0) cell = 0;
    return found;
}

void MPGrid::Draw() const {
    // The fields add up to the 24 bytes per vertex requested from GR_Batch_Alloc, and six vertices
    // make the two triangles of a cell.
    struct Vertex24 {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    const uint32_t alpha = uint32_t(g_DrawState.alpha) << 24;
    for (int32_t c = 0; c < hcells; ++c)
        for (int32_t r = 0; r < vcells; ++r) {
            float x1 = Edge(left, cellWidth, c), y1 = Edge(top, cellHeight, r);
            float x2 = float(int64_t(c + 1) * cellWidth + left + 1), y2 = float(int64_t(r + 1) * cellHeight + top + 1);
            // A negative cell size puts the far edge first, so the corners are put back in order.
            if (x1 > x2) std::swap(x1, x2);
            if (y1 > y2) std::swap(y1, y2);
            if (x2 == std::floor(x2)) x2 += 0.01f;
            if (y2 == std::floor(y2)) y2 += 0.01f;
            auto* v = static_cast<Vertex24*>(
                GR_Batch_Alloc(kPrimitive_TriangleList, g_DrawState.whiteTexture, 24, 6));
            // With no room in the batch the remaining cells are not drawn.
            if (v == nullptr) return;
            const uint32_t colour = (cells[size_t(c) * size_t(vcells) + size_t(r)] < 0 ? 255u : 32768u) | alpha;
            const float z = g_DrawState.depth;
            v[0] = {0, 0, colour, x1, y1, z};
            v[1] = {0, 0, colour, x2, y1, z};
            v[2] = {0, 0, colour, x2, y2, z};
            v[3] = {0, 0, colour, x2, y2, z};
            v[4] = {0, 0, colour, x1, y2, z};
            v[5] = {0, 0, colour, x1, y1, z};
        }
}

int32_t MPGrid_Create(int32_t left, int32_t top, int32_t hcells, int32_t vcells, int32_t cellWidth,
                      int32_t cellHeight) {
    // A negative size holds no cells; a count of cells past what an index can reach is refused.
    if (hcells < 0) hcells = 0;
    if (vcells < 0) vcells = 0;
    // Multiplied in 64 bits so the check itself cannot overflow. The limit keeps c * vcells + r
    // within the 32-bit entries of the search queue; 50000 by 50000 is refused.
    if (int64_t(hcells) * vcells > 0x7FFFFFFF) {
        Error_Raise("mp_grid_create :: grid of %d x %d cells is too large", hcells, vcells);
        return -1;
    }
    auto* grid = new MPGrid(left, top, hcells, vcells, cellWidth, cellHeight);
    for (size_t i = 0; i < g_Grids.size(); ++i)
        if (g_Grids[i] == nullptr) {
            g_Grids[i] = grid;
            return static_cast<int32_t>(i);
        }
    g_Grids.push_back(grid);
    return static_cast<int32_t>(g_Grids.size() - 1);
}

// Gives null for a handle out of range or a destroyed grid, so callers must test the result.
MPGrid* MPGrid_Get(int32_t id) {
    return id >= 0 && static_cast<size_t>(id) < g_Grids.size() ? g_Grids[size_t(id)] : nullptr;
}

// Counts emptied slots too, so a loop up to this number will meet null grids.
int32_t MPGrid_SlotCount() { return static_cast<int32_t>(g_Grids.size()); }

void MPGrid_Destroy(int32_t id) {
    if (MPGrid_Get(id) == nullptr) return;
    delete g_Grids[size_t(id)];
    g_Grids[size_t(id)] = nullptr;
}

void MPGrid_FreeAll() {
    for (MPGrid* g : g_Grids) delete g;
    // Emptying the list also makes handles start again from 0.
    g_Grids.clear();
}

void ds_grid_to_mp_grid(int32_t mpGrid, int32_t dsGrid, RValue* method) {
    MPGrid* mp = MPGrid_Get(mpGrid);
    DSGrid* ds = g_DSGridPool.Get(dsGrid);
    if (mp == nullptr || ds == nullptr) {
        Error_Raise("ds_grid_to_mp_grid :: Invalid source or destination grid");
        return;
    }
    if (mp->hcells != ds->width || mp->vcells != ds->height) {
        Error_Raise("ds_grid_to_mp_grid :: Error, grid sizes do not match");
        return;
    }
    // The method (or a struct cell's number conversion) runs script code, which may change the cell or destroy or
    // resize either grid: the cell is tested through a copy of its own, both grids are looked up again after each
    // test, and the conversion stops when either has gone or no longer has the size it started with.
    const int32_t width = ds->width, height = ds->height;
    // Made once and reused for each cell; it stays empty when there is no method.
    std::optional<ScriptCallback> callback;
    if (method)
        callback.emplace(nullptr, nullptr, method);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            HeldValue cell(ds->Cell(x, y));
            bool forbidden;
            if (method) {
                // The method receives the cell's value, its column and its row, and a true answer
                // forbids the cell. Without a method, a non-zero number does.
                RValue args[3] = {cell.v, RValue_Real(x), RValue_Real(y)};
                HeldValue answer;
                callback->Call(&answer.v, 3, args);
                forbidden = RValue_ToBool(&answer.v);
            } else {
                forbidden = RValue_ToReal(&cell.v) != 0;
            }
            mp = MPGrid_Get(mpGrid);
            ds = g_DSGridPool.Get(dsGrid);
            // Stops without an error, and cells converted before this point keep their new values.
            if (mp == nullptr || ds == nullptr || ds->width != width || ds->height != height ||
                mp->hcells != width || mp->vcells != height)
                return;
            mp->Cell(x, y) = forbidden ? kForbidden : 0;
        }
}
