// Script calls in a running game: a loop whose body calls a script that keeps its argument in a local, for more
// passes than the loop step runs before it looks at its body again; a method called on a struct in such a loop;
// recursion through a script with a local; a script and a struct method held in locals, called by callv; a script
// without Locals of its own keeping its argument in its caller's; recursion and a struct method that read their
// argument as "argument0"; a script of three arguments called with constants and a counter pushed before the call;
// a script's arithmetic that starts from two of its arguments and has constant steps;
// the Step event of several instances calling scripts with locals, one of which throws into the event's try; Step
// events whose loops call a script in their body and in their test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"
#include "tests/script/VM_Snippets.h"

using namespace gamesrc;

namespace {

using Calls = GameRun;

// Runs the body 1000 times, local.i counting from 0 to 999; the loop's labels start with `label`.
std::string Loop1000(const std::string& label, const std::string& body) {
    return SetLocal("i", 0) + label + "_top:\n" + WhileBelow("i", 1000, label + "_done") + body + Inc("i") + "    b " +
           label + "_top\n" + label + "_done:\n";
}

// local.name = the script's first argument.
std::string KeepArgument(const std::string& name) {
    return "    push.v argscope.#0\n    pop.v.v local." + name + "\n";
}

// Pushes local.name + local.name.
std::string Doubled(const std::string& name) {
    return "    push.l.v local." + name + "\n    push.l.v local." + name + "\n    add.v.v\n";
}

// bvl_Script_twice(y): its argument kept in a local and doubled.
std::string Twice() {
    return "\n.code bvl_Script_twice args=1 locals=1\n.script bvl_Script_twice\n" + KeepArgument("y") + Doubled("y") +
           "    ret.v\n";
}

// Prints what the script returns for the whole number arg.
std::string PrintCall(const std::string& script, int arg) {
    return "    push.i " + std::to_string(arg) + "\n    conv.i.v\n    call.i " + script + " 1\n" + Print();
}

// Prints local.o.n.
std::string PrintN() {
    return "    push.l.v local.o\n    push.v stacktop.n\n" + Print();
}

std::string Source() {
    return Twice() + R"(
.code bvl_Script_addn args=1 locals=1
.script bvl_Script_addn
)" + KeepArgument("y") +
           R"(
    push.v self.n
    push.l.v local.y
    add.v.v
    pop.v.v self.n
    exit.i
.code bvl_Script_fib args=1 locals=1
.script bvl_Script_fib
)" + KeepArgument("k") +
           R"(
    push.l.v local.k
    push.i 2
    set.i.v lt
    bf rec
    push.l.v local.k
    ret.v
rec:
    push.l.v local.k
    push.i.e 1
    sub.i.v
    call.i bvl_Script_fib 1
    push.l.v local.k
    push.i.e 2
    sub.i.v
    call.i bvl_Script_fib 1
    add.v.v
    ret.v
.code bvl_Script_shared args=1 flags=4
.script bvl_Script_shared
)" + KeepArgument("z") +
           Doubled("z") + R"(
    pop.v.v local.z
    push.l.v local.z
    ret.v
.code bvl_Script_tri args=1
.script bvl_Script_tri
    push.v argument.argument0
    push.i 1
    set.i.v lt
    bf tri_more
    push.v argument.argument0
    ret.v
tri_more:
    push.v argument.argument0
    push.i.e 1
    sub.i.v
    call.i bvl_Script_tri 1
    push.v argument.argument0
    add.v.v
    ret.v
.code bvl_Script_addn_named args=1
.script bvl_Script_addn_named
    push.v self.n
    push.v argument.argument0
    add.v.v
    pop.v.v self.n
    exit.i
.code ctl_create locals=6
)" + SetLocal("s", 0) +
           Loop1000("loop", R"(
    push.l.v local.s
    push.l.v local.i
    call.i bvl_Script_twice 1
    add.v.v
    pop.v.v local.s
)") + R"(
    push.l.v local.s
)" + Print() +
           R"(
    push.i.e 0
    conv.i.v
    push.s "n"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v local.o
)" + Loop1000("method", R"(
    push.l.v local.i
    push.l.v local.o
    pushref.i 0x050186a1
    callv.v 1
    popz.v
)") + PrintN() +
           PrintCall("bvl_Script_fib", 15) + R"(
    push.i 100000
    conv.i.v
    pop.v.v local.f
    pushref.i 0x050186a1
    pop.v.v local.g
)" + SetLocal("s", 0) +
           Loop1000("held", R"(
    push.l.v local.s
    push.l.v local.i
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    add.v.v
    pop.v.v local.s
    push.l.v local.i
    push.l.v local.o
    push.l.v local.g
    callv.v 1
    popz.v
)") + R"(
    push.l.v local.s
)" + Print() +
           PrintN() + PrintCall("bvl_Script_shared", 21) + PrintCall("bvl_Script_tri", 100) + R"(
    push.i.e 5
    conv.i.v
    push.l.v local.o
    pushref.i 0x050186a5
    callv.v 1
    popz.v
)" + PrintN() +
           End();
}

