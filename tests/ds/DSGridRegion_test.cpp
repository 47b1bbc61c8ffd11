/*
 * Calls the grid built-ins for regions, disks and grid-to-grid copies directly, without running a
 * game, and checks which cells they touch, in which order and with what result. Tests build small
 * grids through the fixture's calls, then read the cells back from g_DSGridPool or through the
 * built-ins' own results. The warnings gather in g_DSConsole, which a test has to clear between
 * checks, and the release mode is a switch shared by the grid code, so a test that sets it has to
 * put it back.
 */
#include <string>

#include "tests/ds/DSFixture.h"

namespace {

class RegionTest : public DSTest {
  protected:
    RValue Grid(int w, int h) { return Call("ds_grid_create", {Num(w), Num(h)}); }
    // The coordinates of the cells that hold 1.
    std::string Ones(const RValue& g) {
        // The handle must name a live grid, because the pointer is used as it comes.
        DSGrid* grid = g_DSGridPool.Get(IdOf(g));
        std::string out;
        // Columns outside and rows inside, the same order in which the built-ins visit cells, so
        // expected lists run (1,2)(1,3) before (2,2).
        for (int x = 0; x < grid->width; ++x)
            for (int y = 0; y < grid->height; ++y)
                if (grid->Cell(x, y)->kind == RVK_Number && grid->Cell(x, y)->real == 1)
                    out += "(" + std::to_string(x) + "," + std::to_string(y) + ")";
        return out;
    }
    // Describes row 0 and no other, so it suits the grids of height 1 that the tests give it.
    std::string Row(const RValue& g) {
        DSGrid* grid = g_DSGridPool.Get(IdOf(g));
        std::string out;
        for (int x = 0; x < grid->width; ++x) out += (x ? " " : "") + Describe(*grid->Cell(x, 0));
        return out;
    }
};

TEST_F(RegionTest, RectanglesAreNormalisedAndClipped) {
    RValue a = Grid(5, 5), b = Grid(5, 5);
    // The corners come in reverse, (3,4) to (1,2), and must give the same nine cells as (1,2) to
    // (3,4) on b.
    Do("ds_grid_set_region", {Dup(a), Num(3), Num(4), Num(1), Num(2), Num(1)});
    Do("ds_grid_set_region", {Dup(b), Num(1), Num(2), Num(3), Num(4), Num(1)});
    EXPECT_EQ(Ones(a), Ones(b));
    EXPECT_EQ(Ones(a), "(1,2)(1,3)(1,4)(2,2)(2,3)(2,4)(3,2)(3,3)(3,4)");
    RValue c = Grid(5, 5);
    Do("ds_grid_set_region", {Dup(c), Num(-5), Num(-5), Num(1), Num(1), Num(1)});
    EXPECT_EQ(Ones(c), "(0,0)(0,1)(1,0)(1,1)");

    // Entirely outside: nothing changes, and the statistics have no cell.
    Do("ds_grid_set_region", {Dup(c), Num(6), Num(6), Num(9), Num(9), Num(1)});
    EXPECT_EQ(Ones(c), "(0,0)(0,1)(1,0)(1,1)");
    // With no cell to count, the mean is 0 like the sum, not the result of a division by zero.
    EXPECT_EQ(Real("ds_grid_get_sum", {Dup(c), Num(6), Num(6), Num(9), Num(9)}), 0);
    EXPECT_EQ(Real("ds_grid_get_mean", {Dup(c), Num(6), Num(6), Num(9), Num(9)}), 0);
    EXPECT_EQ(Text("ds_grid_get_max", {Dup(c), Num(6), Num(6), Num(9), Num(9)}), "undefined");
    EXPECT_EQ(Text("ds_grid_get_min", {Dup(c), Num(6), Num(6), Num(9), Num(9)}), "undefined");
    // The value looked for is 0, which most cells of c hold, so a region wrongly pulled back onto
    // the grid's edge would find it.
    EXPECT_EQ(Real("ds_grid_value_exists", {Dup(c), Num(6), Num(6), Num(9), Num(9), Num(0)}), 0);
    EXPECT_EQ(Real("ds_grid_value_x", {Dup(c), Num(6), Num(6), Num(9), Num(9), Num(0)}), -1);
    EXPECT_EQ(Real("ds_grid_value_y", {Dup(c), Num(6), Num(6), Num(9), Num(9), Num(0)}), -1);

    // The 25 cells gain 2 each and four of them held 1: 50 + 4 = 54. Cell (0,0) is then 3, and the
    // multiplication below makes it 30.
    Do("ds_grid_add_region", {Dup(c), Num(0), Num(0), Num(4), Num(4), Num(2)});
    EXPECT_EQ(Real("ds_grid_get_sum", {Dup(c), Num(0), Num(0), Num(4), Num(4)}), 54);
    Do("ds_grid_multiply_region", {Dup(c), Num(0), Num(0), Num(0), Num(0), Num(10)});
    EXPECT_EQ(Real("ds_grid_get", {Dup(c), Num(0), Num(0)}), 30);
    // Strings with a string value: the text is appended to each.
    RValue s = Grid(2, 1);
    Do("ds_grid_set_region", {Dup(s), Num(0), Num(0), Num(1), Num(0), Str("a")});
    Do("ds_grid_add_region", {Dup(s), Num(0), Num(0), Num(1), Num(0), Str("b")});
    EXPECT_EQ(Row(s), "ab ab");
}

TEST_F(RegionTest, DisksIncludeTheirBoundaryAndNegativeRadiiOnlyAroundIntegerCentres) {
    // Radius 1 takes cells at a distance of exactly 1. Around (1.5, 1.5) the nearest cells are
    // about 0.71 away, so 0.5 reaches none. Radius -0.5 keeps the centre but -1.5 keeps nothing,
    // so the squared radius alone does not decide. Around (0, 0), 1.5 takes (1,1) at about 1.41,
    // and the part left of and above the grid is cut off.
    struct {
        double xm, ym, r;
        const char* cells;
    } cases[] = {
        {2, 2, 1, "(1,2)(2,1)(2,2)(2,3)(3,2)"},
        {2, 2, 0, "(2,2)"},
        {1.5, 1.5, 0.5, ""},
        {2, 2, -0.5, "(2,2)"},
        {2, 2, -1.5, ""},
        {0, 0, 1.5, "(0,0)(0,1)(1,0)(1,1)"},
        {20, 20, 2, ""},
    };
    for (auto& c : cases) {
        // Each case needs a fresh grid, as Ones would also list the cells set by the case before.
        RValue g = Grid(5, 5);
        Do("ds_grid_set_disk", {Dup(g), Num(c.xm), Num(c.ym), Num(c.r), Num(1)});
        EXPECT_EQ(Ones(g), c.cells) << c.xm << "," << c.ym << " r " << c.r;
        Do("ds_grid_destroy", {g});
    }
}

TEST_F(RegionTest, TheVisitOrderDecidesSearchesAndTies) {
    // The 5 is at (0,1) and (1,0), so the answer tells the order: by columns (0,1) comes first, by
    // rows it would be (1,0). The disk of radius 1 around (1,1) holds both cells too.
    RValue g = Grid(3, 3);
    Do("ds_grid_set", {Dup(g), Num(0), Num(1), Num(5)});
    Do("ds_grid_set", {Dup(g), Num(1), Num(0), Num(5)});
    EXPECT_EQ(Real("ds_grid_value_x", {Dup(g), Num(0), Num(0), Num(2), Num(2), Num(5)}), 0);  // column 0 first
    EXPECT_EQ(Real("ds_grid_value_y", {Dup(g), Num(0), Num(0), Num(2), Num(2), Num(5)}), 1);
    // A difference of 0.000000001 still counts as equal under the default precision.
    EXPECT_EQ(Real("ds_grid_value_exists", {Dup(g), Num(0), Num(0), Num(2), Num(2), Num(5.000000001)}), 1);
    EXPECT_EQ(Real("ds_grid_value_disk_x", {Dup(g), Num(1), Num(1), Num(1), Num(5)}), 0);
    EXPECT_EQ(Real("ds_grid_value_disk_y", {Dup(g), Num(1), Num(1), Num(1), Num(5)}), 1);
    EXPECT_EQ(Real("ds_grid_value_disk_exists", {Dup(g), Num(0), Num(0), Num(0), Num(5)}), 0);

    // Cells 3, 7, 7 in visit order: the maximum is the earlier 7 (a struct-free tie shown by identity of kind).
    RValue t = Grid(3, 1);
    Do("ds_grid_set", {Dup(t), Num(0), Num(0), Num(3)});
    // The first 7 is an Int32 and the second a plain number, so the kind of the result tells which
    // was kept: an equal value met later does not replace the maximum.
    Do("ds_grid_set", {Dup(t), Num(1), Num(0), RValue_Int32(7)});
    Do("ds_grid_set", {Dup(t), Num(2), Num(0), Num(7)});
    RValue max = Call("ds_grid_get_max", {Dup(t), Num(0), Num(0), Num(2), Num(0)});
    EXPECT_EQ(RValue_GetKind(&max), uint32_t(RVK_Int32));
    EXPECT_EQ(Real("ds_grid_get_min", {Dup(t), Num(0), Num(0), Num(2), Num(0)}), 3);
    EXPECT_EQ(Real("ds_grid_get_mean", {Dup(t), Num(0), Num(0), Num(2), Num(0)}), 17.0 / 3);
}

TEST_F(RegionTest, MixedStringsWarnUnlessInReleaseMode) {
    RValue g = Grid(2, 1);
    Do("ds_grid_set", {Dup(g), Num(0), Num(0), Num(1)});
    Do("ds_grid_set", {Dup(g), Num(1), Num(0), Str("s")});
    // By the comparison, 1 against a string that is no number orders after it (and the string after 1 too).
    EXPECT_EQ(Text("ds_grid_get_max", {Dup(g), Num(0), Num(0), Num(1), Num(0)}), "1");
    EXPECT_EQ(g_DSConsole, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
    g_DSConsole.clear();
    Do("ds_grid_get_disk_max", {Dup(g), Num(0), Num(0), Num(1)});
    // The disk maximum warns under the name of ds_grid_get_max, unlike the disk minimum below.
    EXPECT_EQ(g_DSConsole, "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values\n");
    g_DSConsole.clear();
    Do("ds_grid_get_disk_min", {Dup(g), Num(0), Num(0), Num(1)});
    EXPECT_EQ(g_DSConsole, "Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values\n");
    g_DSConsole.clear();
    // The maximum stays on the first cell while the minimum moves to the second, so both results
    // depend on which of the mixed cells is visited first.
    EXPECT_EQ(Text("ds_grid_get_min", {Dup(g), Num(0), Num(0), Num(1), Num(0)}), "s");
    EXPECT_EQ(g_DSConsole, "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values\n");
    g_DSConsole.clear();
    DSGrid_SetReleaseMode(true);
    Do("ds_grid_get_max", {Dup(g), Num(0), Num(0), Num(1), Num(0)});
    // Switched back before the check, so that later tests get their warnings again.
    DSGrid_SetReleaseMode(false);
    EXPECT_EQ(g_DSConsole, "");
}

TEST_F(RegionTest, SumsReadCellsAsNumberArgumentsDiskSumsTakeOnlyNumbers) {
    RValue g = Grid(2, 1);
    Do("ds_grid_set", {Dup(g), Num(0), Num(0), RValue_Bool(true)});
    Do("ds_grid_set", {Dup(g), Num(1), Num(0), Num(2)});
    // The disk passes over the bool and divides by the numbers it counted, so the mean is 2 / 1
    // and not 2 / 2. The region sum reads true as 1 and gives 3; below, the text "12" gives 12 + 2
    // = 14, and a text that is no number raises an error.
    EXPECT_EQ(Real("ds_grid_get_disk_sum", {Dup(g), Num(0), Num(0), Num(1)}), 2);
    EXPECT_EQ(Real("ds_grid_get_disk_mean", {Dup(g), Num(0), Num(0), Num(1)}), 2);
    EXPECT_EQ(Real("ds_grid_get_sum", {Dup(g), Num(0), Num(0), Num(1), Num(0)}), 3);
    Do("ds_grid_set", {Dup(g), Num(0), Num(0), Str("12")});
    EXPECT_EQ(Real("ds_grid_get_sum", {Dup(g), Num(0), Num(0), Num(1), Num(0)}), 14);
    Do("ds_grid_set", {Dup(g), Num(0), Num(0), Str("abc")});
    EXPECT_EQ(Raised("ds_grid_get_sum", {Dup(g), Num(0), Num(0), Num(1), Num(0)}),
              "ds_grid_get_sum argument 1 incorrect type (string) expecting a Number (ZQGR)");
}

TEST_F(RegionTest, GridRegionCopiesReadEverySourceCellBeforeOverwritingIt) {
    auto row = [&](std::initializer_list<double> values) {
        RValue g = Grid(int(values.size()), 1);
        int x = 0;
        for (double v : values) Do("ds_grid_set", {Dup(g), Num(x++), Num(0), Num(v)});
        return g;
    };
    RValue g = row({1, 2, 3, 4});
    // Columns 0 to 2 move one to the right within the same grid. Copying cell by cell from the
    // left would read what it had just written and give 1 1 1 1.
    Do("ds_grid_set_grid_region", {Dup(g), Dup(g), Num(0), Num(0), Num(2), Num(0), Num(1), Num(0)});
    EXPECT_EQ(Row(g), "1 1 2 3");
    RValue h = row({1, 2, 3, 4});
    // The same to the left, where copying from the right end would give 4 4 4 4; the two cases
    // together rule out either fixed direction.
    Do("ds_grid_set_grid_region", {Dup(h), Dup(h), Num(1), Num(0), Num(3), Num(0), Num(0), Num(0)});
    EXPECT_EQ(Row(h), "2 3 4 4");
    // A negative position moves the source start: source columns from sxa + 1 go to column 0.
    RValue src = row({1, 2, 3, 4}), dst = row({0, 0, 0, 0});
    Do("ds_grid_set_grid_region", {Dup(dst), Dup(src), Num(0), Num(0), Num(3), Num(0), Num(-1), Num(0)});
    EXPECT_EQ(Row(dst), "2 3 4 0");
    // Only source columns 0 and 1 fit from column 2 on: 4 + 1 = 5 and 0 + 2 = 2.
    Do("ds_grid_add_grid_region", {Dup(dst), Dup(src), Num(0), Num(0), Num(3), Num(0), Num(2), Num(0)});
    EXPECT_EQ(Row(dst), "2 3 5 2");
    // One cell, 2 times 1, stays 2; a set would leave 1 there and an add 3.
    Do("ds_grid_multiply_grid_region", {Dup(dst), Dup(src), Num(0), Num(0), Num(0), Num(0), Num(3), Num(0)});
    EXPECT_EQ(Row(dst), "2 3 5 2");
    // Extreme corners and positions stay within both grids.
    Do("ds_grid_set_grid_region", {Dup(dst), Dup(src), Num(-2147483647), Num(0), Num(2147483647), Num(0),
                                   Num(-2147483647), Num(2147483647)});
    // The position plus the region's width would overflow a 32-bit int, so nothing may be written.
    Do("ds_grid_set_grid_region", {Dup(dst), Dup(src), Num(0), Num(0), Num(3), Num(0), Num(2147483647), Num(0)});
    EXPECT_EQ(Row(dst), "2 3 5 2");
    // No grid has the id 99, and the error must name argument 2, the source, not the valid target.
    Do("ds_grid_set_grid_region", {Dup(dst), Num(99), Num(0), Num(0), Num(3), Num(0), Num(0), Num(0)});
    EXPECT_NE(errors.Take().find("ds_grid_set_grid_region argument 2 invalid reference"), std::string::npos);
}

}  // namespace
