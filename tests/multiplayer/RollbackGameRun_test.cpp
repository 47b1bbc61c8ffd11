// Rollback games run through the built player: a two-player sync-test game fed with recorded input, one whose
// managed step reads a value the saved state does not hold, which the sync test reports, one that makes and
// destroys managed instances every frame, whose memory stays where it was, one that changes room from a draw
// event, one that deactivates and activates its managed instances, and one whose managed state nests deeper than a
// state may.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "input/InputRecording.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

using namespace gamesrc;

namespace {

using RollbackGame = GameRun;

// obj_player (managed) moves right while its player's "right" input (D or the right arrow) is held and, when leak is set, copies a global
// counter that its step increments into y; obj_ctl creates the game in its Create event and prints the frame and
// both players' x from its Draw event (which runs once per frame), ending the game at frame 8. Player 1's
// "right" is mocked by this machine's D key, so it moves with player 0. With curve set the players also have the
// curve game's Create event.
std::string Layout(bool curve = false) {
    return std::string(R"(
object obj_player managed
)") + (curve ? "  event 0 0 player_create\n" : "") +
           R"(  event 3 0 player_step
object obj_ctl
  event 0 0 ctl_create
  event 8 0 ctl_draw
room rm 200 200 60
  layer Instances
  instance obj_ctl 0 0
)";
}

// The players of the curve game hold an animation curve made in their Create event, with one channel named "ch"
// of two points; obj_ctl's Draw prints whether player 0's curve is still a curve.
constexpr const char* kCurveCreate = R"(
.code player_create
    call.i animcurve_create 0
    pop.v.v self.curve
    call.i animcurve_channel_new 0
    pop.v.v self.ch
    push.s "ch"
    conv.s.v
    push.v self.ch
    pop.v.v stacktop.name
    call.i animcurve_point_new 0
    pop.v.v self.p0
    push.d 0.75
    conv.d.v
    push.v self.p0
    pop.v.v stacktop.value
    call.i animcurve_point_new 0
    pop.v.v self.p1
    push.v self.p1
    push.v self.p0
    call.i @@NewBVLArray@@ 2
    push.v self.ch
    pop.v.v stacktop.points
    push.v self.ch
    call.i @@NewBVLArray@@ 1
    push.v self.curve
    pop.v.v stacktop.channels
)";

std::string Source(bool leak, bool curve = false) {
    std::string s = std::string(curve ? kCurveCreate : "") + R"(
.code ctl_create
    push.i 0
    conv.i.v
    pop.v.v global.counter
    push.v builtin.rollback_game_running
)" + Print() + R"(
    push.v builtin.rollback_confirmed_frame
)" + Print() + R"(
    push.i 0
    conv.i.v
    call.i rollback_define_player 1
    popz.v
    push.s "{\"right\":[68,39],\"jump\":32}"
    conv.s.v
    call.i json_parse 1
    call.i rollback_define_input 1
    popz.v
    push.s "{\"right\":68}"
    conv.s.v
    call.i json_parse 1
    push.i 1
    conv.i.v
    call.i rollback_define_mock_input 2
    popz.v
    push.i 0
    conv.i.v
    call.i rollback_use_random_input 1
    popz.v
    push.i 2
    conv.i.v
    call.i rollback_create_game 1
    popz.v
.code player_step
    call.i rollback_get_input 0
    push.v stacktop.right
    conv.v.b
    bf nomove
    push.v self.x
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v self.x
nomove:
)";
    if (leak)
        s += R"(
    push.v global.counter
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v global.counter
    push.v global.counter
    pop.v.v self.y
)";
    s += R"(
.code ctl_draw
    push.i 0
    conv.i.v
    call.i instance_exists 1
    conv.v.b
    bf skip
    push.i 100003
    conv.i.v
    push.v stacktop.x
    push.i 100002
    conv.i.v
    push.v stacktop.x
    push.v builtin.rollback_confirmed_frame
    push.v builtin.rollback_current_frame
    push.s "> f={0} c={1} x={2} {3}"
    conv.s.v
    call.i show_debug_message 5
    popz.v
