// The tile tests against a tilemap element of the current room: point, box, ellipse and line forms over a map
// on an offset layer; a hit adds the map's ref to the list once; cells whose tile shows nothing in the element's
// frame are empty; a missing tileset raises the form's message, a missing collision sprite gives false; non-finite
// queries meet nothing. With a per-pixel collision sprite the precise forms (and the point and placement forms)
// meet only the set pixels of a slope tile, mirrored, flipped and turned; the tile corners of each transform.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ds/DSList.h"
#include "instances/CInstance.h"
#include "physics/CollisionTargets.h"
#include "physics/TilemapPlace.h"
#include "rooms/CRoom.h"
#include "rooms/CTileset.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "script/RefHandle.h"
#include "sprites/CSprite.h"
#include "tests/script/ErrorCapture.h"
#include "tests/sprites/MaskSprite.h"
#include "tools/lib/TestRoom.h"

namespace {

// A w x h sprite with one frame whose mask is set where solid says, of the per-pixel kind unless given another.
void MakeMaskSprite(CSprite* s, int32_t w, int32_t h, bool (*solid)(int32_t, int32_t),
                    int32_t kind = kSpriteCollision_Mask) {
    MaskSprite_Fill(s, w, h, solid);
    s->collisionKind = kind;
}

class TilemapCollisionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        LayerPools_Init();
        room = Room_New();
        TestRoom_SetCurrent(room);
        tileset.tile_width = tileset.tile_height = 8;
        tileset.tile_columns = 2;
        tileset.tile_count = 3;
        tileset.frame_count = 2;
        tileset.frames = {0, 0, 1, 1, 2, 0};  // tile 2 shows nothing in frame 1
        // The collision sprite: a box-kind sprite, so every pixel of a shown tile counts; 16 x 16, two tiles a row.
        MakeMaskSprite(&solid, 16, 16, [](int32_t, int32_t) { return true; }, kSpriteCollision_Box);
        // Sprite 1: image 0 empty, image 1 a slope whose lower-left half (x <= y in the tile) is set.
        MakeMaskSprite(&slope, 16, 8, [](int32_t x, int32_t y) { return x >= 8 && x - 8 <= y; });
        g_SpriteTable.items = {&solid, &slope};
        tileset.collisionSprite = 0;
        g_TilesetTable.items = {&tileset};
        g_TilesetTable.names = {"ts"};
        // A 4 x 3 map of 8-pixel cells on a layer at x 10: tile 1 at (1, 0), tile 2 mirrored at (3, 2).
        layer = Room_CreateLayer(room, 0, "tiles", kLayerType_Room);
        layer->x = 10;
        cells.assign(12, 0);
        cells[1] = 1;
        cells[11] = 2 | kTileMirror;
        map = LayerElementPool_AllocTilemap();
        map->tileset = 0;
        map->width = 4;
        map->height = 3;
        map->cells = static_cast<uint32_t*>(MemoryManager::AllocChecked(sizeof(uint32_t) * 12, __FILE__, __LINE__, true));
        std::copy(cells.begin(), cells.end(), map->cells);
        ref = RefHandle_Make(REF_Tilemap, uint32_t(Layer_AddElement(room, layer, map, false)));
    }
    void TearDown() override {
        g_TilesetTable.items.clear();
        g_TilesetTable.names.clear();
        g_SpriteTable.items.clear();
        KeptRooms.items[0] = nullptr;
        RoomList_Resize(&KeptRooms, 0);
        g_CurrentRoomIndex = -1;
        Room_Delete(room);
        LayerList_Clear(&KeptUILayers);
    }
    CRoom* room = nullptr;
    CLayer* layer = nullptr;
    CLayerTilemapElement* map = nullptr;
    CTileset tileset;
    CSprite solid, slope;
    std::vector<uint32_t> cells;
    uint64_t ref = 0;
};

