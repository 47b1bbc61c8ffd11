// Games that use the data structures, made at test time by the writer and the assembler and run through the
// built player: each prints what its built-ins gave, and the test reads it back from the output.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/ds/DSText.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/game/RoomRun.h"
#include "tests/game/ScriptGame.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace fs = std::filesystem;

namespace {

class DSGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = fs::temp_directory_path() / ("tavell_ds_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        if (!getenv("TAVELL_KEEP_GAMES")) fs::remove_all(dir_);
    }

    // Runs a game whose one global script is the script text, headless (start-up and shut-down only); scripts is
    // assembler text of further code entries (the first .script is function 100000).
    EntryRunResult RunScript(const std::string& script, const std::string& scripts = "") {
        const std::string path = (dir_ / "data.win").string();
        if (!ScriptGame_Write(path, script, scripts)) return {};
        return EntryRun({"-headless", "-game", path}, dir_);
    }

    using Event = RoomRunEvent;
    EntryRunResult RunRoom(const std::vector<Event>& events, int instances = 1) {
        return RoomRun(dir_, "ds", events, instances);
    }
    static void ExpectLines(const EntryRunResult& r, const std::vector<std::string>& lines) {
        RoomRun_ExpectLines(r, lines);
    }

    fs::path dir_;
};

// The CRC-32 register of a key's bytes (zlib inverts at both ends), as the map's iteration order uses it.
uint32_t Register(const std::string& key) {
    return ~uint32_t(crc32(0, reinterpret_cast<const Bytef*>(key.data()), uInt(key.size())));
}

// Little-endian bytes in upper-case hex, built independently of the player.
using ds_text::Hex32;
std::string HexDouble(double d) { return ds_text::Double(d); }
std::string HexString(const std::string& s) { return ds_text::String(s); }

