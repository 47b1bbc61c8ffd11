// The array built-ins: element access and its refusals, the range rule, creating, copying and editing, sorting
// (built-in orders, compare functions that raise, answer inconsistently or change the array), searches, the
// callback walks, value keys and the set operations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtins/ArrayRange.h"
#include "core/Random.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"
#include "tests/builtins/LibraryFixture.h"

namespace {

using A = std::vector<Arg>;
// Takes the list by value and moves it on, so a caller that passes a stored list, such as a table
// row's start below, keeps its own copy for later use. Nested calls give nested arrays: Arr({1,
// Arr({2, 3})}).
Arg Arr(A items) {
    return Arg::Array(std::move(items));
}

class ArrayBuiltins : public LibraryTest {};

// With one script more, numbered after the library's: 100010 twice_cut(x, i), x * 2, cutting global.a to two
// elements when it is called for index 1.
class ArrayCallbackCuts : public LibraryTest {
  protected:
    // Tied to how many scripts the library fixture defines. One more script there moves this one
    // up, and a stale value here would call a different script.
    static constexpr int32_t kTwiceCut = 100010;
    void Customise(std::vector<ObjectSpec>& objects) override {
        // The library's own set-up still has to run, and the text below is appended to code_, not
        // assigned, so that the library's scripts keep their places and numbers.
        LibraryTest::Customise(objects);
        // Arguments are pushed last to first, so 2 followed by global.a makes
        // array_resize(global.a, 2). For an index other than 1 the branch skips the cut. Both
        // paths then compute the result from the argument itself, so cutting the array does not
        // change what is returned.
        code_ += R"(
.code bvl_Script_twice_cut args=2
.script bvl_Script_twice_cut
    push.v argscope.#1
    push.i 1
    set.i.v eq
    bf twice_cut_keep
    push.i 2
    conv.i.v
    push.v global.a
    call.i array_resize 2
    popz.v
twice_cut_keep:
    push.v argscope.#0
    push.i 2
    mul.i.v
    ret.v
)";
    }
};

// Pins the rule that the offset and length arguments of the built-ins below follow. A negative
// offset counts from the end, and the result is clamped to an existing index: over four elements
// -1 gives 3, -10 gives 0 and 99 gives 3. Fractions are cut off (1.9 gives 1, 2.9 gives 2), and
// NaN counts as 0.
TEST_F(ArrayBuiltins, TheRangeRuleClampsTheOffsetAndWalksBackForNegativeLengths) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // n is the array's length and the last three fields are the expected range. A negative length
    // walks down and stops at index 0: {2, -2} visits 2 and 1, while {-1, -99} starts at 3 and
    // visits all four.
    struct Case {
        double offset, length;
        int64_t n;
        int32_t start, count, step;
    } cases[] = {
        {0, 4, 4, 0, 4, 1},     {1, 2, 4, 1, 2, 1},     {99, 1, 4, 3, 1, 1},    {-1, 5, 4, 3, 1, 1},
        {-10, 2, 4, 0, 2, 1},   {2, -2, 4, 2, 2, -1},   {3, -4, 4, 3, 4, -1},   {0, -1, 4, 0, 1, -1},
        {1.9, 2.9, 4, 1, 2, 1}, {nan, 2, 4, 0, 2, 1},   {1, nan, 4, 0, 0, 1},   {0, 0, 4, 0, 0, 1},
        {0, 4, 0, 0, 0, 1},     {-1, -99, 4, 3, 4, -1}, {0, 1e300, 4, 0, 4, 1}, {-1e300, 1, 4, 0, 1, 1},
    };
    for (const Case& c : cases) {
        const ArrayRange r = ArrayRange_Resolve(c.offset, c.length, c.n);
        EXPECT_EQ(r.count, c.count) << c.offset << " " << c.length;
        // An empty range has no meaningful start or step. The zeros and ones in those rows are
        // fillers, so only the count is compared for them.
        if (r.count > 0) {
            EXPECT_EQ(r.start, c.start) << c.offset << " " << c.length;
            EXPECT_EQ(r.step, c.step) << c.offset << " " << c.length;
        }
    }
}

