// zip_unzip over archives that python3's zipfile makes, entry names that would leave the destination, and the
// zip object's argument checks.
#include <algorithm>

#include "io/ZipFile.h"
#include "tests/io/FileFixture.h"
#include "tests/io/ZipTestTools.h"

namespace {

// Tests place archives in the game or save folder, look for unpacked files under save, and use
// outside as the folder that must stay empty.
class Zip : public FileTest {
  protected:
    // zip_unzip's result and what it printed.
    std::pair<double, std::string> Unzip(const std::string& archive, const std::string& destination) {
        ::testing::internal::CaptureStdout();
        // The result is stored before the capture is read, so the text holds what this one call
        // printed. GoogleTest allows one stdout capture at a time, so Unzip must not be called
        // while another is open.
        double n = CallReal(F_ZipUnzip, {Text(archive), Text(destination)});
        return {n, ::testing::internal::GetCapturedStdout()};
    }
};

}  // namespace

TEST(ZipEntryNames, ThoseThatLeaveTheDestinationAreRefused) {
    // A name is refused when a whole component is "..", with slash and backslash both separating,
    // so "..a/b.." passes. "ok/.." is refused although it resolves to the destination itself, and
    // "c:x" although no slash follows the drive.
    struct Case {
        const char* name;
        bool refused;
    } cases[] = {
        {"a.txt", false},      {"dir/b.txt", false},     {"..a/b..", false},      {"dir/", false},
        {"../evil.txt", true}, {"a\\..\\..\\b", true},   {"x/../../y", true},     {"..", true},
        {"/etc/x", true},      {"\\server\\x", true},    {"C:\\x.txt", true},     {"c:x", true},
        {"ok/..", true},       {"", true},
    };
    for (const Case& c : cases) EXPECT_EQ(Zip_EntryRefused(c.name), c.refused) << c.name;
}

TEST_F(Zip, AnArchiveUnpacksIntoTheSaveArea) {
    ASSERT_TRUE(MakeZip((game / "pack.zip").string(),
                        {{"a.txt", "A"}, {"dir/", ""}, {"dir/sub/b.txt", "BB"}, {"empty.txt", ""}}));
    auto [n, printed] = Unzip("pack.zip", "unpacked");
    // The result counts entries, not files written: the directory entry and the empty file are
    // included.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(Read(save / "unpacked/a.txt"), "A");
    EXPECT_EQ(Read(save / "unpacked/dir/sub/b.txt"), "BB");
    EXPECT_FALSE(fs::exists(save / "unpacked/empty.txt"));  // an empty entry writes nothing
    EXPECT_EQ(printed.find("UNZIP:"), std::string::npos) << printed;
    // A relative destination lands in the save area even when the archive came from the game's
    // folder.
    EXPECT_FALSE(fs::exists(game / "unpacked"));
    // An archive in the save area is taken before one of the same name in the game's folder.
    ASSERT_TRUE(MakeZip((save / "pack.zip").string(), {{"from-save.txt", "S"}}));
    // The game's pack.zip still has four entries, so a result of 1 shows that the save area's copy
    // was opened.
    EXPECT_EQ(Unzip("pack.zip", "second").first, 1);
    EXPECT_EQ(Read(save / "second/from-save.txt"), "S");
}

TEST_F(Zip, EntriesThatWouldLeaveTheDestinationAreSkippedOneByOne) {
    ASSERT_TRUE(MakeZip((game / "evil.zip").string(), {{"../evil.txt", "1"},
                                                       {"a\\..\\..\\b.txt", "2"},
                                                       {"/abs.txt", "3"},
                                                       {"C:\\win.txt", "4"},
                                                       {"../../outside/x.txt", "5"},
                                                       {"good.txt", "ok"}}));
    auto [n, printed] = Unzip("evil.zip", "dest");
    // Skipped entries still count: five refused plus good.txt gives 6, so the result alone does
    // not reveal a refusal.
    EXPECT_EQ(n, 6);
    EXPECT_EQ(Read(save / "dest/good.txt"), "ok");
    for (const char* name : {"../evil.txt", "a\\..\\..\\b.txt", "/abs.txt", "C:\\win.txt"}) {
        // The message joins destination and raw entry name with a slash, so "/abs.txt" is expected
        // as "dest//abs.txt".
        std::string line = "UNZIP: Suspicious zip entry file will be ignored: " + (save / "dest").string() + "/" + name;
        EXPECT_NE(printed.find(line), std::string::npos) << line << "\n" << printed;
    }
    EXPECT_TRUE(fs::is_empty(outside));
    std::vector<std::string> present;
    // Walking the whole root finds an evil.txt dropped in any folder below it. The archive's own
    // path also contains "evil", hence the exclusion of ".zip".
    for (const auto& e : fs::recursive_directory_iterator(root)) present.push_back(e.path().string());
    EXPECT_EQ(std::count_if(present.begin(), present.end(),
                            [](const std::string& p) { return p.find("evil") != std::string::npos &&
                                                              p.find(".zip") == std::string::npos; }),
              0);
}

