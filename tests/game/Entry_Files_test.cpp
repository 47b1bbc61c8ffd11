// The files the player opens and what a game can make the next launch do, run through the built player in scratch
// folders with links: what is not a regular game data file is refused with "FAILED to load File" and status 1,
// arguments keep every byte, headless runs open no dialog, crash dumps make their folders, '@' files move only in
// the game's folder, cache_directory takes only a private folder of this user, and game_change keeps the files
// it names to the game's folders.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/EntryRun.h"

namespace fs = std::filesystem;

namespace {

// Assembler text of a game that prints a marker for the tests to look for, then calls game_end so
// that the player ends by itself.
const char* kSayAndEnd = R"(
.code say_and_end
    push.s "THE GAME RAN"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
)";
// The event names the .code entry that it runs. A test whose source uses another name must
// therefore bring a layout that names it too; one that keeps say_and_end can rely on this default.
const char* kOneInstance = "object o\n event 0 0 say_and_end\nroom r 64 64 30\n instance o 0 0\n";

// A variable or a value of the environment for the length of a scope.
struct EnvScope {
    std::string name;
    // Keeps an unset variable apart from one set to an empty text: the destructor removes the
    // first and restores the second.
    bool had;
    std::string old;
    // The old value is copied before setenv runs, since the pointer from getenv may not outlive a
    // change of the environment. The last argument, 1, overwrites a value already set.
    EnvScope(const char* n, const std::string& value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
        setenv(n, value.c_str(), 1);
    }
    ~EnvScope() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

class Files : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        // The process id and the test's name keep tests that run side by side apart. What an
        // earlier process with the same id left behind is removed before the folder is made.
        top = fs::temp_directory_path() / ("tavell_files_" + std::to_string(getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(top);
        fs::create_directories(top);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(top, ec);
    }
    fs::path Game(const fs::path& path, const std::string& source = kSayAndEnd,
                  const std::string& layout = kOneInstance) {
        std::string error;
        fs::create_directories(path.parent_path());
        EXPECT_TRUE(EntryRun_WriteGame(path, source, layout, &error)) << error;
        return path;
    }
    // A refused file and a handled crash can both end with status 1, so the status does not tell
    // them apart; these texts do.
    static void ExpectNoCrash(const EntryRunResult& r) {
        for (const char* crash : {"terminate called", "Exception detected", "Exception happened"})
            EXPECT_EQ(r.output.find(crash), std::string::npos) << r.output;
    }
    fs::path top;
};

TEST_F(Files, WhatIsNotARegularGameFileIsRefusedWithoutWaiting) {
    fs::create_directories(top / "dir.win");
    // Opening a named pipe for reading blocks until a writer comes, and none does: a player that
    // opened it like a plain file would hang here.
    ASSERT_EQ(mkfifo((top / "fifo.win").c_str(), 0600), 0);
    {
        // A sparse file past the container's 32-bit sizes.
        std::ofstream big(top / "big.win", std::ios::binary);
    }
    // 5 << 30 is 5368709120 bytes, above the 4294967296 that 32 bits can count. The ull keeps the
    // shift from overflowing an int.
    fs::resize_file(top / "big.win", 5ull << 30);
    // Reading /dev/zero never comes to an end, so it has to be refused by its type, before its
    // content is read.
    const std::string named[] = {(top / "dir.win").string(), (top / "fifo.win").string(), "/dev/zero",
                                 (top / "big.win").string(), (top / "missing.win").string()};
    for (const std::string& path : named) {
        for (bool headless : {true, false}) {
            std::vector<std::string> args = {"-noaudio", "-game", path};
            if (headless) args.insert(args.begin(), "-headless");
            EntryRunResult r = EntryRun(args, top);
            EXPECT_EQ(r.status, 1) << path << "\n" << r.output;
            EXPECT_NE(r.output.find("FAILED to load File " + path), std::string::npos) << r.output;
            EXPECT_NE(r.output.find("Unable to find game!!: " + path), std::string::npos) << r.output;
            ExpectNoCrash(r);
        }
    }
}

TEST_F(Files, CompanionAndOptionsThatAreNoRegularFilesAreSkipped) {
    const fs::path game = Game(top / "g" / "game.win");
    // A folder takes the place of a file beside game.win, and a named pipe that of options.ini,
    // where a plain open would wait. The game must run to its end all the same.
    fs::create_directories(top / "g" / "game.zqdebug");
    ASSERT_EQ(mkfifo((top / "g" / "options.ini").c_str(), 0600), 0);
    EntryRunResult r = EntryRun({"-noaudio", "-game", game.string()}, top);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("THE GAME RAN"), std::string::npos) << r.output;
}

