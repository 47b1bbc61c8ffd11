// Games run through the built player that write files into the save area and read them back in a second run,
// are started from above their folder or by another game's exit path, try to reach outside the save area, and
// unpack zip archives; HOME and XDG_DATA_HOME point into a scratch folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "tests/game/EntryRun.h"
#include "tests/game/ScriptGame.h"
#include "tests/io/GameScript.h"
#include "tests/io/ZipTestTools.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"

namespace fs = std::filesystem;

namespace {

// Each test assembles scripts into a data file, runs the player on it, and then checks both the
// lines the game printed and the files left on disk. HOME and XDG_DATA_HOME are separate folders,
// so a file that lands in the wrong one shows up.
class FileGame : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        char name[] = "/tmp/tavell-filegame-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        root = name;
        game = root / "game";
        home = root / "home";
        xdg = root / "xdg";
        fs::create_directories(game);
        fs::create_directories(home);
        fs::create_directories(xdg);
        // The save area is the folder of the game's name under XDG_DATA_HOME. It is deliberately
        // not created here: the player has to make it, and one test checks the mode it gets.
        save = xdg / gameName;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }

    // Writes the game of the script into the game's folder; its path.
    std::string WriteGame(const GameScript& script, const std::string& file = "data.win") {
        GameDataWriter w;
        // Has to be the same name that SetUp used for the save path, or the tests would look in
        // the wrong folder.
        w.general.gameName = gameName;
        std::string error;
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns a string. The script's text is printed with the error to make a failed
        // assembly readable.
        EXPECT_TRUE(Assembler_Assemble(script.Text(), w, &error)) << error << "\n" << script.Text();
        std::string path = (game / file).string();
        EXPECT_TRUE(w.WriteFile(path));
        return path;
    }
    // Writes the game of the script and runs it headless, from the game's folder unless another is given.
    EntryRunResult Run(const GameScript& script, const std::string& file = "data.win", const fs::path& cwd = {}) {
        // WriteGame runs first and gives an absolute path, so the game is found from whatever
        // directory the player starts in.
        return Play({"-headless", "-game", WriteGame(script, file)}, cwd.empty() ? game : cwd);
    }
    // Runs the player with the arguments from cwd; a pass that an exit path starts is not headless.
    EntryRunResult Play(const std::vector<std::string>& args, const fs::path& cwd) {
        // The offscreen and dummy SDL drivers let a pass that is not headless run on a machine
        // without a display or sound device.
        return EntryRun(args, cwd,
                        {"HOME=" + home.string(), "XDG_DATA_HOME=" + xdg.string(), "SDL_VIDEODRIVER=offscreen",
                         "SDL_AUDIODRIVER=dummy"});
    }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        // A file that cannot be opened gives an empty string, so a comparison with expected
        // content also fails when the file is missing.
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void ExpectLines(const std::string& output, const std::vector<std::string>& lines) {
        // The newline is part of what is searched for, so "level=3" is not satisfied by
        // "level=30". The start of the line and the order of the lines are not checked.
        for (const std::string& l : lines) EXPECT_NE(output.find(l + "\n"), std::string::npos) << l << "\n" << output;
    }
    static unsigned Mode(const fs::path& p) {
        struct stat st;
        return stat(p.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0u;
    }
    // Every file under the scratch folder outside the save area and the game's folder.
    std::set<std::string> StrayFiles() const {
        std::set<std::string> stray;
        for (const auto& e : fs::recursive_directory_iterator(root)) {
            std::string p = e.path().string();
            if (p.rfind(save.string(), 0) == 0 || p.rfind(game.string(), 0) == 0) continue;
            // Directories are left out because home and xdg are made by SetUp and would otherwise
            // be reported each time.
            if (!e.is_directory()) stray.insert(p);
        }
        return stray;
    }

    std::string gameName = "FileGame";
    fs::path root, game, home, xdg, save;
};

}  // namespace

