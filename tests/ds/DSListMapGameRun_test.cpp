// Games that edit lists and maps the way a game keeps an inventory or a table of settings: positions set, inserted,
// replaced and deleted, nested marks, copies, texts and walks in order, each value shown and read back.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/game/ScriptRun.h"

namespace {

using DSListMapGameRun = ScriptRun;

TEST_F(DSListMapGameRun, ListPositionsAreSetInsertedReplacedAndDeleted) {
    EntryRunResult r = RunScript(R"(
l = ds_list_create()
show(ds_list_empty(l))
ds_list_set(l, 2, "c")
show(ds_list_size(l))
show(ds_list_find_value(l, 0))
show(ds_list_set_post(l, 4, "e"))
show(ds_list_set_post(l, 2, "C"))
show(ds_list_set_pre(l, 0, "a"))
show(ds_list_empty(l))
ds_list_insert(l, 5, "end")
ds_list_insert(l, 7, "past")
ds_list_insert(l, -1, "before")
ds_list_insert(l, 1, "b")
show(ds_list_size(l))
ds_list_delete(l, 2)
ds_list_delete(l, -1)
ds_list_delete(l, 6)
ds_list_replace(l, 3, "d")
show(ds_list_write(l))
show(ds_list_find_value(l, 6))
show(ds_list_find_value(l, -1))
ds_list_clear(l)
show(ds_list_size(l))
show(ds_list_empty(l))
show(ds_list_find_value(l, 0))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    // After the sets: a 0 C 0 e; "end" goes in at the count, "b" before position 1, and position 2 (a 0) leaves.
    const std::string text =
        Hex32(303) + Hex32(6) + String("a") + String("b") + String("C") + String("d") + String("e") + String("end");
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"1", "3", "0", "0", "c", "a", "0", "7", text, "undefined",
                                                  "undefined", "0", "1", "undefined"}));
}

// Marks make clearing a list destroy what its elements name; a copy keeps them, a text does not.
TEST_F(DSListMapGameRun, ListMarksTravelWithCopiesNotWithTextsAndClearingDestroysWhatTheyName) {
    EntryRunResult r = RunScript(R"(
l = ds_list_create()
inner = ds_list_create()
m = ds_map_create()
ds_list_add(l, "x", inner, m)
show(ds_list_is_list(l, 1))
show(ds_list_mark_as_list(l, 1))
show(ds_list_is_list(l, 1))
show(ds_list_is_map(l, 1))
show(ds_list_mark_as_map(l, 2))
show(ds_list_is_map(l, 2))
show(ds_list_mark_as_map(l, 3))
show(ds_list_mark_as_list(l, -1))
show(ds_list_is_list(l, 3))
show(ds_list_is_map(l, -1))
show(ds_list_find_value(l, 1))
c = ds_list_create()
ds_list_add(c, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17)
ds_list_copy(c, l)
show(ds_list_size(c))
show(ds_list_find_value(c, 0))
show(ds_list_is_list(c, 1))
show(ds_list_find_value(c, 3))
t = ds_list_create()
ds_list_read(t, ds_list_write(l))
show(ds_list_size(t))
show(ds_list_is_list(t, 1))
show(ds_list_is_map(t, 2))
ds_list_clear(t)
show(ds_exists(inner, 2))
ds_list_clear(l)
show(ds_exists(inner, 2))
show(ds_exists(m, 1))
show(ds_exists(l, 2))
show(ds_list_size(l))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"0",
                                                  "ref ds_list 1",
                                                  "1",
                                                  "0",
                                                  "ref ds_map 0",
                                                  "1",
                                                  "-1",
                                                  "-1",
                                                  "undefined",
                                                  "undefined",
                                                  "ref ds_list 1",
                                                  "3",
                                                  "x",
                                                  "1",
                                                  "undefined",
                                                  "3",
                                                  "0",
                                                  "0",
                                                  "1",
                                                  "0",
                                                  "0",
                                                  "1",
                                                  "0"}));
}

