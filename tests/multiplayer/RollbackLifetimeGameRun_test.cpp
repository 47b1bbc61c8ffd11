// Rollback games run through the player whose game code reaches into the sessions' lifetimes: a new game created
// from inside a session operation (a step that the sync test runs again, an event that a session raises), a game
// restarted while its rollback game runs, and games that create and leave rollback games again and again or keep
// objects in their managed state that each restore makes anew, whose memory stays where it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

using namespace gamesrc;

namespace {

using RollbackLifetime = GameRun;

// The body when global name equals value (label names the skip label).
std::string When(const std::string& name, int value, const std::string& label, const std::string& body) {
    return "    push.v global." + name + "\n    push.i " + std::to_string(value) + "\n    set.i.v eq\n    bf " + label +
           "\n" + body + label + ":\n";
}
// global name += 1.
std::string Increment(const std::string& name) {
    return "    push.v global." + name + "\n    push.i 1\n    conv.i.v\n    add.v.v\n    pop.v.v global." + name + "\n";
}
// Prints "> f=" and the rollback frame, and ends the game at frame `last`.
std::string PrintFrameAndEndAt(int last) {
    return "    push.v builtin.rollback_current_frame\n    push.s \"> f={0}\"\n    conv.s.v\n"
           "    call.i show_debug_message 2\n    popz.v\n"
           "    push.v builtin.rollback_current_frame\n    push.i " + std::to_string(last) +
           "\n    set.i.v ge\n    bf notyet\n" + End() + "notyet:\n";
}

// obj_ctl's Create event makes the game and its Draw prints the frame; obj_ctl also takes the rollback events,
// since a session may raise one before any player object exists.
constexpr const char* kRoom = R"(
object obj_player managed
  event 3 0 player_step
object obj_ctl
  event 0 0 ctl_create
  event 7 78 ctl_rollback_event
  event 8 0 ctl_draw
room rm 200 200 60
  layer Instances
  instance obj_ctl 0 0
)";