TEST_F(DSGameRun, MapsAddFindWalkInBucketOrderWriteAndRead) {
    EntryRunResult r = RunScript(R"(
m = ds_map_create()
ds_map_add(m, "beta", 2)
ds_map_add(m, "alpha", 1)
ds_map_set(m, "alpha", 10)
print(ds_map_find_value(m, "alpha"))
print(ds_map_add(m, "alpha", 3))
k = ds_map_find_first(m)
print(k)
k = ds_map_find_next(m, k)
print(k)
print(ds_map_find_next(m, k))
print(ds_map_write(m))
n = ds_map_create()
ds_map_read(n, ds_map_write(m))
print(ds_map_size(n))
print(ds_map_find_value(n, "beta"))
inner = ds_list_create()
ds_list_add(inner, 7)
ds_map_add_list(m, "nested", inner)
print(ds_map_is_list(m, "nested"))
ds_map_destroy(m)
print(ds_exists(inner, 2))
print(ds_exists(n, 1))
print(ds_map_find_value(n, "missing"))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    // "alpha" and "beta" in the order of their buckets (the register's low 8 bits).
    std::vector<std::string> order = {"alpha", "beta"};
    if ((Register("beta") & 255) < (Register("alpha") & 255)) std::swap(order[0], order[1]);
    std::string text = Hex32(403) + Hex32(2);
    for (const std::string& k : order) text += HexString(k) + Hex32(0) + HexDouble(k == "alpha" ? 10 : 2);
    ExpectLines(r, {"10", "0", order[0], order[1], "undefined", text, "2", "2", "1", "0", "1", "undefined"});
}

TEST_F(DSGameRun, ListsStacksQueuesAndPriorityQueues) {
    EntryRunResult r = RunScript(R"(
l = ds_list_create()
ds_list_add(l, 5, 1, 4)
ds_list_sort(l, true)
print(ds_list_find_value(l, 0))
print(ds_list_find_index(l, 4))
print(ds_list_write(l))
ds_list_set(l, 5, "x")
print(ds_list_size(l))
print(ds_list_find_value(l, 4))
ds_list_set(l, -1, 0)
s = ds_stack_create()
ds_stack_push(s, 1, 2, 3)
print(ds_stack_pop(s))
print(ds_stack_top(s))
q = ds_queue_create()
ds_queue_enqueue(q, "first", "second")
print(ds_queue_dequeue(q))
print(ds_queue_head(q))
print(ds_queue_size(q))
p = ds_priority_create()
ds_priority_add(p, "a", 5)
ds_priority_add(p, "b", 5)
ds_priority_add(p, "c", 5)
print(ds_priority_delete_min(p))
print(ds_priority_delete_min(p))
print(ds_priority_find_max(p))
t = ds_stack_create()
ds_stack_read(t, ds_stack_write(s))
print(ds_stack_pop(t))
print(ds_stack_write(ds_stack_create()))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string list = Hex32(303) + Hex32(3) + Hex32(0) + HexDouble(1) + Hex32(0) + HexDouble(4) + Hex32(0) +
                             HexDouble(5);
    ExpectLines(r, {"1", "1", list, "6", "0", "LIST 0 index is negative (-1)", "3", "2", "first", "second", "1", "a",
                    "c", "b", "2", "6700000000000000"});
}

TEST_F(DSGameRun, GridsCellsRegionsDisksAndSearches) {
    EntryRunResult r = RunScript(R"(
g = ds_grid_create(3, 3)
ds_grid_set(g, 0, 1, 5)
ds_grid_set(g, 1, 0, 5)
print(ds_grid_value_x(g, 0, 0, 2, 2, 5))
print(ds_grid_value_y(g, 0, 0, 2, 2, 5))
ds_grid_set_disk(g, 1, 1, 1, 7)
print(ds_grid_get_sum(g, 0, 0, 2, 2))
ds_grid_set(g, 3, 0, 1)
ds_grid_add(g, 0, 0, "ab")
ds_grid_add(g, 0, 0, "cd")
print(ds_grid_get(g, 0, 0))
print(ds_grid_get_max(g, 2, 2, 0, 0))
h = ds_grid_create(2, 1)
ds_grid_set_region(h, 0, 0, 5, 5, 4)
ds_grid_multiply(h, 1, 0, 2)
print(ds_grid_write(h))
ds_grid_resize(h, 1, 2)
print(ds_grid_get(h, 0, 0))
print(ds_grid_get(h, 0, 1))
print(ds_grid_get(h, 1, 0))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string grid = Hex32(603) + Hex32(2) + Hex32(1) + Hex32(0) + HexDouble(4) + Hex32(0) + HexDouble(8);
    ExpectLines(r, {"0", "1", "35", "Grid 0, index out of bounds writing [3,0] - size is [3,3]", "abcd",
                    "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values", "abcd", grid,
                    "4", "0", "Grid 1, index out of bounds reading [1,0] - size is [1,2]", "undefined"});
}

// ds_grid_to_mp_grid visits rows, then the columns of each, and hands the method (value, x, y); a method that
// destroys the grid and makes a larger one under the same id ends the conversion instead of letting it walk the
// new grid's cells into the smaller motion-planning grid.
TEST_F(DSGameRun, GridsToMotionPlanningGridsCallTheMethodPerCellAndStopWhenTheGridGoes) {
    const std::string scripts = R"(.code bvl_Script_show_cell
.script bvl_Script_show_cell
    push.v builtin.argument0
    call.i show_debug_message 1
    popz.v
    push.v builtin.argument1
    call.i show_debug_message 1
    popz.v
    push.v builtin.argument2
    call.i show_debug_message 1
    popz.v
    push.v builtin.argument0
    ret.v
.code bvl_Script_replace_grid
.script bvl_Script_replace_grid
    push.v global.calls
    push.i 1
    add.i.v
    pop.v.v global.calls
    push.v global.g
    call.i ds_grid_destroy 1
    popz.v
    push.i 60
    conv.i.v
    push.i 60
    conv.i.v
    call.i ds_grid_create 2
    pop.v.v global.g
    push.i 0
    conv.i.v
    ret.v
)";
    EntryRunResult r = RunScript(R"(
g = ds_grid_create(2, 2)
ds_grid_set(g, 1, 0, 1)
ds_grid_set(g, 1, 1, 7)
mp = mp_grid_create(0, 0, 2, 2, 16, 16)
ds_grid_to_mp_grid(g, mp, method(-1, 100000))
print(mp_grid_get_cell(mp, 0, 0))
print(mp_grid_get_cell(mp, 1, 0))
print(mp_grid_get_cell(mp, 0, 1))
print(mp_grid_get_cell(mp, 1, 1))
ds_grid_set(g, 0, 1, 3)
ds_grid_to_mp_grid(g, mp)
print(mp_grid_get_cell(mp, 0, 1))
calls = 0
ds_grid_to_mp_grid(g, mp, method(-1, 100001))
print(calls)
print(ds_grid_width(g))
)",
                                 scripts);
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"0", "0", "0", "1", "1", "0", "0", "0", "1", "7", "1", "1", "0", "-1", "0", "-1", "-1", "1",
                    "60"});
}

