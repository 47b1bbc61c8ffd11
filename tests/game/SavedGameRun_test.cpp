// Saved games in games run through the built player: a controller saves, changes the game, and loads the save;
// the next frame runs the saved game (its globals, score, instance fields, alarms and layers), not the changed one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class SavedGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_saves");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Create: sets the state, alarm 0 to fire next frame, saves with `save`, changes the state, prints the changed
    // text and loads with `load`. Alarm 0 prints what the game holds then and ends it.
    EntryRunResult Run(const std::string& save, const std::string& load) {
        const std::string create = R"(
a = "before"
asm push.i 42
asm conv.i.v
asm pop.v.v builtin.score
extra = layer_create(-5, "Extra")
asm push.i 33
asm conv.i.v
asm pop.v.v self.x
asm push.i 1
asm conv.i.v
asm push.i 0
asm pop.v.v self.alarm[]
)" + save + R"(
a = "after"
asm push.i 7
asm conv.i.v
asm pop.v.v builtin.score
late = layer_create(-6, "Late")
asm push.i 99
asm conv.i.v
asm pop.v.v self.x
print(a)
)" + load;
        const std::string alarm = R"(
print(a)
asm push.v builtin.score
asm call.i show_debug_message 1
asm popz.v
asm push.v self.x
asm call.i show_debug_message 1
asm popz.v
print(layer_get_name(layer_get_id("Extra")))
print(layer_get_id("Late"))
game_end()
)";
        return RoomRun(dir_, "saves", {{EVENT_CREATE, 0, create}, {EVENT_ALARM, 0, alarm}});
    }
    fs::path SaveArea() const { return dir_ / "xdg" / "saves"; }
    fs::path dir_;
};

TEST_F(SavedGameRun, AFileLoadBringsBackTheSavedGameAtTheNextFrame) {
    const EntryRunResult r = Run("game_save(\"slot.sav\")", "game_load(\"slot.sav\")");
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"after", "before", "42", "33", "Extra", "ref layer -1"});
    ASSERT_TRUE(fs::exists(SaveArea() / "slot.sav")) << r.output;
    // The file starts with the format version.
    std::ifstream in(SaveArea() / "slot.sav", std::ios::binary);
    int32_t version = 0;
    in.read(reinterpret_cast<char*>(&version), 4);
    EXPECT_EQ(version, 854);
}

TEST_F(SavedGameRun, ABufferSaveLoadsFromTheSameBuffer) {
    const EntryRunResult r = Run("b = buffer_create(16, 1, 1)\ngame_save_buffer(b)",
                                 "buffer_seek(b, 0, 0)\ngame_load_buffer(b)");
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"after", "before", "42", "33", "Extra", "ref layer -1"});
}

// A file that is not a saved game, and a missing file, leave the running game as it is.
TEST_F(SavedGameRun, ADamagedOrMissingFileLeavesTheGameRunning) {
    fs::create_directories(SaveArea());
    std::ofstream(SaveArea() / "bad.sav", std::ios::binary) << std::string(200, '\x7f');
    EntryRunResult r = Run("", "game_load(\"bad.sav\")");
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"after", "after", "7", "99"});
    r = Run("", "game_load(\"none.sav\")");
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"after", "WARNING: Game load failed, none.sav not found", "after", "7", "99"});
}

// A saved game whose instance counter lies below an id it holds (a damaged or edited save): the instance made after
// the load takes an id above every loaded one, so that destroying it leaves the loaded instance, found by its id.
TEST_F(SavedGameRun, AnInstanceMadeAfterALoadTakesAnIdNoLoadedInstanceHolds) {
    // The first instance saves and ends the game, or, once the save exists, loads it; its alarm fires after the load.
    const std::string create = R"(
c = instance_number(0)
asm push.v global.c
asm push.i 1
asm set.i.v eq
asm bf done
saved = file_exists("slot.sav")
asm push.v global.saved
asm conv.v.b
asm bt load
asm push.i 1
asm conv.i.v
asm push.i 0
asm pop.v.v self.alarm[]
game_save("slot.sav")
game_end()
asm b done
asm load:
game_load("slot.sav")
asm done:
)";
    const std::string alarm = R"(