TEST_F(ArrayBuiltins, ElementAccessGrowsWithZerosAndWordsItsRefusals) {
    // In the shown form # marks a number and ? a boolean. A string is quoted inside an array but
    // stands bare on its own, as in the results further down.
    RValue& a = Keep(Arr({1, 2, 3}));
    // Storing past the end is allowed here: index 5 in an array of three makes the length 6 and
    // fills 3 and 4 with zeros. Only a negative index is refused, as the next check shows.
    CallNamed("array_set", {Arg(a), 5, "x"});
    EXPECT_EQ(Show(a), "[#1,#2,#3,#0,#0,'x']");
    RValue& b = Keep(Arr({1, 2, 3}));
    EXPECT_EQ(ErrorNamed("array_set", {Arg(b), -1, 9}), "array_set :: variable Index [-1] out of range [3]");
    EXPECT_EQ(ErrorNamed("array_get", {Arg(b), 3}), "array_get :: Index [3] out of range [3]");
    EXPECT_EQ(ErrorNamed("array_get", {Arg(b), 3, 1}), "array_get :: Index [3] out of range [3]");
    // Unlike array_set, this form does not grow the array: it hands back the value the element
    // held before, and index 3 of three elements holds none.
    EXPECT_EQ(ErrorNamed("array_set_post", {Arg(b), 3, 9}), "array_set_post :: variable Index [3] out of range [3]");
    // 2147483648 and -2147483648 become the int32 that the array layer takes for "no index": still outside.
    for (double far : {2147483648.0, -2147483648.0}) {
        EXPECT_EQ(ErrorNamed("array_get", {Arg(b), far}), "array_get :: Index [-2147483648] out of range [3]");
        EXPECT_EQ(ErrorNamed("array_set_post", {Arg(b), far, 9}),
                  "array_set_post :: variable Index [-2147483648] out of range [3]");
    }
    EXPECT_EQ(Show(b), "[#1,#2,#3]"); // nothing grew or was stored
    EXPECT_EQ(ErrorNamed("array_get", {"s", 0}), "array_get :: argument 0 is not an array 1(00000001)");
    EXPECT_EQ(ErrorNamed("array_set", {Arg(b), 0}), "array_set :: takes 3 arguments");
    EXPECT_EQ(ErrorNamed("array_set", {5, 0, 1}), "array_set :: argument 0 is not an array");
    // Messages are compared in full, so their uneven wording is part of what is pinned: this one
    // names no function, and some of the two-dimensional ones below spell the name with a small d.
    EXPECT_EQ(ErrorNamed("array_set_post", {5, 0, 1}), "trying to index a variable which is not an array");
    // These three calls depend on their order. The pre form returns the value just stored, the
    // post form the one it replaces: 'p' goes in and comes back, then 'q' goes in and 'p' comes
    // back, and the read finds 'q'.
    EXPECT_EQ(Show(CallNamed("array_set_pre", {Arg(b), 0, "p"})), "p");
    EXPECT_EQ(Show(CallNamed("array_set_post", {Arg(b), 0, "q"})), "p");
    EXPECT_EQ(Show(CallNamed("array_get", {Arg(b), 0})), "q");

    // A pointer from array_get's write mode designates the element, which became an array.
    const RValue& slot = CallNamed("array_get", {Arg(b), 1, 1});
    // An assertion, not an expectation, because the next call writes through this value and would
    // mean something else if it were not a pointer.
    ASSERT_EQ(RValue_GetKind(&slot), uint32_t(RVK_Ptr));
    // Element 1 held the number 2. Writing index 1 through the pointer replaces that number with a
    // new array, whose index 0 is filled with a zero.
    CallNamed("array_set", {Arg(slot), 1, "in"});
    EXPECT_EQ(Show(b), "['q',[#0,'in'],#3]");

    // Two-dimensional access: a number at the row becomes a row holding the value.
    RValue& grid = Keep(Arr({7, 8}));
    CallNamed("array_set_2D", {Arg(grid), 1, 2, "v"});
    EXPECT_EQ(Show(grid), "[#7,[#0,#0,'v']]");
    EXPECT_EQ(Show(CallNamed("array_get_2D", {Arg(grid), 1, 2})), "v");
    // Reading does not convert anything: row 0 is still the number 7, so it is refused, whereas a
    // write to row 1 above turned the number 8 into a row.
    EXPECT_EQ(ErrorNamed("array_get_2D", {Arg(grid), 0, 0}), "array_get_2D :: first referenced entry is not an array");
    EXPECT_EQ(ErrorNamed("array_get_2D", {Arg(grid), 1, 5}), "array_get_2d :: variable Index [5] out of range [3]");
    EXPECT_EQ(ErrorNamed("array_get_2D", {Arg(grid), 2147483648.0, 0}),
              "array_get_2D :: first referenced entry is not an array");
    EXPECT_EQ(ErrorNamed("array_get_2D", {Arg(grid), 1, 2147483648.0}),
              "array_get_2d :: variable Index [-2147483648] out of range [3]");
    EXPECT_EQ(ErrorNamed("array_get_2D", {Arg(grid), 1}), "array_get_2D :: takes 3 arguments");
    EXPECT_EQ(ErrorNamed("array_set_2D", {Arg(grid), 1, 2}), "array_set_2d :: takes 4 arguments");
    // The row is looked up first. A row index outside the grid is reported as an entry that is not
    // an array; the column's own range message appears only once the row is an array, as in the
    // next check.
    EXPECT_EQ(ErrorNamed("array_set_2D", {Arg(grid), -1, 0, 1}),
              "array_set_2D :: first referenced entry is not an array");
    EXPECT_EQ(ErrorNamed("array_set_2D", {Arg(grid), 1, -1, 1}),
              "array_set_2d :: variable Index [-1] out of range [3]");
    EXPECT_EQ(Show(CallNamed("array_set_2D_pre", {Arg(grid), 1, 0, "pre"})), "pre");
    // A column at the row's end is stored (the row grows), then reported.
    EXPECT_EQ(ErrorNamed("array_set_2D_post", {Arg(grid), 1, 3, "w"}),
              "array_set_2d_post :: variable Index [3] out of range [3]");
    // The length in the message above, 3, is the one before the store. The row now has four
    // elements although the call raised an error, so a raised error does not mean here that
    // nothing changed.
    EXPECT_EQ(Show(grid), "[#7,['pre',#0,'v','w']]");

    // The length queries raise no error for a wrong target: a string, a row that is a number (row
    // 0 holds 7) and a row that does not exist (9) all answer 0.
    ExpectAll({
        {"array_length", {Arg(grid)}, "#2"},
        {"array_length", {"abc"}, "#0"},
        {"array_length_1d", {Arg(grid)}, "#2"},
        {"array_length_2d", {Arg(grid), 1}, "#4"},
        {"array_length_2d", {Arg(grid), 0}, "#0"},
        {"array_length_2d", {Arg(grid), 9}, "#0"},
        {"array_height_2d", {Arg(grid)}, "#2"},
        {"array_height_2d", {Arg(grid), 1}, "#0"},
    });
    // The current owner is global state, so it is put back afterwards; otherwise the made-up 12345
    // would stay in force for whatever runs next in this process.
    const uint64_t saved = ArrayOwner_Current;
    CallNamed("@@array_set_owner@@", {12345});
    EXPECT_EQ(ArrayOwner_Current, 12345u);
    ArrayOwner_Current = saved;
}