TEST_F(TilemapCollisionTest, TheFormsMeetOnlyCellsThatShowATile) {
    struct Case {
        const char* what;
        char form;  // p point, r box, e ellipse, l line
        float x1, y1, x2, y2;
        bool hit;
    };
    const Case cases[] = {
        {"a point on tile 1", 'p', 20, 3, 0, 0, true},
        {"a point on an empty cell", 'p', 12, 3, 0, 0, false},
        {"a point left of the layer's offset", 'p', 5, 3, 0, 0, false},
        {"a point on the map's right edge", 'p', 42, 20, 0, 0, false},
        {"a point on the mirrored tile 2", 'p', 41, 20, 0, 0, true},
        {"a box over empty cells", 'r', 10, 9, 17, 15, false},
        {"a box over tile 1's corner", 'r', 10, -10, 19, 1, true},
        {"a box whose right edge lies on tile 1's left edge", 'r', 10, 0, 18, 4, true},
        {"a box given right to left", 'r', 19, 1, 10, -10, true},
        {"the ellipse in that box misses the corner", 'e', 10, -10, 19, 1, false},
        {"an ellipse reaching into tile 1", 'e', 12, -10, 22, 2, true},
        {"a line through row 0", 'l', 0, 4, 60, 4, true},
        {"a line through row 1", 'l', 0, 12, 60, 12, false},
        {"a line through row 2, right to left", 'l', 60, 20, 0, 20, true},
        {"a line through row 2", 'l', 0, 20, 60, 20, true},
        {"a diagonal through tile 1", 'l', 10, 10, 30, -10, true},
        // 2^25 units long, so that a walk of fewer, longer steps would pass over tile 1 (x 18 to 26).
        {"a line of 33554432 units through row 0", 'l', -16777186, 4, 16777246, 4, true},
        {"a NaN box", 'r', NAN, 0, 40, 40, false},
        {"an infinite line", 'l', -INFINITY, 4, 60, 4, false},
    };
    for (const Case& c : cases) {
        DSList list;
        bool hit = false;
        switch (c.form) {
            case 'p': hit = Tilemap_PointPlace(c.x1, c.y1, ref, &list); break;
            case 'r': hit = Tilemap_CollisionRect(c.x1, c.y1, c.x2, c.y2, ref, &list, false, false); break;
            case 'e': hit = Tilemap_CollisionRect(c.x1, c.y1, c.x2, c.y2, ref, &list, false, true); break;
            default: hit = Tilemap_CollisionLine(c.x1, c.y1, c.x2, c.y2, ref, &list, false); break;
        }
        EXPECT_EQ(hit, c.hit) << c.what;
        ASSERT_EQ(list.Count(), hit ? 1 : 0) << c.what << ": one entry however many cells meet";
        if (hit) {
            EXPECT_EQ(list.At(0)->bits, ref) << c.what;
        }
    }
    // In frame 1 tile 2 shows nothing: its cell is empty.
    map->frame = 1.5f;
    EXPECT_FALSE(Tilemap_PointPlace(41, 20, ref, nullptr));
    EXPECT_FALSE(Tilemap_CollisionLine(0, 20, 60, 20, ref, nullptr, false));
    EXPECT_TRUE(Tilemap_PointPlace(20, 3, ref, nullptr));
}

TEST_F(TilemapCollisionTest, AMissingTilesetOrElementGivesFalse) {
    EXPECT_FALSE(Tilemap_PointPlace(20, 3, RefHandle_Make(REF_Tilemap, 999), nullptr)) << "no such element";
    ErrorCapture errors;
    map->tileset = 4;
    EXPECT_FALSE(Tilemap_CollisionRect(0, 0, 50, 50, ref, nullptr, false, false));
    EXPECT_NE(errors.Take().find("Tilemap_CollisionRect() - could not find tileset for this map"), std::string::npos);
    EXPECT_FALSE(Tilemap_CollisionLine(0, 0, 50, 50, ref, nullptr, false));
    EXPECT_NE(errors.Take().find("Tilemap_CollisionLine() - could not find tileset for this map"), std::string::npos);
    EXPECT_FALSE(Tilemap_PointPlace(20, 3, ref, nullptr));
    EXPECT_NE(errors.Take().find("Tilemap_PointPlace() - could not find tileset for this map"), std::string::npos);
    // A tileset whose collision sprite is missing or has no frames: false, and no message.
    map->tileset = 0;
    for (int32_t sprite : {-1, 7}) {
        tileset.collisionSprite = sprite;
        EXPECT_FALSE(Tilemap_PointPlace(20, 3, ref, nullptr)) << sprite;
        EXPECT_FALSE(Tilemap_CollisionRect(0, 0, 50, 50, ref, nullptr, false, false)) << sprite;
    }
    tileset.collisionSprite = 0;
    solid.frameCount = 0;
    EXPECT_FALSE(Tilemap_CollisionLine(0, 4, 60, 4, ref, nullptr, false));
    EXPECT_EQ(errors.Take(), "");
}

