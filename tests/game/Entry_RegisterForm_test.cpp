// Loops of a game's events that the interpreter runs in its register form, played in the player: an instance's
// own and built-in variables, a global, a local array, a 2-D array and a struct's field, strings built and
// compared, integer quotients and doubles, and an error raised inside such a loop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

using namespace gamesrc;

namespace {

using RegisterForm = GameRun;

// for (V = 0; V < COUNT; V++) { BODY }, over local.V (local.i unless given).
std::string Loop(const std::string& label, int count, const std::string& body, const std::string& v = "i") {
    const std::string local = "local." + v;
    return "    push.i.e 0\n    conv.i.v\n    pop.v.v " + local + "\n" + label + "_top:\n    push.l.v " + local +
           "\n    push.i " + std::to_string(count) + "\n    set.i.v lt\n    bf " + label + "_done\n" + body +
           "    push.l.v " + local + "\n    push.i.e 1\n    add.i.v\n    pop.v.v " + local + "\n    b " + label +
           "_top\n" + label + "_done:\n";
}

// try { BODY } catch (e) { show e.message }, over local.e, with the labels caught and after (where both go on).
std::string TryShowingTheMessage(const std::string& body) {
    return "    push.i -1\n    conv.i.v\n    push.i @caught\n    conv.i.v\n    call.i @@try_hook@@ 2\n    popz.v\n" +
           body +
           "    call.i @@try_unhook@@ 0\n    popz.v\n    b after\ncaught:\n    pop.v.v local.e\n"
           "    call.i @@try_unhook@@ 0\n    popz.v\n    call.i @@finish_catch@@ 0\n    popz.v\n"
           "    push.l.v local.e\n    push.v stacktop.message\n" +
           Print() + "after:\n";
}

// g[i, j] (pushaf twice), and g[i, j] = the value on the stack (pushac, popaf).
const std::string kReadIJ = "    push.v local.g\n    push.l.v local.i\n    conv.v.i\n    pushaf.e\n"
                            "    push.l.v local.j\n    conv.v.i\n    pushaf.e\n";
const std::string kWriteIJ = "    push.v local.g\n    push.l.v local.i\n    conv.v.i\n    pushac.e\n"
                             "    push.l.v local.j\n    conv.v.i\n    popaf.e\n";

}  // namespace

TEST_F(RegisterForm, EventLoopsOverInstanceGlobalArrayAndStructValues) {
    const std::string source = R"(
.code ctl_create locals=4
    push.i.e 0
    conv.i.v
    pop.v.v self.total
    push.i.e 0
    conv.i.v
    pop.v.v global.steps
    call.i @@NewObject@@ 0
    pop.v.v local.o
    push.i.e 0
    conv.i.v
    push.l.v local.o
    pop.v.v stacktop.n
)" + Loop("a", 1000, R"(    push.v self.total
    push.l.v local.i
    push.i.e 3
    mod.i.v
    add.v.v
    pop.v.v self.total
    push.v global.steps
    push.i.e 2
    add.i.v
    pop.v.v global.steps
    push.l.v local.i
    push.i.e 2
    mul.i.v
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
)") + R"(    push.i.e 0
    conv.i.v
    pop.v.v local.s
)" + Loop("b", 100, R"(    push.l.v local.s
    push.l.v local.i
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v local.s
    push.l.v local.o
    push.v stacktop.n
    push.l.v local.i
    add.v.v
    push.l.v local.o
    pop.v.v stacktop.n
)") + "    push.v self.total\n" + Print() + "    push.v global.steps\n" + Print() + "    push.l.v local.s\n" +
                               Print() + "    push.l.v local.o\n    push.v stacktop.n\n" + Print() + End();
    EntryRunResult r = Play(Game("loops.win", source, kControllerRoom), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    // sum of i mod 3 below 1,000; 1,000 steps of 2; twice the sum below 100; the sum below 100.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"999", "2000", "9900", "4950"})) << r.output;
}

