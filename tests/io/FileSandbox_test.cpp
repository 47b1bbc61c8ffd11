// The two path rules, the allow lists and the sandbox switch, with a table of path attacks.
#include <clocale>

#include "io/File.h"
#include "tests/io/FileFixture.h"

namespace {

struct RuleCase {
    const char* name;      // $G, $S and $O stand for the game folder, the save area and the outside folder
    const char* expected;  // "" when refused
    bool line;             // the refusal line is printed
};

class Sandbox : public FileTest {
  protected:
    std::string Expand(const std::string& text) const {
        std::string out;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '$' && i + 1 < text.size()) {
                char c = text[++i];
                out += c == 'G' ? game.string() : c == 'S' ? save.string() : outside.string();
            } else {
                out += text[i];
            }
        }
        return out;
    }
    // Runs a rule on the case and checks the path and whether the refusal line came.
    void Check(int (*rule)(std::string*, const char*), const RuleCase& c) {
        std::string name = Expand(c.name);
        SCOPED_TRACE(name);
        std::string path;
        ::testing::internal::CaptureStdout();
        rule(&path, name.c_str());
        std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(path, Expand(c.expected));
        EXPECT_EQ(printed.find("Error! not allowing file operation with filename") != std::string::npos, c.line)
            << printed;
    }
};

}  // namespace

TEST(PathFull, CompletesAndResolvesLikeAFullPath) {
    struct Case {
        const char* name;
        const char* base;
        const char* full;
    } cases[] = {
        {"a/b.txt", "/base", "/base/a/b.txt"},
        {"saves\\slot1.sav", "/base/", "/base/saves/slot1.sav"},
        {"a\\..\\..\\..\\x", "/base/deep", "/x"},
        {"/abs//x/./y/", "/base", "/abs/x/y/"},
        {"..", "/", "/"},
        {"../..", "/one", "/"},
        {"C:\\Windows\\win.ini", "/base", ""},
        {"d:file", "/base", ""},
        {"\\\\server\\share", "/base", "/server/share"},
    };
    for (const Case& c : cases) EXPECT_EQ(Path_Full(c.name, c.base), c.full) << c.name;
}

TEST(PathList, DirectoryEntriesMatchByPrefixAndFileEntriesWithoutCase) {
    const char* saved = std::setlocale(LC_CTYPE, nullptr);
    std::string keep = saved ? saved : "C";
    std::setlocale(LC_CTYPE, "C.UTF-8");
    PathList list;
    EXPECT_FALSE(PathList_Contains(&list, "/Data/x"));
    PathList_Add(&list, "/Data/", true);
    PathList_Add(&list, "/Other/a.txt", false);
    PathList_Add(&list, "/Other/\xC3\x84pfel.txt", false);
    PathList_Add(&list, "/Other/\xF0\x9F\x98\x80.txt", false);
    struct Case {
        const char* path;
        bool allowed;
    } cases[] = {
        {"/Data/x/y.bin", true},   {"/data/x/y.bin", false},   {"/Data", false},
        {"/other/A.TXT", true},    {"/Other/a.txt.bak", false}, {"/other/\xC3\xA4pfel.TXT", true},
        {"/Other/b.txt", false},   {"/Other/\xF0\x9F\x98\x80.txt", true},
        // Other bytes that read as the same code points name other files: an over-long 'a', the raw byte C4
        // (which a stray first byte takes with the 'p'), U+F600 for U+1F600.
        {"/Other/\xC1\xA1.txt", false}, {"/Other/\xC4pfel.txt", false}, {"/Other/\xEF\x98\x80.txt", false},
    };
    for (const Case& c : cases) EXPECT_EQ(PathList_Contains(&list, c.path), c.allowed) << c.path;
    EXPECT_EQ(list.head->path[1], 'O');  // new entries go to the head
    PathList_Clear(&list);
    EXPECT_EQ(list.head, nullptr);
    std::setlocale(LC_CTYPE, keep.c_str());
}

TEST_F(Sandbox, WritesLandInTheSaveAreaAndNamesThatLeaveItAreRefused) {
    const RuleCase cases[] = {
        {"save.txt", "$S/save.txt", false},
        {"sub\\slot.sav", "$S/sub/slot.sav", false},
        {"./a/./b.txt", "$S/a/b.txt", false},
        {"a/../b.txt", "$S/b.txt", false},
        {"$G/level.txt", "$S/level.txt", false},  // under the current directory: moved into the save area
        {"$S/abs.txt", "$S/abs.txt", false},
        {"../x", "", true},
        {"..\\..\\..\\..\\..\\..\\etc\\passwd", "", true},
        {"/etc/passwd", "", true},
        {"C:\\Windows\\win.ini", "", true},
        {"$O/x", "", true},
        {"$G/../outside/x", "", true},
    };
    for (const RuleCase& c : cases) Check(File_GetSavePath, c);
    std::string path = "x";
    EXPECT_EQ(File_GetSavePath(&path, ""), -1);
    EXPECT_EQ(path, "");
    EXPECT_EQ(File_GetSavePath(&path, nullptr), -1);
}

