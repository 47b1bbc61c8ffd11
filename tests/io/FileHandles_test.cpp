// Text and binary file handles: line ends, byte-order marks, number reading, the id tables and their errors.
#include "io/BufferFile.h"
#include "io/FileHandles.h"
#include "io/Buffer.h"
#include "tests/io/FileFixture.h"

namespace {

// The tables are reset before and after each test, so an id left open by one test can't shift the
// ids the next one checks. Set-up runs the base fixture first and tear-down runs it last, so the
// second reset happens while the base fixture still stands.
class Handles : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        FileTables_Reset();
    }
    void TearDown() override {
        FileTables_Reset();
        FileTest::TearDown();
    }
    // Ids come back as reals, so they are held as double and passed on through Num; -1 means the
    // open failed.
    double OpenRead(const std::string& name) { return CallReal(F_FileTextOpenRead, {Text(name)}); }
    double OpenWrite(const std::string& name) { return CallReal(F_FileTextOpenWrite, {Text(name)}); }
    double Close(double id) { return CallReal(F_FileTextClose, {Num(id)}); }
};

}  // namespace

TEST_F(Handles, WrittenLineEndsBecomeCRLFAndNumbersAreFollowedByASpace) {
    double f = OpenWrite("out/lines.txt");
    // Handed-out ids start at 1. ASSERT rather than EXPECT ends the test here, as the calls below
    // mean nothing without an open file.
    ASSERT_GE(f, 1);
    Call(F_FileTextWriteString, {Num(f), Text("a\nb")});
    Call(F_FileTextWriteln, {Num(f)});
    Call(F_FileTextWriteString, {Num(f), Text("a\r\nb")});
    Call(F_FileTextWriteReal, {Num(f), Num(2.5)});
    Call(F_FileTextWriteReal, {Num(f), Num(1e21)});
    EXPECT_FALSE(fs::exists(save / "out/lines.txt"));  // nothing reaches the disk before the close
    EXPECT_EQ(Close(f), 1);
    // In order: "a\nb" gains a carriage return, writeln adds its own pair, the "\r\n" already in
    // the text is not doubled, and the two numbers come out as "2.5 " and "1e+21 ".
    EXPECT_EQ(Read(save / "out/lines.txt"), "a\r\nb\r\na\r\nb2.5 1e+21 ");
}

TEST_F(Handles, ReadingStopsBeforeLineEndsAndReadlnTakesThem) {
    // The literal is split after the mark because a, b and c are hex digits: joined, they would be
    // taken into the \xBF escape.
    Write(game / "in.txt", "\xEF\xBB\xBF" "abc\r\nxyz");
    double f = OpenRead("in.txt");
    ASSERT_GE(f, 1);
    EXPECT_EQ(CallText(F_FileTextReadString, {Num(f)}), "abc");  // the byte-order mark is skipped
    EXPECT_EQ(CallReal(F_FileTextEoln, {Num(f)}), 1);
    // A string read at a line end returns nothing and does not advance, so a loop that never calls
    // readln would stay on this line.
    EXPECT_EQ(CallText(F_FileTextReadString, {Num(f)}), "");
    EXPECT_EQ(CallText(F_FileTextReadln, {Num(f)}), "\r\n");
    EXPECT_EQ(CallReal(F_FileTextEof, {Num(f)}), 0);
    EXPECT_EQ(CallText(F_FileTextReadString, {Num(f)}), "xyz");
    EXPECT_EQ(CallReal(F_FileTextEof, {Num(f)}), 1);
    EXPECT_EQ(CallReal(F_FileTextEoln, {Num(f)}), 1);
    EXPECT_EQ(CallText(F_FileTextReadln, {Num(f)}), "");
    // Close answers 1 when it has written a file out; a handle opened for reading has nothing to
    // write and gives 0.
    EXPECT_EQ(Close(f), 0);

    // From a string the mark stays; 0xFF bytes never reach a read string.
    double s = CallReal(F_FileTextOpenFromString, {Text("\xEF\xBB\xBFq\xFFr\nlast")});
    ASSERT_GE(s, 1);
    // The string read keeps the three mark bytes, drops 0xFF from between q and r, and stops
    // before the newline that the next call returns.
    EXPECT_EQ(CallText(F_FileTextReadString, {Num(s)}), "\xEF\xBB\xBFqr");
    EXPECT_EQ(CallText(F_FileTextReadln, {Num(s)}), "\n");
    // With no line end left, readln returns what remains of the text.
    EXPECT_EQ(CallText(F_FileTextReadln, {Num(s)}), "last");
    Close(s);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(CallReal(F_FileTextOpenFromString, {Num(3)}), -1);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("ERROR!!! :: wrong type for filename"), std::string::npos);
}

