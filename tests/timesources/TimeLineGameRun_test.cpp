// Games whose instance runs a timeline, played through the player: the moments it passes at each speed, and
// moments that change their own timeline (clear, add, delete) while the step runs them; timelines added and
// deleted in turn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

using gamesrc::End;
using gamesrc::Say;

class TimeLineRun : public GameRun {};

// tl (timeline 0): moments 0, 10 and 20; tl_b (timeline 1): moments 1, 2 and 3. Each moment prints its name.
const char* kLayout = R"(
object obj_run
  event 0 0 run_create
  event 3 0 run_step
room rm 64 64 1000
  instance obj_run 0 0
timeline tl
  moment 0 m0
  moment 10 m10
  moment 20 m20
timeline tl_b
  moment 1 b1
  moment 2 b2
  moment 3 b3
)";

// The instance runs tl from the position at the speed (loop on when asked); moment 0 runs `atZero` after printing;
// the game prints "end" and ends in the Step of the frame given.
std::string TimelineGame(const std::string& position, const std::string& speed, bool loop, const std::string& atZero,
                         int endFrame) {
    std::string source = ".code run_create\n" + ScriptText::Body("frame = 0") +
                         "    push.i 0\n    pop.v.i self.timeline_index\n"
                         "    push.d " + position + "\n    pop.v.d self.timeline_position\n"
                         "    push.d " + speed + "\n    pop.v.d self.timeline_speed\n"
                         "    push.i " + std::string(loop ? "1" : "0") + "\n    pop.v.i self.timeline_loop\n"
                         "    push.i 1\n    pop.v.i self.timeline_running\n";
    source += ".code run_step\n    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n" +
              gamesrc::InFrame("e", endFrame, Say("end") + End());
    source += ".code m0\n" + Say("m0") + ScriptText::Body(atZero);
    for (const char* m : {"m10", "m20", "b1", "b2", "b3"}) source += std::string(".code ") + m + "\n" + Say(m);
    // Script 100000, which timeline_moment_add_script adds as a moment.
    source += ".code bvl_Script_added\n.script bvl_Script_added\n" + Say("added") +
              "    push.i 0\n    conv.i.v\n    ret.v\n";
    return source;
}

TEST_F(TimeLineRun, MomentsRunOnceEachAsThePositionPassesThemAndChangesToTheTimelineDuringTheStepHold) {
    struct Case {
        const char* what;
        std::string position, speed;
        bool loop;
        std::string atZero;
        int endFrame;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"forwards at speed 1", "0", "1", false, "", 22, {"m0", "m10", "m20", "end"}},
        {"backwards at speed -1 from the last moment", "20", "-1", false, "", 22, {"m20", "m10", "m0", "end"}},
        {"backwards by 10, looping", "0", "-10", true, "", 4, {"m0", "m20", "m10", "m0", "end"}},
        {"forwards by 10, looping", "0", "10", true, "", 4, {"m0", "m10", "m20", "m0", "end"}},
        {"a speed past every moment runs each once", "0", "1e30", false, "", 3, {"m0", "m10", "m20", "end"}},
        {"a NaN speed runs none", "0", "nan", false, "", 3, {"end"}},
        {"moment 0 clears itself: the later moments of the step still run", "0", "30", false,
         "timeline_moment_clear(0, 0)", 3, {"m0", "m10", "m20", "end"}},
        {"moment 0 adds a moment at 5: it runs in the same step, and so do the later ones", "0", "30", false,
         "timeline_moment_add_script(0, 5, 100000)", 3, {"m0", "added", "m10", "m20", "end"}},
        {"moment 0 clears its timeline: nothing more runs", "0", "30", false, "timeline_clear(0)", 3,
         {"m0", "end"}},
        {"moment 0 deletes its timeline: the one that moves into its index runs none of its moments in the step",
         "0", "30", false, "timeline_delete(0)", 3, {"m0", "end"}},
    };
    for (const Case& c : cases) {
        const EntryRunResult r = Play(Game("tl.win", TimelineGame(c.position, c.speed, c.loop, c.atZero, c.endFrame),
                                           kLayout));
        ASSERT_EQ(r.status, 0) << c.what << "\n" << r.output;
        EXPECT_EQ(Marked(r.output), c.expected) << c.what << "\n" << r.output;
    }
}

// A game that adds a timeline, gives it a moment and deletes it again, a thousand times over: the table keeps its
// length, so the timeline made next has the index right after the game data's two.
TEST_F(TimeLineRun, AddingAndDeletingTimelinesInTurnKeepsTheTableFlat) {
    const std::string source =
        ".code run_create\n" + ScriptText::Body("i = 0") +
        "again:\n    push.v global.i\n    push.i 1000\n    set.i.v lt\n    bf done\n" +
        ScriptText::Body("t = timeline_add()\ntimeline_moment_add_script(t, 3, 100000)\ntimeline_delete(t)") +
        "    push.v global.i\n    push.i 1\n    add.i.v\n    pop.v.v global.i\n    b again\ndone:\n" +
        ScriptText::Body(R"(show_debug_message("> {0}", real(timeline_add())))") + End() +
        ".code run_step\n.code m0\n.code m10\n.code m20\n.code b1\n.code b2\n.code b3\n"
        ".code bvl_Script_added\n.script bvl_Script_added\n    push.i 0\n    conv.i.v\n    ret.v\n";
    const EntryRunResult r = Play(Game("flat.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), std::vector<std::string>{"2"}) << r.output;
}

// timeline_exists answers 1 for the game data's timelines and one added at run time, 0 out of range; a deleted
// timeline's later ones move down a place, leaving the last slot empty. A struct, or a handle of another kind, is no
// timeline, without an error.
TEST_F(TimeLineRun, TimelinesExistUntilDeletedAndTheLaterOnesMoveDown) {
    const std::string source = ".code run_create\n" + ScriptText::Body(R"(
show_debug_message("> {0} {1} {2} {3}", timeline_exists(0), timeline_exists(1), timeline_exists(2), timeline_exists(-1))
t = timeline_add()
show_debug_message("> {0}", timeline_exists(t))
show_debug_message("> {0}", timeline_delete(0))
show_debug_message("> {0} {1} {2}", timeline_exists(0), timeline_exists(1), timeline_exists(2))
show_debug_message("> {0} {1}", timeline_get_name(0), timeline_get_name(1))
show_debug_message("> {0} {1}", timeline_exists(@@NewObject@@()), timeline_exists(room_add()))
)") + End() + ".code run_step\n.code m0\n.code m10\n.code m20\n.code b1\n.code b2\n.code b3\n";
    const EntryRunResult r = Play(Game("exists.win", source, kLayout));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"1 1 0 0", "1", "1", "1 1 0", "tl_b __newtimeline2", "0 0"}))
        << r.output;
}

}  // namespace
