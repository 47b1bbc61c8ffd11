// File search, single-file built-ins, directories, the parts of file names and the parameters.
#include <algorithm>
#include <cstdlib>

#include "io/DirectoryFunctions.h"
#include "io/FileFind.h"
#include "tests/io/FileFixture.h"

namespace {

// The shared fixture supplies the folders and hooks; this class adds only a way to drain a search.
class Dirs : public FileTest {
  protected:
    // Runs a whole search as a script would. Only the first call takes a mask and attributes; the
    // later ones take nothing because the built-ins keep the search between calls, and an empty
    // string ends the loop. Names come back in the order found.
    std::vector<std::string> FindAll(const std::string& mask, double attributes) {
        std::vector<std::string> names;
        for (std::string n = CallText(F_FileFindFirst, {Text(mask), Num(attributes)}); !n.empty();
             n = CallText(F_FileFindNext))
            names.push_back(n);
        // Closed even though the names have run out, so that no search stays open for the next
        // FindAll or the next test.
        Call(F_FileFindClose);
        return names;
    }
};

}  // namespace

TEST(FileFindMatch, WildcardsMatchWithoutRegardToCase) {
    // The matcher is called directly, without files. *.* also matches a name with no dot, and a
    // pattern has to cover the whole name: *a*b fails on xaxxbx because the last x is left over,
    // while the closing star of *a*b* takes it.
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"*.txt", "save.txt", true}, {"*.txt", "SAVE.TXT", true}, {"*.txt", "save.txt.bak", false},
        {"s?ve*", "save1.txt", true}, {"*.*", "README", true},    {"*a*b*", "xaxxbx", true},
        {"*a*b", "xaxxbx", false},   {"exact", "exact", true},    {"", "x", false},
    };
    for (const Case& c : cases) EXPECT_EQ(FileFind_Matches(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST_F(Dirs, ASearchListsTheSaveAreaThenTheGameFolderEachNameOnce) {
    Write(save / "save.txt", "s");
    Write(save / "only-save.txt", "s");
    // Six entries are made, and three names remain: this one stands in both folders, level.dat
    // does not fit the mask and folder.txt is a directory.
    Write(game / "save.txt", "g");
    Write(game / "level.txt", "g");
    Write(game / "level.dat", "g");
    fs::create_directories(save / "folder.txt");
    std::vector<std::string> names = FindAll("*.txt", 0);
    // Sorted because the order in which a directory yields its entries is not fixed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"level.txt", "only-save.txt", "save.txt"}));
    // Directories are listed only when asked for.
    names = FindAll("*.txt", 16);
    // Only the presence of the directory is checked; the rest of this list is left open.
    EXPECT_NE(std::find(names.begin(), names.end(), "folder.txt"), names.end());
    // Once the names are used up every next call gives "".
    EXPECT_EQ(CallText(F_FileFindFirst, {Text("level.dat"), Num(0)}), "level.dat");
    EXPECT_EQ(CallText(F_FileFindNext), "");
    EXPECT_EQ(CallText(F_FileFindNext), "");
    Call(F_FileFindClose);
    // Asking again after the close has to give the empty string too, not raise an error.
    EXPECT_EQ(CallText(F_FileFindNext), "");
    EXPECT_EQ(CallText(F_FileFindFirst, {Text("../outside/*"), Num(0)}), "");
}

TEST_F(Dirs, SingleFilesAreTestedDeletedRenamedAndCopiedWithinTheAreas) {
    Write(game / "only-game.txt", "g");
    Write(save / "s.txt", "s");
    EXPECT_EQ(CallReal(F_FileExists, {Text("only-game.txt")}), 1);
    EXPECT_EQ(CallReal(F_FileExists, {Text("s.txt")}), 1);
    EXPECT_EQ(CallReal(F_FileExists, {Text("none.txt")}), 0);
    EXPECT_EQ(CallReal(F_FileDelete, {Text("only-game.txt")}), 0);  // never the game's folder
    EXPECT_TRUE(fs::exists(game / "only-game.txt"));
    EXPECT_EQ(CallReal(F_FileRename, {Text("s.txt"), Text("t.txt")}), 1);
    EXPECT_EQ(Read(save / "t.txt"), "s");
    // The file can be seen but lies in the game's folder, so it can no more be renamed than
    // deleted.
    EXPECT_EQ(CallReal(F_FileRename, {Text("only-game.txt"), Text("x.txt")}), 0);
    // Reads from the game's folder, writes into the save area and makes new/dir on the way. Here 0
    // means success and -1 failure, while delete and rename give 1 and 0.
    EXPECT_EQ(CallReal(F_FileCopy, {Text("only-game.txt"), Text("new/dir/copy.txt")}), 0);
    EXPECT_EQ(Read(save / "new/dir/copy.txt"), "g");
    // A copy onto itself, by its own name or through a link, keeps the file's bytes.
    fs::create_symlink(save / "new/dir/copy.txt", save / "alias.txt");
    // If the destination were emptied before the source was read, the content would be lost, so
    // the bytes are read back after each copy.
    for (const char* onto : {"new/dir/copy.txt", "alias.txt"}) {
        EXPECT_EQ(CallReal(F_FileCopy, {Text("new/dir/copy.txt"), Text(onto)}), 0) << onto;
        EXPECT_EQ(Read(save / "new/dir/copy.txt"), "g") << onto;
    }
    EXPECT_EQ(CallReal(F_FileDelete, {Text("t.txt")}), 1);
    EXPECT_FALSE(fs::exists(save / "t.txt"));

    ::testing::internal::CaptureStdout();
    // Stdout is captured because the two failing copies are told apart by their messages: this one
    // fails on its source, the next on its destination.
    EXPECT_EQ(CallReal(F_FileCopy, {Text("none.txt"), Text("c.txt")}), -1);
    EXPECT_EQ(CallReal(F_FileCopy, {Text("only-game.txt"), Text("../outside/c.txt")}), -1);
    EXPECT_EQ(CallReal(F_FileRename, {Text("new/dir/copy.txt"), Text("../outside/r.txt")}), 0);
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Unable to open source file none.txt"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Unable to open destination file ../outside/c.txt"), std::string::npos) << printed;
    // Covers the copy and the rename above, whose targets both name this folder.
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(Dirs, AttributesAndDirectories) {
    Write(save / "ro.txt", "r");
    fs::permissions(save / "ro.txt", fs::perms(0400));
    Write(game / ".hidden", "h");
    // The second argument masks the result. The read-only file gives 1 + 32 = 33 under mask 255
    // and 33 & 1 = 1 under mask 1; the name with a leading dot gives 2 in place of the 1.
    EXPECT_EQ(CallReal(F_FileAttributes, {Text("ro.txt"), Num(255)}), 1 + 32);
    EXPECT_EQ(CallReal(F_FileAttributes, {Text("ro.txt"), Num(1)}), 1);
    EXPECT_EQ(CallReal(F_FileAttributes, {Text(".hidden"), Num(255)}), 2 + 32);
    EXPECT_EQ(CallReal(F_FileAttributes, {Text("none"), Num(255)}), 0);

    EXPECT_EQ(CallReal(F_DirectoryCreate, {Text("a/b/c")}), 1);
    // A directory that already exists counts as success, also with a slash at the end.
    EXPECT_EQ(CallReal(F_DirectoryCreate, {Text("a/b/c/")}), 1);
    EXPECT_TRUE(fs::is_directory(save / "a/b/c"));
    EXPECT_EQ(CallReal(F_DirectoryExists, {Text("a/b")}), 1);
    EXPECT_EQ(CallReal(F_FileAttributes, {Text("a"), Num(16)}), 16);
    fs::create_directories(game / "levels");
    EXPECT_EQ(CallReal(F_DirectoryExists, {Text("levels")}), 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CallReal(F_DirectoryCreate, {Text("../outside/d")}), 0);
    ::testing::internal::GetCapturedStdout();
    // A file three levels down, so that destroying "a" has to be recursive.
    Write(save / "a/b/c/f.txt", "f");
    Call(F_DirectoryDestroy, {Text("a")});
    EXPECT_FALSE(fs::exists(save / "a"));
    Call(F_DirectoryDestroy, {Text("levels")});  // only the save area is destroyed in
    EXPECT_TRUE(fs::exists(game / "levels"));
}

TEST_F(Dirs, FileNamesAreTakenApart) {
    // Both slashes separate, and the last one counts. The path keeps its closing separator and the
    // dir drops it, even a doubled one. A drive needs its colon, so C alone gives nothing, and an
    // extension starts at the last dot.
    struct Case {
        BuiltinFunction* f;
        const char* in;
        const char* out;
    } cases[] = {
        {F_FilenameName, "C:\\data\\file.txt", "file.txt"},  {F_FilenameName, "a/b\\c", "c"},
        {F_FilenameName, "plain", "plain"},                  {F_FilenamePath, "C:\\data\\file.txt", "C:\\data\\"},
        {F_FilenamePath, "nowhere.txt", ""},                 {F_FilenamePath, "", ""},
        {F_FilenameDir, "C:\\data\\file.txt", "C:\\data"},   {F_FilenameDir, "C:\\\\file", "C:"},
        {F_FilenameDir, "nowhere.txt", ""},                  {F_FilenameDrive, "C:\\data\\file.txt", "C:"},
        {F_FilenameDrive, "/data/file.txt", ""},             {F_FilenameDrive, "C", ""},
        {F_FilenameExt, "archive.tar.gz", ".gz"},            {F_FilenameExt, "readme", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CallText(c.f, {Text(c.in)}), c.out) << c.in;
    // A bare name of a file that exists takes the directory it was found in.
    Write(save / "found.txt", "f");
    // Unlike nowhere.txt above, this name exists in an area. The path again ends in a slash and
    // the dir does not.
    EXPECT_EQ(CallText(F_FilenamePath, {Text("found.txt")}), save.string() + "/");
    EXPECT_EQ(CallText(F_FilenameDir, {Text("found.txt")}), save.string());
    // The part from the last dot on is replaced by the new text as given, so a.txt with bak
    // becomes abak. A name without a dot gets one when the new text lacks it, and an empty text
    // adds nothing.
    struct Change {
        const char* name;
        const char* ext;
        const char* out;
    } changes[] = {
        {"a.txt", "bak", "abak"},   {"a.txt", ".bak", "a.bak"}, {"archive.tar.gz", ".zip", "archive.tar.zip"},
        {"readme", "txt", "readme.txt"}, {"readme", ".txt", "readme.txt"}, {"readme", "", "readme"},
    };
    for (const Change& c : changes)
        EXPECT_EQ(CallText(F_FilenameChangeExt, {Text(c.name), Text(c.ext)}), c.out) << c.name << " " << c.ext;
}

TEST_F(Dirs, ParametersAndEnvironment) {
    TestAreas().parameters = {"/bin/tavell", "-game", "data.win"};
    EXPECT_EQ(CallReal(F_ParameterCount), 3);
    EXPECT_EQ(CallText(F_ParameterString, {Num(0)}), "/bin/tavell");
    EXPECT_EQ(CallText(F_ParameterString, {Num(2)}), "data.win");
    // The fixture's hook indexes its vector without a check, so the built-in has to turn away 3
    // and -1 before it calls the hook.
    EXPECT_EQ(CallText(F_ParameterString, {Num(3)}), "");
    EXPECT_EQ(CallText(F_ParameterString, {Num(-1)}), "");
    setenv("TAVELL_IO_TEST_VAR", "value here", 1);
    EXPECT_EQ(CallText(F_EnvironmentGetVariable, {Text("TAVELL_IO_TEST_VAR")}), "value here");
    unsetenv("TAVELL_IO_TEST_VAR");
    // An unset variable has to read as an empty string; an undefined result would show as "<not a
    // string>".
    EXPECT_EQ(CallText(F_EnvironmentGetVariable, {Text("TAVELL_IO_TEST_VAR")}), "");
}