TEST_F(ArrayBuiltins, CreatingCopyingAndEditing) {
    // The shuffle rows use ranges of one element or none, so their results do not depend on the
    // random generator: offset 0 with length -1 covers just index 0. The equality rows show that
    // numbers compare within an epsilon (2 and 2.000001) and nested arrays by content.
    ExpectAll({
        {"array_create", {3}, "[#0,#0,#0]"},
        {"array_create", {3, "s"}, "['s','s','s']"},
        {"array_create", {0, "s"}, "[]"},
        {"array_create", {-2}, "[]"},
        {"array_create", {}, "[]"},
        {"array_create_ext", {3, kTwice}, "[#0,#2,#4]"},
        {"array_create_ext", {0, kTwice}, "[]"},
        {"array_equals", {Arr({1, Arr({2, 3})}), Arr({1, Arr({2, 3})})}, "?1"},
        {"array_equals", {Arr({1, 2}), Arr({1, 2.000001})}, "?1"},
        {"array_equals", {Arr({1}), Arr({1, 2})}, "?0"},
        {"array_equals", {Arr({1, Arr({2})}), Arr({1, Arr({3})})}, "?0"},
        {"array_first", {Arr({4, 5})}, "#4"},
        {"array_last", {Arr({4, 5})}, "#5"},
        {"array_first", {Arr({})}, "undefined"},
        {"array_shuffle", {Arr({4, 5, 6}), 0, -1}, "[#4]"},
        {"array_shuffle", {Arr({4, 5, 6}), 9, 0}, "[]"},
    });
    // The copies of array_create share one string.
    const RValue& shared = CallNamed("array_create", {2, "s"});
    // Compares the pointers, not the texts: two separate strings that both read "s" would fail.
    EXPECT_EQ(shared.arr->items[0].str, shared.arr->items[1].str);

    // shown is the array after the edit, not the call's result. Insert and delete treat an offset
    // past the end differently: inserting at 5 into three elements pads with zeros up to it, while
    // deleting at 10 from four is clamped to the last one and removes 'd'. A negative length
    // deletes downwards, so {2, -2} removes 'c' and 'b'.
    struct Edit {
        A start;
        const char* name;
        A args; // after the array
        std::string shown;
    } edits[] = {
        {{1, 2}, "array_resize", {4}, "[#1,#2,#0,#0]"},
        {{1, 2}, "array_resize", {-3}, "[]"},
        {{1, 2, 3}, "array_insert", {-1, "x"}, "[#1,#2,'x',#3]"},
        {{1, 2, 3}, "array_insert", {-10, "x"}, "['x',#1,#2,#3]"},
        {{1, 2, 3}, "array_insert", {5, "x"}, "[#1,#2,#3,#0,#0,'x']"},
        {{1, 2, 3}, "array_insert", {1, "x", "y"}, "[#1,'x','y',#2,#3]"},
        {{"a", "b", "c", "d"}, "array_delete", {1, 2}, "['a','d']"},
        {{"a", "b", "c", "d"}, "array_delete", {2, -2}, "['a','d']"},
        {{"a", "b", "c", "d"}, "array_delete", {10, 1}, "['a','b','c']"},
        {{"a", "b", "c", "d"}, "array_delete", {-1, 5}, "['a','b','c']"},
        {{1}, "array_push", {2, 3}, "[#1,#2,#3]"},
        {{1, 2}, "array_pop", {}, "[#1]"},
        {{1, 2}, "array_shift", {}, "[#2]"},
        {{}, "array_pop", {}, "[]"},
        {{}, "array_shift", {}, "[]"},
        {{1, 2, 3, 4}, "array_reverse_ext", {}, "[#4,#3,#2,#1]"},
    };
    for (const Edit& e : edits) {
        // Each row gets an array of its own, held here so that it can still be inspected after the
        // call has edited it in place.
        RValue& a = Keep(Arr(e.start));
        A args = {Arg(a)};
        args.insert(args.end(), e.args.begin(), e.args.end());
        CallNamed(e.name, args);
        EXPECT_EQ(Show(a), e.shown) << e.name;
    }
    RValue& d = Keep(Arr({"a", "b", "c", "d"}));
    RValue& s = Keep(Arr({"a", "b", "c", "d"}));
    // The source is read downwards from 3, giving 'd' then 'c', but the destination is filled
    // upwards from 0.
    CallNamed("array_copy", {Arg(d), 0, Arg(s), 3, -2});
    EXPECT_EQ(Show(d), "['d','c','c','d']");
    RValue& empty = Keep(Arr({}));
    // The destination is padded with zeros up to the offset before the run is stored: indices 0 to
    // 4 are zeros, then 'a' and 'b' make the length 7.
    CallNamed("array_copy", {Arg(empty), 5, Arg(s), 0, 2});
    EXPECT_EQ(Show(empty), "[#0,#0,#0,#0,#0,'a','b']");
    // Within one array, in both directions, the run copied is the one read before any store.
    RValue& up = Keep(Arr({1, 2, 3, 4, 5}));
    // Copying element by element from the front would read values already overwritten and give 1,
    // 1, 1, 1, 5.
    CallNamed("array_copy", {Arg(up), 1, Arg(up), 0, 3});
    EXPECT_EQ(Show(up), "[#1,#1,#2,#3,#5]");
    RValue& down = Keep(Arr({1, 2, 3, 4, 5}));
    // The mirror case: copying from the back would give 5, 4, 5, 4, 5. Neither fixed direction
    // passes both checks.
    CallNamed("array_copy", {Arg(down), 0, Arg(down), 2, 3});
    EXPECT_EQ(Show(down), "[#3,#4,#5,#4,#5]");

    // The table above looks only at the array left behind; these two check the element that is
    // handed back.
    EXPECT_EQ(Show(CallNamed("array_pop", {Arr({1, "last"})})), "last");
    EXPECT_EQ(Show(CallNamed("array_shift", {Arr({"first", 2})})), "first");
    EXPECT_EQ(ErrorNamed("array_copy", {Arg(d), 0, "s", 0, 1}), "array_copy :: argument 2 is not an array");
    EXPECT_EQ(ErrorNamed("array_copy", {Arg(d), 0, Arg(s), 0}), "array_copy :: takes 5 arguments");
    EXPECT_EQ(ErrorNamed("array_insert", {Arg(d), 0}), "array_insert :: takes at least 3 arguments.");
    EXPECT_EQ(ErrorNamed("array_delete", {Arg(d), 0}), "array_delete :: takes 3 arguments.");
    EXPECT_EQ(ErrorNamed("array_equals", {Arg(d)}), "array_equals :: takes 2 arguments");
    EXPECT_EQ(ErrorNamed("array_equals", {Arg(d), 1}), "array_equals :: argument 1 is not an array");
    EXPECT_EQ(ErrorNamed("array_first", {7}), "array_first :: argument 0 is not an array");
    EXPECT_EQ(ErrorNamed("array_resize", {7, 1}), "array_resize :: argument 0 is not an array");
    EXPECT_EQ(ErrorNamed("array_create_ext", {3, "nope"}),
              "array_create_ext :: argument 1 is neither a method or a function");
}

