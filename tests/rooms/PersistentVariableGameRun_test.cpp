// The persistent variable decides at a room's end whether an instance goes on to the next room: obj_a, of an
// object that is not persistent, sets persistent to 1 before room_goto and is carried into rm2 (its Create does not
// run again there, its Room Start does); obj_b, of a persistent object, sets it to 0 and stays behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

namespace {

using PersistentVariable = GameRun;

std::string Say(const std::string& text) {
    return "    push.v self.object_index\n    call.i object_get_name 1\n    push.s \"> {0} " + text +
           "\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n";
}

TEST_F(PersistentVariable, ItDecidesWhoIsCarriedIntoTheNextRoom) {
    const std::string layout = "object obj_a\n  event 0 0 on_create\n  event 3 0 a_step\n  event 7 4 on_room_start\n"
                               "object obj_b persistent\n  event 0 0 on_create\n  event 3 0 b_step\n"
                               "  event 7 4 on_room_start\n"
                               "object obj_end\n  event 7 4 end_room_start\n"
                               "room rm 64 48 30\n  instance obj_a 0 0\n  instance obj_b 0 0\n"
                               "room rm2 64 48 30\n  instance obj_end 0 0\n";
    const std::string source =
        ".code on_create\n" + Say("create") + ".code on_room_start\n" + Say("room start") +
        // In rm, obj_b's Step changes the room; in rm2 the Steps do nothing more.
        ".code a_step\n    push.v builtin.room\n    call.i real 1\n    push.i 0\n    set.i.v eq\n    bf a_done\n"
        "    push.i 1\n    conv.i.v\n    pop.v.v self.persistent\na_done:\n"
        ".code b_step\n    push.v builtin.room\n    call.i real 1\n    push.i 0\n    set.i.v eq\n    bf b_done\n"
        "    push.i 0\n    conv.i.v\n    pop.v.v self.persistent\n"
        "    push.i 1\n    conv.i.v\n    call.i room_goto 1\n    popz.v\nb_done:\n"
        ".code end_room_start\n    push.v builtin.instance_count\n    push.s \"> rm2 holds {0}\"\n    conv.s.v\n"
        "    call.i show_debug_message 2\n    popz.v\n" +
        gamesrc::End();
    const EntryRunResult r = Play(Game("persistent.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"obj_a create", "obj_b create", "obj_a room start",
                                                          "obj_b room start", "obj_a room start", "rm2 holds 2"}))
        << r.output;
}

}  // namespace