TEST_F(FileGame, FilesWrittenInOneRunAreReadBackAndListedInTheNext) {
    // The first game writes one text, one INI and one binary file and ends; what it leaves in the
    // save area is the second game's input.
    GameScript first;
    first.Call("file_text_open_write", {S("notes/log.txt")}, "f");
    first.Call("file_text_write_string", {G("f"), S("first line")});
    first.Call("file_text_writeln", {G("f")});
    first.Call("file_text_write_real", {G("f"), N(42.5)});
    first.Print("text closed={0}", "file_text_close", {G("f")});
    first.Call("ini_open", {S("settings.ini")});
    first.Call("ini_write_string", {S("player"), S("name"), S("Ada")});
    first.Call("ini_write_real", {S("player"), S("level"), N(3)});
    first.Call("ini_close", {});
    first.Call("file_bin_open", {S("data.bin"), N(1)}, "b");
    first.Call("file_bin_write_byte", {G("b"), N(7)});
    first.Call("file_bin_write_byte", {G("b"), N(255)});
    first.Print("binary closed={0}", "file_bin_close", {G("b")});
    EntryRunResult r = Run(first);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectLines(r.output, {"text closed=1", "binary closed=1"});
    // The line end is CR LF, and a number is followed by a space, so 42.5 takes five characters.
    EXPECT_EQ(Read(save / "notes/log.txt"), "first line\r\n42.5 ");
    // The INI writer stores a number as quoted text with six decimals: 3 becomes "3.000000", which
    // the second run reads back as 3.
    EXPECT_EQ(Read(save / "settings.ini"), "[player]\r\nname=\"Ada\"\r\nlevel=\"3.000000\"\r\n");
    // Neither byte is zero, so the literal compares at its full length of 2, the size the second
    // game prints.
    EXPECT_EQ(Read(save / "data.bin"), "\x07\xFF");
    // Files and the directories made on the way to them are open to their owner only.
    EXPECT_EQ(Mode(save / "notes/log.txt"), 0600u);
    EXPECT_EQ(Mode(save / "notes"), 0700u);
    EXPECT_EQ(Mode(save), 0700u);

    GameScript second;
    second.Call("file_text_open_read", {S("notes/log.txt")}, "f");
    second.Print("line={0}", "file_text_read_string", {G("f")});
    // Reading the string stops at the line's end; this moves past the break so that the number is
    // read next.
    second.Call("file_text_readln", {G("f")});
    second.Print("real={0}", "file_text_read_real", {G("f")});
    second.Print("eof={0}", "file_text_eof", {G("f")});  // the space written after the number is still unread
    second.Call("file_text_close", {G("f")});
    second.Call("ini_open", {S("settings.ini")});
    second.Print("name={0}", "ini_read_string", {S("player"), S("name"), S("?")});
    second.Print("level={0}", "ini_read_real", {S("player"), S("level"), N(0)});
    // The key was not written, so the default of -1 has to come back.
    second.Print("missing={0}", "ini_read_real", {S("player"), S("gold"), N(-1)});
    second.Call("ini_close", {});
    second.Call("file_bin_open", {S("data.bin"), N(0)}, "b");
    second.Print("size={0}", "file_bin_size", {G("b")});
    second.Print("byte={0}", "file_bin_read_byte", {G("b")});
    second.Print("byte={0}", "file_bin_read_byte", {G("b")});
    second.Call("file_bin_close", {G("b")});
    second.PrintUntilEmpty("found {0}", "file_find_first", {S("*.*"), N(0)}, "file_find_next");
    second.Call("file_find_close", {});
    // A second search after the first was closed, this time in a subfolder of the save area.
    second.PrintUntilEmpty("in notes {0}", "file_find_first", {S("notes/*.txt"), N(0)}, "file_find_next");
    second.Print("exists={0}", "file_exists", {S("notes/log.txt")});
    // Run replaces data.win with the second game, but the save area stays as the first run left
    // it.
    r = Run(second);
    ASSERT_EQ(r.status, 0) << r.output;
    // 42.5 prints with two decimals as 42.50, while whole numbers print without any. The search
    // for *.* joins both places: settings.ini and data.bin come from the save area, data.win from
    // the game's folder.
    ExpectLines(r.output, {"line=first line", "real=42.50", "eof=0", "name=Ada", "level=3", "missing=-1", "size=2",
                           "byte=7", "byte=255", "found settings.ini", "found data.bin", "found data.win",
                           "in notes log.txt", "exists=1"});
    EXPECT_EQ(r.output.find("found notes"), std::string::npos) << "directories are listed only when asked for";
    EXPECT_TRUE(StrayFiles().empty());
}

