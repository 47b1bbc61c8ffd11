// The sprite chunk read through the loader: each entry layout and kind, frames with and without images, masks for
// all frames or one per frame, the culling radius, skeleton texts, nine-slice and sequence blocks, the names and the
// table's run-time operations, and malformed entries that fail the load with a line saying what did not fit.
#include <functional>

#include "game/SPRT.h"
#include "graphics/TPE.h"
#include "sprites/CSprite.h"
#include "sprites/NineSlice.h"
#include "sprites/SkeletonSprite.h"
#include "sprites/SpriteTable.h"
#include "sprites/VectorSprite.h"
#include "tests/game/GameDataTest.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/VectorSpriteWriter.h"

namespace {

// Shared fixture: each test describes sprites as SpriteSpec values, has a GameDataWriter turn them
// into game data, loads that through the real loader, then inspects the result with Sprite_Data.
// GoogleTest builds a fresh fixture for each TEST_F, so the chunk is registered again before every
// test.
class SpriteChunk : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        Sprite_RegisterChunk();
    }
    // A writer with four 8 x 8 entries on one page.
    static TexturePageEntries Entries(GameDataWriter& w) {
        // Frame numbers in the specs index this list. Entry 1 is the one at x = 8, y = 0, which
        // the layout test uses to recognise the entry it got back.
        return TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 8, 8, 0), TPESpec::Rect(8, 0, 8, 8, 0),
                                          TPESpec::Rect(0, 8, 8, 8, 0), TPESpec::Rect(8, 8, 8, 8, 0)});
    }
    // The page entries go into the same writer before SpriteChunk_Add runs, because Entries(w) is
    // evaluated as its argument; the sprites can then refer to them. The load result is returned
    // rather than asserted, so callers can add the failure text.
    bool LoadSprites(const std::vector<SpriteSpec>& sprites) {
        GameDataWriter w;
        SpriteChunk_Add(w, Entries(w), sprites);
        return Load(w);
    }
};

TEST_F(SpriteChunk, EveryLayoutGivesItsFramesKindAndPlayback) {
    struct Case {
        const char* what;
        int32_t layout;
        int32_t kind;
        float speed;
        int32_t speedType;
    };
    // For the last three rows the layout value is the version number itself. Speeds and speed
    // types vary there, so a reader that ignored the stored playback fields and kept 30 and 0
    // would be noticed.
    const Case cases[] = {
        {"the count at byte 56", kSpriteLayout_CountAt56, 0, 30, 0},
        {"a zero marker, the count after it", kSpriteLayout_ZeroMarker, 0, 30, 0},
        {"extended, version 1", 1, 0, 12.5f, 1},
        {"extended, version 2", 2, 0, 7, 0},
        {"extended, version 3", 3, 0, 60, 1},
    };
    for (const Case& c : cases) {
        // Five frames, with -1 in the third place standing for a frame without an image. That
        // frame still counts: frameCount is 5 and tpes[2] is null.
        SpriteSpec s = SpriteSpec::Bitmap("spr_case", 8, 8, {0, 1, -1, 2, 3});
        s.layout = c.layout;
        s.speed = c.speed;
        s.speedType = c.speedType;
        s.originX = 3;
        s.originY = 2;
        // A failed ASSERT leaves the whole test, so later layouts are not tried; the EXPECT lines
        // below let the loop go on.
        ASSERT_TRUE(LoadSprites({s})) << c.what << ": " << GameData_FailText();
        const CSprite* got = Sprite_Data(0);
        ASSERT_NE(got, nullptr) << c.what;
        EXPECT_EQ(got->frameCount, 5) << c.what;
        EXPECT_EQ(got->kind, c.kind) << c.what;
        EXPECT_EQ(got->speed, c.speed) << c.what;
        EXPECT_EQ(got->speedType, c.speedType) << c.what;
        ASSERT_EQ(got->tpes.size(), 5u) << c.what;
        EXPECT_NE(got->tpes[0], nullptr);
        EXPECT_EQ(got->tpes[2], nullptr) << c.what << ": a zero offset is a frame without image";
        EXPECT_EQ(got->tpes[1]->x, 8) << c.what << ": the entry is used in place";
        EXPECT_FALSE(got->ownsTPEs);
        EXPECT_TRUE(got->fromData);
        EXPECT_EQ(got->originX, 3);
        // The farthest corner of the 8 x 8 rectangle from (3, 2): (8, 8), sqrt(25 + 36) rounded up.
        EXPECT_EQ(got->cullRadius, 8) << c.what;
        // GetTexture hands back the entry's address as an integer, hence the cast. With five
        // frames, -1 wraps to index 4.
        EXPECT_EQ(got->GetTexture(-1), reinterpret_cast<intptr_t>(got->tpes[4])) << "frame -1 is the last";
    }
}

