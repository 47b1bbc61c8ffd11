// The rollback session library: the single-player and sync-test sessions, the ring of saved frames and the
// checksum, driven through a small fake game.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "multiplayer/lib/RollbackSession.h"
#include "multiplayer/lib/SyncTestSession.h"
#include "multiplayer/lib/sync.h"

namespace {

// A game whose whole state is one number that each frame adds its inputs to; `leak` adds a value that the state
// does not hold, so that a re-run of a frame differs from its first run.
class FakeGame : public RollbackCallbacks {
  public:
    // Not owned. It must be set before AdvanceFrame is called, since that calls straight through
    // it; tests that never advance the game leave it null.
    RollbackSession* session = nullptr;
    int32_t value = 0;
    int32_t inputSize = 1;
    int32_t players = 1;
    int32_t leak = 0;
    int32_t frame = 0;
    std::vector<int32_t> saves, loads, frees;
    std::vector<RollbackEvent> events;
    std::vector<std::vector<uint8_t>> inputsSeen;
    int32_t logs = 0, compares = 0, advances = 0;

    // Writes the frame number to bytes 0-3 and the value to bytes 4-7, the layout LoadState reads
    // back. Both buffers come from malloc because Free hands them to std::free. The id list is the
    // same four zero bytes in each save, so only frame and value can make two saves differ.
    bool SaveState(uint8_t** state, int32_t* length, uint8_t** ids, int32_t* idsLength) override {
        *length = 8;
        *state = static_cast<uint8_t*>(std::malloc(8));
        std::memcpy(*state, &frame, 4);
        std::memcpy(*state + 4, &value, 4);
        *ids = static_cast<uint8_t*>(std::malloc(4));
        std::memset(*ids, 0, 4);
        *idsLength = 4;
        saves.push_back(frame);
        return true;
    }
    bool CompressState(uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
    bool LoadState(uint8_t* state, int32_t, uint8_t*, int32_t) override {
        std::memcpy(&frame, state, 4);
        std::memcpy(&value, state + 4, 4);
        loads.push_back(frame);
        return true;
    }
    bool DecompressState(uint8_t*, int32_t, uint8_t**, int32_t*) override { return false; }
    bool LogState(const char*, uint8_t*, int32_t) override {
        ++logs;
        return false;
    }
    bool CompareStates(uint8_t*, int32_t, uint8_t*, int32_t) override {
        ++compares;
        return true;
    }
    void* Allocate(int32_t size) override { return std::malloc(static_cast<size_t>(size)); }
    void Free(void* p) override {
        // Only the number of entries matters: the ring test compares the size before and after a
        // save.
        frees.push_back(1);
        std::free(p);
    }
    // Runs one frame in the order the session needs: fetch the inputs, apply them, then report the
    // frame as done. A sync-test session calls this method again from inside that report, so one
    // outer call can count two advances and leave two entries in inputsSeen.
    bool AdvanceFrame() override {
        ++advances;
        std::vector<uint8_t> block(static_cast<size_t>(players * inputSize));
        int32_t flags = -1;
        // A refused input ends the frame before value or frame changes, though the call has
        // already been counted in advances.
        if (session->SyncInput(block.data(), static_cast<int32_t>(block.size()), &flags) != kRollback_Ok) return false;
        inputsSeen.push_back(block);
        for (uint8_t b : block) value += b;
        // leak grows with each use and LoadState does not put it back, so a re-run from the same
        // saved value adds a different amount.
        if (leak) value += leak++;
        // Must come before IncrementFrame, which may save, load and re-run: the state has to carry
        // the number of the frame just reached.
        ++frame;
        session->IncrementFrame();
        return true;
    }
    bool OnEvent(const RollbackEvent* e) override {
        // Stores a copy, so tests can still read the payload after the session's call has
        // returned.
        events.push_back(*e);
        return true;
    }
    bool PlayersReady() override { return true; }
};

TEST(RollbackChecksum, MatchesTheFletcherTable) {
    const std::vector<uint8_t> zeros(800, 0);
    const uint8_t one[] = {1}, word[] = {0x00, 0x80}, abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(Rollback_Checksum(nullptr, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Rollback_Checksum(one, 1), 0x00000001u);
    EXPECT_EQ(Rollback_Checksum(word, 2), 0x7FFF7FFFu);
    // The expected value follows from two sums that start at 0xFFFF and the words 0x6261 and
    // 0x0063, the odd last byte being padded with zero. The low sum reaches 0x162C3 and folds to
    // 0x62C4; the high sum reaches 0x3C522 and folds to 0xC525.
    EXPECT_EQ(Rollback_Checksum(abc, 3), 0xC52562C4u);
    // Zero words leave both sums at 0xFFFF, so the checksum cannot tell a zeroed buffer from an
    // empty one.
    EXPECT_EQ(Rollback_Checksum(zeros.data(), 800), 0xFFFFFFFFu);
    // More than one block of 360 words folds between the blocks.
    std::vector<uint8_t> big(2000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 37);
    // 2000 bytes are 1000 words, summed as 360, 360 and 280; leaving out the last word must still
    // change the result.
    EXPECT_NE(Rollback_Checksum(big.data(), 2000), Rollback_Checksum(big.data(), 1998));
}

TEST(LocalSession, StartsOnlyWhenItsStartRulesHold) {
    FakeGame g;
    {
        LocalSession s(&g, false, false);
        EXPECT_EQ(s.ConfirmedFrame(), -1);
        s.Poll();
        ASSERT_EQ(g.events.size(), 1u);
        EXPECT_EQ(g.events[0].code, kRollbackEvent_Running);
        s.Poll();
        // A second Poll must not raise the running event again.
        EXPECT_EQ(g.events.size(), 1u);
        s.IncrementFrame();
        EXPECT_EQ(s.ConfirmedFrame(), 0);
    }
    g.events.clear();
    {
        LocalSession s(&g, true, false);  // manual start
        // With manual start, polling alone never sets the session running; it takes Start and then
        // another Poll.
        s.Poll();
        EXPECT_FALSE(s.Running());
        EXPECT_EQ(s.Start(), kRollback_Ok);
        s.Poll();
        EXPECT_TRUE(s.Running());
    }
    g.events.clear();
    {
        LocalSession s(&g, false, true);  // player preferences
        // With preferences in use, Start is refused until the local ones are set, and 800 bytes is
        // the largest record taken.
        EXPECT_EQ(s.Start(), kRollback_OutOfOrder);
        std::vector<uint8_t> prefs(801, 7);
        EXPECT_EQ(s.SetLocalPrefs(prefs.data(), 801), kRollback_PrefsTooLarge);
        EXPECT_EQ(s.SetLocalPrefs(prefs.data(), 800), kRollback_Ok);
        ASSERT_EQ(g.events.size(), 1u);
        EXPECT_EQ(g.events[0].code, kRollbackEvent_Preferences);
        // The event carries the player's handle first, then the size of the record.
        EXPECT_EQ(g.events[0].Int(0), 0);
        EXPECT_EQ(g.events[0].Int(1), 800);
        s.Poll();
        // Setting the preferences does not start the game by itself, even though manual start is
        // off.
        EXPECT_FALSE(s.Running());
        EXPECT_EQ(s.Start(), kRollback_Ok);
        s.Poll();
        EXPECT_TRUE(s.Running());
        // Once the game runs, even a one-byte record is refused: preferences are fixed from then
        // on.
        EXPECT_EQ(s.SetLocalPrefs(prefs.data(), 1), kRollback_OutOfOrder);
    }
}

TEST(LocalSession, InputsAreOredAndOperationsKeepTheirResults) {
    FakeGame g;
    LocalSession s(&g, false, false);
    RollbackPlayer two{1, 2}, one{0, 1};
    int32_t handle = -1;
    // The session has room for one player, so the second is refused and the first gets handle 0.
    EXPECT_EQ(s.AddPlayer(&two, &handle), kRollback_PlayerOutOfRange);
    EXPECT_EQ(s.AddPlayer(&one, &handle), kRollback_Ok);
    EXPECT_EQ(handle, 0);
    const uint8_t a[2] = {0x01, 0x10}, b[2] = {0x02, 0x00};
    EXPECT_EQ(s.AddLocalInput(0, a, 2), kRollback_NotRunning);
    s.Poll();
    EXPECT_EQ(s.AddLocalInput(0, a, 2), kRollback_Ok);
    EXPECT_EQ(s.AddLocalInput(0, b, 2), kRollback_Ok);
    // Filled with ones so that a SyncInput that left the buffer alone, or merged into it, would
    // fail the checks below.
    uint8_t out[2] = {0xFF, 0xFF};
    int32_t flags = -1;
    EXPECT_EQ(s.SyncInput(out, 2, &flags), kRollback_Ok);
    // Both inputs of the frame are merged byte by byte: 0x01 | 0x02 = 0x03 and 0x10 | 0x00 = 0x10.
    EXPECT_EQ(out[0], 0x03);
    EXPECT_EQ(out[1], 0x10);
    EXPECT_EQ(flags, 0);
    s.IncrementFrame();
    s.SyncInput(out, 2, &flags);
    // IncrementFrame drops the merged input, so a key held in one frame does not leak into the
    // next.
    EXPECT_EQ(out[0], 0);
    // A size past the 30-byte record copies no more than it holds.
    std::vector<uint8_t> wide(64, 0xAA);
    EXPECT_EQ(s.SyncInput(wide.data(), 64, &flags), kRollback_Ok);
    // Index 30 is the first byte past the record and must keep its fill value.
    EXPECT_EQ(wide[30], 0xAA);
    EXPECT_EQ(s.SetFrameDelay(3), kRollback_Unsupported);
    EXPECT_EQ(s.SetRandomInput(true), kRollback_Unsupported);
    EXPECT_EQ(s.SetExtraLatency(1), kRollback_Unsupported);
    EXPECT_EQ(s.SetPlayerPrefs(a, 1, 0), kRollback_Unsupported);
    EXPECT_EQ(s.SyncOnFrame(true), kRollback_Ok);
    EXPECT_EQ(s.Chat("hello", -1), kRollback_Ok);
    EXPECT_EQ(g.events.back().code, kRollbackEvent_Chat);
    EXPECT_STREQ(reinterpret_cast<const char*>(g.events.back().payload + 8), "hello");
}

TEST(RollbackSync, TheRingHoldsTheLast22FramesAndFreesTheOldest) {
    FakeGame g;
    RollbackSync sync;
    sync.Init({&g, 0, 0});
    for (int32_t f = 0; f <= 30; ++f) {
        // The test plays the session's part here: the sync's counter and the game's own frame must
        // move together, or the saved state would carry the wrong number.
        sync.frameCount = f;
        g.frame = f;
        g.value = f * 10;
        const size_t freesBefore = g.frees.size();
        sync.SaveCurrentFrame();
        // Saving into a used slot frees its state and its id list first.
        EXPECT_EQ(g.frees.size() - freesBefore, f >= 22 ? 2u : 0u) << f;
    }
    EXPECT_EQ(sync.LastSavedFrame().frame, 30);
    // After frame 30 the 22 slots hold frames 9 to 30, so 9 is the oldest that can still be
    // loaded. Loading it also rewinds both frame counters of the sync.
    sync.LoadFrame(9);
    EXPECT_EQ(g.value, 90);
    EXPECT_EQ(sync.frameCount, 9);
    EXPECT_EQ(sync.lastSavedFrame, 9);
    // Frame 8 was overwritten by frame 30: loading it stops the program.
    // (No display in the child: the report goes to standard error instead of a box.)
    EXPECT_EXIT(
        {
            unsetenv("DISPLAY");
            unsetenv("WAYLAND_DISPLAY");
            sync.LoadFrame(8);
        },
        ::testing::ExitedWithCode(0), "Assertion: state->frame == frame @ multiplayer/lib/sync:273");
}

TEST(SyncTestSession, ReRunsEachFrameAfterTheFirstWithTheSameInputs) {
    FakeGame g;
    g.players = 3;
    g.inputSize = 2;
    SyncTestSession s(&g, 3, 2, false, false);
    g.session = &s;
    s.SetRandomInput(true);
    s.Poll();
    ASSERT_TRUE(s.Running());
    EXPECT_EQ(s.ConfirmedFrame(), 0);
    const uint8_t local[2] = {0x05, 0x00};
    std::vector<int32_t> confirmed;
    for (int32_t i = 0; i < 6; ++i) {
        s.AddLocalInput(0, local, 2);
        g.AdvanceFrame();
        confirmed.push_back(s.ConfirmedFrame());
    }
    // Frame 0 -> 1 is not checked; every later one loads the frame before and runs it again.
    EXPECT_EQ(g.advances, 6 + 5);
    EXPECT_EQ(g.loads, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(confirmed, (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    // Player 0 keeps its local input, players 1 and 2 get random bytes; a re-run sees its first run's inputs.
    ASSERT_EQ(g.inputsSeen.size(), 11u);
    EXPECT_EQ(g.inputsSeen[0][0], 0x05);
    // Entry 0 is frame 0, run once; after it the entries come in pairs, 1 and 2 for frame 1, 3 and
    // 4 for frame 2.
    EXPECT_EQ(g.inputsSeen[1], g.inputsSeen[2]);  // frame 1's first run and its re-run
    EXPECT_EQ(g.inputsSeen[3], g.inputsSeen[4]);
    EXPECT_EQ(g.logs, 0);
    EXPECT_EQ(g.compares, 0);
}

TEST(SyncTestSession, ReportsAFrameWhoseReRunDiffers) {
    FakeGame g;
    SyncTestSession s(&g, 1, 1, false, false);
    g.session = &s;
    s.Poll();
    // Frame 1 ends with value 1. The first run to frame 2 adds 2 and gives 3; the re-run starts
    // from 1 again but adds 3 and gives 4, so the checksums differ.
    g.leak = 1;
    ::testing::internal::CaptureStderr();
    for (int32_t i = 0; i < 3; ++i) g.AdvanceFrame();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Checksum for frame 2 does not match saved ("), std::string::npos) << err;
    EXPECT_EQ(g.logs, 2 * 2);  // the original and the re-run state, for frames 2 and 3
    EXPECT_EQ(g.compares, 2);
}

TEST(SyncTestSession, FramesAtASyncAreNotChecked) {
    FakeGame g;
    SyncTestSession s(&g, 1, 1, false, false);
    g.session = &s;
    s.Poll();
    g.AdvanceFrame();
    g.AdvanceFrame();  // 1 -> 2 checked
    EXPECT_EQ(g.loads.size(), 1u);
    s.SyncOnFrame(true);  // at frame count 2
    g.AdvanceFrame();     // 2 -> 3 not checked
    g.AdvanceFrame();     // 3 -> 4 not checked
    EXPECT_EQ(g.loads.size(), 1u);
    g.AdvanceFrame();  // 4 -> 5 checked
    EXPECT_EQ(g.loads.size(), 2u);
    RollbackPlayer p{1, 2};
    int32_t h = 0;
    EXPECT_EQ(s.AddPlayer(&p, &h), kRollback_PlayerOutOfRange);
}

TEST(RollbackLog, FollowsTheEnvironment) {
    struct Case {
        const char* value;
        bool logs;
    } cases[] = {{"TRUE", true}, {"1", true}, {"0", false}, {"false", false}, {nullptr, false}};
    for (const Case& c : cases) {
        // The final 1 makes setenv replace the value left by the case before.
        if (c.value) setenv("rollback_log", c.value, 1);
        else unsetenv("rollback_log");
        // Without the reset, a setting remembered from an earlier case could decide this one.
        Rollback_LogResetForTests();
        ::testing::internal::CaptureStdout();
        Rollback_Log("line %d\n", 7);
        const std::string out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("line 7") != std::string::npos, c.logs) << (c.value ? c.value : "unset") << ": " << out;
    }
    // The environment belongs to the whole process, so the variable is removed before later tests
    // run.
    unsetenv("rollback_log");
    Rollback_LogResetForTests();
}

}  // namespace