TEST_F(DSGameRun, LoadCsvFillsAGrid) {
    std::ofstream(dir_ / "scores.csv") << "name,score\nada,12\n";
    EntryRunResult r = RunScript(R"(
g = load_csv("scores.csv")
print(ds_grid_width(g))
print(ds_grid_height(g))
print(ds_grid_get(g, 0, 1))
print(ds_grid_get(g, 1, 1))
print(ds_grid_get_sum(g, 1, 1, 1, 1))
print(load_csv("missing.csv"))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"2", "2", "ada", "12", "12", "ref ds_grid -1"});
}

TEST_F(DSGameRun, BadHandlesEndTheGameWithTheirMessages) {
    struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"print(ds_map_size(55))", "ds_map_size argument 1 invalid reference to (ds_map) - requested 55 max is 0"},
        {"g = ds_grid_create(2, 2)\nds_grid_destroy(g)\nds_grid_destroy(g)",
         "ds_grid_destroy argument 1 invalid reference to (ds_grid) - requested 0 max is 1"},
        {"l = ds_list_create()\nds_map_clear(l)", "ds_map_clear argument 1 incorrect type (ds_list) expecting a ds_map"},
        {"g = ds_grid_create(65536, 65536)", "ds_grid_create :: invalid ds_grid size (65536, 65536)"},
        {"l = ds_list_create()\nds_list_destroy(l)\ninstance_position_list(1, 1, -3, l, false)",
         "Data structure with index does not exist."},
    };
    for (auto& c : cases) {
        EntryRunResult r = RunScript(std::string(c.script) + "\nprint(\"not reached\")\n");
        EXPECT_EQ(r.status, 1) << c.script << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.script << "\n" << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
    }
}

// A struct read as a position, coordinate, structure id or text runs its valueOf or toString; when that destroys
// the structure the built-in has resolved, the built-in reports the handle as invalid instead of working on the
// freed structure.
TEST_F(DSGameRun, ConversionsThatDestroyTheStructureLeaveTheBuiltinWithAnInvalidReference) {
    const std::string destroyAll = R"(.code bvl_Script_destroy_all
.script bvl_Script_destroy_all
    push.v global.l
    call.i ds_list_destroy 1
    popz.v
    push.v global.g
    call.i ds_grid_destroy 1
    popz.v
    push.v global.m
    call.i ds_map_destroy 1
    popz.v
    push.v global.s
    call.i ds_stack_destroy 1
    popz.v
    push.i 0
    conv.i.v
    ret.v
)";
    const std::string made = R"(
l = ds_list_create()
ds_list_add(l, 1)
g = ds_grid_create(2, 2)
m = ds_map_create()
s = ds_stack_create()
v = @@NewObject@@("valueOf", method(-1, 100000), "toString", method(-1, 100000))
)";
    struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"ds_list_set(l, v, 5)", "ds_list_set argument 1 invalid reference to (ds_list) - requested 0 max is 1"},
        {"ds_grid_get(g, v, 0)", "ds_grid_get argument 1 invalid reference to (ds_grid) - requested 0 max is 1"},
        {"ds_map_replace_list(m, \"k\", v)",
         "ds_map_replace_list argument 1 invalid reference to (ds_map) - requested 0 max is 1"},
        {"ds_stack_read(s, v)", "ds_stack_read argument 1 invalid reference to (ds_stack) - requested 0 max is 1"},
    };
    for (auto& c : cases) {
        EntryRunResult r = RunScript(made + c.call + "\nprint(\"not reached\")\n", destroyAll);
        EXPECT_EQ(r.status, 1) << c.call << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.call << "\n" << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << r.output;
    }
}