TEST_F(SpriteChunk, TheHeaderFieldsAndTheBoxComeFromTheEntry) {
    // The four box edges 2, 3, 13 and 9 all differ from one another and from the 16 x 12 size, so
    // two swapped fields cannot pass unnoticed.
    SpriteSpec s = SpriteSpec::Bitmap("spr_box", 16, 12, {0});
    s.bboxLeft = 2;
    s.bboxTop = 3;
    s.bboxRight = 13;
    s.bboxBottom = 9;
    s.transparent = false;
    s.smooth = true;
    s.preload = false;
    s.bboxMode = 2;
    s.collisionKind = 2;
    ASSERT_TRUE(LoadSprites({s}));
    const CSprite* got = Sprite_Data(0);
    EXPECT_EQ(got->width, 16);
    EXPECT_EQ(got->height, 12);
    EXPECT_EQ(got->bboxLeft, 2);
    EXPECT_EQ(got->bboxTop, 3);
    EXPECT_EQ(got->bboxRight, 13);
    EXPECT_EQ(got->bboxBottom, 9);
    EXPECT_FALSE(got->transparent);
    EXPECT_TRUE(got->smooth);
    EXPECT_FALSE(got->preload);
    // The spec holds the raw number 2 for both the box mode and the collision kind. Comparing with
    // the named constants ties the stored numbers to the enums, so renumbering either enum breaks
    // this test.
    EXPECT_EQ(got->bboxMode, kBBoxMode_Manual);
    EXPECT_EQ(got->collisionKind, kSpriteCollision_RotatedRect);
}

TEST_F(SpriteChunk, OneMaskServesEveryFrameAndOnePerFrameEachItsOwn) {
    // Nine pixels is the smallest width that needs a second byte per row: columns 0 to 7 fill the
    // first byte and column 8 starts the next. Two rows of two bytes give the 4 bytes expected
    // below.
    SpriteSpec shared = SpriteSpec::Bitmap("spr_shared", 9, 2, {0, 1, 2, 3});
    shared.masks = {SpriteMask_Make(shared, [](int32_t x, int32_t) { return x == 8; })};
    SpriteSpec perFrame = SpriteSpec::Bitmap("spr_each", 9, 2, {0, 1, 2});
    // Frame f is solid only in column f, so looking up column f in another frame's mask gives
    // false and a mix-up of masks shows.
    for (int32_t f = 0; f < 3; ++f)
        perFrame.masks.push_back(SpriteMask_Make(perFrame, [f](int32_t x, int32_t) { return x == f; }));
    SpriteSpec none = SpriteSpec::Bitmap("spr_none", 9, 2, {0});
    ASSERT_TRUE(LoadSprites({shared, perFrame, none})) << GameData_FailText();
    const CSprite* a = Sprite_Data(0);
    EXPECT_EQ(a->MaskRowBytes(), 2u) << "a 9-pixel row takes two bytes";
    EXPECT_EQ(a->MaskBytes(), 4u);
    EXPECT_FALSE(a->perFrameMasks);
    for (int32_t f = 0; f < 4; ++f) {
        EXPECT_EQ(a->GetMask(f), a->GetMask(0));
        // Column 8 and column 7 lie on either side of the byte boundary, and row 1 also makes the
        // lookup step over the first row's two bytes.
        EXPECT_TRUE(a->MaskPoint(8, 1, a->GetMask(f)));
        EXPECT_FALSE(a->MaskPoint(7, 1, a->GetMask(f)));
    }
    const CSprite* b = Sprite_Data(1);
    EXPECT_TRUE(b->perFrameMasks);
    for (int32_t f = 0; f < 3; ++f)
        EXPECT_TRUE(b->MaskPoint(f, 0, b->GetMask(f))) << "frame " << f;
    EXPECT_EQ(b->GetMask(-1), b->GetMask(2)) << "frame -1 takes the last mask";
    EXPECT_FALSE(b->MaskPoint(9, 0, b->GetMask(0))) << "outside the box";
    EXPECT_EQ(Sprite_Data(2)->GetMask(0), nullptr);
    // A null mask has to be answered before the box test; otherwise the point (-50, 50) would be
    // reported as not solid.
    EXPECT_TRUE(Sprite_Data(2)->MaskPoint(-50, 50, nullptr)) << "no mask: solid even outside the box";
}

