// The BGND reader: tileset records with their texture page entries, tile grids and tile tables; names; empty
// slots; format version 1; and records, names and tables that do not fit the file refused with a line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "rooms/CTileset.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/TilesetChunkWriter.h"

namespace {

// Each test describes tilesets as specs, has a writer turn them into a data file in memory, and
// loads that file through the ordinary loader, so the reader is checked against whole files and
// not against hand-made records.
class TilesetChunkTest : public ::testing::Test {
  protected:
    // The reader has to be registered before a load, since Load goes through the general file
    // loader and never calls the tileset reader itself.
    void SetUp() override { Tileset_RegisterChunk(); }
    void TearDown() override {
        // The loaded tilesets are global state, so what one test leaves behind would show up in
        // the next one's Tileset_Count.
        Tileset_FreeAll();
        GameData_Reset();
    }
    // Returns the loader's verdict unasserted, so a test can expect a refusal as well as a
    // success. The default page entry is 48 x 32, which is where the width and height of a tileset
    // on entry 0 come from.
    bool Load(const std::vector<TilesetSpec>& tilesets, const std::vector<TPESpec>& entries = {TPESpec::Rect(0, 0, 48, 32, 0)}) {
        GameDataWriter w;
        const TexturePageEntries list = TexturePageEntries_Add(w, entries);
        TilesetChunk_Add(w, list, tilesets);
        // The bytes stay in the fixture: they outlive this call, and a test can copy and patch
        // them afterwards.
        file_ = w.Build();
        return GameData_LoadBuffer(file_.data(), file_.size());
    }
    std::vector<uint8_t> file_;
};

TEST_F(TilesetChunkTest, ReadsTheGridTheTableAndTheNames) {
    TilesetSpec a = TilesetSpec::Grid("ts_anim", 0, 16, 8, 3, 2);
    a.separatorX = 1;
    a.separatorY = 2;
    a.transparent = 1;
    a.frameCount = 3;
    a.frameLength = 100000;
    // Six entries at three frames a tile cover tiles 0 and 1 only. Tile 2 at frame 0 would be
    // entry 2 x 3 + 0 = 6, one past the end, and reads as 0.
    a.frames = {0, 1, 2, 3, 4, 5};
    a.collisionSprite = 5;
    TilesetSpec hole;
    // An absent record still takes its index: the count stays 4, slot 1 gives null, and the two
    // tilesets after it are found at 2 and 3.
    hole.present = false;
    TilesetSpec old;
    old.name = "ts_old";
    old.version = 1;
    TilesetSpec bare = TilesetSpec::Grid("ts_bare", -1, 4, 4, 1, 1);
    ASSERT_TRUE(Load({a, hole, old, bare})) << GameData_FailText();
    ASSERT_EQ(Tileset_Count(), 4);
    const CTileset* t = Tileset_Get(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 48);
    EXPECT_EQ(t->height, 32);
    EXPECT_EQ(t->tile_width, 16);
    EXPECT_EQ(t->tile_height, 8);
    EXPECT_EQ(t->tile_horizontal_separator, 1);
    EXPECT_EQ(t->tile_vertical_separator, 2);
    EXPECT_EQ(t->tile_columns, 3);
    EXPECT_EQ(t->transparent, 1);
    EXPECT_EQ(t->frameLength, 100000);
    EXPECT_NE(t->tpe, nullptr);
    EXPECT_EQ(t->TileNumber(1, 2), 5u) << "tile 1 at frame 2: entry 1 x 3 + 2";
    EXPECT_EQ(t->collisionSprite, 5);
    EXPECT_EQ(t->TileNumber(2, 0), 0u) << "past the table";
    float length;
    int32_t frames;
    ASSERT_TRUE(Tileset_GetAnimation(0, &length, &frames));
    EXPECT_EQ(frames, 3);
    // 100000 is exactly representable as a float, so comparing for equality is sound here.
    EXPECT_EQ(length, 100000.0f);
    EXPECT_STREQ(Tileset_GetName(0), "ts_anim");
    EXPECT_EQ(Tileset_Get(1), nullptr);
    EXPECT_STREQ(Tileset_GetName(1), "<undefined>");
    EXPECT_STREQ(Tileset_GetName(9), "<undefined>");
    EXPECT_STREQ(Tileset_GetName(-1), "<undefined>");
    const CTileset* o = Tileset_Get(2);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->tile_width, 0) << "version 1: no tile fields";
    EXPECT_EQ(o->collisionSprite, -1) << "version 1: no collision sprite";
    EXPECT_TRUE(o->frames.empty());
    const CTileset* b = Tileset_Get(3);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 0) << "no page entry: no image size";
    EXPECT_EQ(b->tpe, nullptr);
}

TEST_F(TilesetChunkTest, RecordsThatDoNotFitAreRefused) {
    struct Case {
        const char* what;
        TilesetSpec spec;
        const char* message;
    };
    TilesetSpec shortTable = TilesetSpec::Grid("ts", 0, 8, 8, 2, 1000);
    shortTable.tableCountOverride = 4;
    TilesetSpec negative = TilesetSpec::Grid("ts", 0, 8, 8, 2, 2);
    negative.frameCount = -1;
    negative.tableCountOverride = 0;
    // The product of the two counts is about 2^62. In 32-bit arithmetic it would wrap to 1 and
    // pass for a tiny table, so the size check has to work in a wider type or test before
    // multiplying.
    TilesetSpec huge = TilesetSpec::Grid("ts", 0, 8, 8, 2, 0x7FFFFFFF);
    huge.frameCount = 0x7FFFFFFF;
    huge.tableCountOverride = 0;
    const Case cases[] = {
        {"a tile table past the file", shortTable, "tile table"},
        {"a negative frame count", negative, "negative"},
        {"a table whose size overflows", huge, "tile table"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(Load({c.spec})) << c.what;
        EXPECT_NE(std::string(GameData_FailText()).find(c.message), std::string::npos) << GameData_FailText();
        EXPECT_EQ(Tileset_Count(), 0) << c.what << ": the table is emptied";
        GameData_Reset();
    }
}

TEST_F(TilesetChunkTest, EntryOffsetsOutsideTheFileAreRefused) {
    ASSERT_TRUE(Load({TilesetSpec::Grid("ts", 0, 8, 8, 2, 2)}));
    GameData_Reset();
    // Point the first entry past the end of the file.
    ChunkView c;
    std::vector<uint8_t> bad = file_;
    // The unpatched copy is loaded only to learn where the chunk lies.
    ASSERT_TRUE(GameData_LoadBuffer(bad.data(), bad.size()));
    ASSERT_TRUE(GameData_FindChunk("BGND", &c));
    // The first entry's offset is the second word of the chunk, four bytes in.
    const uint32_t at = c.offset + 4;
    GameData_Reset();
    // Only 8 bytes follow this offset, so a record starting there would run over the end of the
    // file.
    GameData_PutU32(bad.data() + at, uint32_t(bad.size()) - 8);
    EXPECT_FALSE(GameData_LoadBuffer(bad.data(), bad.size()));
    EXPECT_NE(std::string(GameData_FailText()).find("BGND"), std::string::npos) << GameData_FailText();
}

}  // namespace
