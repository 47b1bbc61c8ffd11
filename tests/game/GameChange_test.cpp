/*
 * Checks how one game process hands over to the next through a block of shared memory. The
 * GameChangeSuccessor tests are the child's half, which the fixture tests start by name through a
 * test filter and an ordinary run skips. The parent fills in the block, starts the child, then
 * waits with the pid and noted count that this start gave. The child answers in the same block and
 * counts a present, which ends the wait. Other tests pin the block's default bytes, the exit on a
 * bad inherited handle and the splitting of parameter text.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/ConsoleOutput.h"
#include "game/GameChange.h"
#include "game/SharedTavellBlock.h"
#include "core/Timing.h"
#include "os/kernel32/OS_Process.h"
#include "tests/game/FakeClock.h"

namespace {

// The successor side: these run only in a player started by the tests below (this same program with a
// test filter and the block's handle in the environment).
bool StartedAsSuccessor() { return std::getenv(kSharedBlockHandleVariable) != nullptr; }

// The handle variable is cleared before the init so that the test gets a new block, not an
// inherited one. The assertion in SetUp keeps a test body from running, and using g_SharedBlock,
// when there is no block.
struct BlockFixture : ::testing::Test {
    void SetUp() override {
        unsetenv(kSharedBlockHandleVariable);
        SharedTavellBlock_Init();
        ASSERT_TRUE(g_GameChangeAvailable);
    }
    void TearDown() override { SharedTavellBlock_Shutdown(); }
};

}  // namespace

// StartedAsSuccessor has to be asked before the init, which removes the variable it looks for.
TEST(GameChangeSuccessor, TakesTheBlockOverAndPresents) {
    if (!StartedAsSuccessor()) GTEST_SKIP() << "runs in the successor only";
    SharedTavellBlock_Init();
    ASSERT_TRUE(g_GameChangeAvailable);
    EXPECT_FALSE(g_FirstLaunch);
    EXPECT_EQ(std::getenv(kSharedBlockHandleVariable), nullptr);
    // The parent's values arrive; the successor's answer goes back.
    EXPECT_EQ(g_SharedBlock->clientWidth, 1234);
    // The answer is written before the present is counted: the parent reads clientHeight once its
    // wait reports the present, and in the other order could still find the old value.
    g_SharedBlock->clientHeight = 5678;
    SharedTavellBlock_CountPresent();
}

TEST(GameChangeSuccessor, EndsWithoutPresenting) {
    if (!StartedAsSuccessor()) GTEST_SKIP() << "runs in the successor only";
    SharedTavellBlock_Init();
}

TEST(GameChangeSuccessor, Lingers) {
    if (!StartedAsSuccessor()) GTEST_SKIP() << "runs in the successor only";
    SharedTavellBlock_Init();
    // Real time, long enough for the parent's wait to run out on its fake clock while this process
    // still lives; it then ends by itself, which the parent's last loop relies on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
}

TEST(SharedTavellBlock, DefaultBlockLayout) {
    const SharedTavellBlock& d = kSharedTavellBlockDefault;
    const int32_t ints[16] = {640, 480, 640, 480, 0, 0, -1, -1, 0, 0, 0, 0, -1, -1, -1, -1};
    uint8_t bytes[136];
    // Comparing raw bytes pins the offsets as well as the values: i = 6 reads bytes 24 to 27 and
    // expects -1.
    std::memcpy(bytes, &d, sizeof(bytes));
    for (int i = 0; i < 16; ++i) {
        int32_t v;
        std::memcpy(&v, bytes + 4 * i, 4);
        EXPECT_EQ(v, ints[i]) << "offset " << 4 * i;
    }
    EXPECT_EQ(bytes[64], 1);  // window active
    for (int i = 65; i < 136; ++i) EXPECT_EQ(bytes[i], 0) << "offset " << i;
}

TEST_F(BlockFixture, NewBlockHoldsTheDefaults) {
    EXPECT_GE(g_SharedBlockHandle, 0);
    EXPECT_EQ(std::memcmp(g_SharedBlock, &kSharedTavellBlockDefault, sizeof(SharedTavellBlock)), 0);
    char text[32];
    SharedTavellBlock_FormatHandle(0x2AB, text, sizeof(text));
    EXPECT_STREQ(text, "2AB");
}

TEST_F(BlockFixture, SuccessorSharesTheBlockAndTheWaitSeesItsPresent) {
    g_SharedBlock->clientWidth = 1234;
    int pid = -1;
    uint32_t noted = 0;
    ASSERT_TRUE(GameChange_StartSuccessor("--gtest_filter=GameChangeSuccessor.TakesTheBlockOverAndPresents", "",
                                          &pid, &noted));
    EXPECT_EQ(std::getenv(kSharedBlockHandleVariable), nullptr);  // it served this start only
    EXPECT_EQ(g_SharedBlock->successorThreadId, uint32_t(pid));
    // The limit is in microseconds, so 20 seconds; a present ends the wait sooner.
    EXPECT_EQ(GameChange_WaitForSuccessor(pid, noted, 20000000), kGameChangeWait_Presented);
    EXPECT_EQ(g_SharedBlock->clientHeight, 5678);
    int status = -1;
    while (OS_Process_IsRunning(pid, &status)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The present comes before the child's exit, hence the loop above. A status of 0 also tells
    // that the child's own expectations held, since they fail in its process and not here.
    EXPECT_EQ(status, 0);
}

// At namespace scope because the output hook below is a lambda without captures.
std::string g_lines;

TEST_F(BlockFixture, WaitEndsWhenTheSuccessorDiesOrTakesTooLong) {
    int pid = -1;
    uint32_t noted = 0;
    // From exclusive fullscreen: the warning, and the block still asks the successor for fullscreen.
    g_SharedBlock->fullscreen = 1;
    g_lines.clear();
    Console_SetOutputHook([](const char* line) { g_lines += line; });
    ASSERT_TRUE(GameChange_StartSuccessor("--gtest_filter=GameChangeSuccessor.EndsWithoutPresenting", nullptr, &pid,
                                          &noted));
    Console_SetOutputHook(nullptr);
    EXPECT_NE(g_lines.find("WARNING: game_change() called while in full-screen mode!"), std::string::npos);
    EXPECT_EQ(g_SharedBlock->fullscreen, 1);
    EXPECT_EQ(GameChange_WaitForSuccessor(pid, noted, 20000000), kGameChangeWait_SuccessorEnded);

    ASSERT_TRUE(GameChange_StartSuccessor("--gtest_filter=GameChangeSuccessor.Lingers", nullptr, &pid, &noted));
    {
        // The time-out counts on a fake clock, whose polls of 1 ms end it after 200 of them.
        FakeClock clock(1000000, 1);
        EXPECT_EQ(GameChange_WaitForSuccessor(pid, noted, 200000), kGameChangeWait_TimedOut);
        // Now() costs no time, unlike a reading through the hooks. 200 waits of 1000 make 200000,
        // and the 2000 of slack leaves room for the readings at 1 each.
        int64_t spent = clock.Now() - 1000000;
        EXPECT_GE(spent, 200000);
        EXPECT_LT(spent, 202000);
    }
    while (OS_Process_IsRunning(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST_F(BlockFixture, FailedStartIsPrintedAndTheGameGoesOn) {
    int pid = -1;
    uint32_t noted = 0;
    // The working-directory text is appended to the current directory: here it names no directory.
    EXPECT_FALSE(GameChange_StartSuccessor("--gtest_filter=GameChangeSuccessor.Lingers", "/no-such-dir-tavell", &pid,
                                           &noted));
    EXPECT_EQ(std::getenv(kSharedBlockHandleVariable), nullptr);
    // A relaunch whose successor presents would end this process, so getting past this call is the
    // check.
    Game_ChangeRelaunch("--gtest_filter=GameChangeSuccessor.Lingers", "/no-such-dir-tavell");
    SUCCEED();  // returned
}

// The threadsafe style runs this program again for each EXPECT_EXIT and repeats the test up to
// that statement, so the exiting process has its own block with clientWidth set. Its exit code
// follows the successor: 0 once it presents, 1 when it ends without doing so.
TEST_F(BlockFixture, RelaunchEndsThisProcessOnceTheSuccessorPresents) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    g_SharedBlock->clientWidth = 1234;
    EXPECT_EXIT(Game_ChangeRelaunch("--gtest_filter=GameChangeSuccessor.TakesTheBlockOverAndPresents", ""),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(Game_ChangeRelaunch("--gtest_filter=GameChangeSuccessor.EndsWithoutPresenting", ""),
                ::testing::ExitedWithCode(1), "");
}

TEST(SharedTavellBlock, InheritedHandleThatCannotBeMappedEndsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Not hexadecimal; a descriptor that is no shared memory (standard input); one that is not open.
    for (const char* text : {"zz", "0", "7FFF0000", ""}) {
        // The variable is set inside the statement, so only the process that is to exit sees the
        // bad handle.
        EXPECT_EXIT(
            {
                setenv(kSharedBlockHandleVariable, text, 1);
                SharedTavellBlock_Init();
            },
            ::testing::ExitedWithCode(1), "")
            << '"' << text << '"';
    }
}

TEST(GameChange, SplitParameters) {
    struct Case {
        const char* text;
        std::vector<std::string> tokens;
    };
    // Quotes group blanks and are dropped, even in mid-word: a"b c"d e gives "ab cd" and "e". An
    // unclosed quote runs to the end of the text, and null text gives no tokens.
    const Case cases[] = {
        {nullptr, {}},
        {"", {}},
        {"   ", {}},
        {"-game other.win", {"-game", "other.win"}},
        {"  -game   \"my games/other.win\"\t-debug ", {"-game", "my games/other.win", "-debug"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"\"\"", {""}},
        {"-exit \"x", {"-exit", "x"}},
    };
    for (const Case& c : cases) EXPECT_EQ(GameChange_SplitParameters(c.text), c.tokens) << (c.text ? c.text : "null");
}