TEST_F(Handles, NumbersAreReadAfterWhiteSpaceAndLeaveTheRestUnread) {
    // The rest is fetched by a string read, which stops at a line end: after 42 it is empty
    // although "next" is still unread. An exponent without digits is left alone, so "1e" gives 1
    // and "e"; a second dot ends the number, so ".5.5" gives 0.5 and ".5"; "abc" gives 0 and loses
    // nothing.
    struct Case {
        const char* text;
        double value;
        const char* rest;
    } cases[] = {
        {"  -1.5e2xyz", -150, "xyz"}, {"\t\n 42\r\nnext", 42, ""}, {"abc", 0, "abc"},
        {"0x1A;", 26, ";"},           {"7", 7, ""},               {"  ", 0, ""},
        {"1e", 1, "e"},               {".5.5", 0.5, ".5"},
    };
    for (const Case& c : cases) {
        double f = CallReal(F_FileTextOpenFromString, {Text(c.text)});
        EXPECT_EQ(CallReal(F_FileTextReadReal, {Num(f)}), c.value) << c.text;
        EXPECT_EQ(CallText(F_FileTextReadString, {Num(f)}), c.rest) << c.text;
        Close(f);
    }
}

TEST_F(Handles, AppendingCopiesTheGameFileIntoTheSaveAreaAndLeavesTheGameFolderAlone) {
    Write(game / "log.txt", "one\r\n");
    double f = CallReal(F_FileTextOpenAppend, {Text("log.txt")});
    ASSERT_GE(f, 1);
    Call(F_FileTextWriteString, {Num(f), Text("two\n")});
    EXPECT_EQ(Close(f), 1);
    EXPECT_EQ(Read(save / "log.txt"), "one\r\ntwo\r\n");
    EXPECT_EQ(Read(game / "log.txt"), "one\r\n");
    // Appending again starts from the save area's copy.
    f = CallReal(F_FileTextOpenAppend, {Text("log.txt")});
    Call(F_FileTextWriteString, {Num(f), Text("three")});
    Close(f);
    EXPECT_EQ(Read(save / "log.txt"), "one\r\ntwo\r\nthree");
    // The save area's copy is read before the game's.
    f = OpenRead("log.txt");
    EXPECT_EQ(CallText(F_FileTextReadString, {Num(f)}), "one");
    Close(f);
}

TEST_F(Handles, MissingAndRefusedFilesGiveTheirResults) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(OpenRead("missing.txt"), -1);
    EXPECT_EQ(OpenRead("../outside/x.txt"), -1);
    // Fetching the output also ends the capture. gtest allows one stdout capture at a time, so
    // this has to come before the next one starts.
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("ERROR!!! :: Failed to open file: missing.txt"), std::string::npos) << printed;
    // A refused write name opens, and its close writes nothing and answers 0.
    ::testing::internal::CaptureStdout();
    double f = OpenWrite("../outside/x.txt");
    ASSERT_GE(f, 1);
    Call(F_FileTextWriteString, {Num(f), Text("no")});
    EXPECT_EQ(Close(f), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(fs::is_empty(outside));
    ::testing::internal::CaptureStdout();
    // Mode 0 needs an existing file, whereas mode 1 creates one.
    EXPECT_EQ(CallReal(F_FileBinOpen, {Text("nothing.bin"), Num(0)}), -1);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("Error opening binary file nothing.bin"),
              std::string::npos);
}