// A game created while a session operation runs further up the stack: the session it replaces is still in use
// until that operation returns, and the new game runs on from the next frame.
TEST_F(RollbackLifetime, AGameCreatedInsideASessionOperationRunsOn) {
    struct Case {
        const char* name;
        std::string create;
        bool fromStep;
    };
    const std::string again = ScriptText::Body("rollback_create_game(1)\n");
    const std::vector<Case> cases = {
        // The player's Step counts its runs in an unmanaged global: its third run is the sync test's first
        // re-run of a frame, inside the session's frame increment.
        {"re-run step", "rollback_define_player(0)\nrollback_create_game(1)\n", true},
        // The preferences event of the first player, raised by the session while rollback_create_game adds its
        // players, creates a game in place of the one being made.
        {"preferences event",
         "rollback_use_player_prefs(7)\nrollback_define_player(0)\nrollback_create_game(2)\nrollback_start_game()\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source =
            ".code ctl_create\n" + ScriptText::Body("steps = 0\nevents = 0\n" + c.create) + ".code player_step\n" +
            Increment("steps") + (c.fromStep ? When("steps", 3, "again", again) : "") + ".code ctl_rollback_event\n" +
            Increment("events") + (c.fromStep ? "" : When("events", 1, "again", again)) + ".code ctl_draw\n" +
            PrintFrameAndEndAt(6);
        const EntryRunResult r = Play(Game("again.win", source, kRoom));
        EXPECT_EQ(r.status, 0) << r.output;
        ExpectInOrder(r.output, {"Starting in local synctest mode", "Starting in local synctest mode",
                                 "Game is running! You are player 0."});
        const std::vector<std::string> marked = Marked(r.output);
        ASSERT_FALSE(marked.empty()) << r.output;
        EXPECT_EQ(marked.back(), "f=6") << r.output;
    }
}

// A game that creates a two-player game, reads its players' avatar sprites once it runs and leaves it, twenty
// times over: the players' avatars are made once, not once per game.
TEST_F(RollbackLifetime, GamesCreatedAndLeftAgainAndAgainKeepTheirPlayersAvatars) {
    const std::string layout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
room rm 200 200 1000
  layer Instances
  instance obj_ctl 0 0
)";
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body("created = 0\ncycles = 0\n") + ".code ctl_step\n" +
        When("created", 0, "create",
             ScriptText::Body("rollback_create_game(2, true)\ncreated = 1\n") + Increment("cycles")) +
        "    push.v builtin.rollback_game_running\n    conv.v.b\n    bf waiting\n" +
        ScriptText::Body(R"(a = struct_get(rollback_get_info(0), "player_avatar_sprite")
b = struct_get(rollback_get_info(1), "player_avatar_sprite")
show_debug_message("> {0} {1}", a, b)
rollback_leave_game()
created = 0
)") + When("cycles", 20, "last", End()) + "waiting:\n";
    const EntryRunResult r = Play(Game("cycles.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), std::vector<std::string>(20, "0 1")) << r.output;
}

// A managed player holds an animation curve, which every restore of the sync test reads back as a new curve: after
// a hundred and fifty frames the player's own curve still has slot 0 and the copies that restores replaced are gone
// from the table (slot 100 is free).
TEST_F(RollbackLifetime, CurvesReadBackByEveryRestoreGoWithTheValuesTheyReplace) {
    const std::string layout = R"(
object obj_player managed
  event 0 0 player_create
object obj_ctl
  event 0 0 ctl_create
  event 8 0 ctl_draw
room rm 200 200 1000
  layer Instances
  instance obj_ctl 0 0
)";
    const std::string exists =
        ScriptText::Body("show_debug_message(\"> {0} {1}\", animcurve_exists(0), animcurve_exists(100))\n");
    const std::string source = ".code player_create\n    call.i animcurve_create 0\n    pop.v.v self.curve\n"
                               ".code ctl_create\n" +
                               ScriptText::Body("rollback_define_player(0)\nrollback_create_game(1)\n") +
                               ".code ctl_draw\n"
                               "    push.v builtin.rollback_current_frame\n    push.i 150\n    set.i.v ge\n"
                               "    bf notyet\n" + exists + End() + "notyet:\n";
    const EntryRunResult r = Play(Game("curves.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), std::vector<std::string>{"1 0"}) << r.output;
    EXPECT_EQ(r.output.find("does not match saved"), std::string::npos) << r.output;
}

// A two-player sync-test game restarted from its controller's Step at frame 5 (once: a file marks the restart,
// which the game's variables do not survive): the restarted game creates its rollback game again, which starts
// from frame 0 and gets its player objects, as the first one did.
TEST_F(RollbackLifetime, ARestartedGameStartsItsRollbackGameAfresh) {
    const std::string layout = R"(
object obj_player managed
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
  event 8 0 ctl_draw
room rm 200 200 1000
  layer Instances
  instance obj_ctl 0 0
)";
    const std::string restart = ScriptText::Body(R"(f = file_text_open_write("restarted")
file_text_close(f)
game_restart()
)");
    const std::string source =
        ".code ctl_create\n" +
        ScriptText::Body("restarted = file_exists(\"restarted\")\n"
                         "rollback_define_player(0)\nrollback_create_game(2)\n") +
        ".code ctl_step\n    push.v builtin.rollback_current_frame\n    push.i 5\n    set.i.v eq\n    bf later\n" +
        When("restarted", 0, "once", restart) + "later:\n" +
        ".code ctl_draw\n    push.v builtin.rollback_current_frame\n    push.i 0\n    conv.i.v\n"
        "    call.i instance_number 1\n    push.s \"> players {0}, f={1}\"\n    conv.s.v\n"
        "    call.i show_debug_message 3\n    popz.v\n" +
        When("restarted", 1, "playing", "    push.v builtin.rollback_current_frame\n    push.i 3\n    set.i.v ge\n"
                                        "    bf playing\n" + End());
    // The save area, where the file goes, is the scratch folder's.
    const EntryRunResult r = EntryRun({"-noaudio", "-game", Game("restart.win", source, layout)}, dir,
                                      {"XDG_DATA_HOME=" + (dir / "xdg").string()});
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> expected = {
        "players 2, f=1", "players 2, f=2", "players 2, f=3", "players 2, f=4", "players 2, f=5",
        "players 0, f=0", "players 2, f=1", "players 2, f=2", "players 2, f=3"};
    EXPECT_EQ(Marked(r.output), expected) << r.output;
    ExpectInOrder(r.output, {"Game is running! You are player 0.", "Resetting the game state",
                             "Starting in local synctest mode", "Game is running! You are player 0.",
                             "Creating 2 player objects in room."});
}

}  // namespace