TEST_F(RegisterForm, EventLoopsOverTheInstancesBuiltInVariables) {
    // x = x + i and y = x * 2 a hundred times (read through the getters, written through the setters), then a
    // write of id, which cannot be set, raises the stack machine's error inside the loop.
    const std::string source = R"(
.code ctl_create locals=1
)" + Loop("a", 100, R"(    push.v self.x
    push.l.v local.i
    add.v.v
    pop.v.v self.x
    push.v self.x
    push.i.e 2
    mul.i.v
    pop.v.v self.y
)") + "    push.v self.x\n" + Print() + "    push.v self.y\n" + Print() +
                               TryShowingTheMessage(Loop("b", 10, R"(    push.l.v local.i
    pop.v.v self.id
)")) + End();
    EntryRunResult r = Play(Game("builtins.win", source, kControllerRoom), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(Marked(r.output).size(), 3u) << r.output;
    EXPECT_EQ(Marked(r.output)[0], "4950") << r.output;
    EXPECT_EQ(Marked(r.output)[1], "9900") << r.output;
    EXPECT_NE(Marked(r.output)[2].find("unable to set built in variable id"), std::string::npos) << r.output;
}

TEST_F(RegisterForm, AnErrorInsideALoopIsTheStackMachinesError) {
    // On the 500th pass the instance's variable becomes a string; the addition then fails in the instruction's
    // own words, after the 499 passes before it, and a try around the loop catches it.
    const std::string source = R"(
.code ctl_create locals=3
    push.i.e 0
    conv.i.v
    pop.v.v self.total
)" + TryShowingTheMessage(Loop("a", 1000, R"(    push.l.v local.i
    push.i 499
    set.i.v eq
    bf a_add
    push.s "x"
    conv.s.v
    pop.v.v self.total
a_add:
    push.v self.total
    push.i.e 1
    add.i.v
    pop.v.v self.total
)")) + R"(    push.l.v local.i
)" + Print() + End();
    EntryRunResult r = Play(Game("error.win", source, kControllerRoom), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"DoAdd :: Execution Error", "499"})) << r.output;
}

TEST_F(RegisterForm, EventLoopsOverA2DArray) {
    // A 10 x 10 grid made by array_create and filled column by column (g[i, j] = i * j, each row made by its first
    // write), then every element read and doubled in place; then a read past a row's end, caught.
    const std::string source = R"(
.code ctl_create locals=5
    push.i.e 0
    conv.i.v
    call.i array_create 1
    pop.v.v local.g
)" + Loop("cols", 10, Loop("fill", 10, "    push.l.v local.i\n    push.l.v local.j\n    mul.v.v\n" + kWriteIJ), "j") +
                               "    push.i.e 0\n    conv.i.v\n    pop.v.v local.s\n" +
                               Loop("rows", 10,
                                    Loop("sum", 10,
                                         kReadIJ + "    push.i.e 2\n    mul.i.v\n" + kWriteIJ +
                                             "    push.l.v local.s\n" + kReadIJ + "    add.v.v\n    pop.v.v local.s\n",
                                         "j")) +
                               "    push.l.v local.s\n" + Print() + R"(    push.v local.g
    push.i 7
    pushaf.e
    push.i 3
    pushaf.e
)" + Print() +
                               TryShowingTheMessage(Loop("past", 20,
                                                         "    push.i.e 3\n    conv.i.v\n    pop.v.v local.i\n" +
                                                             kReadIJ + "    pop.v.v local.s\n",
                                                         "j")) +
                               R"(    push.l.v local.j
)" + Print() + End();
    EntryRunResult r = Play(Game("grid.win", source, kControllerRoom), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    // twice the sum of i * j below 10; twice 7 * 3; the read of g[3, 10]; the pass it failed on.
    ASSERT_EQ(Marked(r.output).size(), 4u) << r.output;
    EXPECT_EQ(Marked(r.output)[0], "4050") << r.output;
    EXPECT_EQ(Marked(r.output)[1], "42") << r.output;
    EXPECT_NE(Marked(r.output)[2].find("Variable Index [10] out of range [10]"), std::string::npos) << r.output;
    EXPECT_EQ(Marked(r.output)[3], "10") << r.output;
}