// Started from the folder above the game's, a game that changes a file of its own finds the change where it
// looks for that file next: in the save area under the file's own name.
TEST_F(FileGame, AGameStartedFromAboveItsFolderReadsBackWhatItWroteOverItsOwnFile) {
    // The shipped file holds 1 and the game writes 9, so the byte read back tells which of the two
    // copies was opened.
    std::ofstream(game / "scores.bin", std::ios::binary) << '\x01';
    GameScript s;
    s.Call("file_bin_open", {S("scores.bin"), N(2)}, "b");
    s.Call("file_bin_write_byte", {G("b"), N(9)});
    s.Print("closed={0}", "file_bin_close", {G("b")});
    s.Call("file_bin_open", {S("scores.bin"), N(0)}, "b");
    s.Print("byte={0}", "file_bin_read_byte", {G("b")});
    s.Call("file_bin_close", {G("b")});
    // Here the current directory is the scratch root, from which the game's file is
    // game/scores.bin. If that path were carried into the save area, the write would end up in
    // save/game.
    EntryRunResult r = Run(s, "data.win", root);
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectLines(r.output, {"closed=1", "byte=9"});
    EXPECT_EQ(Read(save / "scores.bin"), "\x09");
    // The shipped copy has to keep its byte, since the change belongs in the save area.
    EXPECT_EQ(Read(game / "scores.bin"), "\x01");
    EXPECT_FALSE(fs::exists(save / "game")) << "placed below the current directory's path to the game";
    EXPECT_TRUE(StrayFiles().empty());
}

// The game that an exit path runs next starts with no INI, no file search and no buffer group of the game before
// it: the INI left open is never written, the search has no names, and the group's saves are dropped unstarted.
TEST_F(FileGame, WhatAGameLeftOpenIsNotCarriedIntoTheGameItsExitPathRuns) {
    // The first game leaves three things open on purpose: an INI with a value not yet written, a
    // search with a name still to give, and a buffer group without its end.
    GameScript first;
    first.Call("ini_open", {S("left-open.ini")});
    first.Call("ini_write_string", {S("s"), S("k"), S("v")});
    first.Print("first found {0}", "file_find_first", {S("*.win"), N(0)});
    first.Call("buffer_create", {N(4), N(1), N(1)}, "b");
    first.Call("buffer_async_group_begin", {S("left")});
    first.Print("first queued={0}", "buffer_save_async", {G("b"), S("left.bin"), N(0), N(-1)});
    GameScript second;
    // This game starts no search of its own, so a name between the brackets could only have come
    // from the first game.
    second.Print("next=[{0}]", "file_find_next", {});
    second.Call("ini_open", {S("other.ini")});
    // Nothing was set in this INI, so closing it must not create a file. A value carried over from
    // the first game would show up here as other.ini.
    second.Call("ini_close", {});
    second.Call("buffer_create", {N(4), N(1), N(1)}, "b");
    // If the first game's group were still open, this would be a second one, and the message about
    // one group at a time would appear in the output.
    second.Call("buffer_async_group_begin", {S("own")});
    second.Print("second queued={0}", "buffer_save_async", {G("b"), S("own.bin"), N(0), N(-1)});
    second.Call("buffer_async_group_end", {});
    second.Say("second game ran");
    // Written before the first game runs, so that *.win finds two files and the first game's
    // search still has one left when it ends.
    const std::string next = WriteGame(second, "second.win");
    EntryRunResult r = Play({"-headless", "-game", WriteGame(first, "first.win"), "-exit", next}, game);
    ASSERT_EQ(r.status, 0) << r.output;
    // Both saves print -1, as each is queued inside an open group.
    ExpectLines(r.output, {"first queued=-1", "second queued=-1", "second game ran", "next=[]"});
    EXPECT_NE(r.output.find("first found "), std::string::npos) << r.output;  // two names, one still to come
    EXPECT_EQ(r.output.find("only one buffer group at a time"), std::string::npos) << r.output;
    EXPECT_FALSE(fs::exists(save / "left-open.ini"));
    EXPECT_FALSE(fs::exists(save / "other.ini"));
    // "left" is the name of the first game's group; nothing under that name may appear in the save
    // area.
    EXPECT_FALSE(fs::exists(save / "left"));
}

