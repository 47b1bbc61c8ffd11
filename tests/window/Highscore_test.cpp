// The highscore table and "hiscore.dat": the byte layout, the round trip, insertion order and damaged files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/Highscore.h"

namespace {

namespace fs = std::filesystem;

// Fills the global g_HighscoreTable through Highscore_Add or by hand, sends it to disk and back,
// and compares both the rows and the exact bytes. Image builds files by hand with its own encoder,
// so the loader is tested against input that Highscore_Serialise did not make. The table outlives
// a test, so SetUp clears it along with the scratch directory. That directory is named after the
// process id and the test, which keeps runs at the same time apart. SetUp does not create it:
// WriteFile, Highscore_Save or the test itself does.
class HighscoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tavell_hiscore_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        Highscore_Clear();
    }
    void TearDown() override { fs::remove_all(dir); }

    // A file that cannot be opened gives an empty vector instead of an error, so a comparison with
    // real contents fails.
    std::vector<uint8_t> ReadFile(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    // Opening for output empties an existing file, so a short image leaves no tail of a longer one
    // written before under the same name.
    void WriteFile(const fs::path& p, const std::vector<uint8_t>& bytes) {
        fs::create_directories(p.parent_path());
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    fs::path dir;
};

// Lowest byte first: 0x01020304 is stored as 4, 3, 2, 1, whatever the byte order of the host.
void Put32(std::vector<uint8_t>& v, uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}

// A file image of the given rows (name length, name, padding 0xF0, score) with its size field.
std::vector<uint8_t> Image(const std::vector<std::pair<std::string, int32_t>>& rows) {
    // The last four bytes hold the place of the total size, which is known only once the rows are
    // in.
    std::vector<uint8_t> v = {'H', 'I', 'S', 'C', 0, 0, 0, 0};
    for (const auto& [name, score] : rows) {
        Put32(v, uint32_t(name.size()));
        // Padding goes by the whole length so far. The header and the number fields are multiples
        // of four, so this equals padding the name alone: "three" gets three bytes and "Bobo"
        // would get none.
        v.insert(v.end(), name.begin(), name.end());
        while (v.size() % 4) v.push_back(0xF0);
        Put32(v, uint32_t(score));
    }
    // The size counts the header too. Rows "one", "two" and "three" give 8 + 12 + 12 + 16 = 48.
    uint32_t n = uint32_t(v.size());
    for (int i = 0; i < 4; ++i) v[4 + size_t(i)] = uint8_t(n >> (8 * i));
    return v;
}

}  // namespace

TEST_F(HighscoreTest, ClearGivesTheDefaultRows) {
    for (const HighscoreEntry& row : g_HighscoreTable.rows) {
        // An assertion that ends the test, because the next line dereferences the name.
        ASSERT_TRUE(row.name.has_value());
        EXPECT_EQ(*row.name, "<nobody>");
        EXPECT_EQ(row.value, 0);
    }
    EXPECT_FALSE(g_HighscoreTable.dirty);
}

TEST_F(HighscoreTest, NamesArePaddedWithF0ToFourBytes) {
    g_HighscoreTable.rows[0] = {std::string("Alice"), 0x01020304};
    g_HighscoreTable.rows[1] = {std::string("Bobo"), -2};
    // A row without a name is written like one with an empty name: length 0, then the score, 8
    // bytes in all.
    g_HighscoreTable.rows[2] = {std::nullopt, 7};
    for (int i = 3; i < kHighscoreRows; ++i) g_HighscoreTable.rows[i] = {std::string(""), 0};
    std::vector<uint8_t> image = Highscore_Serialise();
    const std::vector<uint8_t> head = {
        'H', 'I', 'S', 'C', 100, 0, 0, 0,                            // total 100 bytes
        5, 0, 0, 0, 'A', 'l', 'i', 'c', 'e', 0xF0, 0xF0, 0xF0, 4, 3, 2, 1,  // five bytes and three of padding
        4, 0, 0, 0, 'B', 'o', 'b', 'o', 0xFE, 0xFF, 0xFF, 0xFF,      // four bytes, no padding
        0, 0, 0, 0, 7, 0, 0, 0,                                      // no name
    };
    // 8 for the header, 16 for Alice, 12 for Bobo, 8 for the nameless row and 7 times 8 for the
    // rest. It must hold before the slice below, which takes the first 44 bytes.
    ASSERT_EQ(image.size(), 100u);
    EXPECT_EQ(std::vector<uint8_t>(image.begin(), image.begin() + long(head.size())), head);
    for (size_t i = head.size(); i < image.size(); ++i) EXPECT_EQ(image[i], 0) << i;  // empty names: n = 0
}