TEST_F(Calls, LoopsOfCallsAndRecursionGiveTheirSums) {
    EntryRunResult r = Play(Game("calls.win", Source(), kControllerRoom));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"999000", "499500", "610", "999000", "999000", "42", "5050", "999005"}))
        << r.output;
}

// Callees whose results the caller drops or takes at once, entered and left the quick way: one without
// arguments, one given fewer arguments than it takes (the missing one undefined), one that stores its argument
// into a local and exits, called directly and through a local by callv, 1000 times each.
std::string ResultsSource() {
    return R"(
.code bvl_Script_seven
.script bvl_Script_seven
    push.i.e 7
    conv.i.v
    ret.v
.code bvl_Script_second args=2
.script bvl_Script_second
    push.v argscope.#1
    call.i is_undefined 1
    ret.v
.code bvl_Script_store args=1 locals=1
.script bvl_Script_store
)" + KeepArgument("y") +
           R"(
    exit.i
.code ctl_create locals=3
    push.i 100001
    conv.i.v
    pop.v.v local.f
)" + SetLocal("s", 0) +
           Loop1000("loop", R"(
    call.i bvl_Script_seven 0
    popz.v
    push.l.v local.i
    call.i bvl_Script_store 1
    popz.v
    push.l.v local.s
    call.i bvl_Script_seven 0
    add.v.v
    push.l.v local.i
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    add.v.v
    pop.v.v local.s
)") + R"(
    push.l.v local.s
)" + Print() +
           R"(
    push.i.e 3
    conv.i.v
    call.i bvl_Script_store 1
    call.i is_undefined 1
)" + Print() +
           End();
}

TEST_F(Calls, ResultsDroppedOrTakenAtOnceAndCalleesGivenTooFewArguments) {
    EntryRunResult r = Play(Game("results.win", ResultsSource(), kControllerRoom));
    EXPECT_EQ(r.status, 0) << r.output;
    // 1000 times 7, and 1000 times 1 for the undefined second argument; exit returns undefined.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"8000", "1"})) << r.output;
}

// A script of three arguments called in a loop with two whole constants and the loop's counter pushed right
// before the call, and through a script that passes its own argument on the same way.
std::string ThreeArgumentsSource() {
    return R"(
.code bvl_Script_three args=3
.script bvl_Script_three
    push.v argscope.#0
    push.i.e 2
    mul.i.v
    push.v argscope.#1
    add.v.v
    push.v argscope.#2
    sub.v.v
    ret.v
.code bvl_Script_relay args=1
.script bvl_Script_relay
    push.i.e 1
    conv.i.v
    push.i 3
    conv.i.v
    push.v argscope.#0
    call.i bvl_Script_three 3
    ret.v
.code ctl_create locals=2
)" + SetLocal("s", 0) +
           Loop1000("three", R"(
    push.l.v local.s
    push.i.e 1
    conv.i.v
    push.i.e 3
    conv.i.v
    push.l.v local.i
    call.i bvl_Script_three 3
    add.v.v
    pop.v.v local.s
)") + R"(
    push.l.v local.s
)" + Print() +
           SetLocal("s", 0) + Loop1000("relay", R"(
    push.l.v local.s
    push.l.v local.i
    call.i bvl_Script_relay 1
    add.v.v
    pop.v.v local.s
)") + R"(
    push.l.v local.s
)" + Print() +
           End();
}

TEST_F(Calls, ThreeArgumentCallsInALoopGiveTheirSums) {
    EntryRunResult r = Play(Game("three.win", ThreeArgumentsSource(), kControllerRoom));
    EXPECT_EQ(r.status, 0) << r.output;
    // 2i + 3 - 1 for i from 0 to 999, twice.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"1001000", "1001000"})) << r.output;
}

// A script whose arithmetic on its arguments starts from two of them and has constant steps in the middle and at
// the end, (a + b) * 2 - c + 0.5, called in a loop with the counter and two constants, and once with numbers that
// are not whole.
std::string ChainSource() {
    return R"(
.code bvl_Script_chain args=3
.script bvl_Script_chain
    push.v argscope.#0
    push.v argscope.#1
    add.v.v
    push.i.e 2
    mul.i.v
    push.v argscope.#2
    sub.v.v
    push.d 0.5
    add.d.v
    ret.v
.code ctl_create locals=2
)" + SetLocal("s", 0) +
           Loop1000("chain", R"(
    push.l.v local.s
    push.i.e 1
    conv.i.v
    push.i.e 3
    conv.i.v
    push.l.v local.i
    call.i bvl_Script_chain 3
    add.v.v
    pop.v.v local.s
)") + R"(
    push.l.v local.s
)" + Print() + R"(
    push.d 0.5
    conv.d.v
    push.i.e 3
    conv.i.v
    push.d 0.25
    conv.d.v
    call.i bvl_Script_chain 3
)" + Print() +
           End();
}