TEST_F(RegisterForm, EventLoopsOfQuotientsAndDoubles) {
    // s = s + (i - 50) rem 7, m = m + (i - 50) * 3 mod -7 and h = real(h) + real(i) * 0.5 a hundred times; then
    // 100 rem (3 - i * 0.5) in a loop until the divisor's whole part is zero (i = 5), which raises the stack
    // machine's divide by zero.
    const std::string source = R"(
.code ctl_create locals=5
    push.i.e 0
    conv.i.v
    pop.v.v local.s
    push.i.e 0
    conv.i.v
    pop.v.v local.h
    push.i.e 0
    conv.i.v
    pop.v.v local.m
)" + Loop("a", 100, R"(    push.l.v local.m
    push.l.v local.i
    push.i 50
    sub.i.v
    push.i.e 3
    mul.i.v
    push.i -7
    mod.i.v
    add.v.v
    pop.v.v local.m
    push.l.v local.s
    push.l.v local.i
    push.i 50
    sub.i.v
    push.i.e 7
    rem.i.v
    add.v.v
    pop.v.v local.s
    push.l.v local.h
    conv.v.d
    push.l.v local.i
    conv.v.d
    push.d 0.5
    mul.d.d
    add.d.d
    conv.d.v
    pop.v.v local.h
)") + "    push.l.v local.s\n" + Print() + "    push.l.v local.m\n" + Print() + "    push.l.v local.h\n" + Print() +
                               TryShowingTheMessage(Loop("b", 10, R"(    push.i 100
    conv.i.v
    push.i.e 3
    conv.i.v
    push.l.v local.i
    push.d 0.5
    mul.d.v
    sub.v.v
    rem.v.v
    pop.v.v local.s
)")) + "    push.l.v local.i\n" + Print() + End();
    EntryRunResult r = Play(Game("quotients.win", source, kControllerRoom), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    // the sum of the truncated quotients (i - 50) / 7; of the remainders, each of its dividend's sign; half the sum
    // below 100; the error; the pass it failed on.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"-7", "-3", "2475", "DoRem :: Divide by zero", "5"}))
        << r.output;
}

TEST_F(RegisterForm, EventLoopsOverAStatic) {
    // The event's static, made once, summed into in a loop; then a static never set, read inside a loop, raises
    // the stack machine's error.
    const std::string source = R"(
.code ctl_create locals=2
    isstaticok.e
    bt ready
    push.i.e 0
    conv.i.v
    pop.v.v static.n
    setstatic.e
ready:
)" + Loop("a", 100, "    push.v static.n\n    push.l.v local.i\n    add.v.v\n    pop.v.v static.n\n") +
                               "    push.v static.n\n" + Print() +
                               TryShowingTheMessage(Loop("b", 10, "    push.v static.never\n    pop.v.v local.e\n")) +
                               End();
    EntryRunResult r = Play(Game("statics.win", source, kControllerRoom), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(Marked(r.output).size(), 2u) << r.output;
    EXPECT_EQ(Marked(r.output)[0], "4950") << r.output;
    EXPECT_NE(Marked(r.output)[1].find("never"), std::string::npos) << r.output;
}

TEST_F(RegisterForm, EventLoopsOverArrayAndStringLengths) {
    // array_length of an array that grows in the loop and string_length of a text of two-byte characters, summed.
    const std::string source = R"(
.code ctl_create locals=4
    push.i.e 0
    conv.i.v
    call.i array_create 1
    pop.v.v local.a
    push.s "héllö"
    conv.s.v
    pop.v.v local.t
    push.i.e 0
    conv.i.v
    pop.v.v local.s
)" + Loop("a", 100, R"(    push.l.v local.i
    push.l.v local.i
    conv.v.i
    pop.v.v local.a[]
    push.l.v local.s
    push.l.v local.a
    call.i array_length 1
    add.v.v
    push.l.v local.t
    call.i string_length 1
    add.v.v
    pop.v.v local.s
)") + "    push.l.v local.s\n" + Print() + End();
    EntryRunResult r = Play(Game("lengths.win", source, kControllerRoom), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    // the lengths 1 to 100, and 100 times 5 characters.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"5550"})) << r.output;
}

TEST_F(RegisterForm, EventLoopsOverStrings) {
    // A name copied between locals and compared with two others each pass: counts of the equal and the lesser.
    const std::string source = R"(
.code ctl_create locals=6
    push.s "bob"
    conv.s.v
    pop.v.v local.a
    push.s "bo"
    conv.s.v
    push.s "b"
    conv.s.v
    add.v.v
    pop.v.v local.b
    push.s "carl"
    conv.s.v
    pop.v.v local.c
    push.i.e 0
    conv.i.v
    pop.v.v local.s
)" + Loop("a", 100, R"(    push.l.v local.a
    pop.v.v local.n
    push.l.v local.n
    push.l.v local.b
    set.v.v eq
    bf a_less
    push.l.v local.s
    push.i.e 1
    add.i.v
    pop.v.v local.s
a_less:
    push.l.v local.n
    push.l.v local.c
    set.v.v lt
    bf a_next
    push.l.v local.s
    push.i 100
    add.i.v
    pop.v.v local.s
a_next:
)") + "    push.l.v local.s\n" + Print() + "    push.l.v local.n\n" + Print() + End();
    EntryRunResult r = Play(Game("strings.win", source, kControllerRoom), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"10100", "bob"})) << r.output;
}