TEST_F(SpriteChunk, VectorSkeletonNineSliceAndSequenceBlocksAreKeptForTheirCode) {
    SpriteSpec vector;
    vector.name = "spr_vector";
    vector.kind = 1;
    vector.vectorVersion = 8;
    vector.vectorTextures = {1, -1};
    VectorSpriteSpec frames;
    frames.items = {VectorItemSpec::Shape(
        1, {VectorStyleGroupSpec::One(VectorFillSpec::Solid(0xFF0000FF), VectorSubshape_Rect(0, 0, 160, 160, 0))})};
    // Two frames, the second with nothing placed in it. An empty frame still counts, so frameCount
    // must come out as 2.
    frames.frames = {VectorFrameSpec::Of({VectorPlacementSpec::Of(0, 1)}), VectorFrameSpec::Of({})};
    frames.bounds = {0, 160, 0, 160};
    vector.vectorData = VectorSprite_Write(frames);
    // The copy is taken after vectorData is filled and keeps the texture list {1, -1}. Version 0
    // is what makes the loaded tpes empty, not an empty spec.
    SpriteSpec shape = vector;
    shape.name = "spr_shape";
    shape.kind = 3;
    shape.vectorVersion = 0; // no texture list below version 1
    VectorMeshSpec mesh;
    mesh.bounds = {0, 8, 0, 4};
    mesh.groups = frames.items[0].groups;
    shape.vectorData = VectorMesh_Write(mesh);
    SpriteSpec skeleton;
    skeleton.name = "spr_skeleton";
    skeleton.kind = 2;
    skeleton.skeletonTextures = {0};
    skeleton.skeletonJson = "{\"bones\":[]}";
    skeleton.atlasText = "atlas.png\n";
    skeleton.atlasPages = {{64, 32, 1}};
    // Shares the textures, atlas and page with the first skeleton. Its JSON names a parent bone
    // "b" that does not exist, so the skeleton data cannot be built although the sprite itself
    // loads.
    SpriteSpec old = skeleton;
    old.name = "spr_skeleton_v1";
    old.skeletonVersion = 1;
    old.pageImage = {1, 2, 3};
    old.skeletonJson = "{\"bones\":[{\"name\":\"a\",\"parent\":\"b\"}]}";
    SpriteSpec sliced = SpriteSpec::Bitmap("spr_sliced", 8, 8, {0});
    sliced.nineSlice = sliced.sliceEnabled = true;
    sliced.sliceLeft = 1;
    sliced.sliceTop = 2;
    sliced.sliceRight = 3;
    sliced.sliceBottom = 4;
    sliced.tileModes[4] = 1;
    sliced.sequence = {SpriteSequence_Spec({0}, 1, 30, 0, 1)};
    // The skeleton error is printed during the load, so capturing must start before it. The text
    // is fetched straight afterwards and checked further down.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(LoadSprites({vector, shape, skeleton, old, sliced})) << GameData_FailText();
    const std::string out = testing::internal::GetCapturedStdout();

    const CSprite* v = Sprite_Data(0);
    ASSERT_NE(v->vector, nullptr);
    EXPECT_EQ(v->vector->version, 8);
    ASSERT_EQ(v->tpes.size(), 2u);
    EXPECT_NE(v->tpes[0], nullptr);
    EXPECT_EQ(v->tpes[1], nullptr);
    // Kind 1 fills the timeline and kind 3 fills the mesh; both hang off the same vector member,
    // so code using it must check which one is set.
    ASSERT_NE(v->vector->timeline, nullptr);
    EXPECT_EQ(v->frameCount, 2);
    EXPECT_EQ(v->vector->items.size(), 1u);
    // The result is -1 even though tpes[0] is set: those entries belong to the vector data and are
    // not frames.
    EXPECT_EQ(v->GetTexture(0), -1) << "vector sprites have no frame textures";
    const CSprite* sh = Sprite_Data(1);
    EXPECT_TRUE(sh->tpes.empty());
    ASSERT_NE(sh->vector->mesh, nullptr);
    EXPECT_EQ(sh->frameCount, 1);
    EXPECT_EQ(sh->vector->mesh->shape.styleGroups.size(), 1u);

    for (int32_t i : {2, 3}) {
        const CSprite* k = Sprite_Data(i);
        // The frame count of a skeleton sprite is a fixed constant, not a number taken from its
        // entry.
        EXPECT_EQ(k->frameCount, kSkeletonFrameCount);
        ASSERT_NE(k->skeleton, nullptr);
        EXPECT_EQ(k->skeleton->json, i == 2 ? "{\"bones\":[]}" : old.skeletonJson) << "the texts are unscrambled";
        EXPECT_EQ(k->skeleton->atlasText, "atlas.png\n");
        ASSERT_EQ(k->skeleton->pages.size(), 1u);
        EXPECT_EQ(k->skeleton->pages[0].width, 64);
        EXPECT_EQ(k->skeleton->pages[0].third, 1u);
    }
    EXPECT_EQ(Sprite_Data(3)->skeleton->pages[0].image[0], 1) << "version 1: the page's image after the texts";
    EXPECT_NE(Sprite_Data(2)->skeleton->data, nullptr) << "the skeleton data is built";
    // A failed build leaves data null while the texts and pages stay available, so users of a
    // skeleton must test data before using it.
    EXPECT_EQ(Sprite_Data(3)->skeleton->data, nullptr);
    // Skeleton data that cannot be built: the line names the sprite and the reader's error, fenced by "!" lines.
    const std::string bang(77, '!');
    EXPECT_NE(out.find(bang + "\n" + bang + "\nSpine Error Detected: spr_skeleton_v1 - Parent bone not found: b\n"),
              std::string::npos)
        << out;
    // The " - " is part of the search because "spr_skeleton" is also the start of
    // "spr_skeleton_v1"; the bare name would match the expected error.
    EXPECT_EQ(out.find("spr_skeleton - "), std::string::npos) << out;

    const CSprite* n = Sprite_Data(4);
    ASSERT_NE(n->nineSlice, nullptr);
    EXPECT_EQ(n->nineSlice->left, 1);
    EXPECT_EQ(n->nineSlice->bottom, 4);
    EXPECT_TRUE(n->nineSlice->enabled);
    EXPECT_EQ(n->nineSlice->tileModes[4], 1);
    EXPECT_TRUE(n->nineSlice->ownedBySprite);
    EXPECT_TRUE(n->NineSliceEnabled());
    EXPECT_TRUE(n->HasSequence());
}

