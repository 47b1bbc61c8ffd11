// INI text written back, and the ini_* built-ins over the save area and the game's folder.
#include "io/INIFile.h"
#include "io/INIFunctions.h"
#include "tests/io/FileFixture.h"

namespace {

// Adds to the shared fixture the clearing of the INI that the built-ins keep open between calls.
class Ini : public FileTest {
  protected:
    // Drops an INI that a test left open, before the base class takes down its own set-up. Without
    // it the INI would still be open in the next test, and the one expecting errors without an
    // open INI could fail.
    void TearDown() override {
        INI_Reset();
        FileTest::TearDown();
    }
};

}  // namespace

TEST(INIText, IsWrittenBackQuotedInTheOrderFirstMet) {
    // Writing back normalises the text: comments go, line ends become CR LF and each value is
    // quoted. What the parser drops is lost for good, such as "lost=1" under the repeated [b] and
    // "empty=" before a line end, while "last=" at the end of the text is kept as "".
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"[a]\r\nx=1\r\ny = \" two \"\r\n", "[a]\r\nx=\"1\"\r\ny=\" two \"\r\n"},
        {"[b]\nz=1\n[a]\nk=v ; note\nq=\"v ; note\"\n[b]\nlost=1\n", "[b]\r\nz=\"1\"\r\n[a]\r\nk=\"v\"\r\nq=\"v ; note\"\r\n"},
        {"; top\n[s]\n# c\nk=v\nempty=\nlast=", "[s]\r\nk=\"v\"\r\nlast=\"\"\r\n"},
        {"[s]\nk=say \"hi\"\n", "[s]\r\nk=\"say \"hi\"\"\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(INIFile::FromText(c.in)->Text(), c.out) << c.in;
    // A NUL byte ends a key before its trailing blanks are cut.
    const std::string withNul("[s]\nA\n\0junk\nj=2\n", 16);
    // The size is passed because the text contains a NUL. The key runs from A to the '=', is cut
    // at the NUL to "A" and a line end, and then trimmed to "A"; so the 2 meant for j is stored
    // under A.
    EXPECT_EQ(INIFile::FromText(withNul.data(), withNul.size())->Text(), "[s]\r\nA=\"2\"\r\n");
    // A value holding a double quote is cut at it when the written text is read again.
    auto again = INIFile::FromText("[s]\r\nk=\"say \"hi\"\"\r\n");
    // The second double quote closes the value, so writing and reading again does not preserve
    // such a value.
    EXPECT_STREQ(again->FindKey("s", "k")->value, "say ");
}

TEST(INIText, WritesCreateSectionsAndKeysInOrderAndFlushIsACommand) {
    auto ini = INIFile::FromText("[old]\nk=1\n");
    // Text that was only parsed does not count as a change.
    EXPECT_FALSE(ini->Dirty());
    EXPECT_TRUE(ini->WriteKey("new", "b", "2"));
    // A null value is stored as an empty one, but a null section name is refused below.
    EXPECT_TRUE(ini->WriteKey("new", "a", nullptr));
    EXPECT_TRUE(ini->WriteKey("old", "k", "3"));
    EXPECT_FALSE(ini->WriteKey(nullptr, "k", "x"));
    EXPECT_TRUE(ini->Dirty());
    // The old section keeps its place when its key is overwritten, and b stays before a because it
    // was written first.
    EXPECT_EQ(ini->Text(), "[old]\r\nk=\"3\"\r\n[new]\r\nb=\"2\"\r\na=\"\"\r\n");
    // Writes to this section report success but store nothing, even with a key other than the
    // flush command.
    EXPECT_TRUE(ini->WriteKey("SYSTEM_COMMAND", "INI_FILE_FLUSH", "NOW"));
    EXPECT_TRUE(ini->WriteKey("SYSTEM_COMMAND", "other", "x"));
    EXPECT_EQ(ini->FindSection("SYSTEM_COMMAND"), nullptr);
    ini->DeleteKey("new", "b");
    ini->DeleteSection("old");
    EXPECT_EQ(ini->Text(), "[new]\r\na=\"\"\r\n");
}

TEST_F(Ini, AnINIIsReadFromTheSaveAreaFirstAndWrittenThereOnClose) {
    Write(game / "settings.ini", "[audio]\nvolume=0.25\n");
    Call(F_IniOpen, {Text("settings.ini")});
    EXPECT_EQ(CallReal(F_IniReadReal, {Text("audio"), Text("volume"), Num(1)}), 0.25);
    // The real is written with six decimals, so 0.5 appears as "0.500000"; the number given to the
    // string function below becomes plain "2".
    Call(F_IniWriteReal, {Text("audio"), Text("volume"), Num(0.5)});
    Call(F_IniWriteString, {Text("video"), Text("mode"), Num(2)});
    // Closing returns the text as well as writing it to the save area.
    EXPECT_EQ(CallText(F_IniClose), "[audio]\r\nvolume=\"0.500000\"\r\n[video]\r\nmode=\"2\"\r\n");
    EXPECT_EQ(Read(save / "settings.ini"), "[audio]\r\nvolume=\"0.500000\"\r\n[video]\r\nmode=\"2\"\r\n");
    // The game's own copy stays as it was, although the values were first read from it.
    EXPECT_EQ(Read(game / "settings.ini"), "[audio]\nvolume=0.25\n");

    Call(F_IniOpen, {Text("settings.ini")});
    // Only the copy in the save area has this key, so finding it proves that this copy is
    // preferred on the second open.
    EXPECT_EQ(CallText(F_IniReadString, {Text("video"), Text("mode"), Text("none")}), "2");
    // The numeric default comes back as text.
    EXPECT_EQ(CallText(F_IniReadString, {Text("video"), Text("Mode"), Num(7)}), "7");  // keys are case-sensitive
    EXPECT_EQ(CallReal(F_IniKeyExists, {Text("video"), Text("mode")}), 1);
    EXPECT_EQ(CallReal(F_IniKeyExists, {Text("video"), Text("MODE")}), 0);
    EXPECT_EQ(CallReal(F_IniSectionExists, {Text("audio")}), 1);
    Call(F_IniKeyDelete, {Text("video"), Text("mode")});
    Call(F_IniSectionDelete, {Text("audio")});
    Call(F_IniClose);
    // A section whose last key is deleted keeps its header, while a deleted section disappears
    // entirely.
    EXPECT_EQ(Read(save / "settings.ini"), "[video]\r\n");
}

