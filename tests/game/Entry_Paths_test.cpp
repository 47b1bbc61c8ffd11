#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/CrashHandler.h"
#include "datafile/GEN8.h"
#include "game/ProgramEntry.h"
#include "game/Startup.h"
#include "game/TimerResolution.h"
#include "core/Timing.h"

namespace fs = std::filesystem;

namespace {

class AtFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The game's folder one level below a folder of the test's own, so that what could leave it is seen.
        top = fs::temp_directory_path() / ("tavell_at_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(top);
        dir = top / "game";
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::permissions(dir / "ro@x", fs::perms::owner_all, ec);
        fs::remove_all(top, ec);
    }
    fs::path top;
    void Touch(const std::string& name, const std::string& text = "x") { std::ofstream(dir / name) << text; }
    fs::path dir;
};

TEST_F(AtFilesTest, MovesIntoTheDirectoriesTheNameParts) {
    Touch("a@b@c", "abc");
    Touch("x@y");
    Touch("plain");
    EXPECT_EQ(Entry_MoveAtFiles(dir), 2);
    EXPECT_TRUE(fs::is_regular_file(dir / "a" / "b" / "c"));
    EXPECT_TRUE(fs::is_regular_file(dir / "x" / "y"));
    EXPECT_FALSE(fs::exists(dir / "a@b@c"));
    EXPECT_TRUE(fs::exists(dir / "plain"));
    std::ifstream in(dir / "a" / "b" / "c");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "abc");
}

