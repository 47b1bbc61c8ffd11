// A Step pass runs one object type's handler for its instances in turn with one frame set-up: what each Step does
// to the pass (destroying a later instance, creating one, raising, exit, event_inherited, event_perform) is seen
// by the instances after it exactly as when each Step is entered on its own. Three obj_a instances at x 0, 10 and
// 20 run the Step of each case; obj_end's End Step ends the game after the first frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using gamesrc::End;

// Prints "> " + text + " " + self.x.
std::string PrintX(const std::string& text) {
    return "    push.v self.x\n    push.s \"> " + text +
           " {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n"
           "    popz.v\n";
}

// Jumps to label unless self.x is x.
std::string UnlessX(int x, const std::string& label) {
    return "    push.v self.x\n    push.i " + std::to_string(x) + "\n    set.i.v eq\n    bf " + label + "\n";
}

struct PassCase {
    const char* name;
    std::string layoutObjects; // objects besides obj_a (index 0) and obj_end (index 1), after them
    std::string objAEvents;    // obj_a's events besides its Step (a_step)
    std::string instances;     // the room's instances after the three obj_a ones and the obj_end one
    std::string code;          // a_step and the other code blocks the case names
    std::vector<std::string> expected;
    bool ends = true; // the game ends normally (else an uncaught error ends it)
};

std::vector<PassCase> Cases() {
    return {
        {"DestroyingALaterInstanceSkipsIt",
         "",
         "  event 1 0 a_destroy\n",
         "",
         ".code a_step\n" + PrintX("a") + UnlessX(0, "out") +
             "    push.i 100003\n    conv.i.v\n    call.i instance_destroy 1\n    popz.v\nout:\n"
             ".code a_destroy\n" +
             PrintX("destroyed"),
         {"a 0", "destroyed 20", "a 10"}},
        {"AnInstanceCreatedByAStepWaitsForTheNextPass",
         "",
         "  event 0 0 a_create\n",
         "",
         ".code a_step\n" + PrintX("a") + UnlessX(0, "out") +
             "    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
             "    push.i 30\n    conv.i.v\n    call.i instance_create_depth 4\n    popz.v\nout:\n"
             ".code a_create\n" +
             PrintX("created"),
         {"created 0", "created 10", "created 20", "a 0", "created 30", "a 10", "a 20"}},
        {"ExitEndsOnlyThatInstancesStep",
         "",
         "",
         "",
         ".code a_step\n" + PrintX("a") + UnlessX(10, "on") + "    exit.i\non:\n" + PrintX("b"),
         {"a 0", "b 0", "a 10", "a 20", "b 20"}},
        {"AnErrorCaughtInAStepLeavesTheOthersRunning",
         "",
         "",
         "",
         ".code a_step locals=1\n" + PrintX("a") + UnlessX(10, "on") +
             gamesrc::TryPrintError("t", "    push.v 99.x\n    popz.v\n") + "on:\n" + PrintX("b"),
         {"a 0", "b 0", "a 10", "caught: Unable to find any instance for object index '99' name '(null)'", "b 10",
          "a 20", "b 20"}},
        {"AnUncaughtErrorEndsTheGameInThatStep",
         "",
         "",
         "",
         ".code a_step\n" + PrintX("a") + UnlessX(10, "on") +
             "    push.s \"boom\"\n    conv.s.v\n    call.i @@throw@@ 1\n    popz.v\non:\n",
         {"a 0", "a 10"},
         false},
        {"EventInheritedRunsTheParentsStepForEachChild",
         "object obj_child parent=obj_a\n  event 3 0 child_step\n",
         "",
         "  instance obj_child 40 0\n  instance obj_child 50 0\n",
         ".code a_step\n" + PrintX("a") + ".code child_step\n" + PrintX("child") +
             "    call.i event_inherited 0\n    popz.v\n" + PrintX("child after"),
         {"a 0", "a 10", "a 20", "child 40", "a 40", "child after 40", "child 50", "a 50", "child after 50"}},
        {"EventPerformInsideAStepRunsTheOtherEventAndComesBack",
         "",
         "  event 7 10 a_user\n",
         "",
         ".code a_step\n" + PrintX("a") +
             "    push.i 10\n    conv.i.v\n    push.i 7\n    conv.i.v\n    call.i event_perform 2\n    popz.v\n" +
             PrintX("b") + ".code a_user\n" + PrintX("user"),
         {"a 0", "user 0", "b 0", "a 10", "user 10", "b 10", "a 20", "user 20", "b 20"}},
    };
}

} // namespace

class StepPassGameRun : public GameRun, public ::testing::WithParamInterface<PassCase> {};

TEST_P(StepPassGameRun, LaterInstancesSeeWhatEachStepDid) {
    const PassCase& c = GetParam();
    const std::string layout = "object obj_a\n  event 3 0 a_step\n" + c.objAEvents +
                               "object obj_end\n  event 3 2 end_step\n" + c.layoutObjects +
                               "room rm 64 64 30\n  instance obj_a 0 0\n  instance obj_a 10 0\n  instance obj_a 20 0\n"
                               "  instance obj_end 0 0\n" +
                               c.instances;
    const std::string source = c.code + "\n.code end_step\n" + End();
    const EntryRunResult r = Play(Game("pass.win", source, layout));
    if (c.ends) {
        EXPECT_EQ(r.status, 0) << r.output;
    } else {
        EXPECT_NE(r.status, 0) << r.output;
        // Reported as the error of obj_a's Step, the event it was raised in.
        ExpectInOrder(r.output, {"Step Event0 for object obj_a", "boom"});
    }
    EXPECT_EQ(Marked(r.output), c.expected) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, StepPassGameRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PassCase>& info) { return std::string(info.param.name); });
