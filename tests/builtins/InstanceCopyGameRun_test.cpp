// Games that copy instances with instance_copy, played through the player: a copy made by an instance that has
// destroyed itself leaves the room with it, and a copy made by an instance activated in the same step is kept
// in the room's lists as any other active instance, so that it can be deactivated and activated again; a copy
// made by an instance whose object change is still queued counts among its object's instances.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

using gamesrc::End;
using gamesrc::InFrame;

class InstanceCopyRun : public GameRun {};

// global.frame counts the controller's Steps from 1.
const std::string kCounter = ".code ctl_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n"
                             ".code ctl_step\n    push.v global.frame\n    push.i 1\n    add.i.v\n"
                             "    pop.v.v global.frame\n";

// Each frame the controller prints the room's instance count, then makes an obj_b whose Create destroys it and
// copies it. Each copy is destroyed with its source: had the room kept one, the count would grow by one a frame.
TEST_F(InstanceCopyRun, ACopyOfAnInstanceThatDestroyedItselfLeavesTheRoomWithIt) {
    const std::string layout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
object obj_b
  event 0 0 b_create
room rm 64 64 1000
  instance obj_ctl 0 0
)";
    const std::string source = kCounter +
                               "    push.v builtin.instance_count\n    push.s \"> count {0}\"\n    conv.s.v\n"
                               "    call.i show_debug_message 2\n    popz.v\n" +
                               InFrame("f", 5, End()) + ScriptText::Body("instance_create_depth(0, 0, 0, 1)") +
                               ".code b_create\n" + ScriptText::Body("instance_destroy()\ninstance_copy(false)");
    const EntryRunResult r = Play(Game("copy.win", source, layout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), std::vector<std::string>(5, "count 1")) << r.output;
}

// obj_b is deactivated in frame 1; in frame 2 it is activated and, inside with (it), copied; the copy is
// deactivated in frame 3 and all of obj_b activated in frame 4, which must bring the copy back too.
TEST_F(InstanceCopyRun, ACopyMadeByAnInstanceActivatedThisStepCanBeDeactivatedAndActivated) {
    const std::string layout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
object obj_b
room rm 64 64 1000
  instance obj_ctl 0 0
  instance obj_b 0 0
)";
    const std::string copyInWith = "    push.i 100002\n    pushenv w_end\nw_start:\n" +
                                   ScriptText::Body("c = instance_copy(false)") + "w_end:\n    popenv w_start\n";
    const std::string printCount = R"(show_debug_message("> {0}", instance_number(1)))";
    const std::string source =
        kCounter + InFrame("f", 1, ScriptText::Body("instance_deactivate_object(1)")) +
        InFrame("f", 2, ScriptText::Body("instance_activate_object(1)") + copyInWith +
                       ScriptText::Body(printCount)) +
        InFrame("f", 3, ScriptText::Body("instance_deactivate_object(c)\n" + printCount)) +
        InFrame("f", 4, ScriptText::Body("instance_activate_object(1)")) +
        InFrame("f", 5, ScriptText::Body(printCount + "\n" + R"(show_debug_message("> {0}", instance_exists(c)))") + End());
    const EntryRunResult r = Play(Game("activate.win", source, layout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"2", "1", "2", "1"})) << r.output;
}

// obj_b becomes an obj_c inside with (it) and is copied there, before the lists follow the change: in the next
// frame obj_c counts both.
TEST_F(InstanceCopyRun, ACopyMadeWhileAnObjectChangeIsQueuedCountsForTheNewObject) {
    const std::string layout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
object obj_b
object obj_c
room rm 64 64 1000
  instance obj_ctl 0 0
  instance obj_b 0 0
)";
    const std::string changeAndCopy = "    push.i 100002\n    pushenv w_end\nw_start:\n" +
                                      ScriptText::Body("instance_change(2, false)\nc = instance_copy(false)") +
                                      "w_end:\n    popenv w_start\n";
    const std::string source =
        kCounter + InFrame("f", 1, changeAndCopy) +
        InFrame("f", 2, ScriptText::Body(R"(show_debug_message("> {0} {1}", instance_number(1), instance_number(2)))") + End());
    const EntryRunResult r = Play(Game("change.win", source, layout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), std::vector<std::string>{"0 2"}) << r.output;
}

}  // namespace