TEST_F(Calls, AScriptsChainOfArithmeticFromTwoArgumentsGivesItsSums) {
    EntryRunResult r = Play(Game("chain.win", ChainSource(), kControllerRoom));
    EXPECT_EQ(r.status, 0) << r.output;
    // (i + 3) * 2 - 1 + 0.5 for i from 0 to 999; then (0.25 + 3) * 2 - 0.5 + 0.5.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"1004500", "6.50"})) << r.output;
}

// The controller: its Create sets global.sum and global.steps to 0, its End Step prints global.sum after five steps
// and ends the game.
std::string Controller() {
    return R"(
.code ctl_create
    push.i.e 0
    conv.i.v
    pop.v.v global.sum
    push.i.e 0
    conv.i.v
    pop.v.v global.steps
.code ctl_endstep
    push.v global.steps
    push.i.e 1
    add.i.v
    pop.v.v global.steps
    push.v global.steps
    push.i.e 5
    set.i.v lt
    bt wait
    push.v global.sum
)" + Print() +
           End() + "wait:\n";
}

// The controller and three instances of one walker object, whose Step is walker_step (the event pass runs the
// walkers as a batch).
const char* const kWalkers = R"(
object obj_walker
  event 3 0 walker_step
object obj_ctl
  event 0 0 ctl_create
  event 3 2 ctl_endstep
room rm 64 64 30
  instance obj_ctl 0 0
  instance obj_walker 0 0
  instance obj_walker 8 0
  instance obj_walker 16 0
)";

// The Step event of three walkers keeps a number in a local, calls a script that keeps its argument in a local and
// doubles it, a script whose with over a struct stores into its local, and, inside a try, a script with a local that
// throws; after each the event reads and stores its own locals, and adds them to the sum.
std::string StepCallsSource() {
    return Twice() + LocalsAfterCallScripts("") + "\n.code walker_step locals=3\n" + SetLocal("a", 3) +
           R"(
    push.l.v local.a
    call.i bvl_Script_twice 1
    push.l.v local.a
    call.i bvl_Script_with_kept 1
    add.v.v
    pop.v.v local.b
)" + TryCatch("t", "    push.l.v local.a\n    call.i bvl_Script_throw_kept 1\n    popz.v\n") +
           R"(
    push.v global.sum
    push.l.v local.b
    add.v.v
    push.l.v local.e
    add.v.v
    push.l.v local.a
    add.v.v
    pop.v.v global.sum
)" + Controller();
}

TEST_F(Calls, StepEventsOfSeveralInstancesCallScriptsWithLocals) {
    EntryRunResult r = Play(Game("stepcalls.win", StepCallsSource(), kWalkers));
    EXPECT_EQ(r.status, 0) << r.output;
    // Each instance each step: 6 + 4 + 4 + 3; three instances, five steps.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"255"})) << r.output;
}

// The Step event of three walkers runs two loops that call a script: one adding twice(i) into a local for i from 0
// to 9, and one whose test is twice(j) < 8, counting j up to 4. Each pass of the first comes back to its step from
// the call's return; the second's call is its test. Both results go into the sum.
std::string StepLoopCallsSource() {
    return Twice() + ".code walker_step locals=3\n" + SetLocal("s", 0) + SetLocal("i", 0) +
           "sum_top:\n" + WhileBelow("i", 10, "sum_done") + R"(    push.l.v local.s
    push.l.v local.i
    call.i bvl_Script_twice 1
    add.v.v
    pop.v.v local.s
)" + Inc("i") + "    b sum_top\nsum_done:\n" +
           SetLocal("j", 0) + R"(count_top:
    push.l.v local.j
    call.i bvl_Script_twice 1
    push.i 8
    set.i.v lt
    bf count_done
)" + Inc("j") + R"(    b count_top
count_done:
    push.v global.sum
    push.l.v local.s
    add.v.v
    push.l.v local.j
    add.v.v
    pop.v.v global.sum
)" + Controller();
}

TEST_F(Calls, StepEventLoopsThatCallAScriptGiveTheirSums) {
    EntryRunResult r = Play(Game("steploopcalls.win", StepLoopCallsSource(), kWalkers));
    EXPECT_EQ(r.status, 0) << r.output;
    // Each instance each step: 90 + 4; three instances, five steps.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"1410"})) << r.output;
}

}  // namespace