TEST_F(HighscoreTest, SavedFileReadsBackByteForByte) {
    Highscore_Add("Zed", 50);
    // The accented letter is two bytes in UTF-8, so the stored length is 6 and two padding bytes
    // follow.
    Highscore_Add("Amy \xC3\xA9", 70);
    Highscore_Add("Tie", 50);  // equal scores: the earlier stays ahead
    EXPECT_TRUE(g_HighscoreTable.dirty);
    fs::path file = dir / "save" / "hiscore.dat";
    Highscore_Save(file.string());  // makes the directory
    EXPECT_FALSE(g_HighscoreTable.dirty);
    std::vector<uint8_t> written = ReadFile(file);
    EXPECT_EQ(written, Highscore_Serialise());

    // Without this the checks below would pass on the rows still in memory.
    Highscore_Clear();
    Highscore_LoadFile(file.string());
    EXPECT_EQ(*g_HighscoreTable.rows[0].name, "Amy \xC3\xA9");
    EXPECT_EQ(g_HighscoreTable.rows[0].value, 70);
    EXPECT_EQ(*g_HighscoreTable.rows[1].name, "Zed");
    EXPECT_EQ(*g_HighscoreTable.rows[2].name, "Tie");
    EXPECT_EQ(*g_HighscoreTable.rows[3].name, "<nobody>");
    fs::path again = dir / "again.dat";
    Highscore_Save(again.string());
    EXPECT_EQ(ReadFile(again), written);
}

TEST_F(HighscoreTest, AddKeepsDescendingOrderAndDropsTheTenth) {
    // Scores arrive in rising order, so each new row goes in at the top and pushes a default row
    // out. In the end p10 leads and p1 is last with 10.
    for (int i = 1; i <= 10; ++i) Highscore_Add(("p" + std::to_string(i)).c_str(), i * 10);
    EXPECT_EQ(g_HighscoreTable.rows[0].value, 100);
    EXPECT_EQ(g_HighscoreTable.rows[9].value, 10);
    g_HighscoreTable.dirty = false;
    // An equal score ranks below the row it ties with, which here would be an eleventh place.
    // Nothing is inserted, so the table does not become dirty.
    Highscore_Add("low", 10);  // not above any row
    EXPECT_FALSE(g_HighscoreTable.dirty);
    EXPECT_EQ(*g_HighscoreTable.rows[9].name, "p1");
    // Row 5 holds p5 with 50, so "mid" takes row 6; p4, p3 and p2 move down one and p1 drops out.
    Highscore_Add("mid", 50);  // below the row of equal value
    EXPECT_EQ(*g_HighscoreTable.rows[5].name, "p5");
    EXPECT_EQ(*g_HighscoreTable.rows[6].name, "mid");
    EXPECT_EQ(*g_HighscoreTable.rows[9].name, "p2");
}

