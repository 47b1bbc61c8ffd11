// Variables of other instances and of the global object, read and written by games run in the player.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"

using namespace gamesrc;

namespace {

using Variables = GameRun;

// Object types: 0 obj_parent, 1 obj_child (of obj_parent), 2 obj_b, 3 obj_changer (becomes obj_target in its
// Create), 4 obj_target, 5 obj_sleeper, 6 obj_empty, 7 obj_ctl, which runs the checks in its Create and Step.
constexpr const char* kInstancesLayout = R"(
object obj_parent
object obj_child parent=obj_parent
object obj_b
object obj_changer
  event 0 0 changer_create
object obj_target
object obj_sleeper
object obj_empty
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
room rm 200 200 30
  instance obj_child 10 20
  instance obj_b 30 40
  instance obj_b 50 60
  instance obj_changer 70 80
  instance obj_sleeper 90 100
  instance obj_ctl 0 0
)";

std::string InstancesSource() {
    std::string s = R"(
.code changer_create
    push.i 0
    conv.i.v
    push.i 4
    conv.i.v
    call.i instance_change 2
    popz.v
.code ctl_create locals=1
    ; an object index reads the first instance of it or of its descendants
    push.v 0.x
)" + Print() + R"(
    ; a write through an object index reaches every instance; an instance id reads one of them
    push.i 7
    conv.i.v
    pop.v.v 2.score
    push.i 100003
    conv.i.v
    push.v stacktop.score
)" + Print() + R"(
    push.i 100003
    push.v stack.y
)" + Print() + R"(
    ; all: a write through the value -3 reaches every instance; the first instance of the room answers reads
    push.i 3
    conv.i.v
    push.i -3
    conv.i.v
    pop.v.v stacktop.lives
    push.v all.lives
)" + Print() + R"(
    push.i 100002
    conv.i.v
    push.v stacktop.lives
)" + Print() + R"(
    ; an instance whose object change is pending is found under its new object index
    push.v 4.x
)" + Print() + R"(
    push.i 4
    conv.i.v
    push.v stacktop.y
)" + Print() + TryPrintError("noinst", "    push.v 6.x\n    popz.v\n") +
           TryPrintError("noobject", "    push.v 99.x\n    popz.v\n") +
           TryPrintError("nowrite", "    push.i 1\n    conv.i.v\n    pop.v.v 6.x\n") +
           TryPrintError("noid", "    push.i 1\n    conv.i.v\n    push.i 100999\n    conv.i.v\n    pop.v.v stacktop.x\n") +
           TryPrintError("novalue", "    push.i 6\n    conv.i.v\n    push.v stacktop.x\n    popz.v\n") + R"(
    ; a destroyed instance is not read through its id
    push.i 100003
    conv.i.v
    call.i instance_destroy 1
    popz.v
)" + TryPrintError("dead", "    push.i 100003\n    push.v stack.x\n    popz.v\n") + R"(
    ; a deactivated one is not read through its object; once activated again it is (in the next step)
    push.i 5
    conv.i.v
    call.i instance_deactivate_object 1
    popz.v
)" + TryPrintError("asleep", "    push.v 5.x\n    popz.v\n") + R"(
.code ctl_step
    push.i 5
    conv.i.v
    call.i instance_activate_object 1
    popz.v
    push.v 5.x
)" + Print() + End();
    return s;
}

TEST_F(Variables, ObjectIndicesInstanceIdsAndAllFindTheirInstances) {
    EntryRunResult r = Play(Game("instances.win", InstancesSource(), kInstancesLayout));
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> expected = {
        "10",  // obj_parent.x: the obj_child instance
        "7",   // (100003).score after obj_b.score = 7
        "60",  // (100003).y through a scope from the stack
        "3",   // all.lives after (all).lives = 3
        "3",   // (100002).lives
        "70",  // obj_target.x: the instance changing to obj_target
        "80",  // (obj_target).y
        "caught: Unable to find any instance for object index '6' name 'obj_empty'",
        "caught: Unable to find any instance for object index '99' name '(null)'",
        "caught: Unable to find any instance for object index '6' name 'obj_empty'",
        "caught: Unable to find any instance for object index '100999'",
        "caught: Unable to find instance for object index 6",
        "caught: Unable to find any instance for object index '100003' name '(null)'",
        "caught: Unable to find any instance for object index '5' name 'obj_sleeper'",
        "90",  // obj_sleeper.x once activated again: found in the pending activation set
    };
    EXPECT_EQ(Marked(r.output), expected) << r.output;
}