TEST_F(RegisterForm, EventLoopsBuildAString) {
    // s = s + "ab", then s = s + a separator held in a local, five times; the string as it stood after the
    // second pass kept by a comparison with a constant; then the whole string between brackets.
    const std::string source = R"(
.code ctl_create locals=4
    push.s ""
    conv.s.v
    pop.v.v local.s
    push.s "-"
    pop.v.s local.sep
    push.s "none"
    conv.s.v
    pop.v.v local.t
)" + Loop("a", 5, R"(    push.l.v local.s
    push.s "ab"
    conv.s.v
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    push.l.v local.sep
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    push.s "ab-ab-"
    conv.s.v
    set.v.v eq
    bf a_next
    push.l.v local.s
    pop.v.v local.t
a_next:
)") + R"(    push.s "["
    conv.s.v
    push.l.v local.s
    add.v.v
    pop.v.v local.s
    push.l.v local.s
    push.s "]"
    add.s.v
    pop.v.v local.s
    push.l.v local.s
)" + Print() + "    push.l.v local.t\n" + Print() + End();
    EntryRunResult r = Play(Game("build.win", source, kControllerRoom), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"[ab-ab-ab-ab-ab-]", "ab-ab-"})) << r.output;
}

TEST_F(RegisterForm, AnInstanceMovingByItsOwnXAndYIsFoundWhereItMoved) {
    // An 8 x 8 block steps x = x + 1, y = y + 2 a hundred times in its Create event, and xstart = xstart + 3 (a
    // plain field), so its box and its collision entry must follow the moves; a string stored into x afterwards
    // takes the stack machine's conversion.
    const std::string source = R"(
.code mover_create locals=2
)" + Loop("a", 100, R"(    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
    push.v self.y
    push.i.e 2
    add.i.v
    pop.v.v self.y
    push.v self.xstart
    push.i.e 3
    add.i.v
    pop.v.v self.xstart
)") + "    push.v self.x\n" + Print() + "    push.v self.y\n" + Print() + "    push.v self.xstart\n" + Print() +
                               "    push.v self.bbox_left\n" + Print() + "    push.v self.bbox_bottom\n" + Print() +
                               R"(    push.i 0
    conv.i.v
    push.i 203
    conv.i.v
    push.i 103
    conv.i.v
    call.i instance_position 3
)" + Print() + R"(    push.i 0
    conv.i.v
    push.i 3
    conv.i.v
    push.i 3
    conv.i.v
    call.i instance_position 3
)" + Print() + TryShowingTheMessage(Loop("b", 3, R"(    push.s "12"
    conv.s.v
    pop.v.v self.x
)")) + "    push.v self.x\n" + Print() + End();
    const std::string layout = R"(
