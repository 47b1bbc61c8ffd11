// What event_type, event_number and event_object tell a game's code: in a handler an object inherits, the parent
// that defines it; in an overriding handler its own object, and the parent again inside event_inherited; in a
// timeline moment the type 100000, the moment's time and the timeline's index. And the nesting limit of events:
// events nest 32 deep, so a user event that performs itself from a Create (the first level) runs 31 times, then
// the game ends with the recursion message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using EventContext = GameRun;

// Prints "> frame text self's-object event_type event_number event_object".
std::string Say(const std::string& text) {
    return "    push.v builtin.event_object\n    call.i real 1\n    push.v builtin.event_number\n"
           "    push.v builtin.event_type\n    push.v self.object_index\n    call.i object_get_name 1\n"
           "    push.v global.frame\n    push.s \"> {0} " +
           text + " {1} {2} {3} {4}\"\n    conv.s.v\n    call.i show_debug_message 6\n    popz.v\n";
}

TEST_F(EventContext, InheritedOverriddenAndTimelineHandlersSeeTheirEvent) {
    const std::string layout = "object obj_parent\n  event 3 0 parent_step\n"
                               "object obj_child parent=obj_parent\n  event 0 0 child_create\n"
                               "object obj_override parent=obj_parent\n  event 3 0 override_step\n"
                               "object obj_ctl\n  event 0 0 ctl_create\n  event 3 1 ctl_begin\n  event 3 2 ctl_end\n"
                               "timeline tl\n  moment 2 tl_moment\n"
                               "room rm 64 48 30\n  instance obj_child 0 0\n  instance obj_override 0 0\n"
                               "  instance obj_ctl 0 0\n";
    const std::string source =
        ".code ctl_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n"
        ".code ctl_begin\n    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n"
        ".code ctl_end\n" +
        gamesrc::InFrame("end", 3, gamesrc::End()) + ".code parent_step\n" + Say("parent step") +
        ".code override_step\n" + Say("override step") + "    call.i event_inherited 0\n    popz.v\n" +
        ".code child_create\n"
        "    push.i 0\n    conv.i.v\n    pop.v.v self.timeline_index\n"
        "    push.i 0\n    conv.i.v\n    pop.v.v self.timeline_position\n"
        "    push.i 1\n    conv.i.v\n    pop.v.v self.timeline_speed\n"
        "    push.i 1\n    conv.i.v\n    pop.v.v self.timeline_running\n"
        ".code tl_moment\n" +
        Say("moment");
    const EntryRunResult r = Play(Game("context.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> expected;
    for (int f = 1; f <= 3; ++f) {
        const std::string n = std::to_string(f);
        if (f == 3) expected.push_back("3 moment obj_child 100000 2 0");
        expected.push_back(n + " parent step obj_child 3 0 0");
        expected.push_back(n + " override step obj_override 3 0 2");
        expected.push_back(n + " parent step obj_override 3 0 0");
    }
    EXPECT_EQ(Marked(r.output), expected) << r.output;
}

TEST_F(EventContext, AnEventThatPerformsItselfStopsAt32LevelsOfEvents) {
    const std::string layout = "object obj_ctl\n  event 0 0 ctl_create\n  event 7 10 ctl_user0\n"
                               "room rm 64 48 30\n  instance obj_ctl 0 0\n";
    const std::string source = ".code ctl_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.depth\n"
                               "    push.i 0\n    conv.i.v\n    call.i event_user 1\n    popz.v\n" +
                               gamesrc::Say("not reached") +
                               ".code ctl_user0\n    push.v global.depth\n    push.i 1\n    add.i.v\n"
                               "    pop.v.v global.depth\n    push.v global.depth\n" +
                               gamesrc::Print() + "    push.i 0\n    conv.i.v\n    call.i event_user 1\n    popz.v\n";
    const EntryRunResult r = Play(Game("deep.win", source, layout), {"-noerrors"});
    EXPECT_NE(r.status, 0) << r.output;
    std::vector<std::string> expected;
    for (int d = 1; d <= 31; ++d) expected.push_back(std::to_string(d));
    EXPECT_EQ(Marked(r.output), expected) << r.output;
    EXPECT_NE(r.output.find("PerformEvent recursion depth failure - check for infinite loops, check objects for "
                            "parenting"),
              std::string::npos)
        << r.output;
}

}  // namespace