TEST_F(Ini, AMissingFileIsAnEmptyINIAndAnUnchangedOneIsNotWritten) {
    Call(F_IniOpen, {Text("new.ini")});
    EXPECT_EQ(CallReal(F_IniSectionExists, {Text("s")}), 0);
    EXPECT_EQ(CallText(F_IniClose), "");
    // Nothing was changed, so closing creates no file.
    EXPECT_FALSE(fs::exists(save / "new.ini"));
    Call(F_IniOpen, {Text("new.ini")});
    Call(F_IniWriteString, {Text("s"), Text("k"), Text("v")});
    // Opening the next INI writes the one before it.
    Call(F_IniOpen, {Text("other.ini")});
    EXPECT_EQ(Read(save / "new.ini"), "[s]\r\nk=\"v\"\r\n");
    Call(F_IniOpen, {Text("")});  // an empty name leaves the open INI open
    // This goes to other.ini, still open after the empty name. The command leaves no section
    // behind, so the text returned on closing is empty.
    Call(F_IniWriteString, {Text("SYSTEM_COMMAND"), Text("INI_FILE_FLUSH"), Text("NOW")});
    EXPECT_EQ(Read(save / "other.ini"), "");
    EXPECT_EQ(CallText(F_IniClose), "");
    // A second close without an open INI returns empty text and raises no error.
    EXPECT_EQ(CallText(F_IniClose), "");
}

TEST_F(Ini, AnINIFromAStringIsNeverWritten) {
    Call(F_IniOpenFromString, {Text("[s]\nn=abc\n")});
    // The key exists but "abc" is no number, which gives 0; the default is used only when the key
    // is missing, as in the next check.
    EXPECT_EQ(CallReal(F_IniReadReal, {Text("s"), Text("n"), Num(9)}), 0);  // not the default
    EXPECT_EQ(CallReal(F_IniReadReal, {Text("s"), Text("missing"), Num(9)}), 9);
    Call(F_IniWriteString, {Text("s"), Text("k"), Text("v")});
    EXPECT_EQ(CallText(F_IniClose), "[s]\r\nn=\"abc\"\r\nk=\"v\"\r\n");
    // Although the INI was changed before it was closed, no file may appear.
    EXPECT_TRUE(fs::is_empty(save));
}

TEST_F(Ini, BuiltInsWithoutAnOpenINIRaiseTheirErrors) {
    // The message depends on the kind of access: reading, writing, or changing by a delete.
    EXPECT_EQ(ErrorOf(F_IniReadString, {Text("s"), Text("k"), Text("d")}), "Trying to read from undefined INI file");
    EXPECT_EQ(ErrorOf(F_IniSectionExists, {Text("s")}), "Trying to read from undefined INI file");
    EXPECT_EQ(ErrorOf(F_IniWriteReal, {Text("s"), Text("k"), Num(1)}), "Trying to write to undefined INI file");
    EXPECT_EQ(ErrorOf(F_IniKeyDelete, {Text("s"), Text("k")}), "Trying to change undefined INI file");
    EXPECT_EQ(ErrorOf(F_IniSectionDelete, {Text("s")}), "Trying to change undefined INI file");
    // While this scope lives the error is only recorded, so the call returns and gives its
    // default, 4.
    ErrorSuppressScope quiet;
    EXPECT_EQ(CallReal(F_IniReadReal, {Text("s"), Text("k"), Num(4)}), 4);
    EXPECT_TRUE(quiet.Raised());
}

TEST_F(Ini, AnINIWhoseNameIsRefusedIsReadFromNowhereAndWrittenNowhere) {
    Write(outside / "x.ini", "[s]\nk=v\n");
    ::testing::internal::CaptureStdout();
    Call(F_IniOpen, {Text("../outside/x.ini")});
    // The file does hold [s], so its absence here shows that the file was not read.
    EXPECT_EQ(CallReal(F_IniSectionExists, {Text("s")}), 0);
    // The write reaches only the INI in memory. It makes the close that follows have something to
    // save, without which the unchanged file below would prove nothing.
    Call(F_IniWriteString, {Text("s"), Text("k"), Text("changed")});
    Call(F_IniClose);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(Read(outside / "x.ini"), "[s]\nk=v\n");
}
