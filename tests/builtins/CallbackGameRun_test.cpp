// Games run by the player whose scripts hand script functions to the built-ins that call them back for each
// element or pair: an exception thrown from the function part-way through, a compare function that changes the
// array it sorts, methods bound to a struct that they read as self (with locals of their own and without), and a
// compare function that itself sorts with another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/builtins/CallScript.h"
#include "tests/game/GameRun.h"

namespace {

using Callbacks = GameRun;

// Counts a call in global.calls and throws "third" at the third; the other calls go on at the label.
std::string ThrowAtThird(const std::string& label) {
    return R"(    push.v global.calls
    push.i 1
    add.i.v
    pop.v.v global.calls
    push.v global.calls
    push.i 3
    set.i.v eq
    bf )" + label + R"(
    push.s "third"
    conv.s.v
    call.i @@throw@@ 1
    popz.v
)" + label + ":\n";
}

// Scripts, numbered from 100000 in their order:
//   100000 cmp(a, b)           a - b
//   100001 cmp_throw(a, b)     counts its calls in global.calls and throws "third" at the third, else a - b
//   100002 cmp_shrink(a, b)    empties global.a, then a - b
//   100003 cmp_write(a, b)     stores 99 into global.a[0], then a - b
//   100004 cmp_self(a, b)      (a - b) * self.dir through a local
//   100005 cmp_self_bare(a, b) (a - b) * self.dir, no locals
//   100006 cmp_nested(a, b)    sorts global.inner with cmp, then a - b
//   100007 collect(x, y)       pushes x onto self.items
//   100008 keep(k, v)          pushes k onto self.items, gives v back
//   100009 count_throw(x, i)   counts its calls in global.calls and throws "third" at the third, else 0
const std::string kScripts = R"(
.code bvl_Script_cmp args=2
.script bvl_Script_cmp
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    ret.v
.code bvl_Script_cmp_throw args=2
.script bvl_Script_cmp_throw
)" + ThrowAtThird("cmp_throw_go") + R"(    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    ret.v
.code bvl_Script_cmp_shrink args=2
.script bvl_Script_cmp_shrink
    push.i 0
    conv.i.v
    push.v global.a
    call.i array_resize 2
    popz.v
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    ret.v
.code bvl_Script_cmp_write args=2
.script bvl_Script_cmp_write
    push.i 99
    conv.i.v
    push.i 0
    conv.i.v
    push.v global.a
    call.i array_set 3
    popz.v
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    ret.v
.code bvl_Script_cmp_self args=2 locals=1
.script bvl_Script_cmp_self
    push.v self.dir
    pop.v.v local.d
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    push.l.v local.d
    mul.v.v
    ret.v
.code bvl_Script_cmp_self_bare args=2
.script bvl_Script_cmp_self_bare
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    push.v self.dir
    mul.v.v
    ret.v
.code bvl_Script_cmp_nested args=2
.script bvl_Script_cmp_nested
    push.i 100000
    conv.i.v
    push.v global.inner
    call.i array_sort 2
    popz.v
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    ret.v
.code bvl_Script_collect args=2
.script bvl_Script_collect
    push.v argscope.#0
    push.v self.items
    call.i array_push 2
    popz.v
    exit.i
.code bvl_Script_keep args=2
.script bvl_Script_keep
    push.v argscope.#0
    push.v self.items
    call.i array_push 2
    popz.v
    push.v argscope.#1
    ret.v
.code bvl_Script_count_throw args=2
.script bvl_Script_count_throw
)" + ThrowAtThird("count_throw_go") + R"(    push.i 0
    conv.i.v
    ret.v
)";

std::string Expr(const std::string& e) { return CallScriptCompiler(e).Expression(); }
std::string Set(const std::string& global, const std::string& e) {
    return Expr(e) + "    pop.v.v global." + global + "\n";
}
std::string Drop(const std::string& e) { return Expr(e) + "    popz.v\n"; }
// Prints "> tag value".
std::string Show(const std::string& tag, const std::string& e) {
    return Expr(e) + "    push.s \"> " + tag + " {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n";
}
// Runs body in a try whose catch prints "> tag caught <the thrown value>"; label names its labels.
std::string TryShow(const std::string& label, const std::string& tag, const std::string& body) {
    return "    push.i -1\n    conv.i.v\n    push.i @" + label + "_catch\n    conv.i.v\n"
           "    call.i @@try_hook@@ 2\n    popz.v\n" + body +
           "    call.i @@try_unhook@@ 0\n    popz.v\n    b " + label + "_end\n" + label + "_catch:\n"
           "    pop.v.v local.e\n    call.i @@try_unhook@@ 0\n    popz.v\n    push.l.v local.e\n"
           "    push.s \"> " + tag + " caught {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n"
           "    call.i @@finish_catch@@ 0\n    popz.v\n" + label + "_end:\n";
}

std::string Global(const std::string& body) {
    return kScripts + ".code bvl_GlobalScript_main locals=1\n.global\n" + body + "    exit.i\n";
}

