// Saved games in games run through the built player: a controller saves, changes the game, and loads the save;
// the next frame runs the saved game (its globals, score, instance fields, alarms and layers), not the changed one.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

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

}  // namespace
