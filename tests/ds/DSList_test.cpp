/*
 * Runs the list functions by their script names and compares the outcome with the DSList behind
 * the handle, whose count, capacity, items and proxy are read directly. The tests cover growth,
 * edge positions, marks, ordering, copying and the life of stored structs. Errors are read with
 * errors.Take(), which also empties the record, while a negative index in plain ds_list_set only
 * prints to g_DSConsole. Sorting needs no set-up, but the shuffle checks depend on seeding the
 * global generator before each run.
 */
#include "tests/ds/DSFixture.h"

namespace {

class ListTest : public DSTest {
  protected:
    // Looks the list up anew at each use. The handle must be live, because the callers use the
    // pointer unchecked.
    DSList* L(const RValue& h) { return DSList_Get(IdOf(h)); }
    std::vector<std::string> Elements(const RValue& h) {
        std::vector<std::string> out;
        // Stops at count, not capacity, so spare slots never show up in a comparison.
        for (int32_t i = 0; i < L(h)->count; ++i) out.push_back(Describe(L(h)->items[i]));
        return out;
    }
};

TEST_F(ListTest, AppendGrowsBySixteenThenByAnEighth) {
    RValue l = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(l), Num(0)});
    EXPECT_EQ(L(l)->capacity, 16);
    // This makes 17 elements, one more than the first 16 slots. An eighth of 16 is only 2, so the
    // minimum step of 16 applies and gives 32.
    for (int i = 1; i < 17; ++i) Do("ds_list_add", {Dup(l), Num(i)});
    EXPECT_EQ(L(l)->capacity, 32);
    while (L(l)->count < L(l)->capacity) Do("ds_list_add", {Dup(l), Num(0)});
    // Push the capacity to 400, then one more append past it grows by 50.
    while (L(l)->capacity < 400) Do("ds_list_add", {Dup(l), Num(0)});
    while (L(l)->count < L(l)->capacity) Do("ds_list_add", {Dup(l), Num(0)});
    const int32_t before = L(l)->capacity;
    Do("ds_list_add", {Dup(l), Num(0)});
    // From a capacity of 400 up, an eighth is at least 50 and wins over the minimum of 16.
    EXPECT_EQ(L(l)->capacity, before + std::max(before / 8, 16));
    Do("ds_list_add", {Dup(l)});  // fewer than 2 arguments: nothing
}

TEST_F(ListTest, SetInsertDeleteAndReplaceAtTheEdges) {
    RValue l = Call("ds_list_create", {});
    // Setting past the end extends the list: positions 0 to 4 are filled with the number 0 and the
    // count becomes 6.
    Do("ds_list_set", {Dup(l), Num(5), Str("v")});
    EXPECT_EQ(Elements(l), (std::vector<std::string>{"0", "0", "0", "0", "0", "v"}));
    EXPECT_EQ(Real("ds_list_set_post", {Dup(l), Num(8), Num(1)}), 0);  // a slot the call made
    EXPECT_EQ(Real("ds_list_set_post", {Dup(l), Num(8), Num(2)}), 1);  // the old value
    EXPECT_EQ(Real("ds_list_set_pre", {Dup(l), Num(8), Num(3)}), 3);
    // The same negative index is treated in two ways: ds_list_set prints a line and raises
    // nothing, while ds_list_set_post raises an error.
    Do("ds_list_set", {Dup(l), Num(-2), Num(1)});
    EXPECT_NE(g_DSConsole.find("LIST " + std::to_string(IdOf(l)) + " index is negative (-2)\n"), std::string::npos);
    EXPECT_EQ(errors.Take(), "");
    Do("ds_list_set_post", {Dup(l), Num(-2), Num(1)});
    EXPECT_NE(errors.Take().find("DS_LIST index is negative (-2)"), std::string::npos);
    // Index 8 was the highest one set, so the count is 9 and the two negative calls added nothing.
    EXPECT_EQ(Real("ds_list_size", {Dup(l)}), 9);
    // An index the 32-bit count cannot reach: the memory error, the list as it was.
    Do("ds_list_set", {Dup(l), Num(2147483647), Num(1)});
    EXPECT_NE(errors.Take().find("Memory allocation failed"), std::string::npos);
    EXPECT_EQ(Real("ds_list_size", {Dup(l)}), 9);

    RValue s = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(s), Num(1), Num(2)});
    Do("ds_list_insert", {Dup(s), Num(2), Num(3)});  // at count: appends
    Do("ds_list_insert", {Dup(s), Num(4), Num(9)});  // past it: nothing
    Do("ds_list_insert", {Dup(s), Num(-1), Num(9)});
    // Inserting at 0 shifts the others up, so 1, 2, 3 becomes 0, 1, 2, 3.
    Do("ds_list_insert", {Dup(s), Num(0), Num(0)});
    EXPECT_EQ(Elements(s), (std::vector<std::string>{"0", "1", "2", "3"}));
    // Index -1 and index 4, which equals the count, delete nothing. Index 1 removes the value 1
    // and closes the gap.
    Do("ds_list_delete", {Dup(s), Num(-1)});
    Do("ds_list_delete", {Dup(s), Num(4)});
    Do("ds_list_delete", {Dup(s), Num(1)});
    EXPECT_EQ(Elements(s), (std::vector<std::string>{"0", "2", "3"}));
    // The count is now 3, so items[3] lies past the end but still within the storage.
    EXPECT_EQ(L(s)->items[3].kind, uint32_t(RVK_Number));  // the slot left behind holds 0
    EXPECT_EQ(Text("ds_list_find_value", {Dup(s), Num(-1)}), "undefined");
    EXPECT_EQ(Text("ds_list_find_value", {Dup(s), Num(3)}), "undefined");
    // Replace does not extend the list as set does: an index equal to the count is already an
    // error.
    Do("ds_list_replace", {Dup(s), Num(3), Num(7)});
    EXPECT_NE(errors.Take().find("ds_list_replace :: Trying to access an out-of-bounds index [| 3]"),
              std::string::npos);
    Do("ds_list_replace", {Dup(s), Num(0), Str("r")});
    EXPECT_EQ(Elements(s), (std::vector<std::string>{"r", "2", "3"}));
}