TEST_F(ArrayBuiltins, ImmutableArraysRefuseEveryInPlaceEdit) {
    RValue& a = Keep(Arr({3, 1, 2}));
    a.arr->flags |= kArrayFlag_Immutable;
    // One argument list serves all five names. What the trailing 1 would mean differs between
    // them, but the complaint must be about argument 0 each time, and the contents are checked
    // afterwards.
    for (const char* name : {"array_push", "array_resize", "array_sort", "array_pop", "array_shuffle_ext"})
        EXPECT_EQ(ErrorNamed(name, {Arg(a), 1}), std::string(name) + " :: argument 0 cannot be an immutable array");
    EXPECT_EQ(ErrorNamed("array_set", {Arg(a), 0, 9}), "Unable to write to immutable array");
    EXPECT_EQ(Show(a), "[#3,#1,#2]");
}

TEST_F(ArrayBuiltins, ArraysThatHoldThemselvesCompareWithoutEndlessWalks) {
    RValue& a = Keep(Arr({1, 0}));
    RValue& b = Keep(Arr({1, 0}));
    // Makes a = [1, a] and b = [1, b]. The two never differ at any depth, so a comparison that
    // merely descended would not end; the expected answer is that they are equal.
    RValue_Assign(&a.arr->items[1], &a);
    RValue_Assign(&b.arr->items[1], &b);
    EXPECT_EQ(Show(CallNamed("array_equals", {Arg(a), Arg(b)})), "?1");
    // A nesting deeper than the native stack would allow.
    RValue& deepA = Keep(Arr({}));
    RValue& deepB = Keep(Arr({}));
    // Builds two separate towers of 200000 one-element arrays from the inside out, so that the
    // comparison has to go down level by level and cannot settle on one shared array.
    for (RValue* deep : {&deepA, &deepB}) {
        RValue inner = RValue_Undefined();
        RValue_Copy(&inner, deep);
        for (int i = 0; i < 200000; ++i) {
            ScriptArray* outer = ScriptArray_CreateLength(1);
            RValue o = RValue_Undefined();
            RValue_SetArray(&o, outer);
            RValue_Assign(&outer->items[0], &inner);
            RValue_Assign(&inner, &o);
            // By now inner holds the new array, so the temporary's own hold is dropped in each
            // pass; without this every level would keep a reference too many.
            RValue_Free(&o);
        }
        RValue_Assign(deep, &inner);
        RValue_Free(&inner);
    }
    EXPECT_EQ(Show(CallNamed("array_equals", {Arg(deepA), Arg(deepB)})), "?1");
}

