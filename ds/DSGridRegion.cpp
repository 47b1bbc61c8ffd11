// Grid regions, disks, statistics and search. Every operation visits columns in the outer loop and rows in the
// inner loop, both ascending, so the first cell of a search or of a tie is the one with the lowest x, then the
// lowest y.
#include <algorithm>
#include <cmath>

#include "core/ConsoleOutput.h"
#include "ds/DSGCProxy.h"
#include "ds/DSGrid.h"
#include "ds/RValueCompare.h"
#include "script/ConversionScope.h"
#include "script/Function.h"

namespace {

// The cells of a rectangle given by two corners in any order, clipped to the grid.
struct Rect {
    int32_t xa, xb, ya, yb;
    bool Empty() const { return xa > xb || ya > yb; }
};

Rect RegionOf(const DSGrid& g, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    if (g.cells == nullptr) return {0, -1, 0, -1};
    return {std::max(std::min(x1, x2), 0), std::min(std::max(x1, x2), g.width - 1), std::max(std::min(y1, y2), 0),
            std::min(std::max(y1, y2), g.height - 1)};
}

// The bounding box of a disk, from r as given (a negative r leaves a range only around an integer centre).
struct Disk {
    double xm, ym, r;
    Rect box;
    bool Holds(int32_t x, int32_t y) const {
        const double dx = x - xm, dy = y - ym;
        return r * r >= dy * dy + dx * dx;
    }
};

Disk DiskOf(const DSGrid& g, double xm, double ym, double r) {
    Disk d{xm, ym, r, {0, -1, 0, -1}};
    if (g.cells == nullptr) return d;
    const double xa = std::max(0.0, std::floor(xm - r)), xb = std::min(double(g.width - 1), std::ceil(xm + r));
    const double ya = std::max(0.0, std::floor(ym - r)), yb = std::min(double(g.height - 1), std::ceil(ym + r));
    // Bounds outside the grid (or NaN) leave no cell; those inside convert to integers safely.
    if (!(xa <= xb) || !(ya <= yb)) return d;
    d.box = {int32_t(xa), int32_t(xb), int32_t(ya), int32_t(yb)};
    return d;
}

template <typename Visit>
void ForRect(const Rect& rc, Visit visit) {
    if (rc.Empty()) return;
    for (int32_t x = rc.xa; x <= rc.xb; ++x)
        for (int32_t y = rc.ya; y <= rc.yb; ++y)
            if (!visit(x, y)) return;
}

template <typename Visit>
void ForDisk(const Disk& d, Visit visit) {
    ForRect(d.box, [&](int32_t x, int32_t y) { return !d.Holds(x, y) || visit(x, y); });
}

// The largest (sign 1) or smallest (sign -1) of the visited cells, the earlier winning ties, with the
// mixed-strings warning.
template <typename Walk>
void Extreme(const DSGrid& g, RValue* result, int sign, const char* warning, Walk walk) {
    const RValue* best = nullptr;
    bool strings = false, others = false;
    walk([&](int32_t x, int32_t y) {
        const RValue* cell = g.Cell(x, y);
        if (cell->kind == RVK_String)
            strings = true;
        else
            others = true;
        if (best == nullptr) {
            best = cell;
        } else {
            const int32_t c = RValue_Compare(best, cell, g_DSPrecision);
            if (sign > 0 ? c < 0 : c == 1) best = cell;
        }
        return true;
    });
    if (best == nullptr) return;
    if (g_DSGridMixWarnings && strings && others)
        g_OutputConsole.Output("Warning:: %s called on grid with mix of strings and numerical values\n", warning);
    RValue_Assign(result, best);
}

}  // namespace

void DSGrid::ApplyRegion(int32_t id, DSGridOp op, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                         const RValue* value) {
    const Rect rc = RegionOf(*this, x1, y1, x2, y2);
    if (rc.Empty()) return;
    if (DS_HoldsObject(value)) DSGCProxy_Ensure(&proxy, DSKind_Grid, this);
    DSContainerScope container(proxy);
    DSGrid* g = this;
    ForRect(rc, [&](int32_t x, int32_t y) { return !g->InRange(x, y) || DSGrid_ApplyOpAt(&g, id, op, x, y, value); });
}

void DSGrid::ApplyDisk(int32_t id, DSGridOp op, double xm, double ym, double r, const RValue* value) {
    const Disk d = DiskOf(*this, xm, ym, r);
    if (d.box.Empty()) return;
    if (DS_HoldsObject(value)) DSGCProxy_Ensure(&proxy, DSKind_Grid, this);
    DSContainerScope container(proxy);
    DSGrid* g = this;
    ForDisk(d, [&](int32_t x, int32_t y) { return !g->InRange(x, y) || DSGrid_ApplyOpAt(&g, id, op, x, y, value); });
}