n = instance_create_depth(0, 0, 0, 0)
print(n)
instance_destroy(n)
print(instance_number(0))
print(instance_exists(100001))
game_end()
)";
    const std::vector<RoomRunEvent> events = {{EVENT_CREATE, 0, create}, {EVENT_ALARM, 0, alarm}};
    EntryRunResult r = RoomRun(dir_, "saves", events);
    ASSERT_EQ(r.status, 0) << r.output;
    // The rooms' section starts with the count of rooms, the last instance id (the room's one instance, 100001) and
    // the last tile id (0): the counter is set one below the instance's id.
    const fs::path file = SaveArea() / "slot.sav";
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const int32_t pattern[2] = {100001, 0};
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(pattern), sizeof pattern));
    ASSERT_NE(at, std::string::npos);
    const int32_t below = 100000;
    bytes.replace(at, 4, reinterpret_cast<const char*>(&below), 4);
    std::ofstream(file, std::ios::binary) << bytes;

    r = RoomRun(dir_, "saves", events);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"ref instance 100002", "1", "1"});
}

// An activation change still pending when the game is saved (an instance activated or deactivated in the event
// that saves) comes back pending: the loaded instance moves to the list the change names at the next update, and
// stays in its object type's lists exactly while it is active, however often it is activated again.
TEST_F(SavedGameRun, AnActivationPendingAtTheSaveIsAppliedAfterTheLoad) {
    struct Case {
        const char *name, *create, *beforeSave, *afterLoad;
    };
    const Case cases[] = {
        {"activated before the save", "instance_deactivate_all(true)", "instance_activate_all()", "2"},
        {"deactivated before the save", "", "instance_deactivate_all(true)", "1"},
    };
    // Alarm n of the instance fires at the next frame; each alarm sets a lower one, which the same frame's alarm
    // pass has gone by.
    const auto alarmNext = [](int n) {
        return "asm push.i 1\nasm conv.i.v\nasm push.i " + std::to_string(n) + "\nasm pop.v.v self.alarm[]\n";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first instance runs the game: its alarms change the second instance's activation and save and load.
        const std::string create = R"(
ctl = variable_global_exists("ready")
asm push.v global.ctl
asm conv.v.b
asm bt done
ready = 1
)" + std::string(c.create) + "\n" + alarmNext(2) + "asm done:\n";
        const std::string save = std::string(c.beforeSave) + "\n" + alarmNext(1) +
                                 "game_save(\"slot.sav\")\ngame_load(\"slot.sav\")\n";
        const std::string afterLoad = "print(instance_number(0))\ninstance_activate_all()\n" + alarmNext(0);
        const std::string last = "print(instance_number(0))\nprint(instance_exists(100002))\ngame_end()\n";
        const EntryRunResult r = RoomRun(
            dir_, "saves",
            {{EVENT_CREATE, 0, create}, {EVENT_ALARM, 2, save}, {EVENT_ALARM, 1, afterLoad}, {EVENT_ALARM, 0, last}}, 2);
        EXPECT_EQ(r.status, 0) << r.output;
        RoomRun_ExpectLines(r, {c.afterLoad, "2", "1"});
        fs::remove_all(SaveArea());
    }
}

// An object change still queued when the game is saved (instance_change, then game_save in the same event) was
// made already: the loaded instance is one of its new object's instances, counted by instance_number.
TEST_F(SavedGameRun, AnObjectChangeQueuedAtTheSaveIsMadeInTheLoadedGame) {
    // The first instance changes itself into object 1 and saves and loads; the second prints the counts after.
    const std::string create = R"(
ctl = variable_global_exists("ready")
asm push.v global.ctl
asm conv.v.b
asm bt second
ready = 1
asm push.i 1
asm conv.i.v
asm push.i 2
asm pop.v.v self.alarm[]
asm b done
asm second:
asm push.i 3
asm conv.i.v
asm push.i 1
asm pop.v.v self.alarm[]
asm done:
)";
    const std::string change = "instance_change(1, false)\ngame_save(\"slot.sav\")\ngame_load(\"slot.sav\")\n";
    const std::string last = "print(instance_number(0))\nprint(instance_number(1))\ngame_end()\n";
    const EntryRunResult r =
        RoomRun(dir_, "saves", {{EVENT_CREATE, 0, create}, {EVENT_ALARM, 2, change}, {EVENT_ALARM, 1, last}}, 2,
                {}, 2);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"1", "1"});
}

