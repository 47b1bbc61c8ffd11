// Reading vector sprite data: the header's version and JPEG table cases, subshape header words by version, item
// kinds, bitmap fills that name earlier items, sizes, culling radii and run-length coded masks of both layouts,
// ".zqs" files, and data that do not fit (every one a failed load with its reason, never a read past the end).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "io/FileHooks.h"
#include "io/FileSandbox.h"
#include "sprites/CSprite.h"
#include "sprites/VectorSprite.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tools/lib/VectorSpriteWriter.h"

namespace fs = std::filesystem;

namespace {

// Packs each word low byte first, so 0x80000000 becomes 00 00 00 80. The tests use it to build
// headers by hand, including counts and lengths that no real content backs up.
std::vector<uint8_t> Words(std::initializer_list<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

// One shape with a red rectangle in one frame, the version given.
VectorSpriteSpec OneShape(int32_t version) {
    // Bounds and shape are in twentieths of a pixel, so 200 by 100 is a rectangle of 10 by 5
    // pixels. The other tests take this sprite and change one thing at a time.
    VectorSpriteSpec v;
    v.version = version;
    VectorSubshapeSpec rect = VectorSubshape_Rect(0, 0, 200, 100, 0);
    // One line fringe edge is added by hand, so that the version test can tell a file that carries
    // line fringes from one that does not.
    rect.lineFringeEdges = {0, 1};
    rect.lineFringeOffsets = {0, 1, 0, 1};
    v.items.push_back(VectorItemSpec::Shape(7, {VectorStyleGroupSpec::One(VectorFillSpec::Solid(0xFF0000FF), rect)}));
    v.frames = {VectorFrameSpec::Of({VectorPlacementSpec::Of(0, 1)})};
    v.bounds = {0, 200, 0, 100};
    return v;
}

// Loads with the origin at (0, 0). The reason is written to why after a success as well, so text
// left by an earlier call does not survive.
bool Load(CSprite& s, const std::vector<uint8_t>& bytes, std::string* why = nullptr) {
    std::string error;
    const bool ok = s.LoadVectorShapes(bytes.data(), bytes.size(), 0, 0, &error);
    if (why)
        *why = error;
    return ok;
}

// Texture creation keeps the pixels in main memory: the tests need no device for the ramps and bitmaps.
class VectorLoad : public GraphicsTest {};

// One sprite takes all three loads, so each load also has to replace the version and items that
// the one before it left.
TEST_F(VectorLoad, HeaderWordGivesVersionAndJpegTables) {
    CSprite s;
    // 0x80000000 then 6: version 6, no tables. Then an item count of 0, the timeline and no frames or masks.
    const std::vector<uint8_t> timeline = Words({0, 0, 0, 0, 0, 0, 0, 0, 0});
    std::vector<uint8_t> v6 = Words({0x80000000u, 6, 0});
    v6.insert(v6.end(), timeline.begin(), timeline.end());
    ASSERT_TRUE(Load(s, v6));
    EXPECT_EQ(s.vector->version, 6);
    // 0: version 4, no tables.
    std::vector<uint8_t> v4 = Words({0, 0});
    v4.insert(v4.end(), timeline.begin(), timeline.end());
    ASSERT_TRUE(Load(s, v4));
    EXPECT_EQ(s.vector->version, 4);
    // A table length of 5 skips 8 bytes before the item count.
    std::vector<uint8_t> t5 = Words({5, 0xD8FF, 0xFFFFFF00u, 1, 5, 0x1234});
    // Traced through the words: the length 5 is rounded up to 8 bytes, so 0xD8FF and 0xFFFFFF00
    // are skipped, 1 is the item count and 5 the item's kind. The id is expected to stay 0, so the
    // 0x1234 after it is not kept there.
    t5.insert(t5.end(), timeline.begin(), timeline.end());
    ASSERT_TRUE(Load(s, t5));
    ASSERT_EQ(s.vector->items.size(), 1u);
    EXPECT_EQ(s.vector->items[0].kind, kVectorItem_Empty) << "kind 5 leaves an empty item";
    EXPECT_EQ(s.vector->items[0].id, 0u);
    EXPECT_EQ(s.itemCount, 1);
}

TEST_F(VectorLoad, SubshapeHeaderWordsFollowTheVersion) {
    struct Case {
        int32_t version;
        size_t fringeEdges, lineFringeEdges;
    };
    // The same rectangle at each version: 4 yields no fringe, 5 adds one fringe edge for each of
    // the four sides, and 6 and later add the line fringe edge as well.
    for (const Case& c : {Case{4, 0, 0}, Case{5, 4, 0}, Case{6, 4, 1}, Case{8, 4, 1}}) {
        VectorSpriteSpec spec = OneShape(c.version);
        // Version 4 is the one marked by a plain 0 in the header, as in the test above, so it is
        // written without a version word.
        spec.versionWord = c.version != 4;
        CSprite s;
        std::string why;
        ASSERT_TRUE(Load(s, VectorSprite_Write(spec), &why)) << c.version << ": " << why;
        const VectorSubshape& sub = s.vector->items[0].shape.styleGroups[0].subshapes[0];
        EXPECT_EQ(sub.VertexCount(), 4u) << c.version;
        EXPECT_EQ(sub.TriangleCount(), 2u) << c.version;
        EXPECT_EQ(sub.FringeEdgeCount(), c.fringeEdges) << c.version;
        EXPECT_EQ(sub.LineFringeEdgeCount(), c.lineFringeEdges) << c.version;
        EXPECT_EQ(s.vector->timeline->frames.size(), 1u);
    }
}

TEST_F(VectorLoad, PlacementsTakeTheirColourBytesInFileOrder) {
    VectorSpriteSpec spec = OneShape(8);
    // A reference into spec, so the values have to be set before VectorSprite_Write reads it.
    VectorPlacementSpec& p = spec.frames[0].placements[0];
    p.multipliers[0] = 10;
    p.multipliers[1] = 11;
    p.multipliers[2] = 12;
    p.multipliers[3] = 13;
    p.offsets[0] = 1;
    p.offsets[1] = 2;
    p.offsets[2] = 3;
    p.offsets[3] = 4;
    // Six different values, so that a swapped pair shows. The translation 40 and 70 comes back
    // unscaled, while stored[0] is divided by twenty: 100 becomes 5.
    p.matrix = {2, 3, 40, 5, 6, 70};
    p.stored[0] = 100;
    CSprite s;
    ASSERT_TRUE(Load(s, VectorSprite_Write(spec)));
    const VectorPlacement& q = s.vector->timeline->frames[0].placements[0];
    EXPECT_EQ(std::vector<int32_t>(q.multipliers, q.multipliers + 4), (std::vector<int32_t>{10, 11, 12, 13}));
    EXPECT_EQ(std::vector<int32_t>(q.offsets, q.offsets + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    // The fringe offsets repeat the placement's offsets except for the first, which is 0 here
    // instead of 1.
    EXPECT_EQ(std::vector<int32_t>(q.fringeOffsets, q.fringeOffsets + 4), (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_FLOAT_EQ(q.stored[0], 5.0f);
    // (x, y) -> (2x + 3y + 40, 5x + 6y + 70) with row vectors.
    EXPECT_EQ(q.matrix(0, 0), 2);
    EXPECT_EQ(q.matrix(1, 0), 3);
    EXPECT_EQ(q.matrix(3, 0), 40);
    EXPECT_EQ(q.matrix(0, 1), 5);
    EXPECT_EQ(q.matrix(1, 1), 6);
    EXPECT_EQ(q.matrix(3, 1), 70);
}

TEST_F(VectorLoad, BitmapFillsFindOnlyEarlierItems) {
    VectorSpriteSpec spec;
    spec.version = 8;
    VectorItemSpec before;
    before.kind = 2;
    before.id = 3;
    before.tpeIndex = 0;
    VectorStyleGroupSpec g;
    // The first fill names id 3, which stands before the shape; the second names id 9, which
    // stands after it and so cannot be found while the shape is read.
    g.fills = {VectorFillSpec::Bitmap(0, 3), VectorFillSpec::Bitmap(0, 9), VectorFillSpec{}};
    g.fills[2].type = 4; // an empty slot
    // Copied once the kind and texture entry of the first bitmap are set, so the two differ in id
    // alone.
    VectorItemSpec after = before;
    after.id = 9;
    spec.items = {before, VectorItemSpec::Shape(1, {g}), after};
    CSprite s;
    ASSERT_TRUE(Load(s, VectorSprite_Write(spec)));
    const VectorStyleGroup& group = s.vector->items[1].shape.styleGroups[0];
    ASSERT_EQ(group.fills.size(), 3u);
    // itemIndex is a position in the item list, not the id: id 3 is found at position 0.
    EXPECT_EQ(group.fills[0]->itemIndex, 0);
    EXPECT_EQ(group.fills[1]->itemIndex, -1) << "the bitmap comes after the shape";
    // An empty slot keeps its place as a null pointer, so the positions of the fills still match
    // the file and code that walks them has to expect null.
    EXPECT_EQ(group.fills[2], nullptr);
    EXPECT_EQ(s.vector->items[0].bitmap.tpeIndex, 0);
    EXPECT_EQ(s.vector->items[0].bitmap.textureId, -1);
}

TEST_F(VectorLoad, SizesAndCullingRadiiOfBothLayouts) {
    // No masks: the size is the timeline's right and bottom bounds (pixels), truncated.
    VectorSpriteSpec spec = OneShape(8);
    spec.bounds = {0, 2014, 0, 1004}; // 100.7 by 50.2 pixels
    CSprite s;
    s.fromData = 0;
    // Data and size come from two separate writes of the same spec, which have equal bytes. The
    // temporary behind the pointer lives until the whole call has returned.
    ASSERT_TRUE(s.LoadVectorShapes(VectorSprite_Write(spec).data(), VectorSprite_Write(spec).size(), 10, 10, nullptr));
    EXPECT_EQ(s.width, 100);
    EXPECT_EQ(s.height, 50);
    EXPECT_EQ(s.collisionKind, kSpriteCollision_Box);
    EXPECT_EQ(s.frameCount, 1);

    // Origin (10, 10), box 0, 0, 100, 50: trunc(sqrt(90² + 40²)) = 98 in the first layout.
    spec.bounds = {0, 2000, 0, 1000};
    // 2000 by 1000 twentieths is the 100 by 50 pixel box. Its corner farthest from the origin is
    // (100, 50), at a distance of about 98.49.
    const std::vector<uint8_t> first = VectorSprite_Write(spec);
    CSprite a;
    a.fromData = 0;
    ASSERT_TRUE(a.LoadVectorShapes(first.data(), first.size(), 10, 10, nullptr));
    EXPECT_EQ(a.cullRadius, 98);
    EXPECT_EQ(a.originX, 10);
    EXPECT_FLOAT_EQ(a.bboxRight, 100);
    EXPECT_FLOAT_EQ(a.bboxBottom, 50);

    // The second layout rounds up first: 99; without masks its size is right - left by bottom - top.
    VectorMeshSpec mesh;
    // These bounds are in whole pixels, so 100 stands here where the first layout needs 2000.
    mesh.bounds = {0, 100, 0, 50};
    mesh.groups = {VectorStyleGroupSpec::One(VectorFillSpec::Solid(0xFFFFFFFF), VectorSubshape_Rect(0, 0, 100, 50, 0))};
    const std::vector<uint8_t> second = VectorMesh_Write(mesh);
    CSprite b;
    b.fromData = 0;
    ASSERT_TRUE(b.LoadVectorMesh(second.data(), second.size(), 10, 10, nullptr));
    EXPECT_EQ(b.cullRadius, 99);
    EXPECT_EQ(b.width, 100);
    EXPECT_EQ(b.height, 50);
    EXPECT_EQ(b.frameCount, 1);
    ASSERT_NE(b.vector->mesh, nullptr);
    // The second layout yields the four fringe edges with no version set in the spec.
    EXPECT_EQ(b.vector->mesh->shape.styleGroups[0].subshapes[0].FringeEdgeCount(), 4u);
}

TEST_F(VectorLoad, RunLengthMasks) {
    // 0xFF then 0x7F over a box of one byte by 32 rows: 128 bits set, then 128 clear.
    CSprite s;
    // The box edges are inclusive: 0 to 7 is eight bits, one byte a row, and 0 to 31 is 32 rows,
    // 256 bits in all. In a coded byte the top bit is the value and the low seven bits are the run
    // length less one, so 0xFF is 128 set bits.
    s.collisionKind = kSpriteCollision_Mask;
    s.bboxLeft = 0;
    s.bboxTop = 0;
    s.bboxRight = 7;
    s.bboxBottom = 31;
    const uint8_t coded[2] = {0xFF, 0x7F};
    const uint8_t* masks[1] = {coded};
    const int32_t lengths[1] = {2};
    s.DecodeVectorMasks(masks, lengths, 1);
    ASSERT_EQ(s.masks.size(), 1u);
    ASSERT_EQ(s.masks[0].size(), 32u);
    for (size_t i = 0; i < 32; ++i)
        EXPECT_EQ(s.masks[0][i], i < 16 ? 0xFF : 0x00) << i;
    EXPECT_TRUE(s.masksBuilt);
    // Row 15 is the last of the 16 set rows (128 bits at 8 a row) and row 16 the first clear one.
    EXPECT_TRUE(s.MaskPoint(3, 15, s.GetMask(0)));
    EXPECT_FALSE(s.MaskPoint(3, 16, s.GetMask(0)));

    // A coded mask too short to describe the box gives that frame no mask.
    const int32_t shortLength[1] = {1};
    // With a length of 1 only the 0xFF is seen, which covers 128 of the 256 bits.
    s.DecodeVectorMasks(masks, shortLength, 1);
    // The list still has one entry for the frame, now empty, so frame numbers keep matching and
    // the mask decoded before is gone.
    ASSERT_EQ(s.masks.size(), 1u);
    EXPECT_TRUE(s.masks[0].empty());

    // Through the writer: a first-layout file with a mask, loaded at run time, covers its own bounds.
    VectorSpriteSpec spec = OneShape(8);
    spec.bounds = {0, 140, 0, 60}; // 7 by 3 pixels: a box of 8 x 4 bits
    // One byte for each of the four rows, all different, so a shifted or reordered row would show.
    std::vector<uint8_t> mask = {0xF0, 0x0F, 0xFF, 0x81};
    spec.masks = {VectorMask_Encode(mask)};
    spec.maskWidth = 8;
    spec.maskHeight = 4;
    CSprite f;
    f.fromData = 0;
    ASSERT_TRUE(Load(f, VectorSprite_Write(spec)));
    EXPECT_EQ(f.collisionKind, kSpriteCollision_Mask);
    // The width is that of the mask's box, 0 to 7 inclusive, and not the 7 pixels that the bounds
    // alone would give.
    EXPECT_EQ(f.width, 8);
    ASSERT_EQ(f.masks.size(), 1u);
    EXPECT_EQ(f.masks[0], mask);
}

TEST_F(VectorLoad, DataThatDoNotFitFailWithTheirReason) {
    const std::vector<uint8_t> good = VectorSprite_Write(OneShape(8));
    // Every truncation fails, and none reads past the end (the sanitizers watch this).
    for (size_t n = 4; n < good.size(); n += 4) {
        // A copy of exactly n bytes rather than a shorter length on the good data, so that a read
        // past the cut leaves the allocation and the sanitizers can see it.
        std::vector<uint8_t> cut(good.begin(), good.begin() + long(n));
        CSprite s;
        std::string why;
        EXPECT_FALSE(s.LoadVectorShapes(cut.data(), cut.size(), 0, 0, &why)) << n;
        EXPECT_FALSE(why.empty()) << n;
        // A failed load leaves no half-read vector data on the sprite.
        EXPECT_EQ(s.vector, nullptr) << n;
    }
    CSprite s;
    // No data and no place for the reason: the load has to fail without writing through the null
    // error pointer.
    EXPECT_FALSE(s.LoadVectorShapes(nullptr, 0, 0, 0, nullptr));
    // Counts far beyond the data.
    std::string why;
    EXPECT_FALSE(Load(s, Words({0x80000000u, 8, 0x7FFFFFFF}), &why));
    EXPECT_NE(why.find("item count"), std::string::npos) << why;
    // The table length claims almost 2 GB while a single word follows it.
    EXPECT_FALSE(Load(s, Words({0x7FFFFFF0u, 0}), &why));
    // Five zero words, then a style group count with all bits set, which is -1 when read as
    // signed.
    const std::vector<uint8_t> mesh = Words({0, 0, 0, 0, 0, 0xFFFFFFFFu});
    EXPECT_FALSE(s.LoadVectorMesh(mesh.data(), mesh.size(), 0, 0, &why));
}

// The hooks return references, so the strings need storage that outlives each call. Static members
// give that, and lambdas without captures can name them.
struct ZqsAreas {
    static inline std::string game, save;
};

TEST_F(VectorLoad, ZqsFilesLoadFromTheSaveAreaOrTheGameFolder) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const fs::path root = fs::temp_directory_path() / ("tavell_vector_zqs_" + std::to_string(getpid()));
    fs::create_directories(root / "game");
    fs::create_directories(root / "save");
    // The hooks are global and are put back at the end. The checks in between are EXPECT, not
    // ASSERT, because an ASSERT would return early and leave later tests with hooks to deleted
    // folders.
    const FileHooks savedHooks = g_FileHooks;
    ZqsAreas::game = (root / "game").string() + "/";
    ZqsAreas::save = (root / "save").string() + "/";
    g_FileHooks.gameDirectory = []() -> const std::string& { return ZqsAreas::game; };
    g_FileHooks.saveArea = []() -> const std::string& { return ZqsAreas::save; };
    auto write = [](const fs::path& p, const std::vector<uint8_t>& bytes) {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    // The save area's copy has two frames and the game folder's has one, so the frame count tells
    // which file was opened.
    VectorSpriteSpec two = OneShape(8);
    two.frames.push_back(two.frames[0]);
    write(root / "game" / "shape.zqs", VectorSprite_Write(OneShape(8)));
    write(root / "game" / "both.ZQS", VectorSprite_Write(OneShape(8)));
    write(root / "save" / "both.ZQS", VectorSprite_Write(two));
    // Three bytes do not even fill the header's first word.
    write(root / "game" / "bad.zqs", {1, 2, 3});

    CSprite s;
    EXPECT_TRUE(s.LoadVectorFile("shape.zqs", 3, 4));
    EXPECT_EQ(s.kind, kSpriteKind_Vector);
    EXPECT_EQ(s.originX, 3);
    EXPECT_EQ(s.originY, 4);
    EXPECT_EQ(s.frameCount, 1);
    EXPECT_EQ(s.bboxMode, kBBoxMode_Automatic);
    CSprite saved;
    EXPECT_TRUE(saved.LoadVectorFile("both.ZQS", 0, 0));
    EXPECT_EQ(saved.frameCount, 2) << "the save area comes first";
    // A name with no file, a file too short to read, and a path that climbs out of both folders.
    // Each has to fail and leave the new sprite's kind as it was.
    for (const char* name : {"none.zqs", "bad.zqs", "../outside.zqs"}) {
        CSprite missing;
        EXPECT_FALSE(missing.LoadVectorFile(name, 0, 0)) << name;
        EXPECT_EQ(missing.kind, kSpriteKind_Bitmap) << name;
    }
    g_FileHooks = savedHooks;
    fs::remove_all(root);
}

} // namespace

#include "game/SPRT.h"
#include "tests/game/GameDataTest.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"

namespace {

// Loads whole game files rather than bare vector data, with the sprite chunk's reader registered
// on top of what the base fixture sets up.
class VectorChunk : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Sprite_RegisterChunk();
    }
};

TEST_F(VectorChunk, VectorDataThatDoNotFitFailTheLoad) {
    for (int32_t kind : {1, 3}) {
        GameDataWriter w;
        SpriteSpec s;
        s.name = "spr_bad_vector";
        s.kind = kind;
        s.vectorVersion = 0;
        // Kind 1 takes the first layout, with an item count far too large; kind 3 takes the
        // second, where the sixth word is the style group count.
        s.vectorData = kind == 1 ? Words({0x80000000u, 8, 0x7FFFFFFF}) : Words({0, 0, 0, 0, 0, 0x7FFFFFFF});
        SpriteChunk_Add(w, TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, 0)}), {s});
        // Output printed during the load is captured and dropped; the reason is read from
        // GameData_FailText instead. The capture has to end before the next pass starts another,
        // since gtest allows one at a time.
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Load(w)) << kind;
        testing::internal::GetCapturedStdout();
        const std::string text = GameData_FailText();
        EXPECT_NE(text.find("SPRT"), std::string::npos) << text;
        EXPECT_NE(text.find(kind == 1 ? "item count" : "style group count"), std::string::npos) << text;
    }
}

} // namespace

namespace {

TEST_F(VectorChunk, TheFuzzerSeedsLoadTheirVectorSprites) {
    // Counted over all the seeds, so the test cannot pass because no seed held a vector sprite. A
    // seed that gains or loses one needs the total at the end changed.
    size_t vectors = 0;
    for (const std::vector<uint8_t>& seed : SpriteChunk_SeedFiles()) {
        testing::internal::CaptureStdout();
        const bool ok = Load(seed);
        testing::internal::GetCapturedStdout();
        ASSERT_TRUE(ok) << GameData_FailText();
        // The table is global, so its sprites are looked at before the next seed is loaded. Null
        // slots are skipped.
        for (CSprite* s : g_SpriteTable.items)
            if (s && (s->kind == kSpriteKind_Vector || s->kind == kSpriteKind_Vector2)) {
                ASSERT_NE(s->vector, nullptr);
                // A timeline comes from the first layout and a mesh from the second; either will
                // do here.
                EXPECT_TRUE(s->vector->timeline || s->vector->mesh);
                EXPECT_FALSE(s->masks.empty()) << s->name;
                ++vectors;
            }
    }
    EXPECT_EQ(vectors, 5u);
}

} // namespace
