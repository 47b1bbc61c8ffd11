/*
 * Checks where console text goes: standard output, a log file per console, a hook function and a
 * copy on standard error. One formatted line is sent to all the targets that are switched on, but
 * only standard output has its line break pairs folded. These targets are process-wide settings,
 * so the fixture switches them off after each test and gives each test its own folder. The rest
 * covers the growing text buffer, the formatting and lock helpers, and the message box's fallback
 * to standard error.
 */
#include "core/ConsoleOutput.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Binary mode keeps "\r\n" as written, which the log checks depend on. A file that cannot be
// opened reads as an empty string.
std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

class ConsoleOutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("tavell_console_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Log files are appended to, so leftovers from an interrupted run would spoil the exact
        // comparisons.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    // Clears the log paths before deleting the folder, so that no later line is aimed at a file
    // inside it.
    void TearDown() override {
        Console_SetOutputLogFile(nullptr);
        Console_SetDebugLogFile(nullptr);
        Console_SetOutputHook(nullptr);
        Console_SetDebuggerCopy(false);
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

std::vector<std::string> g_hooked;
// The hook is a plain function without a context argument, so it collects into a global that each
// test must clear first. It copies the text and does not keep the pointer.
void Hook(const char* line) { g_hooked.push_back(line); }

}  // namespace

TEST_F(ConsoleOutputTest, StandardOutputFoldsLineBreakPairs) {
    // Folding scans left to right and uses up both characters of a pair. In "\r\r\n" the first CR
    // is followed by another CR, so it stays, and the remaining two become "\n".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a\r\nb\n\rc\r", "a\nb\nc\r"},  // both pairs fold, a final lone CR stays
        {"\r\n\r\n", "\n\n"},
        {"\n\r\n", "\n\n"},              // "\n\r" folds first, the lone "\n" follows
        {"\r\r\n", "\r\n"},
        {"plain\n", "plain\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStdout();
        g_DebugConsole.Output("%s", c.in);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.out) << "input " << ::testing::PrintToString(c.in);
    }
}

TEST_F(ConsoleOutputTest, LongLineIsCutTo4095Characters) {
    std::string big(5000, 'x');
    auto log = dir / "debug.log";
    Console_SetDebugLogFile(log.c_str());
    Console_SetOutputHook(Hook);
    g_hooked.clear();
    ::testing::internal::CaptureStdout();
    g_DebugConsole.Output("%s", big.c_str());
    std::string out = ::testing::internal::GetCapturedStdout();
    // The cut happens before the line is handed out, so all three targets get the same 4095
    // characters, and the hook gets them in one call.
    EXPECT_EQ(out, std::string(4095, 'x'));
    EXPECT_EQ(ReadFile(log), std::string(4095, 'x'));
    ASSERT_EQ(g_hooked.size(), 1u);
    EXPECT_EQ(g_hooked[0].size(), 4095u);
}

TEST_F(ConsoleOutputTest, EachConsoleAppendsToItsOwnLogFile) {
    auto outLog = dir / "out.log";
    auto dbgLog = dir / "sub dir" / "dbg.log";  // missing folder: cannot be opened, silently
    Console_SetOutputLogFile(outLog.c_str());
    Console_SetDebugLogFile(dbgLog.c_str());
    ::testing::internal::CaptureStdout();
    g_OutputConsole.Output("one %d\r\n", 1);
    g_DebugConsole.Output("debug\n");
    Console_Output(&g_OutputConsole, "two %s\n", "2");
    Console_Output(&g_OutputConsole, nullptr);  // a null format prints nothing
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "one 1\ndebug\ntwo 2\n");
    // The log file gets the line as formatted; only standard output folds the pairs.
    EXPECT_EQ(ReadFile(outLog), "one 1\r\ntwo 2\n");
    EXPECT_FALSE(std::filesystem::exists(dbgLog));

    // The path is not set again: the failed attempt did not discard it, and the next line opens
    // the file now that its folder exists.
    std::filesystem::create_directories(dbgLog.parent_path());
    ::testing::internal::CaptureStdout();
    g_DebugConsole.Output("now\n");
    Console_SetDebugLogFile("");
    g_DebugConsole.Output("not logged\n");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(ReadFile(dbgLog), "now\n");
    EXPECT_EQ(ReadFile(outLog), "one 1\r\ntwo 2\n");
}

