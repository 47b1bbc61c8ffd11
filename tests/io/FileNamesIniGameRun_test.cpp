// Games that take file names apart, read text from a string and a file, append to a log, rewrite a binary file,
// test and remove folders, read the environment, and edit settings held in INI text, run through the built player
// with the save area and HOME inside a scratch folder; the values they show are read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/ScriptRun.h"

namespace fs = std::filesystem;

namespace {

class FileNamesIniGameRun : public ScriptRun {
  protected:
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The one folder the player made in the save root for the game.
    fs::path SaveArea() {
        for (const auto& e : fs::directory_iterator(dir_ / "xdg"))
            if (e.is_directory())
                return e.path();
        return {};
    }
};

TEST_F(FileNamesIniGameRun, FileNamesComeApartAtTheirSeparatorsAndDots) {
    EntryRunResult r = RunScript(R"(
show(filename_name("C:\\data\\file.txt"))
show(filename_path("C:\\data\\file.txt"))
show(filename_dir("C:\\data\\file.txt"))
show(filename_drive("C:\\data\\file.txt"))
show(filename_ext("C:\\data\\file.txt"))
show(filename_name("dir/sub/x.png"))
show(filename_path("dir/sub/x.png"))
show(filename_dir("dir/sub/x.png"))
show(filename_drive("dir/sub/x.png"))
show(filename_dir("a//b"))
show(filename_ext("a.b/readme"))
show(filename_ext("readme"))
show(filename_name("readme"))
show(filename_path("nowhere.txt"))
show(filename_dir("nowhere.txt"))
show(filename_path(""))
show(filename_change_ext("archive.tar.gz", ".zip"))
show(filename_change_ext("readme", "txt"))
show(filename_change_ext("a.txt", "bak"))
show(filename_change_ext("readme", ".md"))
show(filename_change_ext("readme", ""))
show(filename_change_ext("dir.d/readme", ".md"))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"file.txt",
                                                  "C:\\data\\",
                                                  "C:\\data",
                                                  "C:",
                                                  ".txt",
                                                  "x.png",
                                                  "dir/sub/",
                                                  "dir/sub",
                                                  "",
                                                  "a",
                                                  ".b/readme",
                                                  "",
                                                  "readme",
                                                  "",
                                                  "",
                                                  "",
                                                  "archive.tar.zip",
                                                  "readme.txt",
                                                  "abak",
                                                  "readme.md",
                                                  "readme",
                                                  "dir.md"}));
}

// Text from a string keeps its bytes; an append to a file of the game's folder writes a copy in the save area
// and leaves the original; a rewrite empties a binary file and starts it again at position 0.
TEST_F(FileNamesIniGameRun, TextAndBinaryFilesReadAppendAndRewrite) {
    std::ofstream(dir_ / "log.txt", std::ios::binary) << "first\r\n";
    EntryRunResult r = RunScript(R"(
f = file_text_open_from_string("abc\r\nxyz")
show(file_text_eoln(f))
show(file_text_read_string(f))
show(file_text_eoln(f))
show(string_length(file_text_readln(f)))
show(file_text_eoln(f))
show(file_text_read_string(f))
show(file_text_eof(f))
show(file_text_eoln(f))
show(file_text_close(f))
show(file_text_open_from_string(5))
a = file_text_open_append("log.txt")
file_text_write_string(a, "second")
file_text_writeln(a)
show(file_text_close(a))
n = file_text_open_append("new/log2.txt")
file_text_write_string(n, "only")
show(file_text_close(n))
t = file_text_open_read("log.txt")
show(file_text_read_string(t))
file_text_readln(t)
show(file_text_read_string(t))
file_text_close(t)
b = file_bin_open("bin.dat", 1)
file_bin_write_byte(b, 1)
file_bin_write_byte(b, 2)
file_bin_write_byte(b, 3)
show(file_bin_position(b))
file_bin_rewrite(b)
show(file_bin_position(b))
file_bin_write_byte(b, 9)
show(file_bin_position(b))
show(file_bin_close(b))
b = file_bin_open("bin.dat", 0)
show(file_bin_size(b))
show(file_bin_read_byte(b))
show(file_bin_position(b))
file_bin_rewrite(b)
file_bin_write_byte(b, 7)
file_bin_write_byte(b, 8)
show(file_bin_close(b))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"0", "abc",   "1",      "2", "0", "xyz", "1", "1", "0", "-1", "1",
                                                  "1", "first", "second", "3", "0", "1",   "1", "1", "9", "1",  "1"}));
    EXPECT_NE(r.output.find("ERROR!!! :: wrong type for filename"), std::string::npos) << r.output;
    EXPECT_EQ(Read(dir_ / "log.txt"), "first\r\n");
    const fs::path save = SaveArea();
    EXPECT_EQ(Read(save / "log.txt"), "first\r\nsecond\r\n");
    EXPECT_EQ(Read(save / "new" / "log2.txt"), "only");
    // The read-only open rewritten: a write file from then on, written back on close.
    EXPECT_EQ(Read(save / "bin.dat"), "\x07\x08");
}

