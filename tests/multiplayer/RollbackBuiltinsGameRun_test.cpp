// The rollback built-ins in a single-player game run through the player: settings made before the game, the
// refusals after it, the managed-objects lock before the start, the seed lock of the managed step (not of the
// draw), manual start, default preferences, the read-only variables and leaving the game; the players' avatar
// sprites; the longest input definition a player's input holds; the event parameter across collections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

using namespace gamesrc;

namespace {

using RollbackBuiltins = GameRun;

// The order of the objects matters: obj_player comes first, so it is the object 0 that Source
// hands to rollback_define_player and instance_create_depth. The room places just the controller,
// since the game makes the player object itself. Alarm 0 starts the game and alarm 1 reads the
// variables after it was left.
constexpr const char* kLayout = R"(
object obj_player managed
object obj_ctl
  event 0 0 ctl_create
  event 2 0 ctl_alarm
  event 2 1 ctl_alarm1
  event 3 0 ctl_step
  event 8 0 ctl_draw
room rm 200 200 60
  layer Instances
  instance obj_ctl 0 0
)";

// Create makes every setting before rollback_create_game, because a definition after that call is
// refused, which "lateinput" checks. The flags tried and seeded let the two refused calls of the
// Step run once each, so each gives one line. The seed call of the Draw has no flag: it runs in
// every frame of the game and has to stay silent.
std::string Source() {
    // Arguments are pushed last first: 0 and then 1 before rollback_create_game means one player
    // and a false second argument. In the same way the format string is pushed last, so {0} is the
    // value pushed just before it. In the Draw that is the current frame, followed by the
    // confirmed frame and the colour.
    return R"(
.code ctl_create locals=1
    push.i 0
    conv.i.v
    pop.v.v global.tried
    push.i 0
    conv.i.v
    pop.v.v global.seeded
    call.i rollback_use_manual_start 0
    popz.v
)" + JsonParse("{\"colour\":3}") + R"(
    call.i rollback_use_player_prefs 1
    popz.v
    push.i 0
    conv.i.v
    call.i rollback_define_player 1
    popz.v
    push.v builtin.rollback_confirmed_frame
)" + Print() + R"(
    call.i rollback_sync_on_frame 0
)" + Print() + R"(
    push.v builtin.rollback_api_server
)" + Print() + R"(
    push.i 0
    conv.i.v
    push.i 1
    conv.i.v
    call.i rollback_create_game 2
    popz.v
)" + TryPrintError("lateinput", JsonParse("{\"a\":65}") + "    call.i rollback_define_input 1\n    popz.v\n") + R"(
    push.v builtin.rollback_game_running
)" + Print() + R"(
    push.i 3
    conv.i.v
    push.i 0
    pop.v.v self.alarm[]
.code ctl_alarm
    call.i rollback_start_game 0
    popz.v
.code ctl_step locals=1
    push.v global.tried
    conv.v.b
    bt stepdone
    push.i 1
    conv.i.v
    pop.v.v global.tried
)" + TryPrintError("early", "    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n    push.i 0\n    conv.i.v\n"
                             "    push.i 0\n    conv.i.v\n    call.i instance_create_depth 4\n    popz.v\n") + R"(
stepdone:
    push.v builtin.rollback_game_running
    conv.v.b
    bf seeddone
    push.v global.seeded
    conv.v.b
    bt seeddone
    push.i 1
    conv.i.v
    pop.v.v global.seeded
)" + TryPrintError("seedstep", "    push.i 1\n    conv.i.v\n    call.i random_set_seed 1\n    popz.v\n") + R"(
seeddone:
.code ctl_draw locals=1
    push.v builtin.rollback_game_running
    conv.v.b
    bf drawdone
)" + TryPrintError("seeddraw", "    push.i 5\n    conv.i.v\n    call.i random_set_seed 1\n    popz.v\n") + R"(
    push.i 0
    conv.i.v
    call.i rollback_get_player_prefs 1
    push.v stacktop.colour
    push.v builtin.rollback_confirmed_frame
    push.v builtin.rollback_current_frame
    push.s "> f={0} c={1} colour={2}"
    conv.s.v
    call.i show_debug_message 4
    popz.v
    push.v builtin.rollback_current_frame
    push.i 3
    set.i.v ge
    bf drawdone
    call.i rollback_leave_game 0
    popz.v
    push.i 2
    conv.i.v
    push.i 1
    pop.v.v self.alarm[]
drawdone:
.code ctl_alarm1
    push.v builtin.rollback_current_frame
    push.v builtin.rollback_game_running
    push.s "> after leaving: {0} {1}"
    conv.s.v
    call.i show_debug_message 3
    popz.v
)" + End();
}

