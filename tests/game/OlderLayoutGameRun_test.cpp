// A game of the older code layout (GEN8 version 14: older opcodes, 8-byte code entries, 12-byte variable and
// function tables) run through the built player: statement-level calls whose results are discarded, scripts with
// arguments and results, globals and instance variables, strings, comparisons and branches, and names that the game
// looks up while it runs.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/GameRun.h"

using namespace gamesrc;

namespace {

using OlderLayout = GameRun;

std::string Source() {
    return R"(
.version 14
.code bvl_Script_greet
.script bvl_Script_greet
    push.s "> hello, "
    conv.s.v
    push.v builtin.argument0
    add.v.v
    call.i show_debug_message 1
    popz.v
    exit.i
.code bvl_Script_twice
.script bvl_Script_twice
    push.v builtin.argument0
    push.v builtin.argument0
    add.v.v
    ret.v
.code ctl_create
    push.s "world"
    conv.s.v
    call.i bvl_Script_greet 1
    popz.v
    push.i 20
    conv.i.v
    pop.v.v global.count
    push.v global.count
    call.i bvl_Script_twice 1
    pop.v.v global.count
    push.v global.count
)" + Print() + R"(
    push.s "hp"
    conv.s.v
    pop.v.v self.label
    push.v self.label
    push.s "="
    conv.s.v
    add.v.v
    push.v global.count
    call.i bvl_Script_twice 1
    call.i string 1
    add.v.v
)" + Print() + R"(
    push.s "> con"
    push.s "cat"
    add.s.s
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.v global.count
    push.i 40
    set.i.v eq
    bf unequal
)" + Say("equal") + R"(
    b compared
unequal:
)" + Say("unequal") + R"(
compared:
    push.v global.count
    push.i 41
    set.i.v lt
    bf done
)" + Say("below") + R"(
done:
    ; a name first met while the game runs gets an id of its own, and a bound one is found by its name
    push.i 7
    conv.i.v
    push.s "late"
    conv.s.v
    call.i variable_global_set 2
    popz.v
    push.v global.count
)" + Print() + R"(
    push.s "count"
    conv.s.v
    call.i variable_global_get 1
)" + Print() + R"(
    push.s "late"
    conv.s.v
    call.i variable_global_get 1
)" + Print() + End() + R"(
    exit.i
)";
}

bool Contains(const std::vector<uint8_t>& bytes, uint32_t word) {
    uint8_t w[4];
    std::memcpy(w, &word, 4);
    for (size_t i = 0; i + 4 <= bytes.size(); i++)
        if (std::memcmp(bytes.data() + i, w, 4) == 0) return true;
    return false;
}

TEST_F(OlderLayout, StatementCallsGlobalsAndStringsRun) {
    const std::string game = Game("data.win", Source(), kControllerRoom);
    std::ifstream in(game, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // The file holds the older opcodes: popz.v and call.i as the older table writes them, and no newer popz.v.
    ASSERT_TRUE(Contains(bytes, 0x9f050000u));
    ASSERT_TRUE(Contains(bytes, 0xda020001u));
    ASSERT_FALSE(Contains(bytes, 0x9e050000u));

    const EntryRunResult r = Play(game, {"-headless"});
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"hello, world", "40", "hp=80", "concat", "equal", "below", "40", "40", "7"}))
        << r.output;
    EXPECT_EQ(r.output.find("Illegal instruction"), std::string::npos) << r.output;
}

// Locals of an older-layout game, whose code entries carry no locals count: a loop counter in an object event,
// passed to a script whose own loop counter has the same name (one id in the older variable table), a recursive
// script that reads its local after the call returns (its locals held as slots, and in a Locals object where it
// indexes a local array), and the loop's script called as a method value.
std::string LocalsSource() {
    return R"(
.version 14
.code bvl_Script_fact
.script bvl_Script_fact
    push.v builtin.argument0
    pop.v.v local.n
    push.v local.n
    push.i 1
    set.i.v le
    bf recurse
    push.i 1
    conv.i.v
    ret.v
recurse:
    push.v local.n
    push.i 1
    sub.i.v
    call.i bvl_Script_fact 1
    push.v local.n
    mul.v.v
    ret.v
.code bvl_Script_sum
.script bvl_Script_sum
    push.i 0
    conv.i.v
    pop.v.v local.total
    push.i 1
    conv.i.v
    pop.v.v local.i
next:
    push.v local.i
    push.v builtin.argument0
    set.v.v le
    bf summed
    push.v local.total
    push.v local.i
    add.v.v
    pop.v.v local.total
    push.v local.i
    push.i 1
    add.i.v
    pop.v.v local.i
    b next
summed:
    push.v local.total
    ret.v
.code bvl_Script_tri
.script bvl_Script_tri
    ; an element of a local array: the call's locals live in a Locals object
    push.v builtin.argument0
    push.i 0
    pop.v.v local.a[]
    push.i 0
    conv.i.v
    pop.v.v local.r
    push.v builtin.argument0
    push.i 1
    set.i.v gt
    bf last
    push.v builtin.argument0
    push.i 1
    sub.i.v
    call.i bvl_Script_tri 1
    pop.v.v local.r
last:
    push.i 0
    push.v local.a[]
    push.v local.r
    add.v.v
    ret.v
.code ctl_create
    push.i 1
    conv.i.v
    pop.v.v local.i
loop:
    push.v local.i
    push.i 4
    set.i.v le
    bf looped
    push.v local.i
    call.i bvl_Script_sum 1
    push.v local.i
    push.s "> {0}:{1}"
    conv.s.v
    call.i show_debug_message 3
    popz.v
    push.v local.i
    push.i 1
    add.i.v
    pop.v.v local.i
    b loop
looped:
    push.v local.i
)" + Print() + R"(
    push.i 5
    conv.i.v
    call.i bvl_Script_fact 1
)" + Print() + R"(
    push.i 4
    conv.i.v
    call.i bvl_Script_tri 1
)" + Print() + R"(
    ; bvl_Script_sum is script 100001: callv makes it a method value of the number
    push.i 100001
    conv.i.v
    pop.v.v local.f
    push.v local.i
    push.i -1
    conv.i.v
    push.v local.f
    callv.v 1
    push.v local.i
    push.s "> {0}:{1}"
    conv.s.v
    call.i show_debug_message 3
    popz.v
)" + End() + R"(
    exit.i
)";
}

TEST_F(OlderLayout, LocalsKeepTheirValuesPerCallInScriptsEventsAndMethods) {
    const EntryRunResult r = Play(Game("data.win", LocalsSource(), kControllerRoom), {"-headless"});
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"1:1", "2:3", "3:6", "4:10", "5", "120", "10", "5:15"}))
        << r.output;
    EXPECT_EQ(r.output.find("not set before reading"), std::string::npos) << r.output;
}

}  // namespace
