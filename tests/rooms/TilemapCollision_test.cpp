// The tile tests against a tilemap element of the current room: point, box, ellipse and line forms over a map
// on an offset layer; a hit adds the map's ref to the list once; cells whose tile shows nothing in the element's
// frame are empty; a missing tileset raises the form's message; non-finite queries meet nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ds/DSList.h"
#include "physics/TilemapPlace.h"
#include "rooms/CRoom.h"
#include "rooms/CTileset.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "script/RefHandle.h"
#include "tests/script/ErrorCapture.h"
#include "tools/lib/TestRoom.h"

namespace {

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
        if (hit) EXPECT_EQ(list.At(0)->bits, ref) << c.what;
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
}

}  // namespace