void DSGrid::ApplyGridRegion(int32_t id, DSGridOp op, int32_t sourceId, const DSGrid* s, int32_t x1, int32_t y1,
                             int32_t x2, int32_t y2, int32_t xpos, int32_t ypos) {
    if (s->cells == nullptr || cells == nullptr) return;
    // In 64 bits: corners and positions may be anywhere in the 32-bit range.
    int64_t sxa = std::max<int64_t>(std::min(x1, x2), 0), sxb = std::min<int64_t>(std::max(x1, x2), s->width - 1);
    int64_t sya = std::max<int64_t>(std::min(y1, y2), 0), syb = std::min<int64_t>(std::max(y1, y2), s->height - 1);
    const int64_t dx = std::max<int64_t>(xpos, 0), dy = std::max<int64_t>(ypos, 0);
    if (xpos < 0) sxa -= xpos;
    if (ypos < 0) sya -= ypos;
    if (dx + (sxb - sxa) > int64_t(width) - 1) sxb = int64_t(width) - 1 - dx + sxa;
    if (dy + (syb - sya) > int64_t(height) - 1) syb = int64_t(height) - 1 - dy + sya;
    if (sxa > sxb || sya > syb) return;

    if (proxy == nullptr && s->proxy != nullptr) DSGCProxy_Ensure(&proxy, DSKind_Grid, this);
    DSContainerScope container(proxy);
    // Within one grid every source cell is read before it is overwritten: a copy towards higher coordinates runs
    // backwards. Each pair is tested against the grids as they are now: script code run by the cell operation may
    // have resized either (only multiply runs any, and it stores numbers alone, so a grid looked up again needs no
    // proxy for what it takes).
    DSGrid* d = this;
    const bool backX = sxa < dx, backY = sya < dy;
    for (int64_t i = 0; i <= sxb - sxa; ++i) {
        const int64_t sx = backX ? sxb - i : sxa + i;
        const int64_t tx = dx + sx - sxa;
        for (int64_t j = 0; j <= syb - sya; ++j) {
            const int64_t sy = backY ? syb - j : sya + j;
            const int64_t ty = dy + sy - sya;
            if (sx < 0 || sx >= s->width || sy < 0 || sy >= s->height || tx < 0 || tx >= d->width || ty < 0 ||
                ty >= d->height)
                continue;
            const RValue* from = s->Cell(int32_t(sx), int32_t(sy));
            const bool runs = DS_ApplyOpRunsScript(op, d->Cell(int32_t(tx), int32_t(ty)), from);
            if (!DSGrid_ApplyOpAt(&d, id, op, int32_t(tx), int32_t(ty), from)) return;
            if (runs && (s = DSGrid_ResolveAgain(sourceId, 1)) == nullptr) return;
        }
    }
}

void DSGrid::RegionMax(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* warning) const {
    const Rect rc = RegionOf(*this, x1, y1, x2, y2);
    Extreme(*this, result, 1, warning, [&](auto visit) { ForRect(rc, visit); });
}

void DSGrid::RegionMin(RValue* result, int32_t x1, int32_t y1, int32_t x2, int32_t y2, const char* warning) const {
    const Rect rc = RegionOf(*this, x1, y1, x2, y2);
    Extreme(*this, result, -1, warning, [&](auto visit) { ForRect(rc, visit); });
}

void DSGrid::DiskMax(RValue* result, double xm, double ym, double r, const char* warning) const {
    const Disk d = DiskOf(*this, xm, ym, r);
    Extreme(*this, result, 1, warning, [&](auto visit) { ForDisk(d, visit); });
}

void DSGrid::DiskMin(RValue* result, double xm, double ym, double r, const char* warning) const {
    const Disk d = DiskOf(*this, xm, ym, r);
    Extreme(*this, result, -1, warning, [&](auto visit) { ForDisk(d, visit); });
}

double DSGrid::RegionSum(int32_t id, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t* visited) const {
    // Each cell is read as a number argument: what is not one raises the accessor's error naming the built-in. A
    // struct cell runs its valueOf, which may destroy or resize the grid: it is read through a copy and the grid
    // is looked up again.
    double sum = 0;
    int32_t n = 0;
    const DSGrid* g = this;
    ForRect(RegionOf(*this, x1, y1, x2, y2), [&](int32_t x, int32_t y) {
        if (!g->InRange(x, y)) return true;
        RValue* cell = const_cast<RValue*>(g->Cell(x, y));
        ++n;
        if (!DS_ArgRunsScript(cell)) {
            sum += Arg_GetReal(cell, 0);
            return true;
        }
        HeldValue copy(cell);
        sum += Arg_GetReal(&copy.v, 0);
        return (g = DSGrid_ResolveAgain(id, 0)) != nullptr;
    });
    if (visited) *visited = n;
    return sum;
}

double DSGrid::DiskSum(double xm, double ym, double r, int32_t* counted) const {
    // Only plain numbers take part; every other cell is passed over silently.
    double sum = 0;
    int32_t n = 0;
    ForDisk(DiskOf(*this, xm, ym, r), [&](int32_t x, int32_t y) {
        const RValue* cell = Cell(x, y);
        if (cell->kind == RVK_Number) {
            sum += cell->real;
            ++n;
        }
        return true;
    });
    if (counted) *counted = n;
    return sum;
}

bool DSGrid::RegionFind(int32_t x1, int32_t y1, int32_t x2, int32_t y2, const RValue* value, int32_t* fx,
                        int32_t* fy) const {
    bool found = false;
    ForRect(RegionOf(*this, x1, y1, x2, y2), [&](int32_t x, int32_t y) {
        if (RValue_Compare(Cell(x, y), value, g_DSPrecision) != 0) return true;
        *fx = x;
        *fy = y;
        found = true;
        return false;
    });
    return found;
}

bool DSGrid::DiskFind(double xm, double ym, double r, const RValue* value, int32_t* fx, int32_t* fy) const {
    bool found = false;
    ForDisk(DiskOf(*this, xm, ym, r), [&](int32_t x, int32_t y) {
        if (RValue_Compare(Cell(x, y), value, g_DSPrecision) != 0) return true;
        *fx = x;
        *fy = y;
        found = true;
        return false;
    });
    return found;
}