// The exception leaves the built-in at the third call: no call follows it, the array sorted in place keeps its
// order, and the next callback built-in runs as before.
TEST_F(Callbacks, AnExceptionFromTheFunctionEndsTheWalkAndIsCaughtOutside) {
    struct Case {
        const char* name;
        std::string call;
        const char* array; // a, and as printed afterwards
        const char* shown;
    } cases[] = {
        {"sort", "array_sort(a, 100001)", "[5, 3, 9, 1, 7]", "[ 5,3,9,1,7 ]"},
        {"foreach", "array_foreach(a, 100001)", "[5, 3, 9, 1, 7]", "[ 5,3,9,1,7 ]"},
        {"map", "array_map(a, 100001)", "[5, 3, 9, 1, 7]", "[ 5,3,9,1,7 ]"},
        {"filter", "array_filter(a, 100001)", "[5, 3, 9, 1, 7]", "[ 5,3,9,1,7 ]"},
        {"reduce", "array_reduce(a, 100001)", "[5, 3, 9, 1, 7]", "[ 5,3,9,1,7 ]"},
        // Each element less its index is 0 (false): the search goes on to the third call.
        {"find", "array_find_index(a, 100001)", "[0, 1, 2, 3, 4]", "[ 0,1,2,3,4 ]"},
        {"string", "string_foreach(\"abcde\", 100009)", "[5, 3, 9, 1, 7]", "[ 5,3,9,1,7 ]"},
    };
    std::string body;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        const std::string n = c.name;
        body += Set("calls", "0") + Set("a", c.array);
        body += TryShow(n, n, Drop(c.call) + Show(n + " not reached", "0"));
        body += Show(n + " calls", "calls") + Show(n + " array", "a");
        expected.insert(expected.end(), {n + " caught third", n + " calls 3", n + " array " + c.shown});
    }
    body += Set("a", "[5, 3, 9, 1, 7]") + Drop("array_sort(a, 100000)") + Show("after", "a");
    expected.push_back("after [ 1,3,5,7,9 ]");
    EntryRunResult r = Play(Game("throw.win", Global(body)), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), expected) << r.output;
}

// The sort works on copies: an array that the compare function shortened is left as the function left it; one
// whose element the function overwrote (its length unchanged) gets the sorted copies of its old values back.
TEST_F(Callbacks, ACompareFunctionThatChangesTheArray) {
    std::string body = Set("a", "[5, 3, 9, 1, 7]") + Drop("array_sort(a, 100002)") + Show("shrunk", "a") +
                       Set("a", "[5, 3, 9, 1, 7]") + Drop("array_sort(a, 100003)") + Show("written", "a");
    EntryRunResult r = Play(Game("change.win", Global(body)), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"shrunk [  ]", "written [ 1,3,5,7,9 ]"})) << r.output;
}

// A method bound to a struct runs with the struct as self, with a local of its own or none, for every callback
// built-in; a compare function that sorts another array with a function of its own nests a second walk in the
// first.
TEST_F(Callbacks, MethodsWithTheirOwnSelfAndNestedSorts) {
    struct Case {
        const char* name;
        std::string call;
        const char* shown; // what is printed after the call: "a", or the call's result
        const char* value;
    } cases[] = {
        {"sort_local", "array_sort(a, method(s, 100004))", "a", "[ 9,7,5,3,1 ]"},
        {"sort_bare", "array_sort(a, method(s, 100005))", "a", "[ 9,7,5,3,1 ]"},
        // (element - index) * -1, and (total - element) * -1 from 0.
        {"map_local", "array_map(a, method(s, 100004))", "", "[ -5,-2,-7,2,-3 ]"},
        {"map_bare", "array_map(a, method(s, 100005))", "", "[ -5,-2,-7,2,-3 ]"},
        {"reduce", "array_reduce(a, method(s, 100005), 0)", "", "17"},
    };
    std::string body = Set("s", "@@NewObject@@(\"dir\", -1)");
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        body += Set("a", "[5, 3, 9, 1, 7]");
        if (std::string(c.shown) == "a")
            body += Drop(c.call) + Show(c.name, "a");
        else
            body += Show(c.name, c.call);
        expected.push_back(std::string(c.name) + " " + c.value);
    }
    body += Set("a", "[5, 3, 9, 1, 7]") + Set("inner", "[4, 2, 8, 6]") + Drop("array_sort(a, 100006)") +
            Show("outer", "a") + Show("inner", "inner");
    expected.insert(expected.end(), {"outer [ 1,3,5,7,9 ]", "inner [ 2,4,6,8 ]"});
    EntryRunResult r = Play(Game("methods.win", Global(body)), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), expected) << r.output;
}

// The walks over a text's characters and a struct's members call a bound method with its struct as self.
TEST_F(Callbacks, TheTextAndStructWalksCallAMethodWithItsSelf) {
    std::string body = Set("t", "@@NewObject@@(\"items\", [])") + Drop("string_foreach(\"abc\", method(t, 100007))") +
                       Drop("struct_foreach(@@NewObject@@(\"k\", 1), method(t, 100007))") +
                       Show("items", "struct_get(t, \"items\")");
    EntryRunResult r = Play(Game("walks.win", Global(body)), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"items [ \"a\",\"b\",\"c\",\"k\" ]"})) << r.output;
}

// The JSON filters are called for every value (the read filter leaves first), with a bound method's struct as
// self.
TEST_F(Callbacks, JSONFiltersCallAMethodWithItsSelf) {
    std::string body = Set("t", "@@NewObject@@(\"items\", [])") + Set("u", "@@NewObject@@(\"items\", [])") +
                       Show("read", "json_parse(\"[7, [8]]\", method(t, 100008))") +
                       Show("read keys", "struct_get(t, \"items\")") +
                       Show("written", "json_stringify([7, [8]], false, method(u, 100008))") +
                       Show("written keys", "struct_get(u, \"items\")");
    EntryRunResult r = Play(Game("json.win", Global(body)), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"read [ 7,[ 8 ] ]", "read keys [ \"0\",\"1\",\"0\",\"\" ]",
                                                         "written [7.0,[8.0]]",
                                                         "written keys [ \"\",\"0\",\"1\",\"0\" ]"}))
        << r.output;
}

} // namespace
