// Games that use grids the way a game keeps a board or a height map: cells set and cleared, copies, texts, rows
// sorted and cells shuffled, and the region and disk searches and statistics, each value shown and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/game/ScriptRun.h"

namespace {

using DSGridGameRun = ScriptRun;

// ds_grid_set_pre hands back the value it has just stored and ds_grid_set_post the one it
// replaced: with "a" and then "b" put in cell (1,0), both show "a". Storing 4 in the untouched
// cell (0,1) shows the old 0, and a cell outside the grid gives undefined from either.
TEST_F(DSGridGameRun, CellsAreSetClearedCopiedWrittenAndRead) {
    // The copy and the read take over the size of their source: h shrinks from 5 x 7 to 2 x 2 and
    // k grows from 1 x 1 to 2 x 2. Clearing g after the copy shows that h has cells of its own, as
    // its (0,1) still holds 4. The text of a list leaves k at width 2, and a valid grid text is
    // still taken after it.
    EntryRunResult r = RunScript(R"(
g = ds_grid_create(2, 2)
show(ds_grid_set_pre(g, 1, 0, "a"))
show(ds_grid_set_post(g, 1, 0, "b"))
show(ds_grid_set_post(g, 0, 1, 4))
show(ds_grid_set_post(g, 2, 0, 9))
show(ds_grid_set_pre(g, 0, -1, 9))
show(ds_grid_write(g))
h = ds_grid_create(5, 7)
ds_grid_copy(h, g)
show(ds_grid_width(h))
show(ds_grid_height(h))
show(ds_grid_get(h, 1, 0))
ds_grid_clear(g, "z")
show(ds_grid_write(g))
show(ds_grid_get(h, 0, 1))
k = ds_grid_create(1, 1)
ds_grid_read(k, ds_grid_write(h))
show(ds_grid_width(k))
show(ds_grid_get(k, 1, 0))
ds_grid_read(k, ds_list_write(ds_list_create()))
show(ds_grid_width(k))
ds_grid_read(k, "5b020000010000000100000001000000010000005a")
show(ds_grid_write(k))
)");
    // The status is 0 although two writes missed the grid: an index out of bounds is reported and
    // the script goes on.
    EXPECT_EQ(r.status, 0) << r.output;
    // The cells follow the size column by column, so the 4 at (0,1) comes before the "b" at (1,0).
    const std::string written = Hex32(603) + Hex32(2) + Hex32(2) + Number(0) + Number(4) + String("b") + Number(0);
    const std::string cleared =
        Hex32(603) + Hex32(2) + Hex32(2) + String("z") + String("z") + String("z") + String("z");
    EXPECT_EQ(Shown(r),
              (std::vector<std::string>{"a", "a", "0", "undefined", "undefined", written, "2", "2", "b", cleared, "4",
                                        "2", "b", "2", Hex32(603) + Hex32(1) + Hex32(1) + String("Z")}));
    ExpectLinesInOrder(r, {"Grid 0, index out of bounds writing [2,0] - size is [2,2]",
                           "Grid 0, index out of bounds writing [0,-1] - size is [2,2]"});
}

// The rows move whole by the sort column; a shuffle keeps the values and, from the same seed, the same places.
TEST_F(DSGridGameRun, SortsMoveWholeRowsAndShufflesFollowTheSeed) {
    // Ascending by column 0, the rows (3,c), (1,a), (2,b) become (1,a), (2,b), (3,c); descending
    // by column 1 turns them round. Columns 2 and -1 lie outside the grid, and sorting by them
    // changes nothing. h is copied before the first shuffle and the seed is set again before the
    // second, so both shuffles start from equal cells and an equal generator.
    EntryRunResult r = RunScript(R"(
g = ds_grid_create(2, 3)
ds_grid_set(g, 0, 0, 3)
ds_grid_set(g, 1, 0, "c")
ds_grid_set(g, 0, 1, 1)
ds_grid_set(g, 1, 1, "a")
ds_grid_set(g, 0, 2, 2)
ds_grid_set(g, 1, 2, "b")
ds_grid_sort(g, 0, true)
show(ds_grid_write(g))
ds_grid_sort(g, 1, false)
show(ds_grid_write(g))
ds_grid_sort(g, 2, true)
ds_grid_sort(g, -1, true)
show(ds_grid_write(g))
h = ds_grid_create(2, 3)
ds_grid_copy(h, g)
random_set_seed(11)
ds_grid_shuffle(g)
random_set_seed(11)
ds_grid_shuffle(h)
show(ds_grid_write(g))
show(ds_grid_write(h))
show(ds_grid_get(g, 0, 0))
show(ds_grid_get(g, 0, 1))
show(ds_grid_get(g, 0, 2))
show(ds_grid_get(g, 1, 0))
show(ds_grid_get(g, 1, 1))
show(ds_grid_get(g, 1, 2))
one = ds_grid_create(1, 1)
ds_grid_set(one, 0, 0, "only")
ds_grid_shuffle(one)
show(ds_grid_get(one, 0, 0))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    // The size in the header is fixed at 2 x 3, so a caller must pass three numbers and three
    // letters.
    auto grid = [](const std::vector<double>& numbers, const std::vector<std::string>& letters) {
        // Column by column: the numbers of column 0, then the letters of column 1.
        std::string text = Hex32(603) + Hex32(2) + Hex32(3);
        for (double n : numbers)
            text += Number(n);
        for (const std::string& s : letters)
            text += String(s);
        return text;
    };
    const std::vector<std::string> shown = Shown(r);
    // A wrong count stops the test here, since the indexes below go up to 11: five grid texts, six
    // single cells and the cell of the 1 x 1 grid.
    ASSERT_EQ(shown.size(), 12u) << r.output;
    EXPECT_EQ(shown[0], grid({1, 2, 3}, {"a", "b", "c"}));
    EXPECT_EQ(shown[1], grid({3, 2, 1}, {"c", "b", "a"}));
    EXPECT_EQ(shown[2], shown[1]);
    // The two shuffles are compared with each other and not with a written-out order, so the test
    // does not fix which places the seed gives.
    EXPECT_EQ(shown[3], shown[4]);
    EXPECT_NE(shown[3], shown[1]) << "48 swaps from seed 11 left six cells in their places";
    // Entries 5 to 10 are the cells of g read one by one; sorted, they show that no value was lost
    // or doubled.
    std::vector<std::string> cells(shown.begin() + 5, shown.begin() + 11);
    std::sort(cells.begin(), cells.end());
    EXPECT_EQ(cells, (std::vector<std::string>{"1", "2", "3", "a", "b", "c"}));
    EXPECT_EQ(shown[11], "only");
}

// Disks: radius 1 around (2, 2) holds (2,2), (1,2), (3,2), (2,1) and (2,3); only numbers count in a disk's sum.
TEST_F(DSGridGameRun, RegionsAndDisksAddFindAndMeasure) {
    // The precision is a setting of the whole game, so the order of the calls matters: 7.4 matches
    // 7 at 0.5 and no longer at -0.000000001. Adding "cd" appends to the text "ab" but replaces
    // the number 0 in the cell beside it.
    EntryRunResult r = RunScript(R"(
g = ds_grid_create(5, 5)
ds_grid_add_region(g, 3, 4, 1, 2, 2)
ds_grid_add_region(g, -5, -5, 1, 1, 1)
ds_grid_add_region(g, 9, 9, 12, 12, 100)
show(ds_grid_get_sum(g, 0, 0, 4, 4))
show(ds_grid_get_min(g, 0, 0, 4, 4))
show(ds_grid_get_min(g, 1, 2, 3, 4))
show(ds_grid_get_min(g, 9, 9, 12, 12))
show(ds_grid_get_disk_sum(g, 2, 2, 1))
show(ds_grid_get_disk_sum(g, 2, 2, 0))
show(ds_grid_get_disk_sum(g, 1.5, 1.5, 0.5))
show(ds_grid_get_disk_sum(g, 2, 2, -0.5))
show(ds_grid_get_disk_sum(g, 2, 2, -1.5))
ds_grid_set(g, 2, 1, 7)
ds_grid_set(g, 1, 2, 7)
show(ds_grid_get_disk_max(g, 2, 2, 1))
show(ds_grid_value_disk_x(g, 2, 2, 1, 7))
show(ds_grid_value_disk_y(g, 2, 2, 1, 7))
show(ds_grid_value_disk_x(g, 2, 2, 1, 8))
show(ds_grid_value_disk_y(g, 2, 2, 0, 7))
show(ds_grid_get_disk_min(g, 2, 2, 1))
show(ds_grid_get_disk_min(g, 1, 1, 1))
show(ds_grid_get_disk_max(g, 20, 20, 2))
show(ds_grid_value_exists(g, 0, 0, 4, 4, 7))
show(ds_grid_value_exists(g, 0, 0, 4, 0, 7))
show(ds_grid_value_exists(g, 0, 0, 4, 4, 7.000000001))
show(ds_grid_value_exists(g, 7, 7, 9, 9, 0))
ds_set_precision(0.5)
show(ds_grid_value_exists(g, 0, 0, 4, 4, 7.4))
show(ds_grid_value_disk_x(g, 2, 2, 1, 6.6))
ds_set_precision(-0.000000001)
show(ds_grid_value_exists(g, 0, 0, 4, 4, 7.4))
show(ds_grid_value_exists(g, 0, 0, 4, 4, 7.0000000001))
s = ds_grid_create(2, 1)
ds_grid_set(s, 0, 0, "ab")
ds_grid_add_region(s, 0, 0, 1, 0, "cd")
show(ds_grid_get(s, 0, 0))
show(ds_grid_get(s, 1, 0))
ds_grid_set(s, 0, 0, true)
ds_grid_set(s, 1, 0, 2)
show(ds_grid_get_disk_sum(s, 0, 0, 1))
show(ds_grid_get_sum(s, 0, 0, 1, 0))
ds_grid_set(s, 0, 0, "a")
show(ds_grid_get_disk_min(s, 0, 0, 1))
show(ds_grid_get_disk_max(s, 0, 0, 1))
show(ds_grid_get_min(s, 0, 0, 1, 0))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    // After the adds: 2 over columns 1..3, rows 2..4 (9 cells) and 1 over (0..1, 0..1): the sum is 18 + 4. A
    // negative precision counts as its size. A string and a number: the string is the larger.
    EXPECT_EQ(Shown(r),
              (std::vector<std::string>{"22", "0",  "2",  "undefined", "8",  "2",         "0", "2", "0", "7", "1",
                                        "2",  "-1", "-1", "2",         "1",  "undefined", "1", "0", "1", "0", "1",
                                        "1",  "0",  "1",  "abcd",      "cd", "2",         "3", "2", "a", "2"}));
    // The middle warning belongs to ds_grid_get_disk_max, which reports under the name of
    // ds_grid_get_max; the disk minimum uses its own name.
    ExpectLinesInOrder(r, {"Warning:: ds_grid_get_disk_min called on grid with mix of strings and numerical values",
                           "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values",
                           "Warning:: ds_grid_get_min called on grid with mix of strings and numerical values"});
}

} // namespace