TEST_F(ListTest, MarksFindAndFindIndex) {
    RValue l = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(l), Num(7), Num(1.000000001), Num(1)});
    EXPECT_EQ(Real("ds_list_mark_as_map", {Dup(l), Num(0)}), 7);  // the bare element back
    EXPECT_EQ(Text("ds_list_is_map", {Dup(l), Num(0)}), "true");
    EXPECT_EQ(Text("ds_list_is_list", {Dup(l), Num(0)}), "false");
    Do("ds_list_mark_as_list", {Dup(l), Num(0)});
    EXPECT_EQ(Text("ds_list_is_list", {Dup(l), Num(0)}), "true");
    EXPECT_EQ(Text("ds_list_is_map", {Dup(l), Num(0)}), "true");  // both marks
    // Reading an element strips its marks, so the caller gets a plain number although the slot
    // carries both.
    RValue bare = Call("ds_list_find_value", {Dup(l), Num(0)});
    EXPECT_EQ(bare.kind, uint32_t(RVK_Number));
    // Index 3 equals the count. Marking answers -1 there, while asking about a mark answers
    // undefined.
    EXPECT_EQ(Real("ds_list_mark_as_list", {Dup(l), Num(3)}), -1);
    EXPECT_EQ(Text("ds_list_is_map", {Dup(l), Num(3)}), "undefined");
    // 1.000000001 at position 1 differs from 1 by a billionth and counts as equal, so it is found
    // before the exact 1 at position 2.
    EXPECT_EQ(Real("ds_list_find_index", {Dup(l), Num(1)}), 1);  // within the precision, the first of two
    EXPECT_EQ(Real("ds_list_find_index", {Dup(l), Num(7)}), 0);  // marks take no part
    EXPECT_EQ(Real("ds_list_find_index", {Dup(l), Str("x")}), -1);
    // Assigning the whole kind drops both marks at once; left in place, they would have 7 taken
    // for a nested structure when the list is cleared.
    L(l)->items[0].kind = RVK_Number;  // no structure 7 to destroy
}