TEST_F(TilemapCollisionTest, AnOrderedListSortsTilemapsByTheDistanceOfTheirElements) {
    // A second map of the same cells whose element lies 40 further right; a ref that names no element keeps the
    // key 0. From (60, 4) the keys are 3616, 416 and 0.
    CLayerTilemapElement* right = LayerElementPool_AllocTilemap();
    right->tileset = 0;
    right->x = 40;
    right->width = 4;
    right->height = 3;
    right->cells = static_cast<uint32_t*>(MemoryManager::AllocChecked(sizeof(uint32_t) * 12, __FILE__, __LINE__, true));
    std::copy(cells.begin(), cells.end(), right->cells);
    const uint64_t rightRef = RefHandle_Make(REF_Tilemap, uint32_t(Layer_AddElement(room, layer, right, false)));
    const uint64_t missing = RefHandle_Make(REF_Tilemap, 999);
    for (const bool ordered : {false, true}) {
        DSList collected, out;
        for (uint64_t r : {ref, rightRef, missing}) {
            const RValue v = RValue_Ref(r);
            collected.Add(&v);
        }
        ASSERT_EQ(FillList(&out, collected, 60, 4, ordered), 3);
        const std::vector<uint64_t> expected =
            ordered ? std::vector<uint64_t>{missing, rightRef, ref} : std::vector<uint64_t>{ref, rightRef, missing};
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(out.At(i)->bits, expected[size_t(i)]) << "ordered " << ordered;
    }
}

TEST(TilemapTileCorners, MirrorFlipAndQuarterTurnsMoveTheCornersOfTheSpriteCell) {
    // The cell at column 2, row 1 of 8 x 4 tiles: x 16 .. 24, y 4 .. 8. Corners top-left, top-right,
    // bottom-right, bottom-left.
    struct Case {
        const char* what;
        uint32_t value;
        float quad[8];
    };
    const Case cases[] = {
        {"as it is", 5, {16, 4, 24, 4, 24, 8, 16, 8}},
        {"mirrored", 5 | kTileMirror, {24, 4, 16, 4, 16, 8, 24, 8}},
        {"flipped", 5 | kTileFlip, {16, 8, 24, 8, 24, 4, 16, 4}},
        {"mirrored and flipped: a half turn", 5 | kTileMirror | kTileFlip, {24, 8, 16, 8, 16, 4, 24, 4}},
        {"a quarter turn", 5 | kTileRotate, {16, 8, 16, 4, 24, 4, 24, 8}},
        {"three quarter turns", 5 | kTileRotate | 0x80000000u, {24, 4, 24, 8, 16, 8, 16, 4}},
        {"bit 31 alone turns nothing", 5 | 0x80000000u, {16, 4, 24, 4, 24, 8, 16, 8}},
        {"mirrored and turned", 5 | kTileMirror | kTileRotate, {24, 8, 24, 4, 16, 4, 16, 8}},
    };
    for (const Case& c : cases) {
        float quad[8];
        Tilemap_GetTileCorners(quad, 1, 2, 8, 4, c.value);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(quad[i], c.quad[i]) << c.what << ", coordinate " << i;
    }
}

