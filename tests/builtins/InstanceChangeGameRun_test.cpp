// Games that change an instance's object in the step that also deactivates or activates it, played through the
// player: once the lists are updated and it is active again, the instance is listed once by its new object and
// no longer by its old one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

using gamesrc::End;
using gamesrc::InFrame;

class InstanceChangeRun : public GameRun {};

// obj_b (object 1, instance 100002) becomes an obj_c (object 2) in frame 1 or 2, in the step that deactivates
// it or activates it; in frame 3 it is active, and the game prints how many instances each object counts and
// how many times with (obj_c) runs.
TEST_F(InstanceChangeRun, AnInstanceChangedWhileItsActivationChangesIsListedOnceByItsNewObject) {
    const std::string layout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
object obj_b
  event 3 0 b_step
object obj_c
room rm 64 64 1000
  instance obj_ctl 0 0
  instance obj_b 0 0
)";
    const std::string changeInWith = "    push.i 100002\n    pushenv w_end\nw_start:\n" +
                                     ScriptText::Body("instance_change(2, false)") + "w_end:\n    popenv w_start\n";
    const std::string count = ScriptText::Body("n = 0") + "    push.i 2\n    pushenv c_end\nc_start:\n"
                              "    push.v global.n\n    push.i 1\n    add.i.v\n    pop.v.v global.n\n"
                              "c_end:\n    popenv c_start\n" +
                              ScriptText::Body(R"(show_debug_message("> {0} {1} {2}", instance_number(1), instance_number(2), n))");
    struct Case {
        const char* what;
        std::string ctlFrames;  // the controller's code in frames 1 and 2
        std::string bStep;      // obj_b's Step in frame 1
    };
    const Case cases[] = {
        {"deactivated, then changed, by itself in frame 1; activated in frame 2",
         InFrame("k", 2, ScriptText::Body("instance_activate_object(2)")),
         ScriptText::Body("instance_deactivate_object(-1)\ninstance_change(2, false)")},
        {"deactivated in frame 1; activated, then changed in with (it), in frame 2",
         InFrame("k", 1, ScriptText::Body("instance_deactivate_object(1)")) +
             InFrame("k", 2, ScriptText::Body("instance_activate_object(1)") + changeInWith),
         ""},
    };
    for (const Case& c : cases) {
        const std::string source =
            ".code ctl_create\n" + ScriptText::Body("frame = 0") + ".code ctl_step\n" +
            "    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n" + c.ctlFrames +
            InFrame("k", 3, count + End()) + ".code b_step\n" + InFrame("b", 1, c.bStep);
        const EntryRunResult r = Play(Game("change.win", source, layout));
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.output;
        EXPECT_EQ(Marked(r.output), std::vector<std::string>{"0 1 1"}) << c.what << "\n" << r.output;
    }
}

}  // namespace