TEST_F(FileGame, PathAttacksAreRefusedAndNothingIsWrittenOutside) {
    fs::create_directories(root / "outside");
    std::ofstream(root / "victim.txt") << "keep";
    std::ofstream(game / "asset.txt") << "asset";
    // Made ahead of the player, because the link on the next line has to lie inside it.
    fs::create_directories(save);
    // A name through this link has no parent step and looks like one inside the save area, so
    // judging the text alone is not enough; the link has to be followed.
    fs::create_directory_symlink(root / "outside", save / "link");
    const std::string abs = (root / "outside" / "abs.txt").string();
    // Parent steps with either slash, absolute paths, a drive letter, a server share and the link.
    // The sixth name drops the leading slash of abs and prefixes /tmp/../, which leads back to the
    // same absolute path.
    const std::vector<std::string> names = {
        "../escape.txt", "../../escape.txt", "..\\..\\escape.txt", "notes/../../../escape.txt", abs,
        "/tmp/../" + abs.substr(1), "C:\\Windows\\escape.txt", "link/through-link.txt", "\\\\server\\share\\x.txt",
    };
    GameScript s;
    // Each name goes through the text, binary, INI, copy and directory calls. The index in the
    // printed lines tells which name a failure belongs to.
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string tag = std::to_string(i);
        s.Call("file_text_open_write", {S(names[i])}, "f");
        s.Call("file_text_write_string", {G("f"), S("pwned")});
        // A refused open does not end the game: the write and the close still run, and the close
        // reports 0.
        s.Print("text " + tag + "={0}", "file_text_close", {G("f")});
        s.Call("file_bin_open", {S(names[i]), N(1)}, "b");
        s.Call("file_bin_write_byte", {G("b"), N(1)});
        s.Print("bin " + tag + "={0}", "file_bin_close", {G("b")});
        // The INI calls print no result, so a write that got out would be seen only by the checks
        // of the disk below.
        s.Call("ini_open", {S(names[i])});
        s.Call("ini_write_string", {S("a"), S("b"), S("c")});
        s.Call("ini_close", {});
        s.Print("copy " + tag + "={0}", "file_copy", {S("asset.txt"), S(names[i])});
        s.Print("dir " + tag + "={0}", "directory_create", {S(names[i] + "dir")});
    }
    s.Print("delete victim={0}", "file_delete", {S("../victim.txt")});
    s.Print("rename victim={0}", "file_rename", {S("../victim.txt"), S("mine.txt")});
    // Has to come before the rewrite below, which puts an asset.txt into the save area that could
    // then be deleted.
    s.Print("delete asset={0}", "file_delete", {S("asset.txt")});
    // The absolute path of a file in the game's own folder is accepted, unlike the absolute names
    // above.
    s.Call("file_text_open_write", {S((game / "asset.txt").string())}, "f");
    s.Call("file_text_write_string", {G("f"), S("changed")});
    s.Print("asset rewrite={0}", "file_text_close", {G("f")});
    // -1 in place of a file handle says that the open was refused.
    s.Print("read outside={0}", "file_text_open_read", {S("../victim.txt")});
    s.Print("exists outside={0}", "file_exists", {S("/etc/hostname")});
    EntryRunResult r = Run(s);
    ASSERT_EQ(r.status, 0) << r.output;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string tag = std::to_string(i);
        ExpectLines(r.output, {"text " + tag + "=0", "bin " + tag + "=0", "copy " + tag + "=-1", "dir " + tag + "=0"});
    }
    ExpectLines(r.output, {"delete victim=0", "rename victim=0", "delete asset=0", "asset rewrite=1",
                           "read outside=-1", "exists outside=0"});
    EXPECT_NE(r.output.find("Error! not allowing file operation with filename"), std::string::npos);
    EXPECT_EQ(Read(root / "victim.txt"), "keep");
    EXPECT_EQ(Read(game / "asset.txt"), "asset");       // the game's folder is never written
    EXPECT_EQ(Read(save / "asset.txt"), "changed");     // a name under it is moved into the save area
    EXPECT_TRUE(fs::is_empty(root / "outside"));
    // victim.txt was put there by the test itself, so it is the one file expected outside the two
    // folders.
    EXPECT_EQ(StrayFiles(), (std::set<std::string>{(root / "victim.txt").string()}));
    // Checked apart from StrayFiles, which does not report directories.
    EXPECT_TRUE(fs::is_empty(home));
}