TEST_F(ArrayBuiltins, BuiltInOrdersCompareWithinTheEpsilonAndKeepEqualsInPlace) {
    RValue& a = Keep(Arr({3, 1.000001, 2, 1, -5}));
    CallNamed("array_sort", {Arg(a), Arg(RValue_Bool(true))});
    EXPECT_EQ(Show(a), "[#-5,#1.0000009999999999,#1,#2,#3]"); // 1 and 1.000001 are equal: they keep their order
    // Descending order is not the ascending result reversed: the two equal numbers again keep the
    // order they had, 1.000001 before 1.
    CallNamed("array_sort", {Arg(a), Arg(RValue_Bool(false))});
    EXPECT_EQ(Show(a), "[#3,#2,#1.0000009999999999,#1,#-5]");
    // With mixed kinds here, and with NaN below, only the length is checked. The sort has to
    // finish and keep its size; the resulting order is left open.
    RValue& mixed = Keep(Arr({"b", 2, Arr({}), "a", 1, "10"}));
    CallNamed("array_sort", {Arg(mixed), Arg(RValue_Bool(true))});
    EXPECT_EQ(mixed.arr->length, 6);
    RValue& words = Keep(Arr({"pear", "apple", "fig"}));
    CallNamed("array_sort", {Arg(words), Arg(RValue_Bool(true))});
    EXPECT_EQ(Show(words), "['apple','fig','pear']");
    RValue& nans = Keep(Arr({2, std::nan(""), 1, INFINITY, -INFINITY}));
    CallNamed("array_sort", {Arg(nans), Arg(RValue_Bool(true))});
    EXPECT_EQ(nans.arr->length, 5);
}

