// A game that asks about its own scripts (whether they exist, their names, from ids, handles and methods) and
// reads its call stack from inside a script, through the built player; the values it shows are read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/ScriptRun.h"

namespace {

using ScriptsGameRun = ScriptRun;

// Script 100000 (probe) returns the call stack, to the depth of its argument when it has one; script 100001 (outer)
// calls it with no argument and returns what it gave.
const char* const kScripts = R"(.code bvl_Script_probe
.script bvl_Script_probe
    push.v builtin.argument_count
    push.i 0
    set.i.v eq
    bf limited
    call.i debug_get_callstack 0
    ret.v
limited:
    push.v builtin.argument0
    call.i debug_get_callstack 1
    ret.v
.code bvl_Script_outer
.script bvl_Script_outer
    call.i bvl_Script_probe 0
    ret.v
)";

TEST_F(ScriptsGameRun, ScriptsAreFoundByIdHandleAndMethod) {
    EntryRunResult r = RunScript(R"(
show(script_exists(100000))
show(script_exists(100001))
show(script_exists(100002))
show(script_exists(1))
show(script_exists(-1))
show(script_exists(method(-1, 100000)))
show(script_exists(ds_list_create()))
show(script_exists(asset_get_index("outer")))
show(script_get_name(100000))
show(script_get_name(100001))
show(script_get_name(method(-1, 100001)))
show(script_get_name(asset_get_index("probe")))
show(script_get_name(-1))
show(script_get_name(100002))
)",
                                 kScripts);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"1", "1", "0", "1", "0", "0", "0", "1", "probe", "outer", "outer",
                                                   "probe", "<undefined>", "<undefined>"}));
}

// From the innermost call outwards, ending with the number 0; a depth keeps only the innermost positions.
TEST_F(ScriptsGameRun, TheCallStackListsTheCallsFromTheInnermost) {
    EntryRunResult r = RunScript(R"(
s = bvl_Script_outer()
show(array_length(s))
show(s)
show(bvl_Script_probe(1))
show(array_length(bvl_Script_probe(0)))
)",
                                 kScripts);
    EXPECT_EQ(r.status, 0) << r.output;
    // Assembled code carries no line numbers, so each position is its code's name alone.
    const std::string whole = "[ \"bvl_Script_probe\",\"bvl_Script_outer\",\"bvl_GlobalScript_main\",0 ]";
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"4", whole, "[ \"bvl_Script_probe\",0 ]", "1"}));
}

}  // namespace