TEST_F(SpriteChunk, NamesHolesAndTheTableOperations) {
    // An absent sprite still takes up its slot, which is why spr_c is found at index 2 and not 1.
    SpriteSpec hole;
    hole.present = false;
    ASSERT_TRUE(LoadSprites({SpriteSpec::Bitmap("spr_a", 8, 8, {0}), hole, SpriteSpec::Bitmap("spr_c", 8, 8, {1, 2})}));
    ASSERT_EQ(g_SpriteTable.items.size(), 3u);
    EXPECT_EQ(Sprite_Data(1), nullptr);
    EXPECT_STREQ(Sprite_GetName(0), "spr_a");
    EXPECT_STREQ(Sprite_Data(2)->name, "spr_c");
    EXPECT_EQ(Sprite_Data(2)->index, 2);
    // An empty slot and an index out of range give the same placeholder text, so the name alone
    // cannot tell them apart.
    EXPECT_STREQ(Sprite_GetName(1), "<undefined>");
    EXPECT_STREQ(Sprite_GetName(-1), "<undefined>");
    EXPECT_EQ(Sprite_Find("spr_c"), 2);
    EXPECT_EQ(Sprite_Find("spr_b"), -1);

    // New sprites are appended under generated names; ids are not reused.
    const int32_t fresh = Sprite_CreateNew();
    EXPECT_EQ(fresh, 3);
    EXPECT_STREQ(Sprite_GetName(fresh), "__newsprite3");
    EXPECT_EQ(Sprite_Find("__newsprite3"), 3);
    EXPECT_EQ(Sprite_Data(fresh)->width, 1);
    // A copy of a sprite whose frames stay on the game data's pages shares its entries (no pages are loaded here).
    const int32_t copy = Sprite_Duplicate(2);
    ASSERT_EQ(copy, 4);
    const CSprite* c = Sprite_Data(copy);
    EXPECT_EQ(c->frameCount, 2);
    // This compares the pointers themselves: the copy refers to the very same entries. Its name
    // and index, however, come from its own slot 4, not from the source.
    EXPECT_EQ(c->tpes, Sprite_Data(2)->tpes);
    EXPECT_STREQ(c->name, "__newsprite4");
    EXPECT_EQ(c->index, 4);
    EXPECT_EQ(Sprite_Duplicate(1), -1) << "an empty slot";
    EXPECT_EQ(Sprite_Duplicate(99), -1);

    // Deleting empties the slot without removing it, so other ids keep their meaning. The size
    // stays 5 and the next new sprite gets 5, not the freed 2.
    EXPECT_TRUE(Sprite_Delete(2));
    EXPECT_FALSE(Sprite_Delete(2)) << "already empty";
    EXPECT_FALSE(Sprite_Delete(-3));
    EXPECT_STREQ(Sprite_GetName(2), "<undefined>");
    EXPECT_EQ(Sprite_Find("spr_c"), -1);
    EXPECT_EQ(g_SpriteTable.items.size(), 5u) << "the count stays";
    EXPECT_EQ(Sprite_CreateNew(), 5);
}

