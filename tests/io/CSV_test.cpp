// CSV files read into a grid through the grid hooks (a test grid stands in for ds_grid).
#include <map>

#include "io/CSV.h"
#include "script/RefHandle.h"
#include "script/ScriptString.h"
#include "tests/io/FileFixture.h"

namespace {

// The grid the hooks make: cells that were never set read as the number 0 ("#0" here).
struct TestGrid {
    int32_t width = 0, height = 0;
    // Keyed by column, then row, and filled only by setString, so a cell without an entry is one
    // the loader never set.
    std::map<std::pair<int32_t, int32_t>, std::string> cells;
    std::string At(int32_t x, int32_t y) const {
        auto it = cells.find({x, y});
        return it == cells.end() ? "#0" : it->second;
    }
};
// One map shared by the hooks and the tests, because the hook lambdas capture nothing and need a
// place both can reach.
std::map<int32_t, TestGrid>& Grids() {
    static std::map<int32_t, TestGrid> grids;
    return grids;
}

// Swaps the global grid hooks for ones that record into Grids() and puts the old ones back after
// each test. Every test starts with no grids, so its first grid has the id 0.
class Csv : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        // Must come before the assignments below, or the test's own hooks would be restored at the
        // end.
        saved = g_CSVGridHooks;
        Grids().clear();
        g_CSVGridHooks.create = [](int32_t w, int32_t h) {
            // The count serves as the next id. This works while only the newest grid is destroyed;
            // removing an older one would hand out an id still in use.
            int32_t id = static_cast<int32_t>(Grids().size());
            Grids()[id] = TestGrid{w, h, {}};
            return id;
        };
        g_CSVGridHooks.size = [](int32_t id, int32_t* w, int32_t* h) {
            auto it = Grids().find(id);
            if (it == Grids().end()) return false;
            *w = it->second.width;
            *h = it->second.height;
            return true;
        };
        g_CSVGridHooks.setString = [](int32_t id, int32_t x, int32_t y, ScriptString* text) {
            // Takes the text by its length, so the copy does not depend on a NUL.
            Grids()[id].cells[{x, y}] = std::string(ScriptString_Text(text), size_t(text->length));
        };
        g_CSVGridHooks.destroy = [](int32_t id) { Grids().erase(id); };
    }
    void TearDown() override {
        g_CSVGridHooks = saved;
        FileTest::TearDown();
    }
    // The grid of a file holding the text, as rows of cells.
    std::vector<std::vector<std::string>> Load(const std::string& text) {
        Write(game / "t.csv", text);
        int32_t id = CSV_Load("t.csv");
        std::vector<std::vector<std::string>> rows;
        // A failed load gives no rows, so a comparison with an expected grid fails without looking
        // up an id of -1.
        if (id < 0) return rows;
        const TestGrid& g = Grids()[id];
        for (int32_t y = 0; y < g.height; ++y) {
            rows.emplace_back();
            // Unset cells appear as "#0", which separates a missing field from an empty one.
            for (int32_t x = 0; x < g.width; ++x) rows.back().push_back(g.At(x, y));
        }
        return rows;
    }
    CSVGridHooks saved{};
};

using Grid = std::vector<std::vector<std::string>>;

}  // namespace