TEST_F(FileNamesIniGameRun, BadFileIdsEndTheGame) {
    ExpectErrors("", {{"file_bin_rewrite(30)", "Trying to rewrite unopened file."},
                      {"file_bin_position(0)", "File is not opened."},
                      {"file_bin_position(32)", "File is not opened."},
                      {"f = file_text_open_from_string(\"x\")\nfile_text_write_string(f, \"y\")",
                       "File not opened for writing."},
                      {"f = file_text_open_write(\"w.txt\")\nfile_text_eoln(f)", "File is not opened for reading."}});
}

// Folders are tested in the save area and then the game's folder; only the save area's are removed.
TEST_F(FileNamesIniGameRun, FoldersAttributesAndTheEnvironment) {
    fs::create_directories(dir_ / "assets");
    EntryRunResult r = RunScript(R"(
show(directory_exists("made"))
show(directory_create("made/deep"))
show(directory_exists("made"))
f = file_text_open_write("made/deep/x.txt")
file_text_write_string(f, "x")
file_text_close(f)
show(file_attributes("made", 16))
show(file_attributes("made", 1))
show(file_attributes("made/deep/x.txt", 16))
show(file_attributes("missing.txt", 55))
show(directory_exists("assets"))
show(file_attributes("assets", 16))
directory_destroy("made")
show(directory_exists("made"))
show(file_exists("made/deep/x.txt"))
directory_destroy("assets")
show(directory_exists("assets"))
directory_destroy("never")
show(environment_get_variable("TAVELL_TEST_SETTING"))
show(environment_get_variable("TAVELL_TEST_UNSET"))
show(environment_get_variable(""))
)",
                                 "", {"TAVELL_TEST_SETTING=a value, with commas"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"0", "1", "1", "16", "0", "0", "0", "1", "16", "0", "0", "1",
                                                  "a value, with commas", "", ""}));
    EXPECT_TRUE(fs::is_directory(dir_ / "assets"));
    EXPECT_FALSE(fs::exists(SaveArea() / "made"));
}

// INI text from a string is edited and handed back by ini_close, never written; an INI file whose keys and
// sections were only deleted is written back all the same.
TEST_F(FileNamesIniGameRun, IniKeysAndSectionsAreTestedAndDeleted) {
    std::ofstream(dir_ / "keep.ini", std::ios::binary) << "[s]\r\na=\"1\"\r\nb=\"2\"\r\n[t]\r\nc=\"3\"\r\n";
    EntryRunResult r = RunScript(R"(
show(ini_close())
ini_open_from_string("[a]\r\nx=1\r\ny = ' two '\r\nz=\r\n[b]\r\nk=v ; note\r\n")
show(ini_key_exists("a", "x"))
show(ini_key_exists("a", "X"))
show(ini_key_exists("a", "z"))
show(ini_key_exists("zz", "x"))
show(ini_read_string("a", "y", "none"))
show(ini_read_string("b", "k", "none"))
ini_key_delete("a", "x")
ini_key_delete("a", "nothing")
ini_key_delete("nothing", "x")
show(ini_key_exists("a", "x"))
show(ini_read_string("a", "x", "gone"))
ini_section_delete("b")
ini_section_delete("nothing")
show(ini_section_exists("b"))
show(ini_key_exists("b", "k"))
ini_write_string("b", "k", "again")
show(string_replace_all(ini_close(), "\r\n", "|"))
ini_open("keep.ini")
ini_key_delete("s", "a")
ini_section_delete("t")
ini_close()
ini_open("keep.ini")
show(ini_key_exists("s", "a"))
show(ini_read_string("s", "b", "none"))
show(ini_section_exists("t"))
ini_close()
)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"", "1", "0", "0", "0", " two ", "v", "0", "gone", "0", "0",
                                                  "[a]|y=\" two \"|[b]|k=\"again\"|", "0", "2", "0"}));
    EXPECT_EQ(Read(SaveArea() / "keep.ini"), "[s]\r\nb=\"2\"\r\n");
    EXPECT_EQ(Read(dir_ / "keep.ini"), "[s]\r\na=\"1\"\r\nb=\"2\"\r\n[t]\r\nc=\"3\"\r\n");
}

TEST_F(FileNamesIniGameRun, IniCallsWithNoIniOpenEndTheGame) {
    ExpectErrors("", {{"ini_key_delete(\"a\", \"b\")", "Trying to change undefined INI file"},
                      {"ini_section_delete(\"a\")", "Trying to change undefined INI file"},
                      {"ini_key_exists(\"a\", \"b\")", "Trying to read from undefined INI file"},
                      {"ini_open_from_string(\"[a]\")\nini_close()\nini_key_exists(\"a\", \"b\")",
                       "Trying to read from undefined INI file"}});
}

} // namespace
