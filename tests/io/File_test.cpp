// Whole-file reads and writes, the modes of what the player creates, directories and the parts of names.
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <thread>

#include "core/MemoryManager.h"
#include "core/JobManager.h"
#include "io/File.h"
#include "tests/io/FileFixture.h"

namespace {
using Files = FileTest;
}

// The NUL in the middle of the input shows that the length is that of the file, not of C text:
// size is 3, while the block holds four bytes, the last being the added zero.
TEST_F(Files, WholeFilesAreReadWithATerminatingZeroAndWrittenIntoTheSaveArea) {
    Write(game / "in.bin", std::string("a\0b", 3));
    uint32_t size = 0;
    // The caller owns the returned block and gives it back through MemoryManager::Free.
    uint8_t* block = File_ReadAll((game / "in.bin").c_str(), &size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, 3u);
    // This reads one byte beyond size, which is valid only because the block has the terminator
    // after its data.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 4), std::string("a\0b\0", 4));
    MemoryManager::Free(block);
    EXPECT_EQ(File_ReadAll((game / "missing").c_str(), &size), nullptr);
    EXPECT_EQ(File_ReadAll(game.c_str(), &size), nullptr);  // a directory is no file

    // A relative name lands in the save area, and the missing parents "deep" and "deep/er" are
    // made on the way.
    ASSERT_TRUE(File_WriteAll("deep/er/out.bin", "xyz", 3));
    EXPECT_EQ(Read(save / "deep/er/out.bin"), "xyz");
    EXPECT_FALSE(fs::exists(game / "deep"));
    EXPECT_TRUE(File_Exists((save / "deep/er/out.bin").c_str()));
    // The bundle check looks in the game's folder alone, so a file that exists only in the save
    // area is not found.
    EXPECT_TRUE(File_ExistsInBundle("in.bin"));
    EXPECT_FALSE(File_ExistsInBundle("deep/er/out.bin"));
}

TEST_F(Files, WhatThePlayerCreatesIsForThisUserOnly) {
    // With a mask of 0 the modes seen below are exactly those asked for. Under a mask such as 077
    // a file asked for with 0666 would also come out as 0600, and the check would prove nothing.
    const mode_t old = umask(0);
    ASSERT_TRUE(File_WriteAll("made/new/file.txt", "1", 1));
    ASSERT_TRUE(Directory_CreateChecked((save / "a/b/c").c_str()));
    umask(old);
    EXPECT_EQ(Mode(save / "made/new/file.txt"), 0600u);
    EXPECT_EQ(Mode(save / "made"), 0700u);
    EXPECT_EQ(Mode(save / "made/new"), 0700u);
    EXPECT_EQ(Mode(save / "a/b/c"), 0700u);
    // An existing file keeps its mode when it is rewritten.
    Write(save / "shared.txt", "old");
    // 0644 differs from the 0600 of a new file, so a rewrite that replaced the file with a fresh
    // one would show.
    fs::permissions(save / "shared.txt", fs::perms(0644));
    ASSERT_TRUE(File_WriteAll("shared.txt", "new", 3));
    EXPECT_EQ(Mode(save / "shared.txt"), 0644u);
}