TEST_F(TilemapCollisionTest, APerPixelCollisionSpriteMakesOnlyTheSetPixelsOfASlopeCount) {
    // Sprite 1 holds the slope as image 1, which tile 1 shows. Row 0 of the map: the slope as it is at column 0,
    // mirrored at 1, flipped at 2, turned a quarter at 3; row 1: turned with bit 31 set too (the global mask drops
    // it) at column 0. The layer is at x 10: column c spans 10 + 8c .. 18 + 8c.
    tileset.collisionSprite = 1;
    const uint32_t row0[4] = {1, 1 | kTileMirror, 1 | kTileFlip, 1 | kTileRotate};
    for (int c = 0; c < 12; ++c) map->cells[c] = c < 4 ? row0[c] : 0;
    map->cells[4] = 1 | kTileRotate | 0x80000000u;
    // Corners: 0 top left, 1 top right, 2 bottom right, 3 bottom left; the slope's diagonal joins the other two.
    struct Case {
        const char* what;
        int32_t column, row, full, empty;
    };
    const Case cases[] = {
        {"as it is", 0, 0, 3, 1},
        {"mirrored", 1, 0, 2, 0},
        {"flipped", 2, 0, 0, 2},
        {"turned a quarter clockwise", 3, 0, 0, 2},
        {"bit 31 masked away: one quarter turn, not three", 0, 1, 0, 2},
    };
    for (const Case& c : cases) {
        const float left = 10 + 8.0f * float(c.column), top = 8.0f * float(c.row);
        // The points 1.25 pixels in from each corner.
        const float in[4][2] = {{1.25f, 1.25f}, {6.75f, 1.25f}, {6.75f, 6.75f}, {1.25f, 6.75f}};
        for (const int32_t k : {c.full, c.empty}) {
            const float x = left + in[k][0], y = top + in[k][1];
            const bool full = k == c.full;
            const std::string what = std::string(c.what) + (full ? ", the full corner" : ", the empty corner");
            EXPECT_EQ(Tilemap_PointPlace(x, y, ref, nullptr), full) << what << ": point";
            EXPECT_EQ(Tilemap_CollisionRect(x - 1, y - 1, x + 1, y + 1, ref, nullptr, true, false), full)
                << what << ": box";
            EXPECT_EQ(Tilemap_CollisionRect(x + 1, y + 1, x - 1, y - 1, ref, nullptr, true, true), full)
                << what << ": ellipse, given backwards";
            EXPECT_EQ(Tilemap_CollisionLine(x + 1, y, x - 1, y, ref, nullptr, true), full) << what << ": line";
            EXPECT_TRUE(Tilemap_CollisionRect(x - 1, y - 1, x + 1, y + 1, ref, nullptr, false, false))
                << what << ": without precision the whole cell counts";
            EXPECT_TRUE(Tilemap_CollisionLine(x + 1, y, x - 1, y, ref, nullptr, false))
                << what << ": a line without precision";
        }
    }
    // A vertical line down the slope as it is (x 6.5 in the tile) meets it from row 6 on.
    EXPECT_TRUE(Tilemap_CollisionLine(16.5f, 0, 16.5f, 7.5f, ref, nullptr, true)) << "into the full half";
    EXPECT_FALSE(Tilemap_CollisionLine(16.5f, 0, 16.5f, 4, ref, nullptr, true)) << "only the empty half";

    // Placing a 2 x 2 box-kind instance sprite over the slope's corners.
    CSprite small;
    MakeMaskSprite(&small, 2, 2, [](int32_t, int32_t) { return true; }, kSpriteCollision_Box);
    g_SpriteTable.items.push_back(&small);
    CInstance inst(0, 0, 100001, -1, false);
    inst.sprite_index = 2;
    inst.instanceFlags |= kInstanceFlag_BBoxDirty;
    EXPECT_TRUE(Tilemap_InstancePlace(&inst, 11, 5, ref, nullptr)) << "the full corner of the slope";
    EXPECT_FALSE(Tilemap_InstancePlace(&inst, 15, 1, ref, nullptr)) << "the empty corner";
    EXPECT_TRUE(Tilemap_InstancePlace(&inst, 23, 5, ref, nullptr)) << "mirrored: the full corner";
    EXPECT_FALSE(Tilemap_InstancePlace(&inst, 19, 1, ref, nullptr)) << "mirrored: the empty corner";
    EXPECT_EQ(inst.x, 0) << "back where it was";
    inst.sprite_index = 9;
    EXPECT_FALSE(Tilemap_InstancePlace(&inst, 11, 5, ref, nullptr)) << "an instance without a collision sprite";
}

}  // namespace