// The global object through every path: global.v (pop.v/push.v global), push.g and pop into the global
// scope, self in a global script, with (global), and the struct value of the global scope.
constexpr const char* kGlobalSource = R"(
.code bvl_GlobalScript_paths locals=1
.global
    push.i 1
    conv.i.v
    pop.v.v self.a
    push.i 2
    conv.i.v
    pop.v.v global.b
    call.i @@Global@@ 0
    pushenv struct wend
wbody:
    push.i 3
    conv.i.v
    pop.v.v self.c
wend:
    popenv wbody
    push.i 4
    conv.i.v
    call.i @@Global@@ 0
    pop.v.v stacktop.d
    ; each one read through every other path
    push.v global.a
    push.g.v global.a
    call.i @@Global@@ 0
    push.v stacktop.a
    push.s "> a {0} {1} {2}"
    conv.s.v
    call.i show_debug_message 4
    popz.v
    push.v self.b
    call.i @@Global@@ 0
    push.v stacktop.b
    push.s "> b {0} {1}"
    conv.s.v
    call.i show_debug_message 3
    popz.v
    push.v global.c
    push.v self.c
    push.s "> c {0} {1}"
    conv.s.v
    call.i show_debug_message 3
    popz.v
    push.v global.d
    push.v self.d
    push.g.v global.d
    push.s "> d {0} {1} {2}"
    conv.s.v
    call.i show_debug_message 4
    popz.v
    push.i 5
    conv.i.v
    pop.v.v global.a
    push.v self.a
)" R"(    push.s "> a again {0}"
    conv.s.v
    call.i show_debug_message 2
    popz.v
    exit.i
)";

TEST_F(Variables, TheGlobalObjectIsOneObjectOnEveryPath) {
    EntryRunResult r = Play(Game("global.win", kGlobalSource), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"a 1 1 1", "b 2 2", "c 3 3", "d 4 4 4", "a again 5"}))
        << r.output;
}

// A read through an object without a prototype (the global scope) finds a static variable of the running
// function: the walk starts at the code's static struct.
constexpr const char* kStaticSource = R"(
.code bvl_GlobalScript_statics
.global
    push.i -1
    conv.i.v
    call.i @@CopyStatic@@ 1
    popz.v
    push.i 9
    conv.i.v
    pop.v.v static.count
    push.v self.count
)" R"(    push.s "> count {0}"
    conv.s.v
    call.i show_debug_message 2
    popz.v
    exit.i
)";

TEST_F(Variables, AReadThroughSelfWithoutAPrototypeFindsTheRunningCodesStatics) {
    EntryRunResult r = Play(Game("statics.win", kStaticSource), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"count 9"})) << r.output;
}

// A script's static struct is one object, whether static_get asked for it before the script first ran or after:
// the statics its code sets are the ones static_get gives, a struct the constructor makes is an instance of it, and
// a script whose statics inherit from it reads them through its own.
constexpr const char* kStaticGetSource = R"(
.code bvl_Script_Base
.script bvl_Script_Base constructor
    push.i -1
    conv.i.v
    call.i @@CopyStatic@@ 1
    popz.v
    call.i @@SetStatic@@ 0
    popz.v
    push.i 5
    conv.i.v
    pop.v.v static.count
    exit.i
.code bvl_Script_Derived
.script bvl_Script_Derived
    push.i 100000
    conv.i.v
    call.i @@CopyStatic@@ 1
    popz.v
    exit.i
.code bvl_GlobalScript_statics
.global
    push.i 100000
    conv.i.v
    call.i static_get 1
    pop.v.v global.early
    push.i 100000
    conv.i.v
    call.i @@NewBVLObject@@ 1
    pop.v.v global.made
    call.i bvl_Script_Derived 0
    popz.v
    push.i 100000
    conv.i.v
    push.v global.made
    call.i is_instanceof 2
    push.v global.made
    call.i instanceof 1
    push.i 100000
    conv.i.v
    call.i static_get 1
    push.v stacktop.count
    push.v global.early
    push.v stacktop.count
    push.i 100000
    conv.i.v
    call.i static_get 1
    push.v global.early
    set.v.v eq
    conv.b.v
    push.i 100001
    conv.i.v
    call.i static_get 1
    push.v stacktop.count
)" R"(    push.s "> {0} {1} {2} {3} {4} {5}"
    conv.s.v
    call.i show_debug_message 7
    popz.v
    exit.i
)";

TEST_F(Variables, StaticGetBeforeTheFirstRunGivesTheStaticsTheScriptSets) {
    EntryRunResult r = Play(Game("staticget.win", kStaticGetSource), {"-headless"});
    EXPECT_EQ(r.status, 0) << r.output;
    // the derived statics' count, the same object, the early struct's count, static_get's count, and what the
    // constructor's struct is an instance of
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"5 1 5 5 Base 1"})) << r.output;
}