// The same for the region built-ins, whose corners, centres and radii are read after the grids are resolved, and
// for the cell operation of multiply, which reads a struct value or a struct cell as a number after it has found
// the cell: the conversion destroys the grid (g) or the source grid (h) and the built-in stops with the
// invalid-reference error of that grid. Grids of 40 x 40 cells keep their cells out of the small-block pools, where
// the address sanitizer would not see a write into them once freed.
TEST_F(DSGameRun, ConversionsThatDestroyAGridLeaveTheRegionsAndTheCellOperationWithAnInvalidReference) {
    const std::string scripts = ".code bvl_Script_destroy_g\n.script bvl_Script_destroy_g\n" +
                                ScriptText::Body("ds_grid_destroy(g)\nasm push.i 0\nasm conv.i.v\nasm ret.v\n") +
                                ".code bvl_Script_destroy_h\n.script bvl_Script_destroy_h\n" +
                                ScriptText::Body("ds_grid_destroy(h)\nasm push.i 0\nasm conv.i.v\nasm ret.v\n");
    const std::string made = R"(
g = ds_grid_create(40, 40)
h = ds_grid_create(40, 40)
d = @@NewObject@@("valueOf", method(-1, 100000))
e = @@NewObject@@("valueOf", method(-1, 100001))
)";
    const std::string argument1G = " argument 1 invalid reference to (ds_grid) - requested 0 max is 2";
    const std::string argument2H = " argument 2 invalid reference to (ds_grid) - requested 1 max is 2";
    const std::string argument2G = " argument 2 invalid reference to (ds_grid) - requested 0 max is 2";
    struct {
        const char* calls;
        std::string message;
    } cases[] = {
        {"ds_grid_set_region(g, d, 0, 1, 1, 5)", "ds_grid_set_region" + argument1G},
        {"ds_grid_multiply_region(g, 0, 0, 1, d, 5)", "ds_grid_multiply_region" + argument1G},
        {"ds_grid_add_disk(g, 0, 0, d, 5)", "ds_grid_add_disk" + argument1G},
        {"ds_grid_get_sum(g, 0, 0, 1, d)", "ds_grid_get_sum" + argument1G},
        {"ds_grid_get_max(g, 0, d, 1, 1)", "ds_grid_get_max" + argument1G},
        {"ds_grid_get_disk_mean(g, d, 0, 1)", "ds_grid_get_disk_mean" + argument1G},
        {"ds_grid_value_x(g, 0, 0, 1, d, 0)", "ds_grid_value_x" + argument1G},
        {"ds_grid_value_disk_exists(g, 0, d, 1, 0)", "ds_grid_value_disk_exists" + argument1G},
        {"ds_grid_add_grid_region(g, h, d, 0, 1, 1, 0, 0)", "ds_grid_add_grid_region" + argument1G},
        {"ds_grid_set_grid_region(h, g, 0, 0, 1, 1, 0, d)", "ds_grid_set_grid_region" + argument2G},
        {"ds_grid_set_grid_region(g, h, 0, 0, 1, 1, e, 0)", "ds_grid_set_grid_region" + argument2H},
        // The cell operation: a struct value, then a struct in the cell (or in the source cell).
        {"ds_grid_multiply(g, 1, 1, d)", "ds_grid_multiply" + argument1G},
        {"ds_grid_set(g, 1, 0, d)\nds_grid_multiply(g, 1, 0, 2)", "ds_grid_multiply" + argument1G},
        {"ds_grid_multiply_region(g, 0, 0, 1, 1, d)", "ds_grid_multiply_region" + argument1G},
        {"ds_grid_multiply_disk(g, 0, 0, 1, d)", "ds_grid_multiply_disk" + argument1G},
        {"ds_grid_set(h, 0, 1, e)\nds_grid_multiply_grid_region(g, h, 0, 0, 1, 1, 0, 0)",
         "ds_grid_multiply_grid_region" + argument2H},
        {"ds_grid_set(h, 0, 1, d)\nds_grid_multiply_grid_region(g, h, 0, 0, 1, 1, 0, 0)",
         "ds_grid_multiply_grid_region" + argument1G},
        {"ds_grid_set(g, 0, 1, d)\nds_grid_get_mean(g, 0, 0, 1, 1)", "ds_grid_get_mean" + argument1G},
    };
    for (auto& c : cases) {
        EntryRunResult r = RunScript(made + c.calls + "\nprint(\"not reached\")\n", scripts);
        EXPECT_EQ(r.status, 1) << c.calls << "\n" << r.output;
        EXPECT_NE(r.output.find(c.message), std::string::npos) << c.calls << "\n" << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << c.calls << "\n" << r.output;
    }
}

