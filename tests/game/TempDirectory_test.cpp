/*
 * Runs TempDirectory_Make and TempDirectory_Init against real folders below /tmp and checks the
 * resulting name, the folder's mode and the file sandbox's lists. Results come back through
 * globals (g_TempDirectory, g_TempDirectoryMade, g_FileSandbox), so the order of calls within a
 * test matters. Failures are seen as console text, which a hook gathers in s_lines under s_lock.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <sys/stat.h>

#include "core/ConsoleOutput.h"
#include "game/TempDirectory.h"
#include "io/FileSandbox.h"

namespace fs = std::filesystem;

namespace {

struct ScratchFolder {
    fs::path path;
    ScratchFolder() {
        // mkdtemp writes the final name over the X's, so this has to be a writable array.
        char name[] = "/tmp/tavell-tempdir-XXXXXX";
        path = mkdtemp(name);
    }
    ~ScratchFolder() { fs::remove_all(path); }
    std::string WithSlash() const { return path.string() + "/"; }
};

// The hook captures nothing and reaches its text only through these two.
std::mutex s_lock;
std::string s_lines;

}  // namespace

TEST(TempDirectory, TwoMadeInTheSameSecondDiffer) {
    ScratchFolder scratch;
    ASSERT_TRUE(TempDirectory_Make(scratch.WithSlash().c_str(), nullptr, 1700000000));
    // Copied out before the next call puts its own path in g_TempDirectory.
    std::string first = g_TempDirectory;
    ASSERT_TRUE(TempDirectory_Make(scratch.WithSlash().c_str(), "", 1700000000));
    std::string second = g_TempDirectory;
    EXPECT_EQ(first, scratch.WithSlash() + "Brickvane.1700000000/");
    // Folder 1700000000 exists by now, so the number is raised by one. A null and an empty name
    // both give "Brickvane".
    EXPECT_EQ(second, scratch.WithSlash() + "Brickvane.1700000001/");
    EXPECT_TRUE(g_TempDirectoryMade);
    EXPECT_TRUE(fs::is_directory(first));
    EXPECT_TRUE(fs::is_directory(second));
    // Only this user may look inside.
    struct stat st;
    ASSERT_EQ(stat(first.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Both allow lists get it as their new head.
    ASSERT_NE(g_FileSandbox.readList.head, nullptr);
    ASSERT_NE(g_FileSandbox.writeList.head, nullptr);
    EXPECT_EQ(std::string(g_FileSandbox.readList.head->path), second);
    EXPECT_EQ(std::string(g_FileSandbox.writeList.head->path), second);
    // The earlier folder stays listed, behind the new head.
    EXPECT_EQ(std::string(g_FileSandbox.readList.head->next->path), first);

    ASSERT_TRUE(TempDirectory_Make(scratch.WithSlash().c_str(), "Hero Quest", 5));
    EXPECT_EQ(std::string(g_TempDirectory), scratch.WithSlash() + "Hero Quest.5/");
}

TEST(TempDirectory, InitUsesTmpdir) {
    ScratchFolder scratch;
    const char* saved = std::getenv("TMPDIR");
    // Copied because setenv may invalidate the pointer that getenv returned.
    std::string savedText = saved ? saved : "";
    setenv("TMPDIR", scratch.path.c_str(), 1);  // without a trailing '/'
    TempDirectory_Init();
    if (saved) setenv("TMPDIR", savedText.c_str(), 1);
    else unsetenv("TMPDIR");
    std::string made = g_TempDirectory;
    // Only the start is compared, as the number after the dot is not fixed here.
    EXPECT_EQ(made.rfind(scratch.WithSlash() + "Brickvane.", 0), 0u) << made;
    EXPECT_EQ(made.back(), '/');
    EXPECT_TRUE(fs::is_directory(made));
}

TEST(TempDirectory, FailuresArePrintedAndLeaveNone) {
    Console_SetOutputHook([](const char* line) {
        std::lock_guard<std::mutex> guard(s_lock);
        s_lines += line;
    });
    // A test run earlier in the same process can have left this true.
    g_TempDirectoryMade = false;
    EXPECT_FALSE(TempDirectory_Make("/nonexistent-tavell-folder/", "x", 1));
    EXPECT_FALSE(TempDirectory_Make(std::string(300, 'a').c_str(), "x", 1));
    Console_SetOutputHook(nullptr);
    EXPECT_FALSE(g_TempDirectoryMade);
    std::lock_guard<std::mutex> guard(s_lock);
    EXPECT_NE(s_lines.find("Unable to create temporary directory /nonexistent-tavell-folder/x.1/ (2)\n"),
              std::string::npos)
        << s_lines;
    EXPECT_NE(s_lines.find("Unable to create temporary directory - buffer too short for GetTempPath() path\n"),
              std::string::npos)
        << s_lines;
}