TEST_F(ArrayBuiltins, CompareFunctionsThatRaiseMisorderOrResizeLeaveTheArraySound) {
    RValue& a = Keep(Arr({5, 3, 9, 1, 7}));
    CallNamed("array_sort", {Arg(a), kCompare});
    EXPECT_EQ(Show(a), "[#1,#3,#5,#7,#9]");

    // A compare function that raises: the array is as it was, and no reference is left behind.
    std::vector<Arg> texts;
    for (int i = 0; i < 40; ++i)
        texts.push_back("t" + std::to_string(39 - i));
    RValue& s = Keep(Arr(texts));
    const std::string before = Show(s);
    const ScriptString* first = s.arr->items[0].str;
    // Taken before the failing sort and compared after it: a working copy of the elements that was
    // not released when the error was raised would leave this count higher.
    const uint32_t refs = first->refCount.load();
    EXPECT_EQ(ErrorNamed("array_sort", {Arg(s), kCompareRaise}), "Cannot apply sqrt to negative number.");
    EXPECT_EQ(Show(s), before);
    EXPECT_EQ(first->refCount.load(), refs);
    // A compare function that returns nothing fails when its answer is converted to a number, and
    // the array must again be left as it was.
    EXPECT_EQ(ErrorNamed("array_sort", {Arg(s), kNothing}), "I32 argument is undefined");
    EXPECT_EQ(Show(s), before);

    // No consistent order: every element is still there once (the sort reads and writes only its slots).
    Random_Seed(7);
    std::vector<Arg> many;
    for (int i = 0; i < 500; ++i)
        many.push_back(i);
    RValue& r = Keep(Arr(many));
    CallNamed("array_sort", {Arg(r), kCompareRandom});
    ASSERT_EQ(r.arr->length, 500);
    std::vector<int> seen(500, 0);
    // The values are 0 to 499, so each serves as its own index into the tally. A lost element
    // would leave a 0 and a doubled one a 2, and the count of ones would fall below 500.
    for (int i = 0; i < 500; ++i)
        ++seen[size_t(r.arr->items[i].real)];
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 500);

    // A compare function that empties the array it sorts: the array stays as the function left it.
    RValue& shrink = Keep(Arr({4, 2, 3, 1}));
    // The compare function reaches the array through this global. Once it has emptied the array,
    // the sort must not write its ordered elements back, since the slots they came from are gone.
    SetGlobal("sorted", shrink);
    CallNamed("array_sort", {Arg(shrink), kCompareShrink});
    EXPECT_EQ(Show(shrink), "[]");
}