TEST_F(SpriteChunk, EntriesThatDoNotFitTheChunkFailTheLoad) {
    // The file offset of sprite 0's entry and of its fields, found from the written chunk.
    struct Case {
        const char* what;
        const char* expect;
        std::function<void(std::vector<uint8_t>& file, uint32_t chunk, uint32_t entry)> corrupt;
    };
    // Positions past e + 88 depend on the sprite having one frame: the count is at 84, its single
    // entry offset at 88, so the mask count follows at 92. The value 0x7FFFFFF0 is still positive
    // as a signed number but far past the end, while 0x80000000 reads as negative.
    const Case cases[] = {
        {"a sprite count past the chunk", "sprite offsets", [](auto& f, uint32_t c, uint32_t) { PutU32(f, c, 5000); }},
        {"an entry past the chunk", "lies outside",
         [](auto& f, uint32_t c, uint32_t) { PutU32(f, c + 4, 0x7FFFFFF0u); }},
        {"a name past the file", "name", [](auto& f, uint32_t, uint32_t e) { PutU32(f, e, 0x7FFFFFF0u); }},
        {"a frame count past the chunk", "frame count",
         [](auto& f, uint32_t, uint32_t e) { PutU32(f, e + 84, 100000); }},
        {"a negative frame count", "frame count",
         [](auto& f, uint32_t, uint32_t e) { PutU32(f, e + 84, 0x80000000u); }},
        {"a frame entry past the file", "texture page entry",
         [](auto& f, uint32_t, uint32_t e) { PutU32(f, e + 88, 0x7FFFFFF0u); }},
        {"a mask count past the chunk", "masks", [](auto& f, uint32_t, uint32_t e) { PutU32(f, e + 92, 3000); }},
        {"a box whose masks do not fit", "masks", [](auto& f, uint32_t, uint32_t e) { PutU32(f, e + 16, 5000); }},
        {"a kind that is none", "kind", [](auto& f, uint32_t, uint32_t e) { PutU32(f, e + 64, 9); }},
        {"a nine-slice block past the file", "nine-slice",
         [](auto& f, uint32_t, uint32_t e) { PutU32(f, e + 80, 0x7FFFFFF0u); }},
        {"a sequence block past the file", "sequence",
         [](auto& f, uint32_t, uint32_t e) { PutU32(f, e + 76, 0x7FFFFFF0u); }},
    };
    for (const Case& c : cases) {
        // The file is rebuilt for every case, so damage from one case cannot cause the failure
        // expected in the next.
        GameDataWriter w;
        SpriteSpec s = SpriteSpec::Bitmap("spr_bad", 8, 8, {0});
        // One solid mask gives the mask cases real mask data to disagree with.
        s.masks = {SpriteMask_Solid(s)};
        SpriteChunk_Add(w, Entries(w), {s});
        std::vector<uint8_t> f = w.Build();
        // The added 8 steps over the chunk's header to the sprite count. The offset of the first
        // entry follows it and is counted from the start of the file, so it indexes f directly.
        const uint32_t chunk = w.ChunkOffset("SPRT") + 8;
        const uint32_t entry = GetU32(f, chunk + 4);
        c.corrupt(f, chunk, entry);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(Load(f)) << c.what;
        // Ends the capture and drops the output, keeping expected load errors out of the test log.
        testing::internal::GetCapturedStdout();
        const std::string text = GameData_FailText();
        // The message must name the chunk as well as the failed part, so a load that stops for
        // another reason does not count as a pass.
        EXPECT_NE(text.find("SPRT"), std::string::npos) << c.what << ": " << text;
        EXPECT_NE(text.find(c.expect), std::string::npos) << c.what << ": " << text;
    }
}

} // namespace