TEST_F(Csv, TextsBecomeGridsOfStrings) {
    // The first row sets the width: after "a,b,c" the row "1,2" leaves its third cell unset, and
    // after "x" only the 1 of "1,2,3" is kept. The text with a NUL is built with its length of 9,
    // since a plain literal would end at the NUL before the loader saw it.
    struct Case {
        const char* what;
        std::string text;
        Grid grid;
    } cases[] = {
        {"LF lines, a short second row", "a,b,c\n1,2", {{"a", "b", "c"}, {"1", "2", "#0"}}},
        {"a final line end adds no row", "a,b,c\n1,2\n", {{"a", "b", "c"}, {"1", "2", "#0"}}},
        {"extra fields are dropped", "x\n1,2,3\n", {{"x"}, {"1"}}},
        {"mixed line ends and blank lines", "\r\n\na\r\nb\rc\n\n\r\rd", {{"a"}, {"b"}, {"c"}, {"d"}}},
        {"quotes hold commas, line breaks and doubled quotes", "\"x,\r\ny\"\"z\",2\n", {{"x,\r\ny\"z", "2"}}},
        {"every line a quoted field", "\"a\"\n\"b\"\n\"\"\n", {{"a"}, {"b"}, {""}}},
        {"a quote in the middle of a field starts quoting", "a\"b,c\"d", {{"ab,cd"}}},
        {"spaces are kept and numbers stay text", "  , 7 \n", {{"  ", " 7 "}}},
        {"a byte-order mark stays in the first cell", "\xEF\xBB\xBFh,i", {{"\xEF\xBB\xBFh", "i"}}},
        {"a NUL byte ends the text", std::string("a,b\n\0c,d\n", 9), {{"a", "b"}}},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(c.text), c.grid) << c.what;
}

TEST_F(Csv, NoFileNoRowsOrNoGridGiveMinusOne) {
    EXPECT_EQ(CSV_Load("missing.csv"), -1);
    Write(game / "empty.csv", "");
    EXPECT_EQ(CSV_Load("empty.csv"), -1);
    // A file of line ends alone has no rows, so it fails like an empty one.
    Write(game / "ends.csv", "\r\n\n\r");
    EXPECT_EQ(CSV_Load("ends.csv"), -1);
    // The save area's file is read before the game's.
    Write(game / "both.csv", "game");
    Write(save / "both.csv", "save");
    int32_t id = CSV_Load("both.csv");
    ASSERT_GE(id, 0);
    EXPECT_EQ(Grids()[id].At(0, 0), "save");
    // A grid that cannot be filled is destroyed again.
    g_CSVGridHooks.size = [](int32_t, int32_t*, int32_t*) { return false; };
    EXPECT_EQ(CSV_Load("both.csv"), -1);
    // The one grid left is that of the first successful load; the second was created with id 1 and
    // removed.
    EXPECT_EQ(Grids().size(), 1u);
    // With no hooks set, the load must give -1 before calling any of them.
    g_CSVGridHooks = CSVGridHooks{};
    EXPECT_EQ(CSV_Load("both.csv"), -1);
}

TEST_F(Csv, LoadCsvGivesAGridHandle) {
    Write(game / "g.csv", "1,2\n");
    RValue r = CallValue(F_LoadCsv, {Text("g.csv")});
    ASSERT_EQ(RValue_GetKind(&r), RVK_Ref);
    EXPECT_EQ(RefHandle_Type(r.bits), static_cast<uint32_t>(REF_DsGrid));
    EXPECT_EQ(RefHandle_Index(r.bits), 0);
    r = CallValue(F_LoadCsv, {Text("none.csv")});
    // A missing file shows as index -1 inside the handle, so scripts have to test the index.
    EXPECT_EQ(RefHandle_Index(r.bits), -1);
    EXPECT_EQ(ErrorOf(F_LoadCsv, {Num(1)}), "load_csv - parameter should be a filename");
}

// Thousands of distinct fields among repeated and empty ones: equal texts may share a string, but every cell still
// holds its own field's text.
TEST_F(Csv, ManyDistinctAndRepeatedFieldsEachKeepTheirText) {
    std::string text;
    // Mixes the repetition: the first field is new in each row, the second has seven values, the
    // third is empty and the fourth is shared by three rows in a row. Row 8 is "8", "1", "", "x2".
    const auto row = [](int i) {
        return std::vector<std::string>{std::to_string(i), std::to_string(i % 7), "", "x" + std::to_string(i / 3)};
    };
    for (int i = 0; i < 20000; ++i) {
        const std::vector<std::string> r = row(i);
        text += r[0] + "," + r[1] + "," + r[2] + "," + r[3] + "\n";
    }
    const Grid grid = Load(text);
    // Checked before the loop because a shorter grid would be indexed past its end.
    ASSERT_EQ(grid.size(), 20000u);
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(grid[size_t(i)], row(i)) << i;
}