// A copy onto itself keeps the elements; a shuffle keeps the values and, from the same seed, the same order; a
// text of another kind leaves the list as it was.
TEST_F(DSListMapGameRun, ListCopiesShufflesAndReadsKeepTheElements) {
    EntryRunResult r = RunScript(R"(
l = ds_list_create()
ds_list_add(l, 1, 2, 3, 4, 5, 6, 7, 8)
ds_list_copy(l, l)
show(ds_list_write(l))
one = ds_list_create()
ds_list_add(one, "only")
ds_list_shuffle(one)
show(ds_list_write(one))
c = ds_list_create()
ds_list_copy(c, l)
random_set_seed(7)
ds_list_shuffle(l)
random_set_seed(7)
ds_list_shuffle(c)
show(ds_list_write(l))
show(ds_list_write(c))
ds_list_sort(l, true)
show(ds_list_write(l))
s = ds_stack_create()
ds_stack_push(s, 9)
ds_list_read(l, ds_stack_write(s))
show(ds_list_size(l))
ds_list_read(l, "2f0100000100000000000000000000000000f03f")
show(ds_list_write(l))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    std::string eight = Hex32(303) + Hex32(8);
    for (int i = 1; i <= 8; ++i)
        eight += Number(i);
    const std::vector<std::string> shown = Shown(r);
    ASSERT_EQ(shown.size(), 7u) << r.output;
    EXPECT_EQ(shown[0], eight);
    EXPECT_EQ(shown[1], Hex32(303) + Hex32(1) + String("only"));
    EXPECT_EQ(shown[2], shown[3]);
    EXPECT_NE(shown[2], eight) << "64 swaps from seed 7 left eight values in their order";
    EXPECT_EQ(shown[4], eight);
    EXPECT_EQ(shown[5], "8");
    EXPECT_EQ(shown[6], Hex32(303) + Hex32(1) + Number(1));
}

TEST_F(DSListMapGameRun, ListCallsOutOfRangeOrOnADestroyedListEndTheGame) {
    ExpectErrors(
        "l = ds_list_create()\nds_list_add(l, 1, 2)\n",
        {{"ds_list_replace(l, 2, 0)", "ds_list_replace :: Trying to access an out-of-bounds index [| 2]"},
         {"ds_list_set_pre(l, -1, 0)", "DS_LIST index is negative (-1)"},
         {"ds_list_set_post(l, -3, 0)", "DS_LIST index is negative (-3)"},
         {"ds_list_destroy(l)\nds_list_destroy(l)\nds_list_clear(l)",
          "ds_list_clear argument 1 invalid reference to (ds_list) - requested 0 max is 1"},
         {"ds_list_copy(l, 5)", "ds_list_copy argument 2 invalid reference to (ds_list) - requested 5 max is 1"},
         {"ds_list_delete(ds_map_create(), 0)",
          "ds_list_delete argument 1 incorrect type (ds_map) expecting a ds_list"}});
}

// A map of one bucket walks its keys in the order they came.
TEST_F(DSListMapGameRun, MapsSetDeleteAndWalkBothWays) {
    EntryRunResult r = RunScript(R"(
m = ds_map_create(1)
show(ds_map_empty(m))
show(ds_map_find_last(m))
show(ds_map_set_post(m, "a", 1))
show(ds_map_set_post(m, "a", 2))
show(ds_map_set_pre(m, "b", 3))
show(ds_map_set_pre(m, "b", 4))
ds_map_set(m, "c", 5)
ds_map_set(m, "a", 6)
show(ds_map_empty(m))
show(ds_map_find_last(m))
show(ds_map_find_previous(m, "c"))
show(ds_map_find_previous(m, "b"))
show(ds_map_find_previous(m, "a"))
show(ds_map_find_previous(m, "zz"))
show(ds_map_keys_to_array(m))
show(ds_map_values_to_array(m))
a = array_create(2, 9)
show(ds_map_keys_to_array(m, a))
show(a)
show(ds_map_values_to_array(m, array_create(1, "v")))
ds_map_delete(m, "b")
ds_map_delete(m, "zz")
show(ds_map_size(m))
show(ds_map_find_previous(m, "c"))
show(ds_map_exists(m, "b"))
ds_map_add(m, "b", 7)
show(ds_map_find_last(m))
show(ds_map_find_value(m, "a"))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"1",
                                                  "undefined",
                                                  "1",
                                                  "1",
                                                  "3",
                                                  "4",
                                                  "0",
                                                  "c",
                                                  "b",
                                                  "a",
                                                  "undefined",
                                                  "undefined",
                                                  "[ \"a\",\"b\",\"c\" ]",
                                                  "[ 6,4,5 ]",
                                                  "[ 9,9,\"a\",\"b\",\"c\" ]",
                                                  "[ 9,9,\"a\",\"b\",\"c\" ]",
                                                  "[ \"v\",6,4,5 ]",
                                                  "2",
                                                  "a",
                                                  "0",
                                                  "b",
                                                  "6"}));
}

// A copy replaces every entry and keeps the marks, so both maps name the same nested list; replace_map marks the
// map it puts in.
TEST_F(DSListMapGameRun, MapCopiesKeepMarksAndReplaceMapMarksTheNestedMap) {
    EntryRunResult r = RunScript(R"(
m = ds_map_create()
inner = ds_list_create()
ds_map_add(m, "n", 1)
ds_map_add_list(m, "l", inner)
b = ds_map_create()
ds_map_add(b, "old", 0)
ds_map_copy(b, m)
show(ds_map_size(b))
show(ds_map_exists(b, "old"))
show(ds_map_find_value(b, "n"))
show(ds_map_is_list(b, "l"))
sub = ds_map_create()
show(ds_map_replace_map(m, "n", sub))
show(ds_map_is_map(m, "n"))
show(ds_map_replace_map(m, "fresh", sub))
show(ds_map_is_map(m, "fresh"))
show(ds_map_size(m))
ds_map_delete(m, "fresh")
ds_map_destroy(m)
show(ds_exists(inner, 2))
show(ds_exists(sub, 1))
show(ds_map_find_value(b, "l"))
ds_map_copy(b, b)
show(ds_map_size(b))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r),
              (std::vector<std::string>{"2", "0", "1", "1", "1", "1", "0", "1", "3", "0", "0", "ref ds_list 0", "0"}));
}