TEST_F(ListTest, SortByTheComparisonAndShuffleBySeed) {
    RValue l = Call("ds_list_create", {});
    for (double d : {5.0, 1.0, 4.0, 2.0, 3.0}) Do("ds_list_add", {Dup(l), Num(d)});
    Do("ds_list_sort", {Dup(l), RValue_Bool(true)});
    EXPECT_EQ(Elements(l), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    Do("ds_list_sort", {Dup(l), RValue_Bool(false)});
    EXPECT_EQ(Elements(l), (std::vector<std::string>{"5", "4", "3", "2", "1"}));
    RValue s = Call("ds_list_create", {});
    for (const char* t : {"b", "B", "a", "ab", "\xC3\xA9"}) Do("ds_list_add", {Dup(s), Str(t)});
    Do("ds_list_sort", {Dup(s), Num(1)});
    // Text sorts by byte value: B (0x42) comes before a (0x61), a before the longer ab, and the
    // accented letter, whose first byte is 0xC3, comes last.
    EXPECT_EQ(Elements(s), (std::vector<std::string>{"B", "a", "ab", "b", "\xC3\xA9"}));
    // Kinds without a consistent order still sort to a permutation.
    RValue mixed = Call("ds_list_create", {});
    // Each pass adds two elements, a number or text and then an undefined, which makes 100. Only
    // the size is checked, since no order is promised.
    for (int i = 0; i < 50; ++i) Do("ds_list_add", {Dup(mixed), i % 3 ? Num(i) : Str("text"), Undef()});
    Do("ds_list_sort", {Dup(mixed), Num(1)});
    EXPECT_EQ(Real("ds_list_size", {Dup(mixed)}), 100);

    // The same seed gives the same permutation; a one-element list still draws 16 values.
    auto shuffled = [&]() {
        // A new list of 0 to 9 for each run, so the seed is the only thing that can change the
        // result.
        RValue h = Call("ds_list_create", {});
        for (int i = 0; i < 10; ++i) Do("ds_list_add", {Dup(h), Num(i)});
        Do("ds_list_shuffle", {Dup(h)});
        std::vector<std::string> e = Elements(h);
        Do("ds_list_destroy", {h});
        return e;
    };
    Random_Seed(42);
    const auto first = shuffled();
    Random_Seed(42);
    EXPECT_EQ(shuffled(), first);
    // Rules out a shuffle that leaves the list alone, which would also give equal results twice.
    EXPECT_NE(first, (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}));
    RValue one = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(one), Num(1)});
    Random_Seed(7);
    Do("ds_list_shuffle", {Dup(one)});
    // The state must be saved before the generator is seeded again for the 16 draws it is compared
    // with.
    const RandomState after = g_Random;
    Random_Seed(7);
    for (int i = 0; i < 16; ++i) Random_Next();
    EXPECT_EQ(g_Random.index, after.index);
    EXPECT_EQ(std::vector<uint32_t>(g_Random.state, g_Random.state + 16),
              std::vector<uint32_t>(after.state, after.state + 16));
}

TEST_F(ListTest, DestroyCopyAndClear) {
    RValue l = Call("ds_list_create", {});
    Do("ds_list_destroy", {Dup(l)});
    Do("ds_list_destroy", {Dup(l)});  // silent
    EXPECT_EQ(errors.Take(), "");
    // Destroying a dead handle is silent, but other calls on it, such as this clear, still raise
    // the error.
    Do("ds_list_clear", {Dup(l)});
    EXPECT_NE(errors.Take().find("ds_list_clear argument 1 invalid reference to (ds_list)"), std::string::npos);

    RValue a = Call("ds_list_create", {}), b = Call("ds_list_create", {});
    // Twenty elements take b to a capacity of 32 while a stays at 16, so the copy has to shrink
    // both the count and the capacity.
    for (int i = 0; i < 20; ++i) Do("ds_list_add", {Dup(b), Num(i)});
    Do("ds_list_add", {Dup(a), Str("x"), Str("y")});
    Do("ds_list_copy", {Dup(b), Dup(a)});
    EXPECT_EQ(Elements(b), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(L(b)->capacity, L(a)->capacity);
    Do("ds_list_copy", {Dup(a), Dup(a)});  // onto itself: intact
    EXPECT_EQ(Elements(a), (std::vector<std::string>{"x", "y"}));
    Do("ds_list_clear", {Dup(a)});
    EXPECT_EQ(Real("ds_list_empty", {Dup(a)}), 1);
    EXPECT_EQ(L(a)->capacity, 16);  // storage stays
    Do("ds_list_copy", {Dup(a), Num(900)});
    EXPECT_NE(errors.Take().find("ds_list_copy argument 2 invalid reference"), std::string::npos);
}

TEST_F(ListTest, ProxyLifeFollowsTheObjectsStored) {
    RValue l = Call("ds_list_create", {});
    Do("ds_list_add", {Dup(l), Num(1)});
    // Numbers need no proxy; it appears once the first struct is stored.
    EXPECT_EQ(L(l)->proxy, nullptr);
    RValue s = NewStruct();
    ScriptObject* obj = s.obj;
    Do("ds_list_add", {Dup(l), s});
    ASSERT_NE(L(l)->proxy, nullptr);
    GC_CollectAll();
    EXPECT_TRUE(Alive(obj));
    RValue copy = Call("ds_list_create", {});
    Do("ds_list_copy", {Dup(copy), Dup(l)});
    EXPECT_NE(L(copy)->proxy, nullptr);  // the copy holds the struct too
    // Clearing l removes its last object and with it the proxy. The struct must still survive the
    // next collection, now through the copy alone.
    Do("ds_list_clear", {Dup(l)});
    EXPECT_EQ(L(l)->proxy, nullptr);
    GC_CollectAll();
    EXPECT_TRUE(Alive(obj));
    Do("ds_list_destroy", {Dup(copy)});
    // With l cleared and the copy destroyed, no list holds the struct, so this collection must
    // free it.
    GC_CollectAll();
    EXPECT_FALSE(Alive(obj));
}

}  // namespace
