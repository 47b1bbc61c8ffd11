// The rollback events as a game run through the player sees them through rollback_event_id and
// rollback_event_param: a two-player sync-test game with preferences and a manual start gets one preferences event
// (Other 78, id 1014) per player while it is made, no event for the session's report that the game runs, and the
// start event (Other 77, id 0) with the players and the start flags; the id is a 64-bit integer that stays until
// the next event sets it, and leaving the game clears it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

using namespace gamesrc;

namespace {

using RollbackEvents = GameRun;

// Reads rollback_event_id into global.id and its type into global.kind.
const char* const kReadId = "asm push.v builtin.rollback_event_id\nasm pop.v.v global.id\nkind = typeof(id)\n";

}  // namespace

TEST_F(RollbackEvents, TheEventIdAndParameterOfEachEventAGameSees) {
    const std::string layout = R"(
object obj_player managed
object obj_ctl
  event 0 0 ctl_create
  event 2 0 ctl_alarm
  event 2 1 ctl_alarm1
  event 7 77 ctl_start
  event 7 78 ctl_event
  event 8 0 ctl_draw
room rm 200 200 60
  layer Instances
  instance obj_ctl 0 0
)";
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body(std::string(kReadId) + "print(\"> before {0} {1}\", id, kind)\n" +
                                                "left = 0\nrollback_use_manual_start()") +
        JsonParse("{\"colour\":3}") + "    call.i rollback_use_player_prefs 1\n    popz.v\n" +
        ScriptText::Body(std::string("rollback_define_player(0)\nrollback_create_game(2)\n") + kReadId +
                         "print(\"> made {0} {1}\", id, kind)\nalarm_set(0, 3)") +
        ".code ctl_event\n" +
        ScriptText::Body(std::string(kReadId) +
                         "asm push.v builtin.rollback_event_param\nasm push.v stacktop.player_id\n"
                         "asm pop.v.v global.player\n"
                         "asm push.v builtin.rollback_event_param\nasm push.v stacktop.preferences\n"
                         "asm push.v stacktop.colour\nasm pop.v.v global.colour\n"
                         "print(\"> event {0} {1} player {2} colour {3}\", id, kind, player, colour)") +
        ".code ctl_alarm\n" +
        ScriptText::Body(std::string("rollback_start_game()\n") + kReadId + "print(\"> start asked {0}\", id)") +
        ".code ctl_start\n" +
        ScriptText::Body(std::string(kReadId) +
                         "asm push.v builtin.rollback_event_param\nasm pop.v.v global.p\n"
                         "asm push.v global.p\nasm push.v stacktop.num_players\nasm pop.v.v global.players\n"
                         "asm push.v global.p\nasm push.v stacktop.player_id\nasm pop.v.v global.me\n"
                         "asm push.v global.p\nasm push.v stacktop.first_start\nasm pop.v.v global.first\n"
                         "asm push.v global.p\nasm push.v stacktop.late_join\nasm pop.v.v global.late\n"
                         "print(\"> start {0} {1} players {2} me {3} first {4} late {5}\", id, kind, players, me, "
                         "first, late)") +
        // Two frames into the game: the id of the frame, then the game is left; an alarm reads it after the reset.
        ".code ctl_draw\n"
        "    push.v builtin.rollback_game_running\n    conv.v.b\n    bf drawn\n"
        "    push.v global.left\n    conv.v.b\n    bt drawn\n"
        "    push.v builtin.rollback_current_frame\n    push.i 2\n    set.i.v ge\n    bf drawn\n" +
        ScriptText::Body(std::string(kReadId) + "print(\"> running {0}\", id)\nleft = 1\nrollback_leave_game()\n"
                         "alarm_set(1, 3)") +
        "drawn:\n"
        ".code ctl_alarm1\n" +
        ScriptText::Body(std::string(kReadId) + "print(\"> after leaving {0} {1}\", id, kind)") + End();
    const EntryRunResult r = Play(Game("events.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> expected = {
        "before 0 int64",
        "event 1014 int64 player 0 colour 3",
        "event 1014 int64 player 1 colour 3",
        "made 1014 int64",
        "start asked 1014",
        "start 0 int64 players 2 me 0 first 1 late 0",
        "running 0",
        "after leaving 0 int64",
    };
    EXPECT_EQ(Marked(r.output), expected) << r.output;
    ExpectInOrder(r.output, {"Preferences set for player 0.", "Preferences set for player 1.",
                             "Game is running! You are player 0.", "> start 0", "Resetting the game state"});
}