TEST_F(ArrayBuiltins, SearchesAndCallbackWalks) {
    const Arg a = Arr({10, 20, 30, 40});
    // After the value or function come offset and length. {a, 20, 3, -4} walks 3, 2, 1 and answers
    // 1, the index in the array and not the distance walked. {a, 20, 99} is clamped to index 3,
    // sees only 40 and finds nothing. Over an empty array any is false and all is true.
    ExpectAll({
        {"array_get_index", {a, 30}, "#2"},
        {"array_get_index", {a, 30, -1}, "#-1"},
        {"array_get_index", {a, 20, 3, -4}, "#1"},
        {"array_get_index", {a, 20, 99}, "#-1"},
        {"array_contains", {a, 30.000001}, "?1"},
        // The value comparison reads a string as the number it holds.
        {"array_contains", {a, "30"}, "?1"},
        {"array_contains", {a, "thirty"}, "?0"},
        {"array_contains_ext", {Arr({1, 1}), Arr({1, 2}), 1}, "?1"},
        {"array_contains_ext", {a, Arr({})}, "?1"},
        {"array_contains_ext", {a, Arr({5, 20})}, "?1"},
        {"array_contains_ext", {a, Arr({5, 20}), 1}, "?0"},
        {"array_find_index", {a, kIsEven, 0, 0}, "#-1"},
        {"array_find_index", {Arr({1, 3, 4, 6}), kIsEven}, "#2"},
        {"array_find_index", {Arr({1, 3, 4, 6}), kIsEven, 3, -4}, "#3"},
        {"array_any", {Arr({}), kIsEven}, "?0"},
        {"array_any", {Arr({1, 2}), kIsEven}, "?1"},
        {"array_all", {Arr({}), kIsEven}, "?1"},
        {"array_all", {Arr({2, 3}), kIsEven}, "?0"},
        {"array_reduce", {Arr({1, 2, 3}), kAdd}, "#6"},
        {"array_reduce", {Arr({}), kAdd, 5}, "#5"},
        {"array_reduce", {Arr({"a", "b", "c"}), kAdd, "", 2, -3}, "cba"},
        {"array_filter", {Arr({1, 2, 3, 4}), kIsEven}, "[#2,#4]"},
        {"array_map", {Arr({1, 2, 3}), kTwice}, "[#2,#4,#6]"},
        {"array_map", {Arr({1, 2, 3}), kTwice, 2, -2}, "[#6,#4]"},
        {"array_copy_while", {Arr({2, 4, 5, 6}), kIsEven}, "[#2,#4]"},
        {"array_foreach", {Arr({1}), kTwice}, "undefined"},
        {"array_reverse", {Arr({1, 2, 3, 4}), 1, 2}, "[#3,#2]"},
        {"array_reverse", {Arr({1, 2, 3, 4}), 2, -2}, "[#2,#3]"},
    });
    // The table's empty reduction answers its initial value, 5. With neither an element nor an
    // initial value there is nothing to answer, so this is an error.
    EXPECT_EQ(ErrorNamed("array_reduce", {Arr({}), kAdd}),
              "array_reduce :: called with both empty array and no initial value");
    EXPECT_EQ(ErrorNamed("array_map", {Arr({1})}), "array_map : requires at least 2 arguments");
    EXPECT_EQ(ErrorNamed("array_filter", {"x", kIsEven}), "array_filter :: argument 0 is not an array");
    EXPECT_EQ(ErrorNamed("array_any", {Arr({1}), "f"}), "array_any :: argument 1 is neither a method or a function");
    EXPECT_EQ(Show(CallNamed("array_filter", {Arr({1, 2}), kNothing})), "[]"); // undefined is not true

    RValue& f = Keep(Arr({1, 2, 3, 4}));
    // The in-place filter returns how many elements it kept and packs them at the front, but does
    // not shorten the array: 2 and 4 move to indices 0 and 1, and the old 3 and 4 stay behind
    // them. A caller has to use the count.
    EXPECT_EQ(Show(CallNamed("array_filter_ext", {Arg(f), kIsEven})), "#2");
    EXPECT_EQ(Show(f), "[#2,#4,#3,#4]");
    RValue& m = Keep(Arr({1, 2, 3}));
    EXPECT_EQ(Show(CallNamed("array_map_ext", {Arg(m), kTwice})), "#3");
    EXPECT_EQ(Show(m), "[#2,#4,#6]");
    RValue& r = Keep(Arr({1, 2, 3, 4, 5}));
    EXPECT_EQ(Show(CallNamed("array_reverse_ext", {Arg(r), 1, 3})), "#3");
    EXPECT_EQ(Show(r), "[#1,#4,#3,#2,#5]");
}

TEST_F(ArrayBuiltins, ValueKeysAndTheSetOperations) {
    // Results keep the order of first appearance along the walk: offset 4 with length -5 meets 1,
    // 2, 3 from the back. True shares the key of 1 and is dropped, while 0 and -0 have different
    // keys and both stay. The intersection follows the first array and drops its repeated 2.
    ExpectAll({
        {"array_unique", {Arr({1, 1, "s", "s", Arg(RValue_Bool(true))})}, "[#1,'s']"},
        // Two texts whose CRC-32 registers collide are still two values.
        {"array_unique", {Arr({"plumless", "buckeroo", "plumless"})}, "['plumless','buckeroo']"},
        {"array_unique", {Arr({0, -0.0})}, "[#0,#-0]"},
        {"array_unique", {Arr({3, 1, 3, 2, 1}), 4, -5}, "[#1,#2,#3]"},
        {"array_union", {Arr({1, 2}), Arr({2, 3}), Arr({3, 4})}, "[#1,#2,#3,#4]"},
        {"array_union", {Arr({"plumless"}), Arr({"buckeroo"})}, "['plumless','buckeroo']"},
        {"array_intersection", {Arr({1, 2, 2, 3}), Arr({2, 3, 5}), Arr({3, 2})}, "[#2,#3]"},
        {"array_intersection", {Arr({"plumless"}), Arr({"buckeroo"})}, "[]"},
        {"array_concat", {Arr({1}), Arr({}), Arr({2, Arr({3})})}, "[#1,#2,[#3]]"},
    });
    RValue& u = Keep(Arr({1, 2, 1, 3, 2}));
    // As with the in-place filter, the count says how much of the front is valid: 1, 2, 3 are the
    // result and the trailing 3, 2 are leftovers.
    EXPECT_EQ(Show(CallNamed("array_unique_ext", {Arg(u)})), "#3");
    EXPECT_EQ(Show(u), "[#1,#2,#3,#3,#2]");
    EXPECT_EQ(ErrorNamed("array_concat", {Arr({1})}), "array_concat :: needs at least 2 arguments to operate on");
    EXPECT_EQ(ErrorNamed("array_union", {Arr({1})}), "array_union :: needs at least 2 arguments to operate on");
    EXPECT_EQ(ErrorNamed("array_intersection", {Arr({1})}),
              "array_intersection :: needs at least 2 arguments to operate on");
    EXPECT_EQ(ErrorNamed("array_concat", {Arr({1}), "x"}), "array_concat :: argument 1 is not an array");
    EXPECT_EQ(ErrorNamed("array_intersection", {"x", Arr({1})}), "array_intersection :: argument 0 is not an array");
    EXPECT_EQ(ErrorNamed("array_unique", {Arr({Arg(RValue_Unset())})}), "HASH argument is unset");
}

