/*
 * Makes a process fault on purpose and checks how it ended and what it left behind. Apart from the
 * UUID test, the tests put the fault inside EXPECT_EXIT, which runs its block in a child process:
 * handlers, globals and environment changed there never reach the test itself. Within the block
 * the script state comes first, then CrashHandler_Install and CrashHandler_Configure, then the
 * fault. The parent can judge only by exit status, standard error and files, so the dump folder's
 * path is fixed before the fork.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/ConsoleOutput.h"
#include "game/CommandLine.h"
#include "game/CrashHandler.h"
#include "os/kernel32/OS_Crash.h"
#include "script/vm/VMFrame.h"

namespace fs = std::filesystem;

namespace {

// A folder that doesn't exist gives an empty list: the error_code overloads report the failure in
// ec instead of throwing, and the loop ends.
std::vector<fs::path> DumpFiles(const fs::path& dir) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".dmp") out.push_back(it->path());
    return out;
}

// A file that can't be opened reads as an empty string, so the callers' searches then fail with
// npos.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Only clears the path and doesn't create the folder, so tests can take its mere existence
// afterwards as a sign that a dump was written. The process id keeps test processes running at the
// same time apart.
fs::path FreshDir(const char* tag) {
    fs::path d = fs::temp_directory_path() / ("tavell_crash_" + std::string(tag) + "_" + std::to_string(getpid()));
    fs::remove_all(d);
    return d;
}

// Each call must really use up stack: the volatile array takes 512 bytes, and reading it after the
// inner call returns keeps that call from becoming a jump. An 8 MiB stack is gone after at most
// 16384 calls.
__attribute__((noinline)) int Recurse(int n) {
    volatile char pad[512];
    pad[0] = static_cast<char>(n);
    return Recurse(n + 1) + pad[0];
}

class CrashTest : public ::testing::Test {
protected:
    // The "fast" style forks and goes straight on in the block. The "threadsafe" style would run
    // the test again from its start in a new process, where FreshDir would give a path with
    // another process id and the parent would look in the wrong folder.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST(CrashUuid, IsAFreshVersion4Uuid) {
    char a[37], b[37];
    OS_Crash_MakeUuid(a);
    OS_Crash_MakeUuid(b);
    ASSERT_EQ(std::strlen(a), 36u);
    EXPECT_STRNE(a, b);
    for (int i : {8, 13, 18, 23}) EXPECT_EQ(a[i], '-');
    EXPECT_EQ(a[14], '4');
    // The top two bits of this digit are fixed at 10, which leaves 8, 9, a and b. The length check
    // above matters here, since strchr would also find a terminating null.
    EXPECT_NE(std::strchr("89ab", a[19]), nullptr);
}

TEST_F(CrashTest, MinidumpWritesAUuidNamedReportAndExitsWithStatus1) {
    fs::path dir = FreshDir("dump");
    // Ends in a slash, unlike the folder in the other dump tests, so both spellings of the path
    // are covered.
    std::string d = dir.string() + "/";
    EXPECT_EXIT(
        {
            CrashHandler_Install();
            CrashHandler_Configure(true, false, d.c_str());
            raise(SIGSEGV);  // a real null write would be caught first by the undefined-behaviour checker
        },
        ::testing::ExitedWithCode(1), "");
    std::vector<fs::path> dumps = DumpFiles(dir);
    ASSERT_EQ(dumps.size(), 1u);
    EXPECT_EQ(dumps[0].stem().string().size(), 36u);
    std::string text = ReadAll(dumps[0]);
    EXPECT_NE(text.find("signal SIGSEGV (11)"), std::string::npos) << text;
    EXPECT_NE(text.find("native call stack:"), std::string::npos);
    EXPECT_NE(text.find("script call stack:"), std::string::npos);
    fs::remove_all(dir);
}

TEST_F(CrashTest, TheReportNamesTheRunningScript) {
    fs::path dir = FreshDir("script");
    std::string d = dir.string();
    EXPECT_EXIT(
        {
            VMCodeFacts outerFacts{};
            VMCodeFacts innerFacts{};
            outerFacts.name = "bvl_GlobalScript_start";
            innerFacts.name = "bvl_Script_boom";
            VMFrame outer{};
            outer.facts = &outerFacts;
            VMFrame inner{};
            inner.facts = &innerFacts;
            inner.previous = &outer;
            g_VMCurrentFrame = &inner;
            CrashHandler_Install();
            CrashHandler_Configure(true, false, d.c_str());
            raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), "");
    std::vector<fs::path> dumps = DumpFiles(dir);
    ASSERT_EQ(dumps.size(), 1u);
    std::string text = ReadAll(dumps[0]);
    // One search string for heading and names also checks the order: the running script first,
    // then its caller through previous.
    size_t stack = text.find("script call stack:\nbvl_Script_boom\nbvl_GlobalScript_start\n");
    EXPECT_NE(stack, std::string::npos) << text;
    fs::remove_all(dir);
}

// ExitedWithCode fails if a signal kills the child, so the second fault, met while walking the
// frames, has to end in an ordinary exit too.
TEST_F(CrashTest, AFaultWhileReportingStillEndsWithStatus1) {
    EXPECT_EXIT(
        {
            VMCodeFacts innerFacts{};
            innerFacts.name = "bvl_Script_boom";
            VMFrame inner{};
            inner.facts = &innerFacts;
            inner.previous = reinterpret_cast<VMFrame*>(uintptr_t{16});  // a damaged chain: reading it faults
            g_VMCurrentFrame = &inner;
            CrashHandler_Install();
            CrashHandler_Configure(false, false, nullptr);
            raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), "");
}

TEST_F(CrashTest, StackOverflowIsReportedAndExitsWithStatus1) {
    fs::path dir = FreshDir("overflow");
    std::string d = dir.string();  // no trailing '/': one is added between the folder and the UUID
    EXPECT_EXIT(
        {
            CrashHandler_Install();
            CrashHandler_Configure(true, false, d.c_str());
            Recurse(0);
        },
        ::testing::ExitedWithCode(1), "");
    // Were the separator missing, the dump would land beside the folder with the folder's name as
    // a prefix, and the count would be 0.
    ASSERT_EQ(DumpFiles(dir).size(), 1u);
    fs::remove_all(dir);
}

// A stack overflow while a script runs is the interpreter's guard's: its message and the code's name in a message
// box (written to standard error without a display) or, headless, as the error; status 1 and no dump either way.
TEST_F(CrashTest, StackOverflowInAScriptEndsWithTheGuardsMessageAndNoDump) {
    for (bool headless : {false, true}) {
        fs::path dir = FreshDir(headless ? "guard_headless" : "guard");
        std::string d = dir.string();
        // Call records are linked by their distance from the stack's end: callerRecord 512 leads
        // from the record at kVMStackSize - 1024 to the one at kVMStackSize - 512, whose -1 ends
        // the chain. The name expected in the box comes from callerFacts, not from the frame's own
        // facts.
        EXPECT_EXIT(
            {
                g_CommandLine.headless = headless;
                unsetenv("DISPLAY");
                unsetenv("WAYLAND_DISPLAY");
                // The frame was entered with bvl_GlobalScript_start, which called the running bvl_Script_boom.
                VMCodeFacts facts{};
                facts.name = "bvl_Script_boom";
                VMFrame frame{};
                frame.facts = &facts;
                VMFrame_SetStack(&frame, static_cast<uint8_t*>(std::calloc(1, kVMStackSize)), kVMStackSize);
                auto* top = reinterpret_cast<VMCallRecord*>(frame.stack + kVMStackSize - 512);
                auto* call = reinterpret_cast<VMCallRecord*>(frame.stack + kVMStackSize - 1024);
                top->marker = call->marker = 0xaabbccddu;
                top->callerRecord = -1;
                call->callerRecord = 512;
                VMCodeFacts caller{};
                caller.name = "bvl_GlobalScript_start";
                call->callerFacts = &caller;
                frame.callRecord = call;
                g_VMCurrentFrame = &frame;
                CrashHandler_Install();
                CrashHandler_Configure(true, false, d.c_str());
                Recurse(0);
            },
            ::testing::ExitedWithCode(1),
            headless ? "Stack Overflow detected!!! exiting..."
                     : "Stack Overflow detected!!! exiting...\nStack overflow...: bvl_GlobalScript_start");
        EXPECT_FALSE(fs::exists(dir)) << "no dump";
        fs::remove_all(dir);
    }
}

// A folder is passed here as well, so it is the first flag that decides whether a dump is written.
TEST_F(CrashTest, WithoutDumpsTheFaultStillEndsWithStatus1AndWritesNothing) {
    fs::path dir = FreshDir("nodump");
    std::string d = dir.string();
    EXPECT_EXIT(
        {
            CrashHandler_Install();
            CrashHandler_Configure(false, false, d.c_str());
            raise(SIGFPE);
        },
        ::testing::ExitedWithCode(1), "");
    EXPECT_FALSE(fs::exists(dir));
}

// The console buffers standard output: what it printed before the fault is written out ahead of the report.
TEST_F(CrashTest, LinesPrintedBeforeTheFaultComeBeforeTheReport) {
    fs::path dir = FreshDir("buffered");
    // Needed because FreshDir leaves no folder, and O_CREAT makes the file but not its parent.
    fs::create_directories(dir);
    const std::string out = (dir / "stdout.txt").string();
    EXPECT_EXIT(
        {
            const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(fd, STDOUT_FILENO);
            Console_SetBuffered(true);  // as the player's entry does
            g_OutputConsole.Output("> printed before the fault\n");
            CrashHandler_Install();
            CrashHandler_Configure(false, false, dir.string().c_str());
            raise(SIGSEGV);
        },
        ::testing::ExitedWithCode(1), "");
    const std::string text = ReadAll(out);
    const size_t line = text.find("> printed before the fault\n"), report = text.find("Exception happened");
    ASSERT_NE(line, std::string::npos) << text;
    // Has to stop the test: npos is the largest size_t, so a missing report would pass the order
    // check below.
    ASSERT_NE(report, std::string::npos) << text;
    EXPECT_LT(line, report) << text;
    fs::remove_all(dir);
}

// No handler is installed here; the hook has to end the process by itself.
TEST_F(CrashTest, FatalErrorHookExitsWithStatus1) {
    EXPECT_EXIT(OnFatalError(2, "file.cpp", 7, "bad"), ::testing::ExitedWithCode(1), "");
}

}  // namespace
