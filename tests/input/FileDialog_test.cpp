// The file dialogs: the default extension of a save filter, and a game that lets the player choose files through
// the desktop's dialog program (a script on PATH here, answering as the player would).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "input/FileDialogFunctions.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tools/lib/Assembler.h"

namespace fs = std::filesystem;

TEST(FileDialog, TheSaveDialogsDefaultExtensionRunsFromTheFirstDotToTheNextBar) {
    // In the first filter the first dot is the one in "*.txt" and the next bar follows "txt", so
    // the later "*.*" plays no part. A semicolon does not end the extension, which is why the
    // second gives "png;*.jpg" whole. A filter with no dot, or with a dot but no bar after it,
    // gives an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"Text files|*.txt|All files|*.*", "txt"},
        {"Images|*.png;*.jpg|All|*.*", "png;*.jpg"},
        {"Anything|*", ""},
        {"no bar at all.txt", ""},
        {"", ""},
    };
    for (const auto& [filter, ext] : cases) EXPECT_EQ(FileDialog_DefaultExtension(filter), ext) << filter;
}

class FileDialogGame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        // The process id and the test's name keep tests running at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("tavell_dialog_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "game");
        fs::create_directories(dir_ / "bin");
        fs::create_directories(dir_ / "elsewhere");
        std::ofstream zenity(dir_ / "bin" / "zenity");
        // The script logs one argument per line and ends each call with "---". An empty or unset
        // CHOICE exits with 1, as a cancelled dialog does. Otherwise a call with --save prints
        // SAVE_CHOICE and any other call prints CHOICE, so one run can answer both kinds of dialog
        // differently.
        zenity << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\" >> \"" << (dir_ / "args.txt").string() << "\"; done\n"
               << "echo --- >> \"" << (dir_ / "args.txt").string() << "\"\n"
               << "[ -n \"$CHOICE\" ] || exit 1\ncase \"$*\" in *--save*) echo \"$SAVE_CHOICE\";; *) echo \"$CHOICE\";; esac\n";
        // Closing flushes the script to disk before a game can start it.
        zenity.close();
        // Without the execute permission the script could not be run as a program from PATH.
        fs::permissions(dir_ / "bin" / "zenity", fs::perms::owner_all);
    }
    void TearDown() override { fs::remove_all(dir_); }

    EntryRunResult Run(const std::string& script, std::vector<std::string> env) {
        std::string error;
        std::vector<uint8_t> bytes = Assembler_BuildFile(ScriptText::Global("main", script), &error);
        EXPECT_FALSE(bytes.empty()) << error;
        const std::string path = (dir_ / "game" / "data.win").string();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before the player opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        const char* oldPath = getenv("PATH");
        // The bin folder goes first so that the script is found before an installed zenity; the
        // old PATH stays behind it for other programs.
        env.push_back("PATH=" + (dir_ / "bin").string() + ":" + (oldPath ? oldPath : "/usr/bin:/bin"));
        return EntryRun({"-headless", "-noaudio", "-game", path}, dir_ / "game", env);
    }
    // The log is appended to, so this holds the calls of every dialog so far, in order; it is
    // empty when no dialog was opened.
    std::string Args() const {
        std::ifstream f(dir_ / "args.txt");
        return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    fs::path dir_;
};