TEST_F(ArrayBuiltins, ShufflesDrawFromTheSharedGenerator) {
    RValue& a = Keep(Arr({1, 2, 3, 4, 5, 6, 7, 8}));
    Random_Seed(99);
    const std::string once = Show(CallNamed("array_shuffle", {Arg(a)}));
    Random_Seed(99);
    EXPECT_EQ(Show(CallNamed("array_shuffle", {Arg(a)})), once);
    EXPECT_EQ(Show(a), "[#1,#2,#3,#4,#5,#6,#7,#8]"); // the plain form leaves its array alone
    Random_Seed(99);
    // The same seed must give the same order as the copying form, so both have to draw from the
    // generator in the same way.
    CallNamed("array_shuffle_ext", {Arg(a)});
    EXPECT_EQ(Show(a), once);
    RValue& part = Keep(Arr({1, 2, 3, 4, 5, 6}));
    // Offset 4 with length -3 covers indices 4, 3 and 2. Sorting afterwards brings back 1 to 6
    // whatever was drawn, so no fixed result is needed to show that no element was lost or
    // doubled.
    CallNamed("array_shuffle_ext", {Arg(part), 4, -3});
    EXPECT_EQ(Show(CallNamed("array_sort", {Arg(part), Arg(RValue_Bool(true))})), "undefined");
    EXPECT_EQ(Show(part), "[#1,#2,#3,#4,#5,#6]");
    EXPECT_EQ(part.arr->items[0].real, 1); // outside the range: untouched
}

} // namespace

namespace {

// A callback that cuts the array it walks stops the in-place map where the array ends: the elements it replaced
// stay replaced and are what it counts, not nothing.
TEST_F(ArrayCallbackCuts, AMapInPlaceThatTheCallbackCutsCountsTheElementsItReplaced) {
    // In the first row index 0 stores 2, the call for index 1 cuts the array and its 4 is still
    // stored, and index 2 no longer exists: two replaced. In the second, 3 and 2 are replaced
    // before the cut removes them, then 1 and 0, so the count of 4 exceeds the two elements left.
    struct Case {
        std::vector<double> offsetAndLength;
        const char* count;
        const char* after;
    } cases[] = {
        {{}, "#2", "[#2,#4]"},          // indices 0 and 1 replaced, the array then cut to two
        {{3, -4}, "#4", "[#2,#4]"},     // walked down from 3: every index is still there when it is reached
        {{1, 1}, "#1", "[#1,#4]"},      // only index 1: replaced after the cut
    };
    for (const Case& c : cases) {
        RValue& a = Keep(Arr({1, 2, 3, 4}));
        // The callback cuts whatever global.a holds, so it has to be the same array that is being
        // mapped, renewed for each case.
        SetGlobal("a", a);
        A args = {Arg(a), kTwiceCut};
        // The first case adds nothing here, so the built-in is called without offset and length
        // and takes its defaults.
        for (double v : c.offsetAndLength) args.push_back(v);
        EXPECT_EQ(Show(CallNamed("array_map_ext", args)), c.count) << Show(a);
        EXPECT_EQ(Show(a), c.after);
    }
}

} // namespace