TEST_F(Handles, TextIdsCheckTheirStateAndTheirRange) {
    double r = CallReal(F_FileTextOpenFromString, {Text("x")});
    double w = OpenWrite("w.txt");
    EXPECT_EQ(ErrorOf(F_FileTextWriteString, {Num(r), Text("x")}), "File not opened for writing.");
    EXPECT_EQ(ErrorOf(F_FileTextReadString, {Num(w)}), "File is not opened for reading.");
    EXPECT_EQ(ErrorOf(F_FileTextEof, {Num(w)}), "File is not opened for reading.");
    EXPECT_EQ(ErrorOf(F_FileTextReadReal, {Num(0)}), "File is not opened for reading.");
    EXPECT_EQ(ErrorOf(F_FileTextClose, {Num(0)}), "Trying to close text file that has not been opened.");
    EXPECT_EQ(ErrorOf(F_FileTextClose, {Num(32)}), "Trying to close text file that has not been opened.");
    // Valid ids run from 1 to 31. Closing a free id inside that range raises no error and gives 0,
    // while 0 and 32 above raise one.
    EXPECT_EQ(ErrorOf(F_FileTextClose, {Num(30)}), "");
    EXPECT_EQ(Close(30), 0);
    {
        // When errors are suppressed, an eof test of a bad id ends a read loop.
        ErrorSuppressScope quiet;
        EXPECT_EQ(CallReal(F_FileTextEof, {Num(w)}), 1);
    }
    Close(r);
    Close(w);
}

TEST_F(Handles, ThirtyOneFilesMayBeOpenAndAFreedIdIsTakenAgain) {
    std::vector<double> ids;
    for (int i = 0; i < 31; ++i) ids.push_back(CallReal(F_FileBinOpen, {Text("b" + std::to_string(i)), Num(1)}));
    EXPECT_EQ(ids.front(), 1);
    EXPECT_EQ(ids.back(), 31);
    EXPECT_EQ(ErrorOf(F_FileBinOpen, {Text("one-too-many"), Num(1)}), "Cannot open another file (maximum exceeded).");
    EXPECT_EQ(CallReal(F_FileBinClose, {Num(7)}), 1);
    // With the table full, 7 is the one free slot, so the new file must get it. The list still
    // holds 7, so the loop below closes this file too.
    EXPECT_EQ(CallReal(F_FileBinOpen, {Text("again"), Num(1)}), 7);
    for (double id : ids) Call(F_FileBinClose, {Num(id)});
    std::vector<double> texts;
    for (int i = 0; i < 31; ++i) texts.push_back(CallReal(F_FileTextOpenFromString, {Text("t")}));
    EXPECT_EQ(ErrorOf(F_FileTextOpenFromString, {Text("t")}), "Cannot open another file (maximum exceeded).");
    for (double id : texts) Close(id);
}

