// room_persistent set by a game keeps the room as it was: obj_c counts its Room Starts in an instance variable, makes
// rm persistent and goes to rm2, whose obj_back goes straight back; in rm again obj_c is the same instance (no
// second Create, its count goes on) and its Step ends the game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using RoomPersistentVariable = GameRun;

TEST_F(RoomPersistentVariable, APersistentRoomKeepsItsInstancesForTheNextVisit) {
    using gamesrc::Say;
    const std::string layout = "object obj_c\n  event 0 0 c_create\n  event 7 4 c_room_start\n  event 3 0 c_step\n"
                               "object obj_back\n  event 0 0 back_create\n  event 7 4 back_room_start\n"
                               "room rm 64 48 30\n  instance obj_c 0 0\nroom rm2 64 48 30\n  instance obj_back 0 0\n";
    const std::string source =
        ".code c_create\n" + Say("c create") +
        "    push.i 0\n    conv.i.v\n    pop.v.v self.count\n"
        ".code c_room_start\n    push.v self.count\n    push.i 1\n    add.i.v\n    pop.v.v self.count\n"
        "    push.v self.count\n    push.s \"> c room start {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n"
        "    popz.v\n"
        ".code c_step\n    push.v self.count\n    push.i 1\n    set.i.v eq\n    bf c_second\n"
        "    push.i 1\n    conv.i.v\n    pop.v.v builtin.room_persistent\n"
        "    push.i 1\n    conv.i.v\n    call.i room_goto 1\n    popz.v\n    b c_done\nc_second:\n" +
        gamesrc::End() + "c_done:\n.code back_create\n" + Say("back create") + ".code back_room_start\n" +
        Say("back room start") + "    push.i 0\n    conv.i.v\n    call.i room_goto 1\n    popz.v\n";
    const EntryRunResult r = Play(Game("rooms.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"c create", "c room start 1", "back create",
                                                          "back room start", "c room start 2"}))
        << r.output;
}

}  // namespace
