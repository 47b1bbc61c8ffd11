// The rollback settings and preference built-ins in a single-player game run through the player: the refusals of
// preferences before they are switched on, of late join after the game is made, of an oversized preference record
// and of preferences after the start; the settings that a session takes or keeps without an answer, and the chat of
// a game that is not networked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

using namespace gamesrc;

namespace {

using RollbackSettings = GameRun;

std::string SetPrefs(const std::string& json) {
    return JsonParse(json) + "    call.i rollback_set_player_prefs 1\n    popz.v\n";
}

}  // namespace

TEST_F(RollbackSettings, PreferencesLateJoinDelaysAndChatAroundTheStart) {
    const std::string layout = R"(
object obj_player managed
object obj_ctl
  event 0 0 ctl_create
  event 2 0 ctl_alarm
  event 8 0 ctl_draw
room rm 200 200 60
  layer Instances
  instance obj_ctl 0 0
)";
    const std::string source =
        ".code ctl_create locals=1\n" + TryPrintError("off", SetPrefs("{\"colour\":1}")) +
        ScriptText::Body("done = 0\nrollback_use_player_prefs()") +
        SetPrefs("{\"colour\":5}") +
        ScriptText::Body("a = rollback_use_late_join()\nb = rollback_display_events(false)\n"
                         "c = rollback_display_events()\nd = rollback_define_input_frame_delay(2)\n"
                         "e = rollback_define_extra_network_latency(30)\n"
                         "print(\"> before {0} {1} {2} {3} {4}\", a, b, c, d, e)\n"
                         "rollback_use_manual_start()\nrollback_create_game(1, false)") +
        TryPrintError("late", "    call.i rollback_use_late_join 0\n    popz.v\n") +
        ScriptText::Body("d = rollback_define_input_frame_delay(3)\ne = rollback_define_extra_network_latency(10)\n"
                         "f = rollback_chat(\"hello\", 0)\ng = rollback_chat(\"everyone\")\n"
                         "print(\"> created {0} {1} {2} {3}\", d, e, f, g)") +
        // An encoding over the 800 bytes of a preference record: the session refuses it.
        TryPrintError("big", "    push.i 1000\n    conv.i.v\n    push.s \"x\"\n    conv.s.v\n"
                             "    call.i string_repeat 2\n    call.i rollback_set_player_prefs 1\n    popz.v\n") +
        SetPrefs("{\"colour\":7}") + ScriptText::Body("alarm_set(0, 2)") +
        ".code ctl_alarm\n" + ScriptText::Body("rollback_start_game()") +
        ".code ctl_draw locals=1\n"
        "    push.v builtin.rollback_game_running\n    conv.v.b\n    bf drawn\n"
        "    push.v global.done\n    conv.v.b\n    bt drawn\n" +
        ScriptText::Body("done = 1\nprefs = rollback_get_player_prefs(0)") +
        "    push.v global.prefs\n    push.v stacktop.colour\n" + Print() +
        TryPrintError("after", SetPrefs("{\"colour\":9}")) + End() + "drawn:\n";
    EntryRunResult r = Play(Game("settings.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> expected = {
        "caught: rollback_use_player_prefs must be called before rollback_set_player_prefs.",
        "before undefined undefined undefined undefined undefined",
        "caught: rollback_use_late_join must be called before rollback_create_game and rollback_join_game.",
        "created undefined undefined undefined undefined",
        "caught: rollback_set_player_prefs failed to set the preferences.",
        "7",
        "caught: rollback_set_player_prefs has to be called before rollback_start_game.",
    };
    EXPECT_EQ(Marked(r.output), expected) << r.output;
    EXPECT_EQ(r.output.find("Received chat message"), std::string::npos) << "nothing is sent\n" << r.output;
}