// A conversion in the cell operation or in the sum of ds_grid_get_mean that shrinks the grid to one cell: the
// visit goes on over the cells the grid still has, so the first cell takes its product (2 x 3) or its number (3)
// and the cells that went are neither written nor read (40 x 40 cells, for the sanitizer as above).
TEST_F(DSGameRun, ConversionsThatShrinkTheGridKeepTheCellOperationAndSumsWithinItsCells) {
    const std::string scripts = ".code bvl_Script_shrink\n.script bvl_Script_shrink\n" +
                                ScriptText::Body("ds_grid_resize(g, 1, 1)\nasm push.i 3\nasm conv.i.v\nasm ret.v\n");
    EntryRunResult r = RunScript(R"(
g = ds_grid_create(40, 40)
ds_grid_set_region(g, 0, 0, 1, 1, 2)
r = @@NewObject@@("valueOf", method(-1, 100000))
ds_grid_multiply_region(g, 0, 0, 1, 1, r)
print(ds_grid_width(g))
print(ds_grid_get(g, 0, 0))
ds_grid_resize(g, 40, 40)
ds_grid_multiply(g, 1, 1, r)
print(ds_grid_width(g))
print(ds_grid_get(g, 0, 0))
ds_grid_resize(g, 40, 40)
ds_grid_set_region(g, 0, 0, 1, 1, 2)
h = ds_grid_create(40, 40)
ds_grid_set_region(h, 0, 0, 1, 1, 5)
ds_grid_set(h, 0, 0, r)
ds_grid_multiply_grid_region(g, h, 0, 0, 1, 1, 0, 0)
print(ds_grid_width(g))
print(ds_grid_get(g, 0, 0))
ds_grid_resize(g, 40, 40)
ds_grid_set(g, 0, 0, r)
ds_grid_set(g, 1, 1, 4)
print(ds_grid_get_mean(g, 0, 0, 1, 1))
print(ds_grid_width(g))
)",
                                 scripts);
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"1", "6", "1", "6", "1", "6", "3", "1"});
}

// In the frame loop: a struct kept only in a map outlives full collections, and the instance queries fill a
// script list (with no sprite in the game, no instance has a mask, so nothing is found and nothing is added).
TEST_F(DSGameRun, AStructOnlyInAMapSurvivesCollectionsAndInstanceQueriesFillLists) {
    EntryRunResult r = RunRoom({
        {0, 0, R"(
m = ds_map_create()
ds_map_add(m, "s", @@NewObject@@("x", 42))
l = ds_list_create()
ds_list_add(l, "kept")
print(instance_position_list(5, 5, -3, l, false))
print(instance_place_list(5, 5, -3, l, true))
print(ds_list_size(l))
gc_collect()
asm push.i 3
asm conv.i.v
asm push.i 0
asm pop.v.v self.alarm[]
)"},
        {2, 0, R"(
gc_collect()
s = ds_map_find_value(m, "s")
asm push.v global.s
asm push.v stacktop.x
asm call.i show_debug_message 1
asm popz.v
ds_map_clear(m)
print(ds_map_size(m))
game_end()
)"},
    });
    EXPECT_EQ(r.status, 0) << r.output;
    ExpectLines(r, {"0", "0", "1", "42", "0"});
}

}  // namespace
