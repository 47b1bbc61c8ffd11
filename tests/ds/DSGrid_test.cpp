/*
 * Runs the grid functions by their script names and checks return values, cells, console text and
 * raised errors. Bad handles and refused sizes raise errors, read with errors.Take(), while cells
 * out of range print to g_DSConsole. A handle needed again goes in through Dup. Release mode, the
 * hooks and the random state are global, so the tests that change the first two put them back, and
 * the shuffle test seeds the third before each use.
 */
#include <string>

#include "tests/ds/DSFixture.h"

namespace {

class GridTest : public DSTest {
  protected:
    RValue Grid(int w, int h) { return Call("ds_grid_create", {Num(w), Num(h)}); }
    // The cells row by row, "a b c / d e f".
    std::string Rows(const RValue& g) {
        // The handle must name a live grid, since the result is used at once. Reading cells
        // straight from the pool also keeps this helper from adding anything to the console text
        // under test.
        DSGrid* grid = g_DSGridPool.Get(IdOf(g));
        std::string out;
        for (int y = 0; y < grid->height; ++y) {
            if (y) out += " /";
            // Each cell but (0, 0) gets a space in front, so a new row's " /" is followed by " d"
            // and two rows read "a b / c d".
            for (int x = 0; x < grid->width; ++x) out += (x || y ? " " : "") + Describe(*grid->Cell(x, y));
        }
        return out;
    }
    void Fill(const RValue& g, std::initializer_list<double> row) {
        int x = 0;
        for (double d : row) Do("ds_grid_set", {Dup(g), Num(x++), Num(0), Num(d)});
    }
};

TEST_F(GridTest, CreationSizesAndTheRefusedSizes) {
    // A width of zero is accepted and the height is still kept, but there is no cell to read, so
    // even [0,0] is out of bounds.
    RValue empty = Grid(0, 5);
    EXPECT_EQ(Real("ds_grid_width", {Dup(empty)}), 0);
    EXPECT_EQ(Real("ds_grid_height", {Dup(empty)}), 5);
    EXPECT_EQ(Text("ds_grid_get", {Dup(empty), Num(0), Num(0)}), "undefined");
    EXPECT_NE(g_DSConsole.find("Grid " + std::to_string(IdOf(empty)) +
                               ", index out of bounds reading [0,0] - size is [0,5]\n"),
              std::string::npos);
    RValue g = Grid(2, 2);
    EXPECT_EQ(Describe(*g_DSGridPool.Get(IdOf(g))->Cell(1, 1)), "0");  // new cells hold the number 0
    EXPECT_EQ(g_DSGridPool.Get(IdOf(g))->Cell(1, 1)->kind, uint32_t(RVK_Number));

    // 65536 * 65536 is 2^32, one more than an unsigned 32-bit count can hold, so it is refused
    // like the negative sizes.
    for (auto size : {std::pair<int, int>{-1, 3}, {3, -2}, {65536, 65536}}) {
        RValue bad = Grid(size.first, size.second);
        EXPECT_EQ(IdOf(bad), -1);
        EXPECT_NE(errors.Take().find("ds_grid_create :: invalid ds_grid size (" + std::to_string(size.first) + ", " +
                                     std::to_string(size.second) + ")"),
                  std::string::npos);
    }
    EXPECT_EQ(Real("ds_grid_width", {Num(-1)}), 0);  // 0 for a bad handle, after the error
    EXPECT_NE(errors.Take().find("ds_grid_width argument 1 invalid reference to (ds_grid) - requested -1"),
              std::string::npos);
    Do("ds_grid_destroy", {Dup(g)});
    // Take empties the record as it reads it, so an empty text here speaks for the destroy alone.
    EXPECT_EQ(errors.Take(), "");
    // The first destroy made the handle invalid. A second one is an error for grids, while
    // ds_list_destroy stays silent.
    Do("ds_grid_destroy", {Dup(g)});
    EXPECT_NE(errors.Take().find("ds_grid_destroy argument 1 invalid reference to (ds_grid)"), std::string::npos);
    // A resize to a size whose cells do not fit 32 bits is refused; the grid stays as it was.
    RValue r = Grid(2, 1);
    Do("ds_grid_resize", {Dup(r), Num(65536), Num(65536)});
    EXPECT_NE(errors.Take().find("Memory allocation failed"), std::string::npos);
    EXPECT_EQ(Real("ds_grid_width", {Dup(r)}), 2);
}

TEST_F(GridTest, CellsGetSetAndOutOfBounds) {
    RValue g = Grid(3, 2);
    Do("ds_grid_set", {Dup(g), Num(-0.5), Num(0), Num(9)});  // truncated toward zero: cell (0, 0)
    EXPECT_EQ(Real("ds_grid_get", {Dup(g), Num(0), Num(0)}), 9);
    // Column 3 equals the width, so it is the first one out of range.
    Do("ds_grid_set", {Dup(g), Num(3), Num(0), Num(1)});
    EXPECT_NE(g_DSConsole.find("Grid " + std::to_string(IdOf(g)) +
                               ", index out of bounds writing [3,0] - size is [3,2]\n"),
              std::string::npos);
    EXPECT_EQ(Rows(g), "9 0 0 / 0 0 0");
    // The post form returns the old value, 9, and leaves 4 in the cell; the pre form returns the
    // value just written. With no cell to write, the pre form returns undefined.
    EXPECT_EQ(Real("ds_grid_set_post", {Dup(g), Num(0), Num(0), Num(4)}), 9);
    EXPECT_EQ(Real("ds_grid_set_pre", {Dup(g), Num(1), Num(1), Num(5)}), 5);
    EXPECT_EQ(Text("ds_grid_set_pre", {Dup(g), Num(9), Num(9), Num(5)}), "undefined");
    Do("ds_grid_clear", {Dup(g), Str("c")});
    EXPECT_EQ(Rows(g), "c c c / c c c");

    // Release mode: the fast forms print nothing for cells out of range, and leave them alone.
    g_DSConsole.clear();
    // The console was emptied just before, so the later check for an empty text covers only the
    // calls made in release mode.
    DSGrid_SetReleaseMode(true);
    EXPECT_EQ(Text("ds_grid_get", {Dup(g), Num(7), Num(0)}), "undefined");
    Do("ds_grid_set", {Dup(g), Num(7), Num(0), Num(1)});
    EXPECT_EQ(Text("ds_grid_get", {Dup(g), Num(1), Num(0)}), "c");
    // The mode is not tied to this grid, so it must go off again before other checks rely on the
    // messages. The read of [7,0] below shows that they are back.
    DSGrid_SetReleaseMode(false);
    EXPECT_EQ(g_DSConsole, "");
    Do("ds_grid_get", {Dup(g), Num(7), Num(0)});
    EXPECT_NE(g_DSConsole.find("reading [7,0]"), std::string::npos);
}

TEST_F(GridTest, AddAndMultiplyFollowTheKindsOfCellAndValue) {
    RValue g = Grid(4, 1);
    // Four pairings, one per cell: text plus text joins to "abcd", text plus number becomes the
    // number 5, number plus text becomes "cd", and 2 plus 3 gives 5.
    Do("ds_grid_set", {Dup(g), Num(0), Num(0), Str("ab")});
    Do("ds_grid_add", {Dup(g), Num(0), Num(0), Str("cd")});
    Do("ds_grid_set", {Dup(g), Num(1), Num(0), Str("ab")});
    Do("ds_grid_add", {Dup(g), Num(1), Num(0), Num(5)});
    Do("ds_grid_set", {Dup(g), Num(2), Num(0), Num(2)});
    Do("ds_grid_add", {Dup(g), Num(2), Num(0), Str("cd")});
    Do("ds_grid_set", {Dup(g), Num(3), Num(0), Num(2)});
    Do("ds_grid_add", {Dup(g), Num(3), Num(0), Num(3)});
    EXPECT_EQ(Rows(g), "abcd 5 cd 5");
    // Only a number times a number changes the cell, here 5 * 3 = 15. Text times 3 and 5 times "x"
    // leave their cells alone.
    Do("ds_grid_multiply", {Dup(g), Num(0), Num(0), Num(3)});
    Do("ds_grid_multiply", {Dup(g), Num(3), Num(0), Num(3)});
    Do("ds_grid_multiply", {Dup(g), Num(1), Num(0), Str("x")});
    EXPECT_EQ(Rows(g), "abcd 5 cd 15");
    Do("ds_grid_add", {Dup(g), Num(4), Num(0), Num(1)});
    EXPECT_NE(g_DSConsole.find("index out of bounds writing [4,0]"), std::string::npos);

    // Texts that together pass 1,023 bytes keep the first 1,023.
    const std::string a(1000, 'a'), b(100, 'b');
    // 1000 + 100 bytes is 77 too many, so 1023 - 1000 = 23 of the b's survive.
    Do("ds_grid_set", {Dup(g), Num(0), Num(0), Str(a.c_str())});
    Do("ds_grid_add", {Dup(g), Num(0), Num(0), Str(b.c_str())});
    EXPECT_EQ(Text("ds_grid_get", {Dup(g), Num(0), Num(0)}), a + std::string(23, 'b'));
    // Values real() cannot read raise its error.
    Do("ds_grid_add", {Dup(g), Num(3), Num(0), Undef()});
    EXPECT_NE(errors.Take().find("REAL argument incorrect type"), std::string::npos);
    // The failed add must leave the old 15 in place.
    EXPECT_EQ(Real("ds_grid_get", {Dup(g), Num(3), Num(0)}), 15);
}

TEST_F(GridTest, ResizeKeepsPositionsAndCopyTakesTheSourceSize) {
    RValue g = Grid(3, 2);
    // The cells start as "1 11 21 / 2 12 22", each value telling its column and row.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) Do("ds_grid_set", {Dup(g), Num(x), Num(y), Num(10 * x + y + 1)});
    Do("ds_grid_resize", {Dup(g), Num(2), Num(3)});
    // Column 2 is dropped and row 2 is new and zero. Moving the cells as one flat run would give
    // "1 11 / 21 2 / 12 22" instead.
    EXPECT_EQ(Rows(g), "1 11 / 2 12 / 0 0");
    RValue big = Grid(5, 5);
    Do("ds_grid_copy", {Dup(big), Dup(g)});
    EXPECT_EQ(Real("ds_grid_width", {Dup(big)}), 2);
    EXPECT_EQ(Real("ds_grid_height", {Dup(big)}), 3);
    EXPECT_EQ(Rows(big), Rows(g));
    // Source and destination are the same grid here, so the copy must not discard the cells before
    // it has read them.
    Do("ds_grid_copy", {Dup(big), Dup(big)});
    EXPECT_EQ(Rows(big), Rows(g));
}

TEST_F(GridTest, SortMovesWholeRowsAndShuffleFollowsTheSeed) {
    RValue g = Grid(2, 3);
    // Column 1 holds ten times column 0, so a sort that moved single cells instead of whole rows
    // would break the pairs.
    const double keys[] = {3, 1, 2};
    for (int y = 0; y < 3; ++y) {
        Do("ds_grid_set", {Dup(g), Num(0), Num(y), Num(keys[y])});
        Do("ds_grid_set", {Dup(g), Num(1), Num(y), Num(keys[y] * 10)});
    }
    Do("ds_grid_sort", {Dup(g), Num(2), RValue_Bool(true)});  // no such column: unchanged
    EXPECT_EQ(Rows(g), "3 30 / 1 10 / 2 20");
    Do("ds_grid_sort", {Dup(g), Num(0), RValue_Bool(true)});
    EXPECT_EQ(Rows(g), "1 10 / 2 20 / 3 30");
    Do("ds_grid_sort", {Dup(g), Num(1), RValue_Bool(false)});
    EXPECT_EQ(Rows(g), "3 30 / 2 20 / 1 10");

    // Each call starts from a new grid holding 0 to 8 in order, so two results can be compared by
    // seed alone.
    auto shuffled = [&]() {
        RValue s = Grid(3, 3);
        for (int i = 0; i < 9; ++i) Do("ds_grid_set", {Dup(s), Num(i % 3), Num(i / 3), Num(i)});
        Do("ds_grid_shuffle", {Dup(s)});
        std::string rows = Rows(s);
        Do("ds_grid_destroy", {s});
        return rows;
    };
    Random_Seed(5);
    const std::string first = shuffled();
    // The first shuffle moved the generator on, so it has to be seeded again to repeat the order.
    Random_Seed(5);
    EXPECT_EQ(shuffled(), first);
    // Without this, a shuffle that did nothing would pass the comparison above.
    EXPECT_NE(first, "0 1 2 / 3 4 5 / 6 7 8");
    // A 1 x 1 grid draws 32 values and stays as it is.
    RValue one = Grid(1, 1);
    Random_Seed(5);
    Do("ds_grid_shuffle", {Dup(one)});
    // Saved before the next seeding overwrites it. Comparing all 16 state words and the index
    // shows a wrong number of draws even though the cell cannot change.
    const RandomState after = g_Random;
    Random_Seed(5);
    for (int i = 0; i < 32; ++i) Random_Next();
    EXPECT_EQ(std::vector<uint32_t>(after.state, after.state + 16),
              std::vector<uint32_t>(g_Random.state, g_Random.state + 16));
    EXPECT_EQ(after.index, g_Random.index);
}

TEST_F(GridTest, StructsInCellsKeepTheGridsProxy) {
    RValue g = Grid(2, 2);
    RValue s = NewStruct();
    // The raw pointer is kept only to ask later whether the object is alive; s itself is handed to
    // the grid without Dup.
    ScriptObject* obj = s.obj;
    Do("ds_grid_set", {Dup(g), Num(1), Num(1), s});
    // The proxy must exist before the collection, as the struct has to survive while only the cell
    // holds it.
    ASSERT_NE(g_DSGridPool.Get(IdOf(g))->proxy, nullptr);
    GC_CollectAll();
    EXPECT_TRUE(Alive(obj));
    Do("ds_grid_destroy", {Dup(g)});
    GC_CollectAll();
    EXPECT_FALSE(Alive(obj));
}

TEST_F(GridTest, ToMotionPlanningGridGoesThroughTheHook) {
    RValue g = Grid(2, 2);
    Do("ds_grid_to_mp_grid", {Dup(g), Num(0)});
    EXPECT_NE(errors.Take().find("ds_grid_to_mp_grid :: Invalid source or destination grid"), std::string::npos);
    // The lambda captures nothing, so it reports what it received through statics.
    static int32_t s_mp, s_ds;
    static bool s_method;
    DSHooks saved = g_DSHooks;
    g_DSHooks.gridToMPGrid = [](int32_t mp, int32_t ds, RValue* method) {
        s_mp = mp;
        s_ds = ds;
        s_method = method != nullptr;
    };
    // 3.7 is truncated to 3. No third argument is given, so the hook gets a null method.
    Do("ds_grid_to_mp_grid", {Dup(g), Num(3.7)});
    // The hooks go back before the checks, so later calls do not reach this lambda.
    g_DSHooks = saved;
    EXPECT_EQ(s_mp, 3);
    EXPECT_EQ(s_ds, IdOf(g));
    EXPECT_FALSE(s_method);
}

}  // namespace
