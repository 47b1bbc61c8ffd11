// Games that walk an object's instances in the step in which some of them changed their object or were activated,
// played through the player: each instance is found once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

using gamesrc::End;
using gamesrc::InFrame;

class IteratorRun : public GameRun {};

// with (target) { body }, label naming the block's labels.
std::string With(const std::string& label, int target, const std::string& body) {
    return "    push.i " + std::to_string(target) + "\n    pushenv " + label + "_end\n" + label + "_start:\n" + body +
           label + "_end:\n    popenv " + label + "_start\n";
}

// global.n += 1.
const char* kCount = "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n";

// Prints the ids of instance_find (object, 0 to 2) (-4 for none), instance_number (object) and how many times
// with (object) runs.
// label names the with's labels.
std::string Report(const std::string& label, int object) {
    const std::string o = std::to_string(object);
    return ScriptText::Body("n = 0") + With(label, object, kCount) +
           ScriptText::Body("show_debug_message(\"> {0} {1} {2} {3} {4}\", real(instance_find(" + o + ", 0)), real(" +
                            "instance_find(" + o + ", 1)), real(instance_find(" + o + ", 2)), instance_number(" + o +
                            "), n)");
}

// Objects: 0 obj_p; 1 obj_q, a child of obj_p; 2 obj_u; 3 the controller. Instances: 100002 and 100003 of obj_p,
// 100004 of obj_u.
// Frame 1: 100002 becomes an obj_q and 100003 an obj_u and then an obj_p again; 100004 is deactivated.
// Frame 2 (the changes applied): 100004 is activated and becomes an obj_q.
TEST_F(IteratorRun, InstancesWaitingForTheirObjectChangeOrActivationAreFoundOnce) {
    const std::string layout = R"(
object obj_p
object obj_q parent=obj_p
object obj_u
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
room rm 64 64 1000
  instance obj_ctl 0 0
  instance obj_p 0 0
  instance obj_p 0 0
  instance obj_u 0 0
)";
    const std::string frame1 =
        With("a", 100002, ScriptText::Body("instance_change(1, false)")) +
        With("b", 100003, ScriptText::Body("instance_change(2, false)\ninstance_change(0, false)")) + Report("r1", 0) +
        Report("r2", 1) + ScriptText::Body("instance_deactivate_object(2)");
    const std::string frame2 = ScriptText::Body("instance_activate_object(2)") +
                               With("c", 100004, ScriptText::Body("instance_change(1, false)")) + Report("r3", 1) +
                               Report("r4", 0) + End();
    const std::string source = ".code ctl_create\n" + ScriptText::Body("frame = 0") + ".code ctl_step\n" +
                               "    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n" +
                               InFrame("k", 1, frame1) + InFrame("k", 2, frame2);
    const EntryRunResult r = Play(Game("iter.win", source, layout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{
                                    "100002 100003 -4 2 2",  // obj_p: its two instances, each once
                                    "100002 -4 -4 1 1",      // obj_q: the one changed into it
                                    "100002 100004 -4 2 2",  // obj_q: and the one activated and changed
                                    "100002 100003 100004 3 3",
                                }))
        << r.output;
}

// with over an object whose instances are destroyed, created or walked again inside the body: the body runs for
// the instances found when the with began, the last found first, and the walks inside see the instances as the
// body left them.
TEST_F(IteratorRun, WithRunsForTheInstancesFoundWhenItBeganWhateverItsBodyDoes) {
    const std::string layout = R"(
object obj_p
  event 1 0 p_destroy
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
room rm 64 64 1000
  instance obj_ctl 0 0
  instance obj_p 0 0
  instance obj_p 0 0
  instance obj_p 0 0
)";
    // obj_p's Destroy event prints its id and how many obj_p instances with (obj_p) still finds.
    const std::string onDestroy = ScriptText::Body("n = 0") + With("d", 0, kCount) +
                                  "    push.v global.n\n    push.v self.id\n"
                                  "    push.s \"> destroyed {0}: {1}\"\n    conv.s.v\n"
                                  "    call.i show_debug_message 3\n    popz.v\n";
    const std::string printCount = ScriptText::Body(R"(show_debug_message("> {0} {1}", n, instance_number(0)))");
    struct Case {
        const char* what;
        std::string body;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"each instance destroys itself; its Destroy event's with still finds it and those after it",
         ScriptText::Body("n = 0") + With("w", 0, ScriptText::Body("instance_destroy()")),
         {"destroyed ref instance 100004: 3", "destroyed ref instance 100003: 2", "destroyed ref instance 100002: 1"}},
        {"instances created in the body are not visited", ScriptText::Body("n = 0") +
             With("w", 0, std::string(kCount) + ScriptText::Body("instance_create_depth(0, 0, 0, 0)")) + printCount,
         {"3 6"}},
        {"a with nested over the same object", ScriptText::Body("n = 0") + With("w", 0, With("v", 0, kCount)) +
             printCount,
         {"9 3"}},
        {"with over all, and over no one", ScriptText::Body("n = 0") + With("w", -3, kCount) + With("v", -4, kCount) +
             printCount,
         {"4 3"}},
    };
    for (const Case& c : cases) {
        const std::string source = ".code ctl_create\n" + ScriptText::Body("frame = 0") + ".code ctl_step\n" +
                                   "    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n" +
                                   InFrame("k", 1, c.body + End()) + ".code p_destroy\n" + onDestroy;
        const EntryRunResult r = Play(Game("with.win", source, layout));
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.output;
        EXPECT_EQ(Marked(r.output), c.expected) << c.what << "\n" << r.output;
    }
}

// instance_destroy (object) where the object's Destroy event makes a new instance of it in place of the old: the
// new instances are not destroyed by the same call (which would never end); they are left in the room.
TEST_F(IteratorRun, DestroyingAnObjectWhoseDestroyEventReplacesTheInstanceEnds) {
    const std::string layout = R"(
object obj_p
  event 1 0 p_destroy
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
room rm 64 64 1000
  instance obj_ctl 0 0
  instance obj_p 0 0
  instance obj_p 0 0
)";
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body("frame = 0") + ".code ctl_step\n" +
        "    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n" +
        InFrame("k", 1,
                ScriptText::Body("instance_destroy(0)\n"
                                 R"(show_debug_message("> {0} {1}", instance_number(0), real(instance_find(0, 0))))") +
                    End()) +
        ".code p_destroy\n" + ScriptText::Body("instance_create_depth(0, 0, 0, 0)");
    const EntryRunResult r = Play(Game("respawn.win", source, layout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), std::vector<std::string>{"2 100004"}) << r.output;
}

}  // namespace
