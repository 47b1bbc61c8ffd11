// Script calls in a running game: a loop whose body calls a script that keeps its argument in a local, for more
// passes than the loop step runs before it looks at its body again; a method called on a struct in such a loop;
// recursion through a script with a local; a script and a struct method held in locals, called by callv; a script
// without Locals of its own keeping its argument in its caller's; recursion and a struct method that read their
// argument as "argument0".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

using namespace gamesrc;

namespace {

using Calls = GameRun;

// local.name = 0.
std::string Zero(const std::string& name) {
    return "    push.i.e 0\n    conv.i.v\n    pop.v.v local." + name + "\n";
}

// Runs the body 1000 times, local.i counting from 0 to 999; the loop's labels start with `label`.
std::string Loop1000(const std::string& label, const std::string& body) {
    return Zero("i") + label + "_top:\n    push.l.v local.i\n    push.i 1000\n    set.i.v lt\n    bf " + label +
           "_done\n" + body + "    push.l.v local.i\n    push.i.e 1\n    add.i.v\n    pop.v.v local.i\n    b " + label +
           "_top\n" + label + "_done:\n";
}

std::string Source() {
    return R"(
.code bvl_Script_twice args=1 locals=1
.script bvl_Script_twice
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.y
    push.l.v local.y
    add.v.v
    ret.v
.code bvl_Script_addn args=1 locals=1
.script bvl_Script_addn
    push.v argscope.#0
    pop.v.v local.y
    push.v self.n
    push.l.v local.y
    add.v.v
    pop.v.v self.n
    exit.i
.code bvl_Script_fib args=1 locals=1
.script bvl_Script_fib
    push.v argscope.#0
    pop.v.v local.k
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
    push.v argscope.#0
    pop.v.v local.z
    push.l.v local.z
    push.l.v local.z
    add.v.v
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
)" + Zero("s") +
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
)") + R"(
    push.l.v local.o
    push.v stacktop.n
)" + Print() +
           R"(
    push.i 15
    conv.i.v
    call.i bvl_Script_fib 1
)" + Print() +
           R"(
    push.i 100000
    conv.i.v
    pop.v.v local.f
    pushref.i 0x050186a1
    pop.v.v local.g
)" + Zero("s") +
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
           R"(
    push.l.v local.o
    push.v stacktop.n
)" + Print() +
           R"(
    push.i 21
    conv.i.v
    call.i bvl_Script_shared 1
)" + Print() +
           R"(
    push.i 100
    conv.i.v
    call.i bvl_Script_tri 1
)" + Print() +
           R"(
    push.i.e 5
    conv.i.v
    push.l.v local.o
    pushref.i 0x050186a5
    callv.v 1
    popz.v
    push.l.v local.o
    push.v stacktop.n
)" + Print() +
           End();
}

TEST_F(Calls, LoopsOfCallsAndRecursionGiveTheirSums) {
    EntryRunResult r = Play(Game("calls.win", Source(), kControllerRoom));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"999000", "499500", "610", "999000", "999000", "42", "5050", "999005"}))
        << r.output;
}

}  // namespace