TEST_F(FileGame, ZipArchivesUnpackIntoTheSaveAreaAndHostileEntriesAreSkipped) {
    ASSERT_TRUE(MakeZip((game / "pack.zip").string(), {{"a.txt", "alpha"}, {"levels/", ""}, {"levels/one.txt", "1"}}));
    // The good entry stands last, so it is unpacked only if skipping the three before it does not
    // stop the work.
    ASSERT_TRUE(MakeZip((game / "evil.zip").string(),
                        {{"../evil.txt", "x"}, {"/abs-evil.txt", "x"}, {"a\\..\\..\\b-evil.txt", "x"}, {"ok.txt", "ok"}}));
    GameScript s;
    s.Print("pack={0}", "zip_unzip", {S("pack.zip"), S("unpacked")});
    s.Call("file_text_open_read", {S("unpacked/a.txt")}, "f");
    s.Print("a={0}", "file_text_read_string", {G("f")});
    s.Call("file_text_close", {G("f")});
    s.Print("evil={0}", "zip_unzip", {S("evil.zip"), S("dest")});
    s.Print("missing={0}", "zip_unzip", {S("none.zip"), S("dest")});
    EntryRunResult r = Run(s);
    ASSERT_EQ(r.status, 0) << r.output;
    // The result counts the archive's entries: pack.zip gives 3 with its directory entry, and
    // evil.zip gives 4 although three of its entries are skipped. An archive that cannot be opened
    // gives 0.
    ExpectLines(r.output, {"pack=3", "a=alpha", "evil=4", "missing=0"});
    EXPECT_EQ(Read(save / "unpacked/levels/one.txt"), "1");
    EXPECT_EQ(Read(save / "dest/ok.txt"), "ok");
    // The message joins the destination and the entry's name without resolving it, so the parent
    // steps, the leading slash and the backslashes appear as stored.
    for (const char* name : {"../evil.txt", "/abs-evil.txt", "a\\..\\..\\b-evil.txt"})
        EXPECT_NE(r.output.find(std::string("UNZIP: Suspicious zip entry file will be ignored: ") + save.string() +
                                "/dest/" + name),
                  std::string::npos)
            << name << "\n" << r.output;
    // The archive exists in neither folder, and the message names the path in the save area.
    EXPECT_NE(r.output.find("Unable to open " + (save / "none.zip").string() + " for decompression"),
              std::string::npos);
    EXPECT_TRUE(StrayFiles().empty());
    // On Linux a backslash is an ordinary character in a file name, so a bad entry could also turn
    // up as one oddly named file. Searching for part of the name finds that too, and the dash
    // keeps evil.zip itself from matching.
    for (const auto& e : fs::recursive_directory_iterator(root))
        EXPECT_EQ(e.path().filename().string().find("-evil"), std::string::npos) << e.path();
}

