// The alarm pass of a game: alarms count down once a step in ascending alarm number, an alarm reaching 0 runs its
// event, one set to 0 never does, one that an earlier alarm's event sets in the same pass counts in that pass
// already, and one set by a later alarm's event counts from the next step. Each Alarm event prints its number; End
// Step prints alarm[0], alarm[5] and alarm[3].
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using AlarmEvents = GameRun;

std::string SetAlarm(int number, int steps) {
    return "    push.i " + std::to_string(steps) + "\n    conv.i.v\n    push.i " + std::to_string(number) +
           "\n    pop.v.v self.alarm[]\n";
}
std::string Say(const std::string& text) {
    return "    push.v global.frame\n    push.s \"> {0} " + text +
           "\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n";
}

TEST_F(AlarmEvents, AlarmsCountDownInNumberOrderWithinOnePass) {
    std::string layout = "object obj_ctl\n  event 0 0 ctl_create\n  event 3 1 ctl_begin\n  event 3 2 ctl_end\n";
    for (int n : {0, 3, 4, 5, 11}) layout += "  event 2 " + std::to_string(n) + " alarm" + std::to_string(n) + "\n";
    layout += "room rm 64 48 30\n  instance obj_ctl 0 0\n";
    const std::string source =
        ".code ctl_create\n    push.i 0\n    conv.i.v\n    pop.v.v global.frame\n" + SetAlarm(0, 1) +
        SetAlarm(3, 2) + SetAlarm(5, 0) + SetAlarm(11, 1) +
        ".code ctl_begin\n    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n"
        ".code ctl_end\n"
        "    push.i 3\n    push.v self.alarm[]\n    push.i 5\n    push.v self.alarm[]\n"
        "    push.i 0\n    push.v self.alarm[]\n    push.v global.frame\n"
        "    push.s \"> {0} end {1} {2} {3}\"\n    conv.s.v\n    call.i show_debug_message 5\n    popz.v\n" +
        gamesrc::InFrame("end", 3, gamesrc::End()) + ".code alarm0\n" + Say("alarm 0") + SetAlarm(4, 1) +
        ".code alarm3\n" + Say("alarm 3") + ".code alarm4\n" + Say("alarm 4") + ".code alarm5\n" + Say("alarm 5") +
        ".code alarm11\n" + Say("alarm 11") + SetAlarm(3, 1);
    const EntryRunResult r = Play(Game("alarms.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"1 alarm 0", "1 alarm 4", "1 alarm 11", "1 end 0 -1 1",
                                                          "2 alarm 3", "2 end -1 -1 0", "3 end -1 -1 -1"}))
        << r.output;
}

}  // namespace