TEST_F(ConsoleOutputTest, HookAndDebuggerCopySeeEveryLine) {
    g_hooked.clear();
    Console_SetOutputHook(Hook);
    Console_SetDebuggerCopy(true);
    EXPECT_TRUE(Console_GetDebuggerCopy());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    g_OutputConsole.Output("x=%d\r\n", 7);
    g_DebugConsole.Output("y\n");
    std::string err = ::testing::internal::GetCapturedStderr();
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "x=7\ny\n");
    // The copy on standard error keeps "\r\n" as formatted, like the hook and unlike standard
    // output.
    EXPECT_EQ(err, "x=7\r\ny\n");
    EXPECT_EQ(g_hooked, (std::vector<std::string>{"x=7\r\n", "y\n"}));

    Console_SetDebuggerCopy(false);
    Console_SetOutputHook(nullptr);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    g_OutputConsole.Output("z\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_hooked.size(), 2u);
}

TEST_F(ConsoleOutputTest, StartupLogIsSilentUntilDebugOutputIsGiven) {
    auto log = dir / "startup.log";
    Console_SetDebugLogFile(log.c_str());
    // Query already answers true while the log is still silent, so it does not tell whether text
    // will appear.
    EXPECT_TRUE(g_StartupLog->Query());
    ::testing::internal::CaptureStdout();
    g_StartupLog->Output("Create Window\n");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // A silent line does not even create the file.
    EXPECT_FALSE(std::filesystem::exists(log));

    Console_EnableStartupLog();
    ::testing::internal::CaptureStdout();
    g_StartupLog->Output("Init Graphics\n");
    g_DebugConsole.Output("GR_D3D_Init()\n");
    g_OutputConsole.Output("PrepareGame()\n");  // the output console has no log file here
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Init Graphics\nGR_D3D_Init()\nPrepareGame()\n");
    // The startup log shares the debug console's file once enabled. "Create Window" is absent
    // because text printed earlier is dropped, not replayed.
    EXPECT_EQ(ReadFile(log), "Init Graphics\nGR_D3D_Init()\n");
}

TEST_F(ConsoleOutputTest, LinesFromManyThreadsArriveWhole) {
    auto log = dir / "threads.log";
    Console_SetDebugLogFile(log.c_str());
    ::testing::internal::CaptureStdout();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) g_DebugConsole.Output("thread %d line %d %s\n", t, i, "payload");
        });
    // All writers must have finished before the file is read and its lines are counted.
    for (auto& th : threads) th.join();
    ::testing::internal::GetCapturedStdout();
    std::istringstream lines(ReadFile(log));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        int t, i;
        char word[16];
        // Two lines mixed together would break the pattern and convert fewer than three fields.
        // The width 15 leaves room for the NUL in word.
        ASSERT_EQ(std::sscanf(line.c_str(), "thread %d line %d %15s", &t, &i, word), 3) << line;
        EXPECT_STREQ(word, "payload");
        ++count;
    }
    // 8 threads with 50 lines each; a smaller count would mean lost lines.
    EXPECT_EQ(count, 400);
}

TEST(BufferedOutput, CollectsAndGrowsWithoutLosingText) {
    BufferedOutput b;
    EXPECT_TRUE(b.Query());
    EXPECT_STREQ(b.GetText(), "");
    EXPECT_EQ(b.Capacity(), 102400u);
    std::string expected;
    std::string chunk(1000, 'a');
    for (int i = 0; i < 150; ++i) {
        // A changing first letter makes a lost or misplaced chunk visible, which identical chunks
        // would hide.
        chunk[0] = char('A' + i % 26);
        b.Output("%s%d\n", chunk.c_str(), i);
        expected += chunk + std::to_string(i) + "\n";
    }
    // The 150 lines have 1002 to 1004 characters and add up to 150,490, well past the starting
    // capacity.
    EXPECT_GT(b.Capacity(), 102400u);
    EXPECT_EQ(std::string(b.GetText()), expected);
}

