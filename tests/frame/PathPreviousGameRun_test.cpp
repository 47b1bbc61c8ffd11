// At the start of each frame every instance that holds a path position has it copied into path_positionprevious,
// however its record came and whatever became of other instances' records: made by its Create, kept while
// instances without one and the only other holder are destroyed and collected, and made during that frame's own
// first walk by an earlier instance's Animation End. obj_ctl counts the frames in global.f (Begin Step), runs the
// case's code and collects at its End Step, and ends the game at the End Step of frame 3. obj_p prints "> p" and its
// path_positionprevious at its Step, then moves its path position on by 0.25.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using gamesrc::End;

std::string Call(const std::string& name, int argc) {
    return "    call.i " + name + " " + std::to_string(argc) + "\n    popz.v\n";
}
std::string PushNumber(double v) { return "    push.d " + std::to_string(v) + "\n    conv.d.v\n"; }

// Jumps to label unless global.f is n.
std::string UnlessFrame(int n, const std::string& label) {
    return "    push.v global.f\n    push.i " + std::to_string(n) + "\n    set.i.v eq\n    bf " + label + "\n";
}

// path_position = 0.25 on self.
const std::string kMakeRecord = PushNumber(0.25) + "    pop.v.v self.path_position\n";
// instance_destroy() at frame 1.
const std::string kDestroyAtFrame1 = UnlessFrame(1, "kept") + Call("instance_destroy", 0) + "kept:\n";

struct PreviousCase {
    const char* name;
    std::string pCreate;    // obj_p's Create
    std::string pStepTail;  // obj_p's Step after its print and move
    std::string ctlEnd;     // obj_ctl's End Step before the collection
    std::string instances;  // the room's instances after obj_ctl's
    std::vector<std::string> expected;
};

void PrintTo(const PreviousCase& c, std::ostream* os) { *os << c.name; }

std::vector<PreviousCase> Cases() {
    return {
        {"ARecordMadeByTheCreate", kMakeRecord, "", "", "  instance obj_p 0 0\n", {"p 0.25", "p 0.50", "p 0.75"}},
        // An instance without a record goes before the holder is walked again.
        {"AnInstanceWithoutARecordDestroyed", kMakeRecord, "", "",
         "  instance obj_q 0 0\n  instance obj_p 0 0\n", {"p 0.25", "p 0.50", "p 0.75"}},
        // The first holder goes in frame 1; obj_ctl then makes a new one, whose Create makes its record.
        {"ANewHolderAfterTheOnlyOneWasDestroyed", kMakeRecord, kDestroyAtFrame1,
         UnlessFrame(1, "made") + "    call.i gc_collect 0\n    popz.v\n" + PushNumber(1) + PushNumber(0) +
             PushNumber(0) + PushNumber(0) + Call("instance_create_depth", 4) + "made:\n",
         "  instance obj_p 0 0\n", {"p 0.25", "p 0.25", "p 0.50"}},
        // obj_anim's one-frame sprite ends its animation in the first walk of frame 1, before obj_p is walked.
        {"ARecordMadeByAnEarlierInstancesAnimationEnd", "", "", "",
         "  instance obj_anim 0 0\n  instance obj_p 0 0\n", {"p 0.50", "p 0.75", "p 1"}},
    };
}

}  // namespace

class PathPreviousGameRun : public GameRun, public ::testing::WithParamInterface<PreviousCase> {};

TEST_P(PathPreviousGameRun, ThePreviousPathPositionIsTheOneTheFrameBeganWith) {
    const PreviousCase& c = GetParam();
    const std::string layout = "sprite spr 16 16 box FF0000\n"
                               "object obj_ctl\n  event 0 0 ctl_create\n  event 3 1 ctl_begin\n  event 3 2 ctl_end\n"
                               "object obj_p\n  event 0 0 p_create\n  event 3 0 p_step\n"
                               "object obj_q\n  event 3 0 q_step\n"
                               "object obj_anim sprite=spr\n  event 7 7 anim_end\n"
                               "room rm 64 64 30\n  instance obj_ctl 0 0\n" +
                               c.instances;
    const std::string source =
        ".code ctl_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.f\n    push.i 0\n    conv.i.v\n"
        "    pop.v.v global.made\n"
        ".code ctl_begin\n    push.v global.f\n    push.i 1\n    add.i.v\n    pop.v.v global.f\n"
        ".code ctl_end\n" +
        c.ctlEnd + "    call.i gc_collect 0\n    popz.v\n" + UnlessFrame(3, "on") + End() + "on:\n" +
        ".code p_create\n" + c.pCreate +
        ".code p_step\n    push.v self.path_positionprevious\n    push.s \"> p {0}\"\n    conv.s.v\n"
        "    call.i show_debug_message 2\n    popz.v\n"
        "    push.v self.path_position\n" +
        PushNumber(0.25) + "    add.v.v\n    pop.v.v self.path_position\n" + c.pStepTail +
        ".code q_step\n" + kDestroyAtFrame1 +
        // The first Animation End gives every obj_p a path position of 0.5.
        ".code anim_end\n    push.v global.made\n    push.i 0\n    set.i.v eq\n    bf done\n"
        "    push.i 1\n    conv.i.v\n    pop.v.v global.made\n" +
        PushNumber(0.5) + "    pop.v.v 1.path_position\ndone:\n";
    const EntryRunResult r = Play(Game("previous.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), c.expected) << r.output;
}

INSTANTIATE_TEST_SUITE_P(Cases, PathPreviousGameRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PreviousCase>& info) {
                             return std::string(info.param.name);
                         });
