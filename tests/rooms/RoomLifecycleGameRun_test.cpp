// Entering and leaving rooms in games run through the built player: what a room's end takes away from the next
// room.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
    fs::path dir_;
};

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

}  // namespace