TEST_F(DSListMapGameRun, MapCallsWithTheWrongStructureOrArrayEndTheGame) {
    ExpectErrors("m = ds_map_create()\nds_map_add(m, \"k\", 1)\n",
                 {{"ds_map_replace_map(m, \"k\", m)", "Unable to use same map for replace"},
                  {"ds_map_replace_map(m, \"k\", 40)", "Invalid map index for value"},
                  {"ds_map_keys_to_array(m, 5)", "expected array got number"},
                  {"ds_map_values_to_array(m, \"a\")", "expected array got string"},
                  {"ds_map_copy(m, 3)", "ds_map_copy argument 2 invalid reference to (ds_map) - requested 3 max is 1"},
                  {"ds_map_find_last(ds_list_create())",
                   "ds_map_find_last argument 1 incorrect type (ds_list) expecting a ds_map"}});
}

// A game keeps a table of grid cells in a map of 16 buckets, keyed by number: cells added, some removed and added
// again, some overwritten. Its text lists the buckets in order, each bucket's cells oldest first (the bucket of a
// key is the CRC-32 register of the double's bytes, without the final inversion, & 15); the first and last keys
// agree with it, and the text read into a second map gives the same text again.
TEST_F(DSListMapGameRun, AMapOfManyNumberKeysWritesItsBucketsInOrderEachOldestFirst) {
    struct Cell {
        double key, value;
    };
    std::vector<Cell> cells;  // in the order they joined the map
    std::string script = "m = ds_map_create(16)\n";
    char line[128];
    auto key = [](int x, int y) { return x * 100 + y + 0.5; };
    for (int x = 0; x < 20; ++x)
        for (int y = 0; y < 15; ++y) {
            std::snprintf(line, sizeof line, "ds_map_add(m, %.1f, %.2f)\n", key(x, y), key(x, y) + 0.25);
            script += line;
            cells.push_back({key(x, y), key(x, y) + 0.25});
        }
    for (int x = 0; x < 20; x += 3)  // a column of cells goes, and half of it comes back at the end of its buckets
        for (int y = 0; y < 15; ++y) {
            std::snprintf(line, sizeof line, "ds_map_delete(m, %.1f)\n", key(x, y));
            script += line;
            cells.erase(std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.key == key(x, y); }));
        }
    for (int x = 0; x < 20; x += 6)
        for (int y = 0; y < 15; y += 2) {
            std::snprintf(line, sizeof line, "ds_map_add(m, %.1f, 0.75)\n", key(x, y));
            script += line;
            cells.push_back({key(x, y), 0.75});
        }
    for (int y = 0; y < 15; ++y) {  // a row is overwritten in place
        std::snprintf(line, sizeof line, "ds_map_set(m, %.1f, 2.5)\n", key(1, y));
        script += line;
        for (Cell& c : cells)
            if (c.key == key(1, y)) c.value = 2.5;
    }
    script += "show(ds_map_size(m))\nshow(ds_map_find_first(m))\nshow(ds_map_find_last(m))\n"
              "t = ds_map_write(m)\nshow(t)\nc = ds_map_create(16)\nds_map_read(c, t)\nshow(ds_map_write(c))\n"
              "ds_map_destroy(m)\nds_map_destroy(c)\n";
    EntryRunResult r = RunScript(script);
    EXPECT_EQ(r.status, 0) << r.output;

    auto bucket = [](double d) {
        uint8_t bytes[8];
        std::memcpy(bytes, &d, 8);
        return ~uint32_t(crc32(0, bytes, 8)) & 15;
    };
    std::stable_sort(cells.begin(), cells.end(), [&](const Cell& a, const Cell& b) {
        return bucket(a.key) < bucket(b.key);
    });
    std::string text = Hex32(403) + Hex32(uint32_t(cells.size()));
    for (const Cell& c : cells) text += Number(c.key) + Number(c.value);
    auto shownNumber = [](double d) {  // a number is shown with two decimals
        char b[32];
        std::snprintf(b, sizeof b, "%.2f", d);
        return std::string(b);
    };
    const std::vector<std::string> shown = Shown(r);
    ASSERT_EQ(shown.size(), 5u) << r.output;
    EXPECT_EQ(shown[0], std::to_string(cells.size()));
    EXPECT_EQ(shown[1], shownNumber(cells.front().key));
    EXPECT_EQ(shown[2], shownNumber(cells.back().key));
    EXPECT_EQ(shown[3], text);
    EXPECT_EQ(shown[4], text);
}

} // namespace