TEST_F(Sandbox, ReadsLookInTheGameFolderAndRefuseOtherPlaces) {
    const RuleCase cases[] = {
        {"level.txt", "$G/level.txt", false},
        {"$G/level.txt", "$G/level.txt", false},
        {"data\\one.txt", "$G/data/one.txt", false},
        {"../outside/x", "", true},
        {"/etc/passwd", "", true},
        {"$S/x", "", false},  // the save area is looked up by the write rule; the read rule passes it quietly
    };
    for (const RuleCase& c : cases) Check(File_GetBundlePath, c);
    std::string path = "x";
    EXPECT_EQ(File_GetBundlePath(&path, ""), 0);
    EXPECT_EQ(path, "");
    EXPECT_EQ(File_GetBundlePath(&path, nullptr), -1);
}

TEST_F(Sandbox, TheAllowListsOpenOtherPlacesButNeverMoveANameOutOfTheSaveArea) {
    std::string dir = outside.string() + "/";
    PathList_Add(&g_FileSandbox.readList, dir.c_str(), true);
    PathList_Add(&g_FileSandbox.writeList, dir.c_str(), true);
    Check(File_GetSavePath, {"$O/x", "$O/x", false});
    Check(File_GetBundlePath, {"$O/x", "$O/x", false});

    // A write-allowed name under the current directory still moves, and the move is announced.
    std::string chosen = (game / "w.txt").string();
    PathList_Add(&g_FileSandbox.writeList, chosen.c_str(), false);
    ::testing::internal::CaptureStdout();
    std::string path = File_GetSavePath(chosen.c_str());
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(path, (save / "w.txt").string());
    EXPECT_NE(printed.find("Warning! Save location - redirected to: '" + path + "'"), std::string::npos) << printed;
}

TEST_F(Sandbox, SymbolicLinksThatLeadOutOfAnAreaAreRefused) {
    fs::create_directory_symlink(outside, save / "to-outside");
    fs::create_directory_symlink(game, save / "to-game");
    fs::create_symlink(outside / "secret", save / "file-link");
    fs::create_symlink(outside / "nothing", save / "dangling");
    fs::create_directory_symlink(outside, game / "assets-out");
    fs::create_directories(game / "data");
    fs::create_directory_symlink(game / "data", game / "assets");
    fs::create_directories(save / "real");
    fs::create_directory_symlink(save / "real", save / "alias");
    const RuleCase writes[] = {
        {"to-outside/x", "", true}, {"file-link", "", true}, {"dangling", "", true},
        {"to-game/x", "", true},    {"alias/x", "$S/alias/x", false},
    };
    for (const RuleCase& c : writes) Check(File_GetSavePath, c);
    const RuleCase reads[] = {
        {"assets-out/x", "", true},
        {"assets/x", "$G/assets/x", false},
    };
    for (const RuleCase& c : reads) Check(File_GetBundlePath, c);
    EXPECT_FALSE(File_WriteAll("to-outside/x", "no", 2));
    EXPECT_FALSE(File_WriteAll("dangling", "no", 2));
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(Sandbox, WithTheSandboxOffNamesAreFullPathsButTheGameFolderIsStillNotWritten) {
    TestAreas().sandboxOff = true;
    const RuleCase writes[] = {
        {"rel.txt", "$S/rel.txt", false},
        {"$O/x", "$O/x", false},
        {"$G/level.txt", "", true},
        {"$G/sub/../level.txt", "", true},
    };
    for (const RuleCase& c : writes) Check(File_GetSavePath, c);
    Check(File_GetBundlePath, {"$O/x", "$O/x", false});
}

TEST_F(Sandbox, AWriteAllowListEntryOverTheGameFolderDoesNotOpenItForWriting) {
    std::string dir = game.string() + "/";
    PathList_Add(&g_FileSandbox.writeList, dir.c_str(), true);
    fs::current_path(outside);
    TestAreas().launch.clear();
    Check(File_GetSavePath, {"$G/level.txt", "", true});
}

TEST_F(Sandbox, TheLaunchDirectoryAndTheCurrentDirectoryAreMovedIntoTheAreas) {
    // Started from elsewhere: names under the launch directory still map into the two areas.
    fs::current_path(outside);
    Check(File_GetSavePath, {"$G/level.txt", "$S/level.txt", false});
    Check(File_GetBundlePath, {"$G/level.txt", "$G/level.txt", false});
    // Relative reads follow the current directory and are re-rooted at the game folder.
    Check(File_GetBundlePath, {"x.txt", "$G/x.txt", false});
    // Started from above the game's folder: a name in it keeps its place below that folder, not below the
    // current directory.
    fs::current_path(root);
    Check(File_GetSavePath, {"$G/level.txt", "$S/level.txt", false});
    Check(File_GetSavePath, {"$G/sub/level.txt", "$S/sub/level.txt", false});
    Check(File_GetSavePath, {"$O/x.txt", "$S/outside/x.txt", false});
}

TEST_F(Sandbox, ACurrentDirectoryThatHoldsTheSaveAreaLeavesSaveAreaPathsWhereTheyAre) {
    fs::current_path(root);
    Check(File_GetSavePath, {"$S/slot.sav", "$S/slot.sav", false});
    Check(File_GetSavePath, {"slot.sav", "$S/slot.sav", false});
}

TEST_F(Sandbox, WithoutASaveAreaNothingIsWritten) {
    TestAreas().save.clear();
    Check(File_GetSavePath, {"x.txt", "", true});
    Check(File_GetSavePath, {"$G/x.txt", "", true});
    EXPECT_FALSE(File_WriteAll("x.txt", "no", 2));
    EXPECT_FALSE(fs::exists(game / "x.txt"));
}