TEST_F(Files, SpecialFilesNeitherBlockNorCountAsFiles) {
    // Nobody holds the other end of this pipe, so a plain blocking open would wait forever: a
    // regression here hangs the test instead of failing it.
    ASSERT_EQ(mkfifo((save / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(File_Exists((save / "pipe").c_str()));
    EXPECT_EQ(File_ReadAll((save / "pipe").c_str()), nullptr);
    EXPECT_FALSE(File_WriteAll("pipe", "x", 1));
    EXPECT_FALSE(File_Exists("/dev/zero"));
    // A plain fopen of this device would succeed; the null result comes from the check on the kind
    // of file.
    EXPECT_EQ(File_OpenUTF8("/dev/null", "wb"), nullptr);
}

TEST_F(Files, DirectoriesAreMadeWithTheirParentsAndDestroyedWithoutFollowingLinks) {
    fs::create_directories(save / "a");
    // "a" exists already, so a parent that is there counts as success and only "b" and "c" are
    // made.
    ASSERT_TRUE(Directory_CreateChecked((save / "a/b/c").c_str()));
    EXPECT_TRUE(Directory_Exists((save / "a/b/c").c_str()));
    EXPECT_FALSE(Directory_Create((save / "x/y").c_str()));  // one level only
    EXPECT_FALSE(Directory_CreateChecked(""));
    Write(save / "a/file", "f");
    ::testing::internal::CaptureStdout();
    // A plain file stands where a parent directory is needed, so this fails even though parents
    // are normally made.
    EXPECT_FALSE(Directory_CreateChecked((save / "a/file/sub").c_str()));
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Error creating directory"), std::string::npos);

    Write(outside / "keep.txt", "k");
    // The link lies inside the tree to be destroyed. It has to go for "a" to vanish, but the
    // folder it points to must keep its file.
    fs::create_directory_symlink(outside, save / "a/b/link");
    Write(save / "a/b/c/d.txt", "d");
    // Read-only mode does not protect the file, since on POSIX systems removing an entry depends
    // on the rights of its directory.
    fs::permissions(save / "a/b/c/d.txt", fs::perms(0400));
    Directory_Destroy((save / "a").c_str());
    EXPECT_FALSE(fs::exists(save / "a"));
    EXPECT_EQ(Read(outside / "keep.txt"), "k");

    // A link named as the directory to destroy is left alone, and so is what it points to.
    fs::create_directory_symlink(outside, save / "top-link");
    Directory_Destroy((save / "top-link").c_str());
    // is_symlink looks at the link itself, where exists would follow it to the target.
    EXPECT_TRUE(fs::is_symlink(save / "top-link"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    Directory_Destroy(nullptr);
}

TEST_F(Files, ExtensionsAndDirectoriesOfNames) {
    EXPECT_EQ(Filename_Ext("archive.tar.gz"), ".gz");
    // Only the last dot counts. A backslash after it is not taken as a separator, so the result
    // can contain part of a path.
    EXPECT_EQ(Filename_Ext("dir.old\\file"), ".old\\file");
    EXPECT_EQ(Filename_Ext("readme"), "");
    EXPECT_EQ(Filename_Ext(nullptr), "");
    struct Case {
        const char* name;
        bool keep;
        const char* dir;
    } cases[] = {
        {"a\\b\\c.txt", false, "a\\b"}, {"a/b\\c.txt", true, "a/b\\"}, {"c.txt", false, ""},
        {"/c.txt", true, ""},           {"a/", false, "a"},
    };
    // With keep set the last separator stays: "a/b\c.txt" gives "a/b\", and without it "a\b\c.txt"
    // gives "a\b". A separator at the very start gives an empty directory even with keep set.
    for (const Case& c : cases) EXPECT_EQ(Path_GetDirectory(c.name, c.keep), c.dir) << c.name;
}

TEST_F(Files, AsynchronousLoadsCallBackWithTheWholeFileOrNothing) {
    Write(game / "async.txt", "loaded");
    if (!g_JobManager) JobManager::Init();
    struct Seen {
        // The callback raises this last. Once the waiting test sees the new count, the writes to
        // text and missing made before it are visible too, so those need no lock.
        std::atomic<int> calls{0};
        std::string text;
        bool missing = false;
    } seen;
    auto callback = [](uint8_t* data, uint32_t size, void* user) {
        auto* s = static_cast<Seen*>(user);
        if (data)
            s->text.assign(reinterpret_cast<char*>(data), size);
        else
            s->missing = true;
        // The callback owns the data and must free it. In the missing-file case this passes null.
        MemoryManager::Free(data);
        s->calls++;
    };
    // A refused request must not call back, as a stray call would end the first wait below too
    // early.
    EXPECT_FALSE(File_LoadAsync(nullptr, callback, &seen));
    EXPECT_FALSE(File_LoadAsync("async.txt", nullptr, &seen));
    ASSERT_TRUE(File_LoadAsync("async.txt", callback, &seen));
    // Waits at most 2000 times 5 ms, about ten seconds, so a lost callback fails the test and does
    // not hang it.
    for (int i = 0; i < 2000 && seen.calls < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(seen.text, "loaded");
    // A missing file is no reason to refuse the request; the failure arrives later as a callback
    // with null data.
    ASSERT_TRUE(File_LoadAsync("nowhere.txt", callback, &seen));
    for (int i = 0; i < 2000 && seen.calls < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_TRUE(seen.missing);
}

TEST_F(Files, TheGameDataFileFallsBackToTheSaveAreaWhenItIsNotBeside) {
    Write(game / "data.win", "g");
    EXPECT_EQ(File_ResolveGameFile((game / "data.win").c_str()), (game / "data.win").string());
    Write(save / "elsewhere.win", "s");
    EXPECT_EQ(File_ResolveGameFile("elsewhere.win"), (save / "elsewhere.win").string());
    // When the file is in neither place the given path comes back unchanged, so a result does not
    // mean that the file exists.
    EXPECT_EQ(File_ResolveGameFile((game / "none.win").c_str()), (game / "none.win").string());
}