TEST_F(RollbackBuiltins, ASinglePlayerGameWithManualStartAndPreferences) {
    // The api_env argument reaches the script through rollback_api_server, the third line printed.
    EntryRunResult r = Play(Game("single.win", Source(), kLayout), {"api_env=abc"});
    EXPECT_EQ(r.status, 0) << r.output;
    // The first three lines are read before the game exists, hence the confirmed frame of -1. The
    // "0" after the refused definition shows that a created game with manual start is not running
    // yet. The Draw leaves at frame 3, after printing it, so there is no f=4, and two steps later
    // alarm 1 finds both variables back at 0.
    const std::vector<std::string> expected = {
        "-1", "0", "https://abc",
        "caught: rollback_define_input must be called before rollback_create_game and rollback_join_game.", "0",
        "caught: Unable to create managed object during draw or destroy event and before the rollback start event. "
        "Managed object can't be changed before the game has started",
        "caught: The random number seed is set to be read-only", "f=1 c=0 colour=3", "f=2 c=1 colour=3", "f=3 c=2 colour=3", "after leaving: 0 0"};
    // The whole list is compared, so a refusal of the seed call in the Draw would fail here as an
    // extra "caught" line.
    EXPECT_EQ(Marked(r.output), expected) << r.output;
    // These include the player's own messages, which carry no "> " and so are not in the marked
    // list. The two marked lines among them fix the reset between the last frame and the alarm.
    ExpectInOrder(r.output, {"Starting in single player mode.", "Preferences set for player 0.",
                             "Game is running! You are player 0.", "Creating 1 player objects in room.",
                             "> f=3 c=2 colour=3", "Resetting the game state", "> after leaving: 0 0"});
    EXPECT_EQ(r.output.find("Checksum"), std::string::npos);
}

// Each player gets an avatar sprite of its own: a 64 x 64 filled circle in the draw colour of the moment, with the
// corners outside it transparent.
TEST_F(RollbackBuiltins, EveryPlayerHasAFilledCircleAsItsAvatarSprite) {
    // The colour is set before the game is made because the sprites take the draw colour of that
    // moment.
    const std::string create = R"(draw_set_colour(255)
rollback_create_game(2, true)
alarm_set(0, 3)
)";
    // Size and frame count come from the first player's sprite and the pixels from the second's,
    // so both are looked at. The surface is cleared to alpha 0 first, so a pixel the sprite does
    // not cover reads 0. With the centre at (32, 32) and a radius of about 32, (4, 32) is 28 away
    // and inside, while (2, 2) is about 42 away and outside.
    const std::string alarm = R"(a = struct_get(rollback_get_info(0), "player_avatar_sprite")
b = struct_get(rollback_get_info(1), "player_avatar_sprite")
s = surface_create(64, 64)
surface_set_target(s)
draw_clear_alpha(0, 0)
draw_sprite(b, 0, 0, 0)
surface_reset_target()
show_debug_message("> size {0} x {1}, frames {2}", sprite_get_width(a), sprite_get_height(a), sprite_get_number(a))
show_debug_message("> sprites {0} {1}", a, b)
centre = surface_getpixel_ext(s, 32, 32)
corner = surface_getpixel_ext(s, 2, 2)
edge = surface_getpixel_ext(s, 4, 32)
show_debug_message("> centre {0}, corner {1}, edge {2}", centre, corner, edge)
game_end()
)";
    const std::string layout = R"(
object obj_player managed
object obj_ctl
  event 0 0 ctl_create
  event 2 0 ctl_alarm