// An instance destroyed in the event that saves is saved with its destroyed mark: the loaded game takes it out of
// the room with its next removal of dead instances, as the saved game would have, instead of keeping it in the
// room's list for good.
TEST_F(SavedGameRun, AnInstanceDestroyedBeforeTheSaveLeavesTheLoadedRoom) {
    const std::string create = R"(
ctl = variable_global_exists("ready")
asm push.v global.ctl
asm conv.v.b
asm bt done
ready = 1
asm push.i 1
asm conv.i.v
asm push.i 2
asm pop.v.v self.alarm[]
asm done:
)";
    const auto alarmNext = [](int n) {
        return "asm push.i 1\nasm conv.i.v\nasm push.i " + std::to_string(n) + "\nasm pop.v.v self.alarm[]\n";
    };
    // Alarm 2 destroys the second instance and saves and loads; alarm 1 runs in the frame of the load, alarm 0 in
    // the frame after it, when the frame of the load has removed its dead instances.
    const std::string destroy = "instance_destroy(100002)\n" + alarmNext(1) +
                                "game_save(\"slot.sav\")\ngame_load(\"slot.sav\")\n";
    const std::string last = "counts = debug_event(\"ResourceCounts\", 1)\n"
                             "print(variable_struct_get(counts, \"instanceCount\"))\n"
                             "print(instance_exists(100002))\ngame_end()\n";
    const EntryRunResult r = RoomRun(
        dir_, "saves", {{EVENT_CREATE, 0, create}, {EVENT_ALARM, 2, destroy}, {EVENT_ALARM, 1, alarmNext(0)},
                        {EVENT_ALARM, 0, last}}, 2);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectLines(r, {"1", "0"});
}

// A damaged save whose first global is an array holding an array holding an array ..., each claiming as many
// elements as the whole file could hold: the load fails without making every level's array at that length (the
// elements still to come of the arrays around one are bytes it cannot take), so the memory the player held at its
// peak grows by a few times the file, not by the file times the nesting.
TEST_F(SavedGameRun, NestedArraysClaimingTheWholeSaveFailTheLoadWithoutTheirLengthsInMemory) {
    // The first run saves and ends; the second loads the patched file and prints how far the peak rose.
    const std::string create = R"(
a = 1
saved = file_exists("slot.sav")
asm push.v global.saved
asm conv.v.b
asm bt load
game_save("slot.sav")
game_end()
asm b done
asm load:
before = variable_struct_get(debug_event("DumpMemory", 1), "peakUsage")
game_load("slot.sav")
asm push.i 1
asm conv.i.v
asm push.i 0
asm pop.v.v self.alarm[]
asm done:
)";
    const std::string alarm = R"(
after = variable_struct_get(debug_event("DumpMemory", 1), "peakUsage")
asm push.v global.after
asm push.v global.before
asm sub.v.v
asm push.s "> peak rose by {0}"
asm conv.s.v
asm call.i show_debug_message 2
asm popz.v
game_end()
)";
    const std::vector<RoomRunEvent> events = {{EVENT_CREATE, 0, create}, {EVENT_ALARM, 0, alarm}};
    EntryRunResult r = RoomRun(dir_, "saves", events);
    ASSERT_EQ(r.status, 0) << r.output;
    const fs::path file = SaveArea() / "slot.sav";
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The game state: six s32, two bools, a string, an s32, a bool, a string, an f64, a bool, a string, two s32 and
    // a bool; then the count of globals and the first global's value.
    size_t at = 0;
    const auto skipString = [&] { at = bytes.find('\0', at) + 1; };
    at += 6 * 4 + 2 * 4;
    skipString();
    at += 4 + 4;
    skipString();
    at += 8 + 4;
    skipString();
    at += 2 * 4 + 4;
    at += 4;
    ASSERT_LT(at, bytes.size());
    constexpr size_t kFileBytes = 1 << 18;
    const int32_t claimed = int32_t(kFileBytes / 4) - 64;
    bytes.resize(at);
    for (int level = 0; level < 80; ++level) {
        const uint32_t kind = 2;  // array
        bytes.append(reinterpret_cast<const char*>(&kind), 4);
        bytes.append(reinterpret_cast<const char*>(&claimed), 4);
    }
    bytes.resize(kFileBytes, '\0');
    std::ofstream(file, std::ios::binary) << bytes;

    r = RoomRun(dir_, "saves", events);
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t line = r.output.find("> peak rose by ");
    ASSERT_NE(line, std::string::npos) << r.output;
    EXPECT_LT(std::atoll(r.output.c_str() + line + 15), 8ll * kFileBytes) << r.output;
}