TEST(BufferedOutput, GrowthRuleAndScratchLimit) {
    BufferedOutput b;
    std::string fill(102397, 'f');
    b.Output("%s", fill.c_str());  // cut to the 16,383-byte scratch buffer
    EXPECT_EQ(std::string(b.GetText()).size(), 16383u);
    std::string rest(16383, 'g');
    // Together with the first text this makes six. The sixth needs 81,915 + 2 + 16,383 = 98,300,
    // still below 102,400, so the capacity must not have changed yet.
    for (int i = 0; i < 5; ++i) b.Output("%s", rest.c_str());
    // 6 x 16,383 = 98,298; + 2 + 16,383 >= 102,400 grows to 102,400 + 1,024 + 16,383.
    EXPECT_EQ(b.Capacity(), 102400u);
    b.Output("%s", rest.c_str());
    EXPECT_EQ(b.Capacity(), 102400u + 1024u + 16383u);
    EXPECT_EQ(std::string(b.GetText()).size(), 7u * 16383u);
}

TEST(ConsoleHelpers, StringFormatReportsOverflow) {
    char buf[8];
    EXPECT_EQ(String_Format(buf, sizeof buf, "%d-%s", 12, "ab"), 5);
    EXPECT_STREQ(buf, "12-ab");
    // Eight characters need nine bytes with the NUL. The result is -1 and an emptied buffer, not a
    // shortened text.
    EXPECT_EQ(String_Format(buf, sizeof buf, "%s", "12345678"), -1);
    EXPECT_STREQ(buf, "");
    EXPECT_EQ(String_Format(buf, 0, "x"), -1);
}

TEST(ConsoleHelpers, LocksEnterAndLeave) {
    int v = GlobalLock_Enter(42);
    EXPECT_EQ(v, 42);
    // Enter hands back its argument, whatever the type. Each Enter needs its own Leave, hence the
    // two calls below.
    EXPECT_EQ(GlobalLock_Enter(std::string("again")), "again");  // recursive
    GlobalLock_Leave();
    GlobalLock_Leave();
    // The check needs another thread: a recursive mutex lets its owner lock it again, so try_lock
    // here would succeed even if a Leave were missing.
    std::thread other([] {
        EXPECT_TRUE(GlobalLock_Mutex().try_lock());
        GlobalLock_Mutex().unlock();
    });
    other.join();

    std::recursive_mutex m;
    m.lock();
    // The holder takes over a mutex that is already locked; building it does not lock. Leaving
    // unlocks the mutex and clears the pointer, which makes a second call harmless.
    ScopedLock holder{&m};
    ScopedLock_Leave(&holder);
    EXPECT_EQ(holder.lock, nullptr);
    ScopedLock_Leave(&holder);  // holds nothing: does nothing
    std::thread t([&] {
        EXPECT_TRUE(m.try_lock());
        m.unlock();
    });
    t.join();
}

TEST(ErrorMessageBox, WithoutADisplayTheTextGoesToStandardError) {
    // The offscreen video driver has no message boxes; the text (through UTF-16 and back) is
    // written to standard error instead.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    ::testing::internal::CaptureStderr();
    // The four-byte character needs a surrogate pair in UTF-16 (D83C DFAE) and must come back
    // unchanged. The lone 0xFF is not valid UTF-8 and returns as the replacement character, EF BF
    // BD.
    Error_MessageBox("Unable to find game!!: caf\xC3\xA9 \xF0\x9F\x8E\xAE \xFF end");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Unable to find game!!: caf\xC3\xA9 \xF0\x9F\x8E\xAE \xEF\xBF\xBD end\n");
}