// A large CSV and a large INI of many small sections, read by a game that counts the memory manager's peak over the
// read (its heap before, its peak after): the read costs a small multiple of the file, and what was read is right.
TEST_F(FileGame, LargeCsvAndIniFilesCostASmallMultipleOfTheirSize) {
    // Constants known at compile time, so the lambdas below can use them without a capture.
    constexpr int kRows = 600000, kSections = 800000;
    static const char* const kNames[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot"};
    {
        // The enclosing block closes both streams, so the files are complete before a game reads
        // them or their size is taken.
        std::ofstream csv(game / "big.csv", std::ios::binary);
        for (int i = 0; i < kRows; ++i)
            csv << 100000 + i << ',' << kNames[i % 6] << ',' << i % 10 << ",," << (i % 3 ? "yes" : "no") << '\n';
        std::ofstream ini(game / "big.ini", std::ios::binary);
        for (int i = 0; i < kSections; ++i) ini << "[s" << i << "]\nk=" << i * 7 << '\n';
    }
    // One row for each file: its limit, the calls that read it, and the lines those calls have to
    // print.
    struct Case {
        const char* file;
        double limit;  // the most the peak may grow, in multiples of the file's size
        std::function<void(GameScript&)> read;
        std::vector<std::string> lines;
    } cases[] = {
        {"big.csv", 8,
         [](GameScript& s) {
             s.Call("load_csv", {S("big.csv")}, "grid");
             s.Print("width={0}", "ds_grid_width", {G("grid")});
             s.Print("height={0}", "ds_grid_height", {G("grid")});
             // Row i starts with 100000 + i, so the last row, 599999, gives 699999. The row before
             // it takes name 599998 % 6 = 4, echo, and the last row's flag is yes because 599999 %
             // 3 is 2.
             s.Print("last id={0}", "ds_grid_get", {G("grid"), N(0), N(kRows - 1)});
             s.Print("name={0}", "ds_grid_get", {G("grid"), N(1), N(kRows - 2)});
             // The two commas in a row make an empty field, which has to stay a cell of its own:
             // it is one of the five columns.
             s.Print("empty=[{0}]", "ds_grid_get", {G("grid"), N(3), N(7)});
             s.Print("flag={0}", "ds_grid_get", {G("grid"), N(4), N(kRows - 1)});
         },
         {"width=5", "height=600000", "last id=699999", "name=echo", "empty=[]", "flag=yes"}},
        {"big.ini", 10,
         [](GameScript& s) {
             s.Call("ini_open", {S("big.ini")});
             // Section i holds i * 7, so the last one gives 799999 * 7 = 5599993. Sections run
             // from s0 to s799999, which makes s800000 the first that does not exist.
             s.Print("last={0}", "ini_read_string", {S("s799999"), S("k"), S("?")});
             s.Print("first={0}", "ini_read_string", {S("s0"), S("k"), S("?")});
             s.Print("middle={0}", "ini_section_exists", {S("s400000")});
             s.Print("beyond={0}", "ini_section_exists", {S("s800000")});
         },
         {"last=5599993", "first=0", "middle=1", "beyond=0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Each file gets a game and a run of its own, so one file's peak cannot hide or add to the
        // other's.
        GameScript s;
        // The figures are taken right before and right after the read, so what the player used to
        // start up is not charged to the file.
        s.Call("debug_event", {S("DumpMemory"), N(1)}, "before");
        c.read(s);
        s.Call("debug_event", {S("DumpMemory"), N(1)}, "after");
        // Used and free together are the heap before the read. Free memory is subtracted as well,
        // because the read can use it without the heap growing.
        for (const char* figure : {"totalUsed", "free"})
            s.Call("variable_struct_get", {G("before"), S(figure)}, figure);
        s.Call("variable_struct_get", {G("after"), S("peakUsage")}, "peak");
        // Computes peak - totalUsed - free from the globals filled above. With a peak of 100, 30
        // used and 10 free, the read made the heap grow by 60.
        s.Asm("    push.g.v global.peak\n    push.g.v global.totalUsed\n    sub.v.v\n    push.g.v global.free\n"
              "    sub.v.v\n    pop.v.v global.grew\n");
        s.Call("show_debug_message", {S("grew={0}"), G("grew")});
        EntryRunResult r = Run(s);
        ASSERT_EQ(r.status, 0) << r.output;
        // The values are checked too, so a read that is cheap because it drops data does not pass.
        ExpectLines(r.output, c.lines);
        const size_t at = r.output.find("grew=");
        ASSERT_NE(at, std::string::npos) << r.output;
        // Skips the five characters of "grew="; stod then stops at the end of the number.
        const double grew = std::stod(r.output.substr(at + 5));
        const double size = double(fs::file_size(game / c.file));
        EXPECT_LT(grew, c.limit * size) << "the read cost " << grew / size << " times the file's " << size << " bytes";
    }
}

TEST_F(FileGame, CommandLineParametersReachTheGame) {
    GameScript s;
    s.Print("count={0}", "parameter_count", {});
    s.Print("p1={0}", "parameter_string", {N(1)});
    s.Print("p3={0}", "parameter_string", {N(3)});
    // With four parameters the last index is 3, so 4 is one past the end. The bar after the value
    // makes the empty text visible in the output.
    s.Print("past={0}|", "parameter_string", {N(4)});
    EntryRunResult r = Run(s);
    ASSERT_EQ(r.status, 0) << r.output;
    // The program's own path, then "-headless", "-game" and the game's path.
    ExpectLines(r.output, {"count=4", "p1=-headless", "p3=" + (game / "data.win").string(), "past=|"});
}

// A struct read as a position, byte, number or text runs its valueOf or toString; when that closes the file the
// built-in writes to, the built-in refuses the file as one not open, and the game ends there. (Before, it went on
// with the closed file's slot, whose file was gone.)
TEST_F(FileGame, AConversionThatClosesTheFileIsRefusedAsAFileNotOpen) {
    // Each script closes one of the two files and then returns 1, a valid number, so the
    // conversion itself succeeds and only the closed file is left to object to.
    const std::string scripts =
        ".code bvl_Script_close_bin\n.script bvl_Script_close_bin\n" +
        ScriptText::Body("file_bin_close(f)\nasm push.i 1\nasm conv.i.v\nasm ret.v\n") +
        ".code bvl_Script_close_text\n.script bvl_Script_close_text\n" +
        ScriptText::Body("file_text_close(t)\nasm push.i 1\nasm conv.i.v\nasm ret.v\n");
    // Runs at the start of each case's game, because each case closes one of the files. T has both
    // valueOf and toString, since one text call asks it for a number and the other for a text.
    const std::string made = R"(
f = file_bin_open("a.bin", 2)
t = file_text_open_write("a.txt")
B = @@NewObject@@("valueOf", method(-1, 100000))
T = @@NewObject@@("valueOf", method(-1, 100001), "toString", method(-1, 100001))
)";
    const struct {
        const char* call;
        const char* error;
    } cases[] = {
        {"file_bin_seek(f, B)", "File is not opened."},
        {"file_bin_write_byte(f, B)", "File is not opened."},
        {"file_text_write_real(t, T)", "File not opened for writing."},
        {"file_text_write_string(t, T)", "File not opened for writing."},
    };
    const std::string path = (game / "data.win").string();
    for (const auto& c : cases) {
        // The same data file is overwritten for each case. The print behind the call shows whether
        // the game went on after the refusal.
        ASSERT_TRUE(ScriptGame_Write(path, made + c.call + "\nprint(\"not reached\")\n", scripts));
        // Play and not Run, because the game has already been written from script text.
        const EntryRunResult r = Play({"-headless", "-game", path}, game);
        // The status and the message are checked together, so a player that ends for another
        // reason does not pass.
        EXPECT_EQ(r.status, 1) << c.call << "\n" << r.output;
        EXPECT_NE(r.output.find(c.error), std::string::npos) << c.call << "\n" << r.output;
        EXPECT_EQ(r.output.find("not reached"), std::string::npos) << c.call << "\n" << r.output;
    }
}