sprite spr 8 8 box FFFFFF
object obj_mover sprite=spr
  event 0 0 mover_create
room rm 320 320 30
  instance obj_mover 0 0
)";
    EntryRunResult r = Play(Game("mover.win", source, layout), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"100", "200", "300", "100", "208", "ref instance 100001",
                                                          "ref instance -4", "12"}))
        << r.output;
}

TEST_F(RegisterForm, AStepWithoutALoopMovesTheInstanceInTheRegisterForm) {
    // The Step event, one statement after another with no jump, reads and writes x, y and an own variable each
    // frame; after five frames the End Step event finds the instance, its box and its collision entry moved.
    const std::string source = R"(
.code mover_create
    push.i.e 0
    conv.i.v
    pop.v.v self.total
.code mover_step
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
    push.v self.y
    push.i.e 2
    add.i.v
    pop.v.v self.y
    push.v self.total
    push.v self.x
    add.v.v
    pop.v.v self.total
.code mover_endstep
    push.v self.x
    push.i.e 5
    set.i.v lt
    bt wait
)" + std::string("    push.v self.x\n") + Print() + "    push.v self.y\n" + Print() + "    push.v self.total\n" +
                               Print() + "    push.v self.bbox_left\n" + Print() + "    push.v self.bbox_bottom\n" +
                               Print() + R"(    push.i 0
    conv.i.v
    push.i 13
    conv.i.v
    push.i 7
    conv.i.v
    call.i instance_position 3
)" + Print() + End() + "wait:\n";
    const std::string layout = R"(
sprite spr 8 8 box FFFFFF
object obj_mover sprite=spr
  event 0 0 mover_create
  event 3 0 mover_step
  event 3 2 mover_endstep
