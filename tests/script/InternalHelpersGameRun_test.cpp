// Games that call the helpers the language's compiler emits (typeof, delete, new, self and other as structs, the
// global scope, instances by target, accessor properties, null values, test failures) the way compiled code calls
// them, through the built player; the values they show are read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/RoomRun.h"
#include "tests/game/ScriptRun.h"

namespace {

using InternalHelpersGameRun = ScriptRun;

// Shows the top of the stack with the marker (the asm form of show()).
const char* const kShowTop = "asm push.s \"> {0}\"\nasm conv.s.v\nasm call.i show_debug_message 2\nasm popz.v\n";

// Script 100000 returns 42 (a getter); script 100001 shows "set" and its argument (a setter).
const char* const kAccessors = R"(.code bvl_Script_get_x
.script bvl_Script_get_x
    push.i 42
    conv.i.v
    ret.v
.code bvl_Script_set_x
.script bvl_Script_set_x
    push.v builtin.argument0
    push.s "> set {0}"
    conv.s.v
    call.i show_debug_message 2
    popz.v
    push.i 0
    conv.i.v
    ret.v
)";

TEST_F(InternalHelpersGameRun, TypeofNamesEachKindAndDeleteLeavesTheVariable) {
    EntryRunResult r = RunScript(R"(
show(@@typeof@@(1))
show(@@typeof@@(0.5))
show(@@typeof@@("text"))
show(@@typeof@@(""))
show(@@typeof@@(true))
show(@@typeof@@(int64(5)))
show(@@typeof@@(ds_list_create()))
show(@@typeof@@(ds_map_find_value(ds_map_create(), "none")))
show(@@typeof@@(@@Null@@()))
show(@@typeof@@(@@NullObject@@()))
show(@@typeof@@(@@NewObject@@("a", 1)))
show(@@typeof@@(@@GlobalScope@@()))
show(@@typeof@@(method(-1, 100000)))
show(@@typeof@@(array_create(2)))
show(@@typeof@@(ptr(0)))
a = array_create(3, 7)
show(@@delete@@(a))
show(a)
)",
                                 kAccessors);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"number", "number", "string", "string", "boolean", "number", "number",
                                                  "undefined", "object", "object", "object", "object", "function",
                                                  "[[unknown]]", "[[unknown]]", "undefined", "[ 7,7,7 ]"}));
}

// The global scope as a struct reads and writes the globals; a property made of a getter and a setter runs them.
TEST_F(InternalHelpersGameRun, TheGlobalScopeAndAccessorPropertiesGoThroughTheirStructs) {
    EntryRunResult r = RunScript(std::string(R"(
five = 5
gs = @@GlobalScope@@()
asm push.v global.gs
asm push.v stacktop.five
)") + kShowTop + R"(
asm push.i 6
asm conv.i.v
asm push.v global.gs
asm pop.v.v stacktop.six
show(six)
o = @@NewObject@@("x", @@NewProperty@@(method(-1, 100001), method(-1, 100000)), "y", 1)
asm push.v global.o
asm push.v stacktop.x
)" + kShowTop + R"(
asm push.i 5
asm conv.i.v
asm push.v global.o
asm pop.v.v stacktop.x
asm push.v global.o
asm push.v stacktop.x
)" + kShowTop + R"(
asm push.v global.o
asm push.v stacktop.y
)" + kShowTop,
                                 kAccessors);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"5", "6", "42", "set 5", "42", "1"}));
}

// In an instance's Step: self and other are the instance; a target finds its first instance.
TEST_F(InternalHelpersGameRun, SelfOtherAndInstancesByTargetAreStructsOfTheInstances) {
    const std::string showId = "asm push.v stacktop.id\n" + std::string(kShowTop);
    EntryRunResult r = RoomRun(dir_, "helpers",
                               {{3, 0,
                                 WithShow("asm push.v self.id\n" + std::string(kShowTop) + R"(
t = @@This@@()
show(@@typeof@@(t))
asm push.v global.t
)" + showId + "o = @@Other@@()\nasm push.v global.o\n" +
                                          showId + "g = @@GetInstance@@(100002)\nasm push.v global.g\n" + showId +
                                          "g = @@GetInstance@@(-3)\nasm push.v global.g\n" + showId +
                                          "g = @@GetInstance@@(-1)\nasm push.v global.g\n" + showId + "game_end()\n")}},
                               2);
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> shown = Shown(r);
    ASSERT_GE(shown.size(), 7u) << r.output;
    // The first instance to step: itself as self and other, 100002 by id, the first of all (100001) by -3.
    EXPECT_EQ(std::vector<std::string>(shown.begin(), shown.begin() + 7),
              (std::vector<std::string>{"ref instance 100001", "object", "ref instance 100001", "ref instance 100001",
                                        "ref instance 100002", "ref instance 100001", "ref instance 100001"}));
}

TEST_F(InternalHelpersGameRun, NewOnWhatIsNoConstructorAndTestFailuresEndTheGame) {
    ExpectErrors("", {{"@@new@@(5)", "Trying to construct something which isn't an object"},
                      {"@@new@@(@@NewObject@@())", "Trying to construct something that isn't a function"},
                      {"@@new@@(\"text\")", "Trying to construct something which isn't an object"},
                      {"testFailed(\"50% of %d and %s\")", "50% of %d and %s"}});
}

} // namespace