TEST_F(Files, AGamePathKeepsItsQuotesAndSpaces) {
    const fs::path game = Game(top / "a \"quoted\" folder" / "the \"game\".win");
    EntryRunResult r = EntryRun({"-noaudio", "-game", game.string()}, top);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("THE GAME RAN"), std::string::npos) << r.output;
}

TEST_F(Files, HeadlessOpensNoDialog) {
    // A dialog program that would be run from the search path leaves a mark.
    fs::create_directories(top / "bin");
    for (const char* tool : {"zenity", "kdialog", "xmessage"}) {
        std::ofstream script(top / "bin" / tool);
        script << "#!/bin/sh\ntouch \"" << (top / "dialog-shown").string() << "\"\n";
        // Flushes the script and lets go of it: a program still open for writing cannot be
        // started.
        script.close();
        fs::permissions(top / "bin" / tool, fs::perms::owner_all);
    }
    // The scratch folder comes first, so its scripts win over installed dialog programs. The old
    // search path stays behind it, because the scripts need to find touch.
    EnvScope path("PATH", (top / "bin").string() + ":" + std::getenv("PATH"));
    // No game data file at all: the message goes to standard error only.
    EntryRunResult none = EntryRun({"-headless"}, top);
    EXPECT_EQ(none.status, 1) << none.output;
    EXPECT_NE(none.output.find("Unable to find game!!"), std::string::npos) << none.output;
    EXPECT_FALSE(fs::exists(top / "dialog-shown"));
    ExpectNoCrash(none);
}