room rm 320 320 30
  instance obj_mover 0 0
)";
    EntryRunResult r = Play(Game("stepper.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"5", "10", "15", "5", "18", "ref instance 100001"}))
        << r.output;
}

TEST_F(RegisterForm, AStepWithOverAnotherInstanceMovesThatInstance) {
    // The controller's Step runs with over the mover (its id in a global): x and y of the mover, a count of the
    // controller as other, and after the with a total of the controller's own. After five frames the End Step
    // finds the mover, its box and its collision entry moved, and the controller's variables its own.
    const std::string source = R"(
.code mover_create
    push.v self.id
    pop.v.v global.target
.code ctl_create
    push.i.e 0
    conv.i.v
    pop.v.v self.steps
    push.i.e 0
    conv.i.v
    pop.v.v self.total
.code ctl_step
    push.v global.target
    conv.v.i
    pushenv w_end
w_body:
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
    push.v self.y
    push.i.e 2
    add.i.v
    pop.v.v self.y
    push.v other.steps
    push.i.e 1
    add.i.v
    pop.v.v other.steps
w_end:
    popenv w_body
    push.v self.total
    push.v self.steps
    add.v.v
    pop.v.v self.total
.code ctl_endstep
    push.v self.steps
    push.i.e 5
    set.i.v lt
    bt wait
    push.v global.target
    conv.v.i
    pushenv p_end
p_body:
    push.v self.x
)" + Print() + "    push.v self.y\n" + Print() + "    push.v other.total\n" + Print() + R"(p_end:
    popenv p_body
    push.v self.total
)" + Print() + "    push.v self.x\n" + Print() + R"(    push.i 0
    conv.i.v
    push.i 13
    conv.i.v
    push.i 7
    conv.i.v
    call.i instance_position 3
)" + Print() + End() + "wait:\n";
    const std::string layout = R"(
sprite spr 8 8 box FFFFFF
object obj_mover sprite=spr
  event 0 0 mover_create
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
  event 3 2 ctl_endstep
room rm 320 320 30
  instance obj_mover 0 0
  instance obj_ctl 100 100
)";
    EntryRunResult r = Play(Game("withstep.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    // the mover's x and y; the controller's total of 1 to 5, read as other and as self; the controller's own x.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"5", "10", "15", "15", "100", "ref instance 100001"}))
        << r.output;
}

TEST_F(RegisterForm, AStepMakingLiteralsEachFrameKeepsTheCollectorsLiveCountFlat) {
    // Each frame the Step makes a struct holding an array, an array holding that struct, and 20 more of each in a
    // loop, keeping only the last ones in its locals; the collector is asked to collect at frames 10 and 40, and the
    // live objects it counts the frame after each are the same: it takes the literals of every frame.
    const auto liveCount = [](const std::string& label) {
        return R"(    call.i gc_get_stats 0
    push.v stacktop.num_objects_in_generation
    pop.v.v local.g
    push.i.e 0
    conv.i.v
    pop.v.v local.n
)" + Loop(label, 5, R"(    push.l.v local.n
    push.l.v local.i
    conv.v.i
    push.v local.g[]
    add.v.v
    pop.v.v local.n
)");
    };
    const std::string source = R"(
.code ctl_create
    push.i.e 0
    conv.i.v
    pop.v.v self.steps
    push.i.e 0
    conv.i.v
    pop.v.v self.total
.code ctl_step locals=6
    push.v self.steps
    push.i.e 1
    add.i.v
    pop.v.v self.steps
    push.s "s"
    conv.s.v
    push.v self.steps
    call.i @@NewBVLArray@@ 2
    push.s "list"
    conv.s.v
    push.v self.steps
    push.s "n"
    conv.s.v
    call.i @@NewObject@@ 4
    pop.v.v local.o
    push.i.e 2
    conv.i.v
    push.i.e 1
    conv.i.v
    push.l.v local.o
    call.i @@NewBVLArray@@ 3
    pop.v.v local.a
    push.v self.total
    push.i.e 1
    conv.i.v
    conv.v.i
    push.v local.a[]
    add.v.v
    pop.v.v self.total
)" + Loop("more", 20, R"(    push.l.v local.i
    push.s "k"
    conv.s.v
    call.i @@NewObject@@ 2
    push.l.v local.i
    call.i @@NewBVLArray@@ 2
    pop.v.v local.t
)") + R"(    push.v self.steps
    push.i 10
    set.i.v eq
    bt collect
    push.v self.steps
    push.i 40
    set.i.v eq
    bf nocollect
collect:
    call.i gc_collect 0
    popz.v
nocollect:
    push.v self.steps
    push.i 11
    set.i.v eq
    bf notfirst
)" + liveCount("first") + R"(    push.l.v local.n
    pop.v.v self.live
notfirst:
    push.v self.steps
    push.i 41
    set.i.v eq
    bf wait
)" + liveCount("second") + "    push.l.v local.n\n    push.v self.live\n    sub.v.v\n" + Print() +
                               "    push.v self.total\n" + Print() + End() + "wait:\n";
    const std::string layout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
room rm 64 64 120
  instance obj_ctl 0 0
)";
    EntryRunResult r = Play(Game("literals.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    // no more live objects at frame 41 than at frame 11; the sum of a[1] over 41 frames.
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"0", "41"})) << r.output;
}
