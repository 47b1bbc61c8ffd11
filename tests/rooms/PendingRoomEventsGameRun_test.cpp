// Events while a room change is pending: after room_goto, a Step goes on, but of the events it causes only those
// of persistent instances run (Create, Destroy, Alarm, Other, Pre-create); so an instance it creates of a
// persistent object runs its Create and one of a plain object does not, and its own User event is refused. The
// room's end still reaches every instance, and the plain one made by the Step (marked for its Clean Up when made,
// its Create refused or not) gets its Clean Up as the room is cleared; the persistent one is carried to the next
// room, whose Room Start it receives, and its Room End again when its Room Start ends the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using PendingRoomEvents = GameRun;

std::string Create(int object) {
    return "    push.i " + std::to_string(object) +
           "\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
           "    call.i instance_create_depth 4\n    popz.v\n";
}

TEST_F(PendingRoomEvents, OnlyPersistentInstancesRunTheirEventsOnceARoomChangeIsPending) {
    using gamesrc::Say;
    const std::string layout = "object obj_a\n  event 14 0 a_pre\n  event 0 0 a_create\n  event 7 5 a_room_end\n"
                               "  event 12 0 a_clean\n"
                               "object obj_p persistent\n  event 14 0 p_pre\n  event 0 0 p_create\n"
                               "  event 7 5 p_room_end\n  event 7 4 p_room_start\n"
                               "object obj_ctl\n  event 3 0 ctl_step\n  event 7 10 ctl_user\n  event 7 5 ctl_room_end\n"
                               "room rm 64 48 30\n  instance obj_ctl 0 0\nroom rm2 64 48 30\n";
    const std::string source =
        ".code ctl_step\n    push.i 1\n    conv.i.v\n    call.i room_goto 1\n    popz.v\n" + Say("after goto") +
        Create(0) + Create(1) + "    push.i 0\n    conv.i.v\n    call.i event_user 1\n    popz.v\n" + Say("done") +
        ".code ctl_user\n" + Say("ctl user") + ".code ctl_room_end\n" + Say("ctl room end") + ".code a_pre\n" +
        Say("a pre-create") + ".code a_create\n" + Say("a create") + ".code a_room_end\n" + Say("a room end") +
        ".code a_clean\n" + Say("a clean up") +
        ".code p_pre\n" + Say("p pre-create") + ".code p_create\n" + Say("p create") + ".code p_room_end\n" +
        Say("p room end") + ".code p_room_start\n" + Say("p room start") + gamesrc::End();
    const EntryRunResult r = Play(Game("pending.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"after goto", "p pre-create", "p create", "done", "ctl room end",
                                        "a room end", "p room end", "a clean up",
                                        "p room start", "p room end"}))
        << r.output;
}

}  // namespace