TEST_F(Zip, ADestinationBehindALinkOutOfTheSaveAreaReceivesNothing) {
    // The entry name x.txt is harmless here. The link in the destination is what leads outside, so
    // the failure is expected at the write, with a different message from the one for suspicious
    // names.
    fs::create_directory_symlink(outside, save / "linked");
    ASSERT_TRUE(MakeZip((game / "p.zip").string(), {{"x.txt", "x"}}));
    auto [n, printed] = Unzip("p.zip", "linked");
    EXPECT_EQ(n, 1);
    EXPECT_NE(printed.find("UNZIP: Failed to write compressed file entry :o"), std::string::npos) << printed;
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(Zip, MissingAndDamagedArchivesGiveZero) {
    auto [n, printed] = Unzip("missing.zip", "d");
    EXPECT_EQ(n, 0);
    // With the archive in neither folder, the message names the save area's path.
    EXPECT_NE(printed.find("Unable to open " + (save / "missing.zip").string() + " for decompression"),
              std::string::npos)
        << printed;
    // The bytes begin with a zip local header signature but no valid archive follows.
    Write(game / "junk.zip", "PK\x03\x04 not really an archive");
    EXPECT_EQ(Unzip("junk.zip", "d").first, 0);
    ASSERT_TRUE(MakeZip((game / "cut.zip").string(), {{"a.txt", std::string(5000, 'a')}}));
    std::string whole = Read(game / "cut.zip");
    // A zip's central directory sits at its end, so keeping the first half loses it.
    Write(game / "cut.zip", whole.substr(0, whole.size() / 2));
    EXPECT_EQ(Unzip("cut.zip", "d").first, 0);
    // None of the three failures may leave even an empty destination folder behind.
    EXPECT_FALSE(fs::exists(save / "d"));
}

TEST_F(Zip, TheZipObjectChecksItsArguments) {
    ::testing::internal::CaptureStdout();
    // Level 12 is out of range, yet an object is still created, with its level back at 0.
    RValue zip = CallValue(F_ZipCreate, {Num(12)});
    std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("zip_create() - compression level must be between 0 and 9 but specified value was 12 - "
                           "reverting to default"),
              std::string::npos);
    ZipFile* z = ZipFile_FromValue(&zip);
    ASSERT_NE(z, nullptr);
    EXPECT_EQ(z->level, 0);
    EXPECT_EQ(z->objectKind, 28u);
    RValue plain = CallValue(F_ZipCreate);
    ASSERT_NE(ZipFile_FromValue(&plain), nullptr);

    // Each call gets its own RValue, while zip stays with the test until it is freed at the end.
    auto copy = [](const RValue& v) {
        RValue c = RValue_Undefined();
        RValue_Copy(&c, &v);
        return c;
    };
    EXPECT_EQ(ErrorOf(F_ZipAddFile, {copy(zip), Text("a")}), "zip_add_file() - wrong number of arguments passed to function");
    EXPECT_EQ(ErrorOf(F_ZipAddFile, {Num(1), Text("a"), Text("b")}),
              "zip_add_file() - first argument should be zip file object");
    EXPECT_EQ(ErrorOf(F_ZipAddFile, {copy(zip), Num(1), Text("b")}),
              "zip_add_file() - second argument should be path to destination location in zip file");
    EXPECT_EQ(ErrorOf(F_ZipAddFile, {copy(zip), Text("a"), Num(2)}),
              "zip_add_file() - third argument should be path to source file");
    // The optional fourth argument is this entry's level, kept apart from the archive's 0. A count
    // of 1 afterwards also proves that the refused calls above added nothing. This test never
    // creates the source a.txt, so adding does not depend on it existing.
    EXPECT_EQ(CallReal(F_ZipAddFile, {copy(zip), Text("in/a.txt"), Text("a.txt"), Num(5)}), 0);
    ASSERT_EQ(z->files.size(), 1u);
    EXPECT_EQ(z->files[0].destination, "in/a.txt");
    EXPECT_EQ(z->files[0].level, 5);
    // Setting the flag by hand imitates a save in progress without starting one. It is cleared
    // again so that the argument checks below run on an idle object.
    z->saving = 1;
    EXPECT_EQ(ErrorOf(F_ZipAddFile, {copy(zip), Text("b"), Text("b")}),
              "zip_add_file() - can't add new file as specified zip file is currently being saved");
    EXPECT_EQ(ErrorOf(F_ZipSave, {copy(zip), Text("out.zip")}),
              "zip_save() - can't trigger save as a save of the specified zip file is currently in progress");
    z->saving = 0;
    EXPECT_EQ(ErrorOf(F_ZipSave, {copy(zip)}), "zip_save() - wrong number of arguments passed to function");
    EXPECT_EQ(ErrorOf(F_ZipSave, {Num(3), Text("out.zip")}), "zip_save() - first argument should be zip file object");
    EXPECT_EQ(ErrorOf(F_ZipSave, {copy(zip), Num(3)}), "zip_save() - second argument should be output path");
    // z points to the object zip holds, so it must not be used from here on.
    RValue_Free(&zip);
    RValue_Free(&plain);
}