room rm 200 200 60
  layer Instances
  instance obj_ctl 0 0
)";
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body(create) + ".code ctl_alarm\n" + ScriptText::Body(alarm);
    EntryRunResult r = Play(Game("avatar.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    // 4278190335 is 0xFF0000FF: alpha 255 in the top byte and red 255 in the lowest, which is draw
    // colour 255 at full opacity. The two different sprite numbers show that the players do not
    // share one.
    const std::vector<std::string> expected = {"size 64 x 64, frames 1", "sprites 0 1",
                                               "centre 4278190335, corner 0, edge 4278190335"};
    EXPECT_EQ(Marked(r.output), expected) << r.output;
}

// A definition that rollback_define_input refuses leaves the one before it in effect, as the input a running game
// reads shows: a player's input holds 240 bits, so 240 one-bit constants replace the definition and 241 are refused,
// and a repeated constant or a label that is no number ends the definition with its error.
TEST_F(RollbackBuiltins, ARefusedInputDefinitionLeavesTheOneBefore) {
    const std::string layout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
room rm 200 200 60
  layer Instances
  instance obj_ctl 0 0
)";
    // Builds a definition with one label and count different constants: constants(3) gives
    // {"many":[1000,1001,1002]}. They must differ, or the error about a repeated constant could
    // come in place of the one about the size.
    auto constants = [](int count) {
        std::string list;
        for (int i = 0; i < count; ++i) list += (i ? "," : "") + std::to_string(1000 + i);
        return "{\"many\":[" + list + "]}";
    };
    // The definition is the second one given, after {"jump":32}. In expected, "jump 0, many 1"
    // means that it replaced the first and "jump 1, many 0" that the first is still in effect.
    struct Case {
        const char* name;
        std::string definition;
        std::vector<std::string> expected;
    };
    // 240 and 241 sit on both sides of the limit. The last two cases hold valid constants beside
    // the faulty part, so "many 0" also shows that nothing of a refused definition is kept.
    const std::vector<Case> cases = {
        {"240 bits", constants(240), {"jump 0, many 1"}},
        {"241 bits", constants(241),
         {"caught: Input definition uses 241 bits, more than the 240 bits of a player's input.", "jump 1, many 0"}},
        {"a repeated constant", "{\"many\":[1000,1001,1000,1002]}",
         {"caught: Input definition contains constant 1000 twice which is not allowed.", "jump 1, many 0"}},
        {"a label that is no number", "{\"many\":[1000,1001],\"what\":\"x\"}",
         {"caught: Input definition with label what is not a real value or array of reals.", "jump 1, many 0"}},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as all cases share the same assertions.
        SCOPED_TRACE(c.name);
        // The second definition runs inside TryPrintError, so a refusal is printed and Create goes
        // on to make the game. The Step skips to waiting until the game runs, then prints which
        // labels the input struct has, not whether keys are held, and ends the game.
        const std::string source =
            ".code ctl_create locals=1\n" + JsonParse("{\"jump\":32}") +
            "    call.i rollback_define_input 1\n    popz.v\n" +
            TryPrintError("define", JsonParse(c.definition) + "    call.i rollback_define_input 1\n    popz.v\n") +
            ScriptText::Body("rollback_create_game(1, false)\n") + ".code ctl_step\n" +
            "    push.v builtin.rollback_game_running\n    conv.v.b\n    bf waiting\n" +
            ScriptText::Body(R"(input = rollback_get_input(0)
show_debug_message("> jump {0}, many {1}", struct_exists(input, "jump"), struct_exists(input, "many"))
game_end()
)") + "waiting:\n";
        const EntryRunResult r = Play(Game("bits.win", source, layout));
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(Marked(r.output), c.expected) << r.output;
    }
}

// The start event's parameter struct stays readable through rollback_event_param in the frames after it, however
// often the collector runs in between (each Step asks for a full collection).
TEST_F(RollbackBuiltins, TheEventParameterOutlivesCollections) {
    const std::string layout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
room rm 200 200 60
  layer Instances
  instance obj_ctl 0 0
)";
    // Each Step of the running game asks for a collection, prints num_players from the event
    // parameter and counts itself. From the second Step on, the read follows a collection asked
    // for in an earlier one. Names assigned in script text are globals, which is why the assembly
    // reads steps as global.steps.
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body("rollback_create_game(1, false)\nsteps = 0\n") + ".code ctl_step\n" +
        "    push.v builtin.rollback_game_running\n    conv.v.b\n    bf waiting\n" +
        ScriptText::Body("gc_collect()\n") +
        "    push.v builtin.rollback_event_param\n    push.v stacktop.num_players\n"
        "    push.s \"> {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n"
        "    push.v global.steps\n    push.i 1\n    conv.i.v\n    add.v.v\n    pop.v.v global.steps\n"
        "    push.v global.steps\n    push.i 10\n    set.i.v ge\n    bf waiting\n" +
        End() + "waiting:\n";
    const EntryRunResult r = Play(Game("param.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    // The print comes before the count is tested, so the Step that brings steps to 10 still
    // prints: ten lines, each the one player of the game.
    EXPECT_EQ(Marked(r.output), std::vector<std::string>(10, "1")) << r.output;
}

}  // namespace
