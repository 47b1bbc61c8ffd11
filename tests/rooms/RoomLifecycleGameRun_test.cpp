// Entering and leaving rooms in games run through the built player: what a room's end takes away from the next
// room, and what a kept room holds when it is entered again, also after a saved game was loaded elsewhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class RoomLifecycleGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_room_lifecycle");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs a game of two objects, a persistent controller (object 0) whose events run the script texts and a
    // plain object (1) without events, in the rooms given (room order 0, 1, ...), with the save area inside dir_.
    EntryRunResult RunRooms(const std::vector<RoomRunEvent>& events, const std::vector<RoomSpec>& rooms) {
        GameDataWriter w;
        w.general.gameName = "rooms";
        if (!RoomRun_AddControllerAndPlain(w, events)) return {};
        RoomRun_AddRooms(w, rooms);
        const std::string path = (dir_ / "rooms.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        fs::create_directories(dir_ / "xdg");
        return EntryRun({"-noaudio", "-game", path}, dir_, {"XDG_DATA_HOME=" + (dir_ / "xdg").string()});
    }
    fs::path dir_;
};

// Sets alarm n of the instance to fire at the next frame: the alarms of a chain count down, each setting a lower one
// that the frame's alarm pass has gone by.
std::string AlarmNext(int n) {
    return "asm push.i 1\nasm conv.i.v\nasm push.i " + std::to_string(n) + "\nasm pop.v.v self.alarm[]\n";
}

// A virtual key added in a room is freed when the room ends: after room_restart the next key takes the first
// record again.
TEST_F(RoomLifecycleGameRun, VirtualKeysAreFreedWhenTheRoomEnds) {
    const std::string create = R"(
again = variable_global_exists("first")
asm push.v global.again
asm conv.v.b
asm bt second
first = virtual_key_add(0, 0, 10, 10, 65)
print(first)
print(virtual_key_add(20, 0, 10, 10, 66))
room_restart()
asm b done
asm second:
print(virtual_key_add(0, 0, 10, 10, 67))
game_end()
asm done:
)";
    const EntryRunResult r = RoomRun(dir_, "vkeys", {{EVENT_CREATE, 0, create}});
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"1", "2", "1"});
}

// A deactivated instance of a persistent room that a saved game holds while another room runs: when the room is
// entered again after the load and the instance is activated, it is found by its id again, as it is without the
// save.
TEST_F(RoomLifecycleGameRun, ADeactivatedInstanceOfAKeptRoomLoadedFromASaveIsFoundByItsIdOnReturn) {
    RoomSpec kept, other;
    kept.name = "rm_kept";
    kept.persistent = true;
    kept.instances = {{0, 0, 0, 100001}, {20, 0, 1, 100002}};
    kept.creationOrder = {100001, 100002};
    other.name = "rm_other";
    for (const bool save : {false, true}) {
        SCOPED_TRACE(save ? "through a save" : "without a save");
        // The controller deactivates the plain instance, leaves for the other room, saves and loads there (or
        // not), goes back and activates it again.
        const std::string leave = "instance_deactivate_object(1)\n" + AlarmNext(4);
        const std::string inOther = AlarmNext(2) + (save ? "game_save(\"slot.sav\")\ngame_load(\"slot.sav\")\n" : "");
        const EntryRunResult r =
            RunRooms({{EVENT_CREATE, 0, leave},
                      {EVENT_ALARM, 4, "room_goto(1)\n" + AlarmNext(3)},
                      {EVENT_ALARM, 3, inOther},
                      {EVENT_ALARM, 2, "room_goto(0)\n" + AlarmNext(1)},
                      {EVENT_ALARM, 1, "instance_activate_object(1)\n" + AlarmNext(0)},
                      {EVENT_ALARM, 0, "print(instance_exists(100002))\nprint(instance_number(1))\ngame_end()"}},
                     {kept, other});
        EXPECT_EQ(r.status, 0) << r.output;
        RoomRun_ExpectLines(r, {"1", "1"});
        fs::remove_all(dir_ / "xdg");
    }
}

// A deactivated instance of a persistent room activated by its id while another room runs (the id table still
// holds it) is active when its room is entered again: it is counted by its object and found by it, where it
// stayed in the room's deactivated list, unreachable by instance_activate_all and without events.
TEST_F(RoomLifecycleGameRun, AnInstanceOfAKeptRoomActivatedByItsIdFromAnotherRoomIsActiveOnReturn) {
    RoomSpec kept, other;
    kept.name = "rm_kept";
    kept.persistent = true;
    kept.instances = {{0, 0, 0, 100001}, {20, 0, 1, 100002}};
    kept.creationOrder = {100001, 100002};
    other.name = "rm_other";
    const EntryRunResult r =
        RunRooms({{EVENT_CREATE, 0, "instance_deactivate_object(1)\n" + AlarmNext(3)},
                  {EVENT_ALARM, 3, "room_goto(1)\n" + AlarmNext(2)},
                  {EVENT_ALARM, 2, "instance_activate_object(100002)\nroom_goto(0)\n" + AlarmNext(1)},
                  {EVENT_ALARM, 1, "instance_activate_all()\n" + AlarmNext(0)},
                  {EVENT_ALARM, 0, "print(instance_number(1))\nprint(instance_find(1, 0))\ngame_end()"}},
                 {kept, other});
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"1", "ref instance 100002"});
}

// The cameras a kept room made for its views go with the room when game_restart lets every room go: restarting
// in a persistent room leaves the camera table as it found it, so the next camera a run makes takes the same id.
TEST_F(RoomLifecycleGameRun, GameRestartInAKeptRoomFreesTheCamerasOfItsViews) {
    RoomSpec kept;
    kept.name = "rm_kept";
    kept.persistent = true;
    kept.enableViews = true;
    RoomViewSpec view;
    view.visible = true;
    kept.views = {view, view};
    kept.instances = {{0, 0, 0, 100001}};
    kept.creationOrder = {100001};
    const std::string create = R"(
again = variable_global_exists("runs")
asm push.v global.again
asm conv.v.b
asm bt counted
runs = 0
asm counted:
asm push.v global.runs
asm push.i 1
asm add.i.v
asm pop.v.v global.runs
c = camera_create()
print(c)
camera_destroy(c)
asm push.v global.runs
asm push.i 3
asm set.i.v lt
asm bf last
game_restart()
asm b done
asm last:
game_end()
asm done:
)";
    const EntryRunResult r = RunRooms({{EVENT_CREATE, 0, create}}, {kept});
    EXPECT_EQ(r.status, 0) << r.output;
    // The default camera, the room's two template cameras and the two cameras of the running room come first.
    RoomRun_ExpectLines(r, {"5", "5", "5"});
}

}  // namespace