TEST_F(AtFilesTest, LeavesAloneWhatMustNotMove) {
    // Empty, "." and ".." parts could climb out of the folder or name it: refused.
    const char* refused[] = {"@abs", "a@@b", "trail@", "..@x", "a@..@b", ".@x", "a@.", "a@.."};
    for (const char* n : refused) Touch(n);
    Touch(".hidden@x");        // hidden
    Touch("ro@x");             // read-only
    fs::permissions(dir / "ro@x", fs::perms::owner_read);
    fs::create_directory(dir / "dir@x");  // a directory
    fs::create_symlink(dir / "plain", dir / "link@x");
    Touch("t@f");
    fs::create_directory(dir / "t");
    Touch("t/f", "old");  // the target exists: never replaced
    // A link on the way, to a folder outside or inside: never followed.
    fs::create_directory(top / "outside");
    fs::create_directory_symlink(top / "outside", dir / "out");
    Touch("out@f");
    fs::create_directory(dir / "in");
    fs::create_directory_symlink(dir / "in", dir / "alias");
    Touch("alias@g");
    EXPECT_EQ(Entry_MoveAtFiles(dir), 0);
    EXPECT_TRUE(fs::exists(dir / "out@f"));
    EXPECT_TRUE(fs::is_empty(top / "outside"));
    EXPECT_TRUE(fs::exists(dir / "alias@g"));
    EXPECT_TRUE(fs::is_empty(dir / "in"));
    for (const char* n : refused) EXPECT_TRUE(fs::exists(dir / n)) << n;
    EXPECT_TRUE(fs::exists(dir / ".hidden@x"));
    EXPECT_TRUE(fs::exists(dir / "ro@x"));
    EXPECT_TRUE(fs::is_directory(dir / "dir@x"));
    EXPECT_TRUE(fs::is_symlink(dir / "link@x"));
    EXPECT_FALSE(fs::exists(dir.parent_path() / "x"));
    std::ifstream in(dir / "t" / "f");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

TEST(EntryPaths, SafePathComponent) {
    const std::pair<const char*, const char*> cases[] = {
        {"My Game", "My Game"}, {"../../etc", ".._.._etc"}, {"..", "__"}, {".", "_"}, {"a/b\\c", "a_b_c"},
        {"tab\there", "tab_here"}, {"", ""}, {"caf\xc3\xa9", "caf\xc3\xa9"}, {"...x", "...x"},
    };
    for (auto& c : cases) EXPECT_EQ(Entry_SafePathComponent(c.first), c.second) << c.first;
}

TEST(EntryPaths, SavePrefixIsOneFolderUnderTheDataFolder) {
    setenv("XDG_DATA_HOME", "/tmp/xdgdata", 1);
    Entry_ResetPaths();
    g_GameName.clear();
    EXPECT_EQ(GetSavePrefix(), "");  // no game name yet
    g_GameName = "../Evil/..";
    EXPECT_EQ(GetSavePrefix(), "/tmp/xdgdata/.._Evil_../");
    g_GameName = "Other";
    EXPECT_EQ(GetSavePrefix(), "/tmp/xdgdata/.._Evil_../");  // cached until the pass ends
    Entry_ResetPaths();
    EXPECT_EQ(GetSavePrefix(), "/tmp/xdgdata/Other/");
    // Window flag 0x2000 puts the save area in the roaming (configuration) folder.
    setenv("XDG_CONFIG_HOME", "/tmp/xdgconf", 1);
    g_GeneralInfo.windowFlags = kWindowFlag_RoamingSave;
    Entry_ResetPaths();
    EXPECT_EQ(GetSavePrefix(), "/tmp/xdgconf/Other/");
    g_GeneralInfo.windowFlags = 0;
    Entry_ResetPaths();
    g_GameName.clear();
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
}

TEST(EntryPaths, ProgramDirectory) {
    Entry_ResetPaths();
    g_GameDataPath = "/games/one/data.win";
    EXPECT_EQ(GetProgramDirectory(), "/games/one/");
    Entry_ResetPaths();
    g_GameDataPath = "data.win";  // no folder part: the working directory, never the root
    EXPECT_EQ(GetProgramDirectory(), "./");
    g_GameDataPath.clear();
    Entry_ResetPaths();
}

TEST(EntryPaths, DumpFileNames) {
    char out[256];
    struct Case {
        const char* dir;
        const char* want;
    } cases[] = {
        {"/d/", "/d/U.dmp"}, {"/d", "/d/U.dmp"}, {"C:\\d\\", "C:\\d\\U.dmp"}, {"", "U.dmp"}, {nullptr, "U.dmp"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(CrashHandler_DumpPath(c.dir, "U", out, sizeof out));
        EXPECT_STREQ(out, c.want);
    }
    EXPECT_FALSE(CrashHandler_DumpPath("/a/long/dir", "U", out, 8));
}

TEST(EntryPaths, RestartLine) {
    std::string line;
    ASSERT_TRUE(Startup_MakeRestartLine("/g/next game.win", &line));
    EXPECT_EQ(line, "-game \"/g/next game.win\"");
    // A quote would close the quoting and let the rest of the path add options.
    EXPECT_FALSE(Startup_MakeRestartLine("/g/x\" -debugoutput \"/etc/passwd", &line));
    EXPECT_EQ(line, "");
    EXPECT_FALSE(Startup_MakeRestartLine(std::string(4100, 'a'), &line));
}

TEST(EntryPaths, TimerResolutionLowersAndRestoresTheSleepMargin) {
    g_SleepMargin = 10;
    SetTimerResolution(TimerResolution_DeviceMinimum());
    EXPECT_EQ(TimerResolution_Current(), 1);
    EXPECT_EQ(g_SleepMargin, 1);
    SetTimerResolution(0);
    EXPECT_EQ(TimerResolution_Current(), 0);
    EXPECT_EQ(g_SleepMargin, 10);
    // A period above the margin leaves it alone; below the device minimum it is clamped.
    g_SleepMargin = 2;
    SetTimerResolution(5);
    EXPECT_EQ(g_SleepMargin, 2);
    SetTimerResolution(-3);
    EXPECT_EQ(g_SleepMargin, 2);
    EXPECT_EQ(TimerResolution_Current(), 0);
    g_SleepMargin = 10;
}

}  // namespace