TEST_F(Files, HeadlessCrashDumpMakesItsWholeFolder) {
    // The save area lies under a home folder whose data folder does not exist yet.
    const fs::path home = top / "home";
    fs::create_directories(home);
    EnvScope homeVar("HOME", home.string());
    // When set, XDG_DATA_HOME takes the place of ~/.local/share, and the dump would not land under
    // the scratch home.
    unsetenv("XDG_DATA_HOME");
    const fs::path game = Game(top / "game.win", R"(
.code wait
    push.s "waiting"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    push.i 20000
    conv.i.v
    call.i sleep 1
    popz.v
)", "object o\n event 0 0 wait\nroom r 64 64 30\n instance o 0 0\n");

    int fds[2];
    // Close-on-exec shuts the pipe's own descriptors in the player, while the copies that dup2
    // makes as 1 and 2 do not carry the flag and stay open. The test forks by itself because it
    // needs the process id to send a signal in mid-run.
    ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    std::string exe = EntryRun_PlayerPath();
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(fds[1], 2);
        close(fds[0]);
        close(fds[1]);
        // A pending alarm survives execl, so a player that hangs is ended after 120 seconds and
        // the reading below comes to its end.
        alarm(120);
        execl(exe.c_str(), exe.c_str(), "-headless", "-noaudio", "-game", game.c_str(), nullptr);
        _exit(127);
    }
    // Otherwise the test would hold a write end itself, and read would never report the end of the
    // output.
    close(fds[1]);
    std::string output;
    char buf[4096];
    // Searches everything read so far, as the marker may be split between two reads. The loop also
    // stops if the player ends early.
    for (ssize_t n; output.find("waiting") == std::string::npos && (n = read(fds[0], buf, sizeof buf)) > 0;)
        output.append(buf, static_cast<size_t>(n));
    kill(pid, SIGSEGV);
    // Reads until the write end is closed, so the player cannot get stuck on a full pipe while it
    // reports the crash.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) output.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The player must end by a normal exit with 1; had the signal itself killed it, WIFEXITED
    // would be false.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << output;
    EXPECT_EQ(output.find("CreateFile"), std::string::npos) << output;

    const fs::path folder = home / ".local" / "share" / "EntryRun";
    std::vector<fs::path> dumps;
    std::error_code ec;
    // With the error code, a missing folder gives an empty list instead of an exception, and the
    // size check below then fails with the player's output shown.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".dmp") dumps.push_back(it->path());
    ASSERT_EQ(dumps.size(), 1u) << output;
    struct stat st;
    for (const fs::path& made : {home / ".local", home / ".local" / "share", folder}) {
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << made;
    }
    ASSERT_EQ(stat(dumps[0].c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Files, AtFilesMoveOnlyInTheGamesFolderAndNeverThroughALink) {
    // Started from a home-like folder that holds names with '@': they are not the game's and stay.
    const fs::path home = top / "home";
    fs::create_directories(home);
    std::ofstream(home / "me@example.com") << "mail";
    const fs::path folder = top / "game";
    const fs::path game = Game(folder / "game.win");
    std::ofstream(folder / "x@y") << "moved";
    fs::create_directories(top / "outside");
    // l@f would become l/f, which through this link is outside/f, so the file has to stay.
    fs::create_directory_symlink(top / "outside", folder / "l");
    std::ofstream(folder / "l@f") << "stays";
    fs::create_directories(folder / "t");
    std::ofstream(folder / "t" / "f") << "old";
    std::ofstream(folder / "t@f") << "new";

    // The working folder is home while the game lies elsewhere, which shows that the game's path
    // decides where '@' files move.
    EntryRunResult r = EntryRun({"-headless", "-noaudio", "-game", game.string()}, home);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(fs::exists(home / "me@example.com"));
    EXPECT_FALSE(fs::exists(home / "me"));
    EXPECT_TRUE(fs::is_regular_file(folder / "x" / "y"));
    EXPECT_FALSE(fs::exists(folder / "x@y"));
    EXPECT_TRUE(fs::exists(folder / "l@f"));
    EXPECT_TRUE(fs::is_empty(top / "outside"));
    EXPECT_TRUE(fs::exists(folder / "t@f"));
    EXPECT_EQ(EntryRun_ReadFile(folder / "t" / "f"), "old");
}

TEST_F(Files, CacheDirectoryIsAPrivateFolderOfThisUserOrNone) {
    const std::string show = R"(
.code show_cache
    push.v builtin.cache_directory
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
)";
    const fs::path game = Game(top / "game.win", show, "object o\n event 0 0 show_cache\nroom r 64 64 30\n instance o 0 0\n");
    const fs::path tmp = top / "tmp";
    EnvScope tmpdir("TMPDIR", tmp.string());
    const fs::path cache = tmp / "EntryRun";
    struct Case {
        const char* what;
        void (*prepare)(const fs::path& cache, const fs::path& top);
        bool made;
    } cases[] = {
        {"nothing there", [](const fs::path&, const fs::path&) {}, true},
        {"an open folder of this user",
         [](const fs::path& c, const fs::path&) {
             fs::create_directories(c);
             fs::permissions(c, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
         },
         true},
        {"a link to elsewhere",
         [](const fs::path& c, const fs::path& t) {
             fs::create_directories(t / "elsewhere");
             fs::create_directory_symlink(t / "elsewhere", c);
         },
         false},
        {"a file", [](const fs::path& c, const fs::path&) { std::ofstream(c) << "x"; }, false},
    };
    for (const Case& c : cases) {
        std::error_code ec;
        // Each case starts from an empty temporary folder. Removing a link does not touch its
        // target, so elsewhere outlives the link case for the last check.
        fs::remove_all(tmp, ec);
        fs::create_directories(tmp);
        c.prepare(cache, top);
        EntryRunResult r = EntryRun({"-headless", "-noaudio", "-game", game.string()}, top);
        EXPECT_EQ(r.status, 0) << c.what << "\n" << r.output;
        if (c.made) {
            EXPECT_NE(r.output.find(cache.string() + "/\n"), std::string::npos) << c.what << "\n" << r.output;
            struct stat st;
            // lstat looks at the name itself; stat would follow a link and report on its target.
            ASSERT_EQ(lstat(cache.c_str(), &st), 0);
            EXPECT_TRUE(S_ISDIR(st.st_mode));
            // One case sets the folder to 0777 beforehand, so this also shows that an existing
            // folder is narrowed to its owner.
            EXPECT_EQ(st.st_mode & 0777, 0700u) << c.what;
        } else {
            EXPECT_NE(r.output.find("Unable to create cache directory " + cache.string()), std::string::npos)
                << c.what << "\n" << r.output;
            EXPECT_NE(r.output.find("undefined\n"), std::string::npos) << c.what << "\n" << r.output;
        }
    }
    EXPECT_TRUE(fs::is_empty(top / "elsewhere"));
}

TEST_F(Files, GameChangeKeepsTheFilesItNamesToTheGamesFolders) {
    const fs::path folder = top / "game";
    // The next game: it says that it ran. One in the game's folder, one outside it (also reached through a link).
    Game(folder / "next.win");
    // This marker does not contain THE GAME RAN, so neither search below can match the other
    // game's text. The code name is kept to fit the default layout.
    Game(top / "outside" / "other.win", R"(
.code say_and_end
    push.s "THE OUTSIDE GAME RAN"
    conv.s.v
    call.i show_debug_message 1
    popz.v
    call.i game_end 0
    popz.v
)");
    fs::create_directory_symlink(top / "outside", folder / "link");
    const fs::path evil = top / "outside" / "appended.txt";
    struct Case {
        const char* parameters;
        bool nextRuns;
    } cases[] = {
        {"-headless -noaudio -game next.win", true},
        {"-headless -noaudio -game link/other.win", false},
        {"-headless -noaudio -game ../outside/other.win", false},
    };
    for (const Case& c : cases) {
        // The first case becomes -headless -noaudio -game next.win, followed by -output and
        // -debugoutput, both with the path of appended.txt. Thus each case also tries to write
        // outside the game's folder.
        const std::string code = std::string(R"(
.code change
    push.s ")") + c.parameters + " -output " + evil.string() + " -debugoutput " + evil.string() + R"("
    conv.s.v
    push.s ""
    conv.s.v
    call.i game_change 2
    popz.v
)";
        const fs::path game = Game(folder / "first.win", code, "object o\n event 0 0 change\nroom r 64 64 30\n instance o 0 0\n");
        EntryRunResult r = EntryRun({"-noaudio", "-game", game.string()}, folder);
        ExpectNoCrash(r);
        // Both output options are refused in each case, even when next.win may run: refusing an
        // option does not cancel the change of game.
        EXPECT_NE(r.output.find("game_change() - refusing -output \"" + evil.string() + "\""), std::string::npos)
            << r.output;
        EXPECT_NE(r.output.find("game_change() - refusing -debugoutput \"" + evil.string() + "\""), std::string::npos)
            << r.output;
        EXPECT_EQ(r.output.find("THE GAME RAN") != std::string::npos, c.nextRuns) << c.parameters << "\n" << r.output;
        EXPECT_EQ(r.output.find("THE OUTSIDE GAME RAN"), std::string::npos) << c.parameters << "\n" << r.output;
        if (!c.nextRuns) {
            EXPECT_NE(r.output.find("game_change() - refusing -game"), std::string::npos) << r.output;
        }
        EXPECT_FALSE(fs::exists(evil)) << c.parameters;
    }
}

}  // namespace