TEST_F(HighscoreTest, DamagedFilesKeepWhatWasReadBefore) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int namedRows;  // rows that got a name from the file
        // True for files refused as a whole, where row 0 keeps its default. The cut score has
        // false here and is told apart by namedRows being 3.
        bool rowAfterHasDefault;
    };
    std::vector<uint8_t> good = Image({{"one", 1}, {"two", 2}, {"three", 3}});
    std::vector<uint8_t> bigSize = good;
    bigSize[4] = 0xFF;  // stored size beyond the file
    std::vector<uint8_t> foreign = good;
    foreign[0] = 'X';
    std::vector<uint8_t> cut = std::vector<uint8_t>(good.begin(), good.end() - 3);  // the third score cut short
    // 48 bytes less 3 is 45. The size field is set to match, so the file is not refused for its
    // size and the reading gets as far as the last score.
    cut[4] = uint8_t(cut.size());
    std::vector<uint8_t> longName = Image({{"one", 1}});
    // One above the limit of 256. The size field still says 20, as Image left it.
    Put32(longName, 257);
    longName.insert(longName.end(), 300, 'x');
    std::vector<uint8_t> pastEnd = Image({{"one", 1}});
    // 200 is within the limit for names, but only two bytes follow.
    Put32(pastEnd, 200);  // a name running past the end of the file
    pastEnd.insert(pastEnd.end(), {'a', 'b'});
    Case cases[] = {
        {"stored size too large", bigSize, 0, true},
        {"foreign", foreign, 0, true},
        {"too short", {'H', 'I', 'S'}, 0, true},
        {"cut score", cut, 3, false},
        {"name above 256", longName, 1, false},
        {"name past the end", pastEnd, 1, false},
    };
    for (const Case& c : cases) {
        Highscore_Clear();
        // Clearing leaves the flag false, so it is raised here to show that loading lowers it,
        // even for a refused file.
        g_HighscoreTable.dirty = true;
        fs::path file = dir / "case.dat";
        WriteFile(file, c.bytes);
        Highscore_LoadFile(file.string());
        EXPECT_FALSE(g_HighscoreTable.dirty) << c.what;
        if (c.namedRows >= 1) {
            EXPECT_EQ(*g_HighscoreTable.rows[0].name, "one") << c.what;
            EXPECT_EQ(g_HighscoreTable.rows[0].value, 1) << c.what;
        } else {
            EXPECT_EQ(*g_HighscoreTable.rows[0].name, "<nobody>") << c.what;
        }
        // The row where the reading stopped has lost its name and kept its score.
        const HighscoreEntry& stop = g_HighscoreTable.rows[c.namedRows];
        if (c.rowAfterHasDefault) {
            EXPECT_EQ(*stop.name, "<nobody>") << c.what;
        } else if (c.namedRows == 3) {
            EXPECT_EQ(*stop.name, "<nobody>") << c.what;  // the fourth row: never reached
            EXPECT_EQ(*g_HighscoreTable.rows[2].name, "three") << c.what;
            EXPECT_EQ(g_HighscoreTable.rows[2].value, 0) << c.what;
        } else {
            EXPECT_FALSE(stop.name.has_value()) << c.what;
            EXPECT_EQ(stop.value, 0) << c.what;
            EXPECT_EQ(*g_HighscoreTable.rows[c.namedRows + 1].name, "<nobody>") << c.what;
        }
    }
    // A missing file leaves the rows.
    Highscore_Clear();
    Highscore_LoadFile((dir / "none.dat").string());
    EXPECT_EQ(*g_HighscoreTable.rows[0].name, "<nobody>");
}

TEST_F(HighscoreTest, NameBytesStopAtAZero) {
    // The explicit length keeps the zero inside the string. All five bytes and their padding are
    // passed over, which is why the score after them still reads as 9.
    std::vector<uint8_t> v = Image({{std::string("ab\0cd", 5), 9}});
    fs::path file = dir / "zero.dat";
    WriteFile(file, v);
    Highscore_LoadFile(file.string());
    EXPECT_EQ(*g_HighscoreTable.rows[0].name, "ab");
    EXPECT_EQ(g_HighscoreTable.rows[0].value, 9);
}

TEST_F(HighscoreTest, AFileThatCannotBeOpenedIsNotWritten) {
    fs::create_directories(dir / "blocked");
    g_HighscoreTable.dirty = true;
    Highscore_Save((dir / "blocked").string());  // a directory, not a file
    // The flag stays up after a failed save, so the table still counts as unsaved.
    EXPECT_TRUE(g_HighscoreTable.dirty);
    EXPECT_TRUE(fs::is_directory(dir / "blocked"));
}