TEST_F(FileDialogGame, ChosenFilesOutsideTheSandboxCanBeReadAndWritten) {
    const std::string chosen = (dir_ / "elsewhere" / "notes.txt").string();
    const std::string saved = (dir_ / "elsewhere" / "out.txt").string();
    std::ofstream(chosen) << "from outside\n";
    // The game's folder and "elsewhere" are siblings, so both paths lie outside the folder the
    // game runs in. The script reads through the name from the open dialog, then writes through
    // the name from the save dialog.
    EntryRunResult r = Run(R"(
p = get_open_filename("Text files|*.txt|All files|*.*", "notes.txt")
print(p)
f = file_text_open_read(p)
print(file_text_read_string(f))
file_text_close(f)
s = get_save_filename_ext("Images|*.png;*.jpg|All|*.*", "out.txt", "/somewhere", "Save it")
w = file_text_open_write(s)
file_text_write_string(w, "written")
file_text_close(w)
print("done")
)",
                           {"CHOICE=" + chosen, "SAVE_CHOICE=" + saved});
    std::vector<size_t> at = EntryRun_FindInOrder(r.output, {chosen + "\n", "from outside\n", "done\n"});
    for (size_t a : at) EXPECT_NE(a, std::string::npos) << r.output;
    std::ifstream written(saved);
    std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
    // Only the start of the file is compared, so anything after "written" is accepted.
    EXPECT_EQ(text.rfind("written", 0), 0u) << r.output;
    const std::string args = Args();
    // Newlines inside an expected piece require those arguments to be adjacent. The "---" after
    // the "All files" filter shows it was the open dialog's last argument. A pattern list such as
    // "*.png;*.jpg" arrives separated by spaces, and the folder and file name arrive joined as one
    // path.
    for (const char* a : {"--file-selection\n--filename=notes.txt\n--file-filter=Text files | *.txt\n",
                          "--file-filter=All files | *.*\n---\n", "--save\n--confirm-overwrite\n--title=Save it\n",
                          "--filename=/somewhere/out.txt\n--file-filter=Images | *.png *.jpg\n"})
        EXPECT_NE(args.find(a), std::string::npos) << a << "\n" << args;
}

TEST_F(FileDialogGame, ACancelledDialogGivesAnEmptyNameAndAllowsNothing) {
    const std::string outside = (dir_ / "elsewhere" / "notes.txt").string();
    std::ofstream(outside) << "from outside\n";
    // CHOICE is not passed, so the script exits with 1 for both dialogs. The raw string is broken
    // around the path to splice it into the third line.
    EntryRunResult r = Run(R"(
print(string_length(get_open_filename("All|*.*", "")))
print(string_length(get_save_filename("All|*.*", "x.txt")))
print(file_text_open_read(")" + outside + R"("))
)",
                           {});
    // The two zeros are the lengths of the returned names; -1 is the result of opening an existing
    // outside file that no dialog chose.
    std::vector<size_t> at = EntryRun_FindInOrder(r.output, {"0\n", "0\n", "-1\n"});
    for (size_t a : at) EXPECT_NE(a, std::string::npos) << r.output;
    EXPECT_EQ(r.status, 0) << r.output;
}

// get_open_filename_ext opens its dialog in the folder and under the title it is given; the chosen file may then
// be read from outside the sandbox. A cancelled dialog gives an empty name.
TEST_F(FileDialogGame, TheOpenDialogWithAFolderAndATitle) {
    const std::string chosen = (dir_ / "elsewhere" / "level.dat").string();
    std::ofstream(chosen) << "level one\n";
    EntryRunResult r = Run(R"(
p = get_open_filename_ext("Levels|*.dat;*.lvl|All|*.*", "level.dat", "/start/here", "Pick a level")
print(p)
f = file_text_open_read(p)
print(file_text_read_string(f))
file_text_close(f)
)",
                           {"CHOICE=" + chosen});
    std::vector<size_t> at = EntryRun_FindInOrder(r.output, {chosen + "\n", "level one\n"});
    for (size_t a : at) EXPECT_NE(a, std::string::npos) << r.output;
    const std::string args = Args();
    // Each argument is looked for separately, so their order is not checked here.
    for (const char* a : {"--file-selection\n", "--title=Pick a level\n", "--filename=/start/here/level.dat\n",
                          "--file-filter=Levels | *.dat *.lvl\n", "--file-filter=All | *.*\n"})
        EXPECT_NE(args.find(a), std::string::npos) << a << "\n" << args;
    EXPECT_EQ(args.find("--save"), std::string::npos) << args;

    // This run appends to the same log, but args was copied before it and still describes the
    // first dialog alone.
    EntryRunResult cancelled = Run(R"(print(string_length(get_open_filename_ext("All|*.*", "", "", ""))))", {});
    EXPECT_NE(cancelled.output.find("\n0\n"), std::string::npos) << cancelled.output;
    EXPECT_EQ(cancelled.status, 0) << cancelled.output;
}
