// Virtual keys in games run through the player, read back from the frame it drew: a shown key is a white
// rectangle over the game, a hidden or deleted one is not drawn, a deleted key's record is the next one added, and
// a handle outside the table is a run-time error.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

class VirtualKeysGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_virtual_keys");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A 64 x 48 game whose Create runs the script and whose Step ends it: the frame drawn last is the first.
    EntryRunResult Run(const std::string& create) {
        GameDataWriter w;
        w.general.gameName = "VirtualKeysGame";
        if (!GameRun_AddOneObject(w, create, "", true)) return {};
        return GameRun_PlayFrames(w, dir_, "keys.win");
    }

    fs::path dir_;
};

}  // namespace

TEST_F(VirtualKeysGameRun, ShownKeysAreDrawnHiddenAndDeletedOnesAreNot) {
    EntryRunResult r = Run(R"(shown = virtual_key_add(0, 0, 16, 16, 65)
virtual_key_show(shown)
hidden = virtual_key_add(32, 0, 16, 16, 66)
virtual_key_show(hidden)
virtual_key_hide(hidden)
deleted = virtual_key_add(0, 24, 16, 16, 67)
virtual_key_show(deleted)
virtual_key_delete(deleted)
again = virtual_key_add(32, 24, 16, 16, 68)
print("handles {0} {1} {2} {3}", shown, hidden, deleted, again))");
    EXPECT_NE(r.output.find("handles 1 2 3 3\n"), std::string::npos) << r.output;
    GameRun_ExpectDrawn(r, dir_,
                        {{0, 0, 16, 16, 0xFFFFFF, "the shown key"},
                         {16, 0, 32, 16, 0x000000, "beside the shown key"},
                         {32, 0, 48, 16, 0x000000, "the hidden key"},
                         {0, 24, 16, 40, 0x000000, "the deleted key"},
                         {32, 24, 48, 40, 0x000000, "the key added in the deleted key's record, not shown"}});
}

TEST_F(VirtualKeysGameRun, AHandleOutsideTheTableIsAnError) {
    for (const char* call : {"virtual_key_delete(0)", "virtual_key_show(129)", "virtual_key_hide(-1)"}) {
        EntryRunResult r = Run(std::string(call) + "\nprint(\"went on\")");
        EXPECT_NE(r.output.find("Illegal virtual key handle"), std::string::npos) << call << "\n" << r.output;
        EXPECT_EQ(r.output.find("went on\n"), std::string::npos) << call << "\n" << r.output;
    }
}

// The table holds 128 keys: the next add gives -1 until a key is deleted, whose record the next add takes.
TEST_F(VirtualKeysGameRun, TheTableHolds128Keys) {
    EntryRunResult r = Run(R"(i = 0
asm fill:
last = virtual_key_add(0, 0, 4, 4, 65)
asm push.v global.i
asm push.i 1
asm add.i.v
asm pop.v.v global.i
asm push.v global.i
asm push.i 128
asm set.i.v lt
asm bt fill
full = virtual_key_add(0, 0, 4, 4, 66)
virtual_key_delete(40)
again = virtual_key_add(0, 0, 4, 4, 67)
after = virtual_key_add(0, 0, 4, 4, 68)
print("keys {0} {1} {2} {3}", last, full, again, after))");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("keys 128 -1 40 -1\n"), std::string::npos) << r.output;
}
