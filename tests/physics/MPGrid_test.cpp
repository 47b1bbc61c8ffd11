// Motion-planning grids: the flood search against a brute-force breadth-first search over random grids (same
// reachability and number of steps, no forbidden corner cut), and the cell, rectangle and failure rules.
#include <gtest/gtest.h>

#include <cmath>
#include <queue>
#include <random>

#include "ds/DSGrid.h"
#include "game/GameBuiltins.h"
#include "physics/CPath.h"
#include "physics/MPGrid.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "tests/script/ErrorCapture.h"

namespace {

// Steps of the shortest route between two cells (-1 when none): orthogonal moves, and with diag the diagonal
// moves that pass two cells which are not forbidden.
int32_t BruteSteps(MPGrid& g, int32_t sc, int32_t sr, int32_t gc, int32_t gr, bool diag) {
    std::vector<int32_t> dist(g.cells.size(), -1);
    auto at = [&](int32_t c, int32_t r) -> int32_t& { return dist[size_t(c) * size_t(g.vcells) + size_t(r)]; };
    auto free = [&](int32_t c, int32_t r) { return g.InGrid(c, r) && g.Cell(c, r) == 0; };
    std::queue<std::pair<int32_t, int32_t>> q;
    at(sc, sr) = 0;
    q.push({sc, sr});
    while (!q.empty()) {
        auto [c, r] = q.front();
        q.pop();
        for (int32_t dc = -1; dc <= 1; ++dc)
            for (int32_t dr = -1; dr <= 1; ++dr) {
                if ((dc == 0 && dr == 0) || (!diag && dc != 0 && dr != 0)) continue;
                const int32_t nc = c + dc, nr = r + dr;
                if (!free(nc, nr) || at(nc, nr) >= 0) continue;
                if (dc != 0 && dr != 0 && (!free(c + dc, r) || !free(c, r + dr))) continue;
                at(nc, nr) = at(c, r) + 1;
                q.push({nc, nr});
            }
    }
    return at(gc, gr);
}

TEST(MPGrid, FloodSearchMatchesABruteForceSearchOnRandomGrids) {
    std::mt19937 rng(4310);
    constexpr int32_t kCell = 10;
    int32_t found = 0, refused = 0;
    for (int32_t trial = 0; trial < 400; ++trial) {
        const int32_t cols = 3 + int32_t(rng() % 14), rows = 3 + int32_t(rng() % 10);
        const bool diag = trial % 2 == 1;
        MPGrid g(5, 7, cols, rows, kCell, kCell);
        for (int32_t& c : g.cells) c = rng() % 100 < 30 ? -1 : 0;
        const int32_t sc = int32_t(rng() % uint32_t(cols)), sr = int32_t(rng() % uint32_t(rows));
        const int32_t gc = int32_t(rng() % uint32_t(cols)), gr = int32_t(rng() % uint32_t(rows));
        g.Cell(sc, sr) = 0;
        g.Cell(gc, gr) = 0;
        const std::vector<int32_t> before = g.cells;
        const int32_t xs = 5 + sc * kCell + 3, ys = 7 + sr * kCell + 6, xg = 5 + gc * kCell + 1, yg = 7 + gr * kCell + 9;
        CPath path;
        path.InsertPoint(0, -1, -1, 100);
        const bool ok = g.FindPath(&path, xs, ys, xg, yg, diag);
        const int32_t steps = BruteSteps(g, sc, sr, gc, gr, diag);
        ASSERT_EQ(ok, steps >= 0) << "trial " << trial;
        EXPECT_EQ(g.cells, before) << "only 0 and -1 remain after a search";
        if (!ok) {
            ++refused;
            ASSERT_EQ(path.PointCount(), 1) << "a failed search leaves the path unchanged";
            continue;
        }
        ++found;
        ASSERT_EQ(path.PointCount(), std::max(steps, 1) + 1) << "trial " << trial;
        EXPECT_FALSE(path.closed);
        EXPECT_EQ(path.points.front().x, xs);
        EXPECT_EQ(path.points.front().y, ys);
        EXPECT_EQ(path.points.back().x, xg);
        EXPECT_EQ(path.points.back().y, yg);
        // Consecutive cells of the route are neighbours, free, and a diagonal passes two free cells.
        auto cellOf = [&](const PathPoint& p) {
            return std::pair<int32_t, int32_t>{int32_t(std::floor((p.x - 5) / kCell)), int32_t(std::floor((p.y - 7) / kCell))};
        };
        for (int32_t i = 1; i < path.PointCount(); ++i) {
            const auto [c0, r0] = cellOf(path.points[size_t(i - 1)]);
            const auto [c1, r1] = cellOf(path.points[size_t(i)]);
            ASSERT_LE(std::abs(c1 - c0), 1);
            ASSERT_LE(std::abs(r1 - r0), 1);
            ASSERT_EQ(g.Cell(c1, r1), 0);
            if (c1 != c0 && r1 != r0) {
                ASSERT_TRUE(diag);
                EXPECT_EQ(g.Cell(c1, r0), 0) << "trial " << trial << ": a forbidden corner is cut";
                EXPECT_EQ(g.Cell(c0, r1), 0) << "trial " << trial << ": a forbidden corner is cut";
            }
        }
    }
    EXPECT_GT(found, 100);
    EXPECT_GT(refused, 10);
}

TEST(MPGrid, CellsRectanglesAndRefusals) {
    MPGrid g(0, 0, 10, 4, 8, 8);
    // Corners in either order; a rectangle ending less than a cell left of the grid still reaches column 0.
    g.SetRectangle(23, 30, 9, 1, -1);
    MPGrid h(0, 0, 10, 4, 8, 8);
    h.SetRectangle(9, 1, 23, 30, -1);
    EXPECT_EQ(g.cells, h.cells);
    EXPECT_EQ(g.Cell(1, 0), -1);
    EXPECT_EQ(g.Cell(2, 3), -1);
    EXPECT_EQ(g.Cell(3, 0), 0);
    MPGrid left(0, 0, 4, 4, 8, 8);
    left.SetRectangle(-7, 0, -1, 0, -1);
    EXPECT_EQ(left.Cell(0, 0), -1);

    CPath path;
    path.InsertPoint(0, 1, 1, 100);
    EXPECT_FALSE(g.FindPath(&path, 12, 4, 70, 4, false)) << "the start cell is forbidden";
    EXPECT_FALSE(g.FindPath(&path, 70, 4, 500, 4, false)) << "the goal lies outside the grid";
    EXPECT_FALSE(g.FindPath(nullptr, 70, 4, 74, 4, false));
    EXPECT_EQ(path.PointCount(), 1);
    ASSERT_TRUE(g.FindPath(&path, 70, 4, 74, 6, false)) << "start and goal in one cell";
    EXPECT_EQ(path.PointCount(), 2);

    // A grid of more than 4,096 cells grows the search queue and still finds its route.
    MPGrid big(0, 0, 100, 100, 1, 1);
    ASSERT_TRUE(big.FindPath(&path, 0, 0, 99, 99, false));
    EXPECT_EQ(path.PointCount(), 199);
}

TEST(MPGrid, PoolReusesTheFreedId) {
    const int32_t a = MPGrid_Create(0, 0, 2, 2, 4, 4), b = MPGrid_Create(0, 0, 2, 2, 4, 4);
    EXPECT_NE(a, b);
    MPGrid_Destroy(a);
    EXPECT_EQ(MPGrid_Get(a), nullptr);
    EXPECT_EQ(MPGrid_Create(1, 1, 3, 3, 4, 4), a);
    EXPECT_EQ(MPGrid_Get(a)->hcells, 3);
    MPGrid_FreeAll();
    EXPECT_EQ(MPGrid_Get(b), nullptr);
}

TEST(MPGrid, ACopyToADsGridCalledWithOneArgumentReadsNoValueBeyondIt) {
    // Registered with one argument, mp_grid_to_ds_grid reads two. Called through its table entry with one, the
    // second slot belongs to the caller: the destination must read as missing, not as that slot's grid.
    int32_t fn = -1;
    if (!Function_Find("mp_grid_to_ds_grid", &fn)) InitGameFunctions();
    ASSERT_TRUE(Function_Find("mp_grid_to_ds_grid", &fn));
    const BuiltinFunctionEntry& entry = BuiltinFunctionTable[fn];
    EXPECT_EQ(entry.argCount, 1);
    const int32_t mp = MPGrid_Create(0, 0, 2, 2, 8, 8);
    const int32_t ds = DSGrid_CreateId(2, 2);
    RValue slots[2] = {RValue_Real(mp), RValue_Real(ds)};
    RValue result = RValue_Undefined();
    ErrorCapture errors;
    Function_Call(entry.function, entry.argCount, result, nullptr, nullptr, 1, slots);
    const std::string error = errors.Take();
    EXPECT_NE(error.find("argument 2 incorrect type"), std::string::npos) << error;
    EXPECT_EQ(RValue_GetReal(&slots[1]), ds);
    RValue_Free(&result);
    DSGrid_DestroyId(ds);
    MPGrid_FreeAll();
}

}  // namespace