// A variable chunk whose third count exceeds its names (it only sizes the global object) loads and runs;
// one whose global count does is refused.
TEST_F(Variables, ALargeThirdVariableCountStillRuns) {
    for (uint32_t third : {40u, 0xFFFFFFFFu}) {
        GameDataWriter w;
        w.thirdVariableCount = third;
        std::string error;
        ASSERT_TRUE(Assembler_Assemble(kGlobalSource, w, &error)) << error;
        std::string path = (dir / ("third" + std::to_string(third) + ".win")).string();
        ASSERT_TRUE(w.WriteFile(path));
        EntryRunResult r = Play(path, {"-headless"});
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(Marked(r.output).size(), 5u) << r.output;
    }
    GameDataWriter w;
    w.globalVariableCount = 1000;
    std::string error;
    ASSERT_TRUE(Assembler_Assemble(kGlobalSource, w, &error)) << error;
    std::string path = (dir / "globals.win").string();
    ASSERT_TRUE(w.WriteFile(path));
    EntryRunResult r = Play(path, {"-headless"});
    EXPECT_EQ(r.status, 1) << r.output;
    ExpectInOrder(r.output, {"VARI: variable counts 1000", "Failed to load the game"});
}

// Instances made and destroyed every frame, each storing more variables than an instance's map is first made with
// room for, and a kept one that loses a variable and gains another: what the game reads back of it.
TEST_F(Variables, InstancesMadeAndDestroyedEveryFrameKeepTheirVariables) {
    auto create = [](int object) {
        return "    push.i " + std::to_string(object) + "\n    conv.i.v\n" +
               "    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
               "    call.i instance_create_depth 4\n";
    };
    std::string source = ".code ball_create\n";
    for (int v = 0; v < 6; ++v)
        source += "    push.i " + std::to_string(v + 1) + "\n    conv.i.v\n    pop.v.v self." + char('a' + v) + "\n";
    source += R"(
.code ball_step
    push.v self.a
    push.i 1
    add.i.v
    pop.v.v self.a
    push.v self.a
    push.i 2
    set.i.v gt
    bf ball_done
    call.i instance_destroy 0
    popz.v
ball_done:
.code ctl_create
    push.i 0
    conv.i.v
    pop.v.v self.n
.code ctl_step
    push.v self.n
    push.i 1
    add.i.v
    pop.v.v self.n
    push.v self.n
    push.i 30
    set.i.v lt
    bf finish
    push.i 0
    conv.i.v
    pop.v.v self.i
make:
)" + create(0) + R"(
    popz.v
    push.v self.i
    push.i 1
    add.i.v
    pop.v.v self.i
    push.v self.i
    push.i 50
    set.i.v lt
    bt make
    b done
finish:
    push.v self.n
    push.i 30
    set.i.v eq
    bf report
)" + create(1) + R"(
    pop.v.v self.k
    push.s "b"
    conv.s.v
    push.v self.k
    call.i variable_struct_remove 2
    popz.v
    push.i 7
    conv.i.v
    push.v self.k
    pop.v.v stacktop.g
    b done
report:
    push.v self.n
    push.i 32
    set.i.v eq
    bf done
    push.v self.k
    call.i variable_instance_names_count 1
)" + Print() + R"(
    push.s "b"
    conv.s.v
    push.v self.k
    call.i variable_instance_exists 2
)" + Print() + R"(
    push.v self.k
    push.v stacktop.a
    push.v self.k
    push.v stacktop.c
    add.v.v
    push.v self.k
    push.v stacktop.d
    add.v.v
    push.v self.k
    push.v stacktop.e
    add.v.v
    push.v self.k
    push.v stacktop.f
    add.v.v
    push.v self.k
    push.v stacktop.g
    add.v.v
)" + Print() + R"(
    push.i 0
    conv.i.v
    call.i instance_number 1
)" + Print() + End() + R"(
done:
)";
    const std::string game = Game("churn.win", source, R"(
object obj_ball
  event 0 0 ball_create
  event 3 0 ball_step
object obj_keep
  event 0 0 ball_create
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
room rm 64 64 30
  instance obj_ctl 0 0
)");
    EntryRunResult r = Play(game);
    EXPECT_EQ(r.status, 0) << r.output;
    // six names (b gone, g added), b no longer there, 1 + 3 + 4 + 5 + 6 + 7, and no ball left
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"6", "0", "26", "0"})) << r.output;
}

}  // namespace