skip:
)";
    if (curve)
        s += R"(
    push.i 0
    conv.i.v
    call.i instance_exists 1
    conv.v.b
    bf nocurve
    push.i 100002
    conv.i.v
    push.v stacktop.curve
    call.i animcurve_exists 1
    push.i 100002
    conv.i.v
    push.v stacktop.curve
    push.v stacktop.channels
    call.i array_length 1
    push.s "> curve={0} channels={1}"
    conv.s.v
    call.i show_debug_message 3
    popz.v
nocurve:
)";
    s += R"(
    push.v builtin.rollback_current_frame
    push.i 8
    set.i.v ge
    bf done
)" + End() + R"(
done:
)";
    return s;
}

// Recorded input: nothing for three frames, then the D key held.
std::string WritePlayback(const std::filesystem::path& dir) {
    const std::filesystem::path path = dir / "input.rec";
    std::ofstream out(path, std::ios::binary);
    for (int frame = 0; frame < 40; ++frame) {
        std::vector<char> bytes(kRawInputFrameSize, 0);
        if (frame >= 3) bytes[4 + 1025 * 4 + 8 + 'D'] = 1;  // key down, after the typed text and the two keys
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return path.string();
}

TEST_F(RollbackGame, SyncTestRunsTwoPlayersOnRecordedInput) {
    EntryRunResult r = Play(Game("rollback.win", Source(false), Layout()), {"-playback", WritePlayback(dir)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("Pushing 'jump' with keycode '32' to input definition, size "), std::string::npos);
    EXPECT_NE(r.output.find("Pushing 'right' with keycode '39' to input definition, size "), std::string::npos);
    EXPECT_NE(r.output.find("Pushing 'right' with keycode '68' to mock input definition for player_id 1."),
              std::string::npos);
    ExpectInOrder(r.output, {"Starting in local synctest mode, all events will fire twice.", "Game is running! You are player 0.",
                             "Creating 2 player objects in room.", "Creating player object for player 0.",
                             "Creating player object for player 1."});
    const std::vector<std::string> expected = {"0", "-1",
                                               "f=1 c=0 x=0 0", "f=2 c=1 x=0 0", "f=3 c=2 x=0 0", "f=4 c=3 x=1 1",
                                               "f=5 c=4 x=2 2", "f=6 c=5 x=3 3", "f=7 c=6 x=4 4", "f=8 c=7 x=5 5"};
    EXPECT_EQ(Marked(r.output), expected) << r.output;
    EXPECT_EQ(r.output.find("does not match saved"), std::string::npos) << r.output;
}

// A managed instance's animation curve goes through every save and restore of the sync test as a curve with its
// channel and points: the re-run states match and the curve is still one after each restore.
TEST_F(RollbackGame, SyncTestKeepsAnAnimationCurveOfAManagedInstance) {
    EntryRunResult r = Play(Game("curve.win", Source(false, true), Layout(true)), {"-playback", WritePlayback(dir)});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("No idea how to create"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("does not match saved"), std::string::npos) << r.output;
    const std::vector<std::string> marked = Marked(r.output);
    int curves = 0;
    for (const std::string& line : marked)
        if (line.rfind("curve=", 0) == 0) {
            EXPECT_EQ(line, "curve=1 channels=1") << r.output;
            ++curves;
        }
    EXPECT_GE(curves, 7) << r.output;
}

TEST_F(RollbackGame, SyncTestReportsAnUnmanagedValue) {
    EntryRunResult r = Play(Game("leak.win", Source(true), Layout()), {"-playback", WritePlayback(dir)});
    EXPECT_EQ(r.status, 0) << r.output;
    // The first frame that is checked is frame 2: its re-run sees the counter one step further.
    ExpectInOrder(r.output, {"** state summary **", "number of instances: 2", "- obj_player, x:", "random state:",
                             "============= Diff =============", "Instance 0 (obj_player) diff in i_y:",
                             "=========== End Diff ===========", "Checksum for frame 2 does not match saved ("});
    EXPECT_NE(r.output.find("Checksum for frame 7 does not match saved ("), std::string::npos);
}

// Each frame every player makes a hundred managed instances that destroy themselves in their next Step, and every
// frame is run again from the frame before: what the restores leave behind would grow with each frame.
TEST_F(RollbackGame, SyncTestWithManagedInstancesMadeAndDestroyedEveryFrameHoldsItsMemory) {
    const std::string layout = R"(
object obj_player managed
  event 3 0 player_step
object obj_shot managed
  event 3 0 shot_step
object obj_ctl
  event 0 0 ctl_create
  event 8 0 ctl_draw
room rm 200 200 1000
  layer Instances
  instance obj_ctl 0 0
)";
    std::string shots;
    for (int i = 0; i < 100; ++i) shots += "instance_create_depth(1, 2, 0, 1)\n";
    const std::string memory =
        "    push.i 1\n    conv.i.v\n    push.s \"DumpMemory\"\n    conv.s.v\n    call.i debug_event 2\n"
        "    push.v stacktop.totalUsed\n    push.s \"> memory {0}\"\n    conv.s.v\n    call.i show_debug_message 2\n"
        "    popz.v\n";
    auto atFrame = [](int frame, const std::string& label, const std::string& body) {
        return "    push.v builtin.rollback_current_frame\n    push.i " + std::to_string(frame) +
               "\n    set.i.v eq\n    bf " + label + "\n" + body + label + ":\n";
    };
    const std::string source = ".code ctl_create\n" +
                               ScriptText::Body("rollback_define_player(0)\nrollback_create_game(2)\n") +
                               ".code player_step\n" + ScriptText::Body(shots) + ".code shot_step\n" +
                               ScriptText::Body("instance_destroy()\n") + ".code ctl_draw\n" +
                               atFrame(30, "m30", memory) + atFrame(210, "m210", memory + End());
    const EntryRunResult r = Play(Game("shots.win", source, layout));
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> marked = Marked(r.output);
    ASSERT_EQ(marked.size(), 2u) << r.output;
    const long long first = std::atoll(marked[0].c_str() + 7), last = std::atoll(marked[1].c_str() + 7);
    EXPECT_LT(last - first, 1 << 19) << r.output;
    EXPECT_EQ(r.output.find("does not match saved"), std::string::npos);
}

// A draw event moves the sync-test game to another room, which the frame loop does once the frame is over: the
// frames after it restore the states of the new room, so its managed instance stays and none of the room left
// behind comes with it, and the re-run frames match.
TEST_F(RollbackGame, SyncTestGoingToAnotherRoomFromADrawEventRestoresTheNewRoom) {
    const std::string layout = R"(
object obj_a managed
object obj_b managed
object obj_ctl persistent
  event 0 0 ctl_create
  event 8 0 ctl_draw
room rm_a 200 200 1000
  layer Instances
  instance obj_ctl 0 0
  instance obj_a 10 10
room rm_b 200 200 1000
  layer Instances
  instance obj_b 20 20
)";
    const std::string frame = "    push.v builtin.rollback_current_frame\n    push.i ";
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body("rollback_create_game(1)\n") + ".code ctl_draw\n" +
        ScriptText::Body("show_debug_message(\"> {0} {1}\", instance_number(0), instance_number(1))\n") + frame +
        "5\n    set.i.v eq\n    bf stay\n" + ScriptText::Body("room_goto(1)\n") + "stay:\n" + frame +
        "9\n    set.i.v ge\n    bf notyet\n" + End() + "notyet:\n";
    const EntryRunResult r = Play(Game("rooms.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> marked = Marked(r.output);
    ASSERT_GE(marked.size(), 4u) << r.output;
    EXPECT_EQ(marked.back(), "0 1") << r.output;
    EXPECT_EQ(std::count(marked.begin(), marked.end(), "0 1"), 4) << r.output;
    EXPECT_EQ(r.output.find("does not match saved"), std::string::npos) << r.output;
}

// A draw event moves a sync-test game with player objects to another room: the new room gets its player object at
// the next frame, as a room change of the managed step gives it, where the room was left without players.
TEST_F(RollbackGame, SyncTestGoingToAnotherRoomFromADrawEventMakesThePlayerObjectsThere) {
    const std::string layout = R"(
object obj_player managed
object obj_ctl persistent
  event 0 0 ctl_create
  event 8 0 ctl_draw
room rm_a 200 200 1000
  layer Instances
  instance obj_ctl 0 0
room rm_b 200 200 1000
  layer Instances
)";
    const std::string frame = "    push.v builtin.rollback_current_frame\n    push.i ";
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body("rollback_define_player(0)\nrollback_create_game(1)\n") +
        ".code ctl_draw\n" + ScriptText::Body("asm push.v builtin.room\nasm pop.v.v global.rm\n"
                         "show_debug_message(\"> {0} {1}\", rm, instance_number(0))\n") +
        frame + "5\n    set.i.v eq\n    bf stay\n" + ScriptText::Body("room_goto(1)\n") + "stay:\n" + frame +
        "9\n    set.i.v ge\n    bf notyet\n" + End() + "notyet:\n";
    const EntryRunResult r = Play(Game("players.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> marked = Marked(r.output);
    ASSERT_GE(marked.size(), 4u) << r.output;
    EXPECT_NE(std::find(marked.begin(), marked.end(), "ref room rm_a 1"), marked.end()) << r.output;
    EXPECT_EQ(marked.back(), "ref room rm_b 1") << r.output;
    EXPECT_EQ(std::count(marked.begin(), marked.end(), "ref room rm_b 0"), 0) << r.output;
    EXPECT_EQ(r.output.find("does not match saved"), std::string::npos) << r.output;
}

// A draw event moves a sync-test game to another room: the next frame performs the start event there, with
// first_start false, as a room change of the managed step does; the first start's event ran in the first room.
TEST_F(RollbackGame, SyncTestGoingToAnotherRoomFromADrawEventPerformsTheStartEventThere) {
    const std::string layout = R"(
object obj_player managed
object obj_ctl persistent
  event 0 0 ctl_create
  event 7 77 ctl_start
  event 8 0 ctl_draw
room rm_a 200 200 1000
  layer Instances
  instance obj_ctl 0 0
room rm_b 200 200 1000
  layer Instances
)";
    const std::string frame = "    push.v builtin.rollback_current_frame\n    push.i ";
    const std::string source =
        ".code ctl_create\n" + ScriptText::Body("rollback_define_player(0)\nrollback_create_game(1)\n") +
        ".code ctl_start\n" +
        ScriptText::Body("asm push.v builtin.room\nasm pop.v.v global.rm\n"
                         "asm push.v builtin.rollback_event_param\nasm push.v stacktop.first_start\n"
                         "asm pop.v.v global.first\n"
                         "show_debug_message(\"> start {0} {1} {2}\", first, rm, instance_number(0))\n") +
        ".code ctl_draw\n" + frame + "5\n    set.i.v eq\n    bf stay\n" + ScriptText::Body("room_goto(1)\n") +
        "stay:\n" + frame + "9\n    set.i.v ge\n    bf notyet\n" + End() + "notyet:\n";
    const EntryRunResult r = Play(Game("restart.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> marked = Marked(r.output);
    ASSERT_EQ(marked.size(), 2u) << r.output;
    EXPECT_EQ(marked[0].rfind("start 1 ref room rm_a", 0), 0u) << r.output;
    EXPECT_EQ(marked[1], "start 0 ref room rm_b 1") << r.output;
    EXPECT_EQ(r.output.find("does not match saved"), std::string::npos) << r.output;
}

// A persistent managed instance holds arrays nested a hundred thousand deep when the sync-test game starts: the
// check of its references goes no deeper than a state may nest, and the first saved state reports the value it
// cannot write, where the check ran past the end of the stack.
TEST_F(RollbackGame, ValuesNestedDeeperThanAStateEndTheGameWithAnError) {
    const std::string layout = R"(
object obj_keep persistent managed
object obj_ctl
  event 0 0 ctl_create
room rm 200 200 60
  layer Instances
  instance obj_ctl 0 0
  instance obj_keep 0 0
)";
    const std::string source = ".code ctl_create\n" + ScriptText::Body("head = 0\ni = 0\n") + R"(
nest:
    push.v global.head
    call.i @@NewBVLArray@@ 1
    pop.v.v global.head
    push.v global.i
    push.i 1
    conv.i.v
    add.v.v
    pop.v.v global.i
    push.v global.i
    push.i 100000
    set.i.v lt
    bt nest
    push.v global.head
    push.i 100002
    conv.i.v
    pop.v.v stacktop.chain
)" + ScriptText::Body("rollback_create_game(1)\n");
    const EntryRunResult r = Play(Game("deep.win", source, layout));
    EXPECT_NE(r.output.find("Can't serialize a value nested more than 4096 deep."), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("Exception happened"), std::string::npos) << r.output;
}

// The sync-test game's controller deactivates its two managed instances at frame 3, activates them at frame 6,
// deactivates them at 8 and activates everything at 9: deactivated instances are part of the saved states, so the
// restores neither make copies of them nor destroy them once they are active again, and the re-run frames match.
TEST_F(RollbackGame, SyncTestKeepsDeactivatedManagedInstances) {
    const std::string layout = R"(
object obj_a managed
  event 3 0 a_step
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
  event 8 0 ctl_draw
room rm 200 200 60
  layer Instances
  instance obj_ctl 0 0
  instance obj_a 10 10
  instance obj_a 20 20
)";
    auto atFrame = [](int frame, const std::string& call) {
        const std::string label = "f" + std::to_string(frame);
        return "    push.v builtin.rollback_current_frame\n    push.i " + std::to_string(frame) +
               "\n    set.i.v eq\n    bf " + label + "\n" + ScriptText::Body(call + "\n") + label + ":\n";
    };
    const std::string source =
        ".code a_step\n    push.v self.x\n    push.i 1\n    conv.i.v\n    add.v.v\n    pop.v.v self.x\n"
        ".code ctl_create\n" + ScriptText::Body("rollback_create_game(1)\n") + ".code ctl_step\n" +
        atFrame(3, "instance_deactivate_object(0)") + atFrame(6, "instance_activate_object(0)") +
        atFrame(8, "instance_deactivate_object(0)") + atFrame(9, "instance_activate_all()") +
        ".code ctl_draw\n    push.v builtin.rollback_current_frame\n    push.i 0\n    conv.i.v\n"
        "    call.i instance_number 1\n    push.s \"> {0} at {1}\"\n    conv.s.v\n    call.i show_debug_message 3\n"
        "    popz.v\n    push.v builtin.rollback_current_frame\n    push.i 11\n    set.i.v ge\n    bf going\n" +
        End() + "going:\n";
    const EntryRunResult r = Play(Game("deactivate.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    const std::vector<std::string> expected = {"2 at 1", "2 at 2", "2 at 3", "0 at 4", "0 at 5", "0 at 6",
                                               "2 at 7", "2 at 8", "0 at 9", "2 at 10", "2 at 11"};
    EXPECT_EQ(Marked(r.output), expected) << r.output;
    EXPECT_EQ(r.output.find("does not match saved"), std::string::npos) << r.output;
}

}  // namespace