// A saved game cut short inside its rooms (after the rooms' count and counters, or inside the current room's
// record) fails to load without leaving the game with no room to run: the load is refused as a damaged save and
// the game goes on in the room it ran, with its instances, whose next alarm ends it.
TEST_F(SavedGameRun, ASaveCutShortInItsRoomsFailsTheLoadAndTheGameRunsOn) {
    // The first run saves and ends; the second loads the cut file in an alarm, and prints in the next one.
    const std::string create = R"(
saved = file_exists("slot.sav")
asm push.v global.saved
asm conv.v.b
asm bt load
game_save("slot.sav")
game_end()
asm b done
asm load:
asm push.i 1
asm conv.i.v
asm push.i 1
asm pop.v.v self.alarm[]
asm done:
)";
    const std::string alarmLoad = R"(
game_load("slot.sav")
asm push.i 2
asm conv.i.v
asm push.i 0
asm pop.v.v self.alarm[]
)";
    const std::string alarmLast = "print(\"still running\")\nprint(instance_number(0))\ngame_end()\n";
    const std::vector<RoomRunEvent> events = {
        {EVENT_CREATE, 0, create}, {EVENT_ALARM, 1, alarmLoad}, {EVENT_ALARM, 0, alarmLast}};
    EntryRunResult r = RoomRun(dir_, "saves", events);
    ASSERT_EQ(r.status, 0) << r.output;
    const fs::path file = SaveArea() / "slot.sav";
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    // The rooms' section starts with the count of rooms, the last instance id (100001) and the last tile id (0).
    const int32_t pattern[2] = {100001, 0};
    const size_t at = bytes.find(std::string(reinterpret_cast<const char*>(pattern), sizeof pattern));
    ASSERT_NE(at, std::string::npos);
    const std::pair<const char*, size_t> cuts[] = {{"after the counters", at + 8}, {"inside the room", at + 40}};
    for (const auto& [name, length] : cuts) {
        SCOPED_TRACE(name);
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes.substr(0, length);
        r = RoomRun(dir_, "saves", events, 1, {"TAVELL_TEST_END_WHEN_LOADED=30"});
        EXPECT_EQ(r.status, 0) << r.output;
        RoomRun_ExpectLines(r, {"still running", "1"});
    }
}

// A game that saves into a buffer and loads it back in every step (each load replacing its whole state: the
// instance, its layer, the globals with their strings and nested arrays) holds no more memory after hundreds of
// frames than after the first ones.
TEST_F(SavedGameRun, SavingAndLoadingEveryFrameKeepsTheMemoryFlat) {
    const std::string create = R"(
game_set_speed(10000, 0)
b = buffer_create(1024, 1, 1)
words = array_create(40, "a longer text that each load makes again")
grid = array_create(8, words)
layer_create(-5, "Extra")
asm push.i 0
asm conv.i.v
asm pop.v.v global.frame
)";
    // "> memory <bytes>" at frames 20, 150 and 300; the last ends the game.
    std::string step = R"(
asm push.v global.frame
asm push.i 1
asm add.i.v
asm pop.v.v global.frame
buffer_seek(b, 0, 0)
game_save_buffer(b)
buffer_seek(b, 0, 0)
game_load_buffer(b)
)";
    for (const int frame : {20, 150, 300}) {
        const std::string skip = "m" + std::to_string(frame);
        step += "asm push.v global.frame\nasm push.i " + std::to_string(frame) + "\nasm set.i.v eq\nasm bf " + skip +
                "\nasm push.i 1\nasm conv.i.v\nasm push.s \"DumpMemory\"\nasm conv.s.v\nasm call.i debug_event 2\n"
                "asm push.v stacktop.totalUsed\nasm push.s \"> memory {0}\"\nasm conv.s.v\n"
                "asm call.i show_debug_message 2\nasm popz.v\n" +
                (frame == 300 ? "game_end()\n" : "") + "asm " + skip + ":\n";
    }
    const EntryRunResult r = RoomRun(dir_, "saves", {{EVENT_CREATE, 0, create}, {EVENT_STEP, 0, step}});
    ASSERT_EQ(r.status, 0) << r.output;
    std::vector<long long> memory;
    for (size_t at = r.output.find("> memory "); at != std::string::npos; at = r.output.find("> memory ", at + 1))
        memory.push_back(std::atoll(r.output.c_str() + at + 9));
    ASSERT_EQ(memory.size(), 3u) << r.output;
    for (size_t k = 1; k < memory.size(); ++k) EXPECT_LT(memory[k] - memory[0], 1 << 20) << r.output;
}

}  // namespace