TEST_F(Handles, BinaryFilesReadWriteSeekAndRewriteByTheirMode) {
    Write(game / "rom.bin", std::string("\x01\x02\x03", 3));
    double r = CallReal(F_FileBinOpen, {Text("rom.bin"), Num(0)});
    ASSERT_GE(r, 1);
    EXPECT_EQ(CallReal(F_FileBinSize, {Num(r)}), 3);
    EXPECT_EQ(CallReal(F_FileBinReadByte, {Num(r)}), 1);
    // A negative seek is clamped to the start.
    Call(F_FileBinSeek, {Num(r), Num(-5)});
    EXPECT_EQ(CallReal(F_FileBinPosition, {Num(r)}), 0);
    Call(F_FileBinSeek, {Num(r), Num(2)});
    EXPECT_EQ(CallReal(F_FileBinReadByte, {Num(r)}), 3);
    // The read of the third byte left the position at 3, the size of the file, so there is nothing
    // more to read.
    EXPECT_EQ(ErrorOf(F_FileBinReadByte, {Num(r)}), "Error reading byte.");
    Call(F_FileBinWriteByte, {Num(r), Num(9)});  // mode 0 writes nothing
    EXPECT_EQ(CallReal(F_FileBinClose, {Num(r)}), 0);

    // Mode 1 of a file that is only in the game folder makes the file in the save area.
    double w = CallReal(F_FileBinOpen, {Text("rom.bin"), Num(1)});
    // The game's three bytes are not copied in: mode 1 starts empty.
    EXPECT_EQ(CallReal(F_FileBinSize, {Num(w)}), 0);
    Call(F_FileBinSeek, {Num(w), Num(2)});
    // Writing at 2 in an empty buffer fills bytes 0 and 1 with zeros, and 0x1FF is cut to its low
    // byte, 0xFF.
    Call(F_FileBinWriteByte, {Num(w), Num(0x1FF)});
    EXPECT_EQ(ErrorOf(F_FileBinReadByte, {Num(w)}), "Error reading byte.");
    EXPECT_EQ(CallReal(F_FileBinClose, {Num(w)}), 1);
    // The length is given because the text starts with a zero byte, which would otherwise end it
    // at once.
    EXPECT_EQ(Read(save / "rom.bin"), std::string("\0\0\xFF", 3));
    EXPECT_EQ(Read(game / "rom.bin"), std::string("\x01\x02\x03", 3));

    // Mode 2 loads the save area's copy, keeps it and writes the whole buffer back; rewrite empties it.
    double rw = CallReal(F_FileBinOpen, {Text("rom.bin"), Num(2)});
    EXPECT_EQ(CallReal(F_FileBinReadByte, {Num(rw)}), 0);
    // Reads and writes share one position: the read above moved it to 1, so 7 replaces the second
    // byte and 0xFF stays.
    Call(F_FileBinWriteByte, {Num(rw), Num(7)});
    EXPECT_EQ(CallReal(F_FileBinClose, {Num(rw)}), 1);
    EXPECT_EQ(Read(save / "rom.bin"), std::string("\0\x07\xFF", 3));
    rw = CallReal(F_FileBinOpen, {Text("rom.bin"), Num(2)});
    Call(F_FileBinRewrite, {Num(rw)});
    EXPECT_EQ(CallReal(F_FileBinSize, {Num(rw)}), 0);
    Call(F_FileBinWriteByte, {Num(rw), Num(65)});
    EXPECT_EQ(CallReal(F_FileBinClose, {Num(rw)}), 1);
    EXPECT_EQ(Read(save / "rom.bin"), "A");

    // The id was just closed; its number is in range, but these calls need an open slot.
    for (auto* f : {F_FileBinPosition, F_FileBinSize, F_FileBinReadByte})
        EXPECT_EQ(ErrorOf(f, {Num(rw)}), "File is not opened.");
    EXPECT_EQ(ErrorOf(F_FileBinClose, {Num(0)}), "Trying to close unopened file.");
    EXPECT_EQ(ErrorOf(F_FileBinRewrite, {Num(40)}), "Trying to rewrite unopened file.");
}

TEST_F(Handles, ShutDownWritesOpenBinaryFilesButNotTextFiles) {
    double b = CallReal(F_FileBinOpen, {Text("kept.bin"), Num(1)});
    Call(F_FileBinWriteByte, {Num(b), Num(66)});
    double t = OpenWrite("lost.txt");
    Call(F_FileTextWriteString, {Num(t), Text("lost")});
    // Text stays in memory until its own close call, so what was written to the text handle is
    // lost here, while the binary buffer is saved and its slot freed.
    File_CloseAll();
    EXPECT_EQ(Read(save / "kept.bin"), "B");
    EXPECT_FALSE(fs::exists(save / "lost.txt"));
    EXPECT_FALSE(g_FileTables.binary[static_cast<int>(b)].inUse);
}

TEST_F(Handles, BufferFileModeLetters) {
    Write(save / "m.txt", "\xEF\xBB\xBFhello");
    BufferFile* f = BufferFile_Open("m.txt", "tr");
    ASSERT_NE(f, nullptr);
    // Reading starts after the three-byte mark.
    EXPECT_EQ(f->data->position, 3);
    EXPECT_EQ(f->writeFlag, 0);
    EXPECT_FALSE(BufferFile_Close(f));
    f = BufferFile_Open("m.txt", "+a");
    ASSERT_NE(f, nullptr);
    // Appending starts at the end: 3 mark bytes plus 5 letters.
    EXPECT_EQ(f->data->position, 8);
    // The count is of bytes stored, so one "\n" counts as 2 after it becomes "\r\n".
    EXPECT_EQ(BufferFile_WriteText(f, "\n"), 2);
    EXPECT_TRUE(BufferFile_Close(f));
    EXPECT_EQ(Read(save / "m.txt"), "\xEF\xBB\xBFhello\r\n");
    EXPECT_EQ(BufferFile_Open("none.txt", "rb"), nullptr);
}
