// Layers and elements of a room: the order of the layer list, run-time layer ids, element ids and pools,
// moving layers by depth with and without merging, dynamic layers that end when empty.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "core/MemoryManager.h"
#include "core/GameClock.h"
#include "rooms/LayerUpdate.h"

#include "rooms/CRoom.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "tools/lib/TestRoom.h"

namespace {

// Fixture giving each test an empty room of its own. The layer id counters, KeptUILayers,
// KeptRooms, g_CurrentRoomIndex and the game speed are globals shared by the tests: the fixture
// resets the counters and the kept UI layers, while a test that makes a room current or changes
// the speed has to undo that itself before it ends.
class LayersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        LayerPools_Init();
        room = Room_New();
        // Ids handed out by an earlier test would otherwise shift the exact ids expected here,
        // such as 100 after a noted 99.
        MaxRoomLayerId = 0;
        LastLayerId = 0;
    }
    void TearDown() override {
        Room_Delete(room);
        // A UI layer kept past its room is no longer in that room's list, so this list is emptied
        // separately or the next test would find the layer there.
        LayerList_Clear(&KeptUILayers);
    }
    std::vector<int32_t> Depths() const {
        std::vector<int32_t> d;
        for (CLayer* l = room->layers.head; l; l = l->next) d.push_back(l->depth);
        return d;
    }
    // Follows the links from the head, so the vector has list order; comparing pointers checks
    // which layer stands where even when depths are equal.
    std::vector<CLayer*> Layers() const {
        std::vector<CLayer*> v;
        for (CLayer* l = room->layers.head; l; l = l->next) v.push_back(l);
        return v;
    }
    CRoom* room = nullptr;
};

TEST_F(LayersTest, UILayersComeFirstAndEqualDepthsKeepTheirOrder) {
    CLayer* a = Room_CreateLayer(room, 0, "a", kLayerType_Room);
    CLayer* ui = Room_CreateLayer(room, 100, "ui", kLayerType_UIGui);
    CLayer* b = Room_CreateLayer(room, -100, "b", kLayerType_Room);
    CLayer* c = Room_CreateLayer(room, 0, "c", kLayerType_Room);
    // The UI layer leads although its depth of 100 is the largest. The others follow by ascending
    // depth, -100 then 0 and 0, with a before c because it was made first.
    EXPECT_EQ(Layers(), (std::vector<CLayer*>{ui, b, a, c}));
    EXPECT_EQ(room->layers.count, 4);
    EXPECT_EQ(Room_FindLayer(room, c->id), c);
    // The name is matched without regard to case: "C" finds the layer made as "c".
    EXPECT_EQ(Room_FindLayerByName(room, "C"), c);
}

TEST_F(LayersTest, RuntimeLayerIdsFollowTheLargestRoomLayerId) {
    Layer_NoteRoomLayerId(99);
    EXPECT_EQ(Room_CreateDynamicLayer(room, 0)->id, 100);
    EXPECT_EQ(Room_CreateDynamicLayer(room, 1)->id, 101);
    // Raised after 100 and 101 were given out, so the next id has to jump past 150 instead of
    // going on with 102.
    Layer_NoteRoomLayerId(150);
    EXPECT_EQ(Room_CreateDynamicLayer(room, 2)->id, 151);
}

TEST_F(LayersTest, SetDepthMovesWithinTheRunOfEqualDepths) {
    struct Case {
        std::vector<int32_t> depths;
        int32_t moving;  // index of the moved layer
        int32_t to;
        std::vector<int32_t> expectedOrder;  // original indices in the resulting order
    };
    // Moving to a smaller depth lands before the layers already there: 0 to -10 gives 2, 0, 1.
    // Moving to a larger one lands behind them: -10 to 5 gives 1, 2, 3, 0. The last two cases keep
    // their place, one with its depth unchanged and one going from 10 to 15, still between 0 and
    // 20.
    const Case cases[] = {
        {{-10, -10, 0}, 2, -10, {2, 0, 1}},
        {{-10, 0, 5, 5}, 0, 5, {1, 2, 3, 0}},
        {{0, 10, 20}, 1, 10, {0, 1, 2}},
        {{0, 10, 20}, 1, 15, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        // Each case starts from an empty list. The new room goes into the fixture's member, so
        // TearDown deletes the last one.
        Room_Delete(room);
        room = Room_New();
        std::vector<CLayer*> made;
        for (int32_t d : c.depths) made.push_back(Room_CreateLayer(room, d, nullptr, kLayerType_Room));
        Layer_SetDepth(room, made[c.moving], c.to, false);
        std::vector<CLayer*> expected;
        for (int32_t i : c.expectedOrder) expected.push_back(made[i]);
        EXPECT_EQ(Layers(), expected) << "moving " << c.moving << " to " << c.to;
        EXPECT_EQ(room->layers.count, static_cast<int32_t>(c.depths.size()));
    }
}

TEST_F(LayersTest, ElementIdsComeFromOneCounterAndRemovedIdsAreNeverReused) {
    CLayer* l = Room_CreateLayer(room, 0, "l", kLayerType_Room);
    int32_t first = Layer_AddElement(room, l, LayerElementPool_AllocSprite(), false);
    int32_t second = Layer_AddElement(room, l, LayerElementPool_AllocTile(), false);
    // A sprite and a tile take consecutive ids although they come from different pools.
    EXPECT_EQ(second, first + 1);
    CLayer* found = nullptr;
    EXPECT_NE(Room_FindElement(room, first, &found), nullptr);
    EXPECT_EQ(found, l);
    Room_RemoveElement(room, first, false, false);
    EXPECT_EQ(Room_FindElement(room, first, nullptr), nullptr);
    // Only reuse is ruled out: the new id must lie above the second one, not merely fill the gap
    // left by the first.
    EXPECT_GT(Layer_AddElement(room, l, LayerElementPool_AllocSprite(), false), second);
}

TEST_F(LayersTest, DynamicLayerEndsWithItsLastElementOnlyWhenAsked) {
    CLayer* d = Room_CreateDynamicLayer(room, 50);
    int32_t a = Layer_AddElement(room, d, LayerElementPool_AllocSprite(), false);
    int32_t b = Layer_AddElement(room, d, LayerElementPool_AllocSprite(), false);
    // Copied now because the layer is gone after the last removal, when its id is looked up once
    // more.
    int32_t id = d->id;
    Room_RemoveElement(room, a, false, false);
    Room_RemoveElement(room, b, false, false);
    EXPECT_NE(Room_FindLayer(room, id), nullptr);  // kept: the option was off
    int32_t c = Layer_AddElement(room, d, LayerElementPool_AllocSprite(), false);
    Room_RemoveElement(room, c, true, false);
    EXPECT_EQ(Room_FindLayer(room, id), nullptr);
    EXPECT_EQ(room->layers.count, 0);
}

TEST_F(LayersTest, MergingOntoADynamicLayerOfTheNewDepthLeavesOneLayer) {
    CLayer* a = Room_CreateDynamicLayer(room, 0);
    CLayer* b = Room_CreateDynamicLayer(room, 10);
    int32_t ea = Layer_AddElement(room, a, LayerElementPool_AllocSprite(), false);
    int32_t eb = Layer_AddElement(room, b, LayerElementPool_AllocSprite(), false);
    // Saved before the merge, which ends this layer.
    int32_t aid = a->id;
    Layer_SetDepth(room, a, 10, true);
    EXPECT_EQ(Room_FindLayer(room, aid), nullptr);
    ASSERT_EQ(room->layers.count, 1);
    EXPECT_EQ(b->elements.count, 2);
    CLayer* found = nullptr;
    Room_FindElement(room, ea, &found);
    EXPECT_EQ(found, b);
    Room_FindElement(room, eb, &found);
    EXPECT_EQ(found, b);
}

TEST_F(LayersTest, ElementsOfUILayersAreSortedByOrderKey) {
    CLayer* ui = Room_CreateLayer(room, 0, "ui", kLayerType_UIViewport);
    std::vector<int32_t> keys = {5, 9, 5, 1};
    std::vector<CLayerElement*> made;
    for (int32_t k : keys) {
        CLayerSpriteElement* e = LayerElementPool_AllocSprite();
        // The key is set before the element is added, since adding puts it in its place and no
        // sort is called afterwards.
        e->orderKey = k;
        Layer_AddElement(room, ui, e, false);
        made.push_back(e);
    }
    std::vector<CLayerElement*> order;
    for (CLayerElement* e = ui->elements.head; e; e = e->next) order.push_back(e);
    // Larger keys come first and equal keys keep the order of adding: 5, 9, 5, 1 becomes 9, the
    // first 5, the second 5, 1.
    EXPECT_EQ(order, (std::vector<CLayerElement*>{made[1], made[0], made[2], made[3]}));
}

TEST_F(LayersTest, AClearedRoomKeepsItsUILayersForTheNextRoom) {
    CLayer* ui = Room_CreateLayer(room, 0, "ui", kLayerType_UIGui);
    int32_t e = Layer_AddElement(room, ui, LayerElementPool_AllocSprite(), false);
    Room_CreateLayer(room, 0, "plain", kLayerType_Room);
    Room_ClearLayers(room);
    EXPECT_EQ(room->layers.count, 0);
    EXPECT_EQ(KeptUILayers.count, 1);
    EXPECT_EQ(KeptUILayers.head, ui);
    // The next room takes it back with its elements findable by id.
    CRoom* next = Room_New();
    // Room_ReattachKeptLayers takes no room, so the new one has to be current before the call.
    TestRoom_SetCurrent(next);
    Room_ReattachKeptLayers();
    EXPECT_EQ(KeptUILayers.count, 0);
    EXPECT_NE(Room_FindElement(next, e, nullptr), nullptr);
    RoomList_Resize(&KeptRooms, 0);
    g_CurrentRoomIndex = -1;
}

TEST_F(LayersTest, APoolThatRunsDryDoublesItsBatch) {
    int32_t batch = LayerElementPool_BatchSize(kLayerElement_Text);
    int32_t free = LayerElementPool_FreeCount(kLayerElement_Text);
    std::vector<CLayerTextElement*> taken;
    // Runs one time more than there are free records, so the last call finds the pool empty and
    // makes it refill.
    for (int32_t i = 0; i <= free; i++) taken.push_back(LayerElementPool_AllocText());
    EXPECT_EQ(LayerElementPool_BatchSize(kLayerElement_Text), batch * 2);
    // The refill adds a batch of the old size and only then doubles the size for the next one.
    // With a batch of 32, 32 records arrive, one goes out at once, 31 stay free and the next batch
    // is 64.
    EXPECT_EQ(LayerElementPool_FreeCount(kLayerElement_Text), batch - 1);
    for (CLayerTextElement* e : taken) LayerElementPool_Free(e);
    // Returned records come back last-in first-out, reset to their defaults.
    CLayerTextElement* again = LayerElementPool_AllocText();
    EXPECT_EQ(again, taken.back());
    EXPECT_EQ(again->font, -1);
    EXPECT_EQ(again->frameWidth, -1.0f);
    LayerElementPool_Free(again);
}

TEST_F(LayersTest, TheStepScrollsLayersAndAdvancesBackgrounds) {
    TestRoom_SetCurrent(room);
    GameSpeed_Set(60);
    CLayer* l = Room_CreateLayer(room, 0, "bg", kLayerType_Room);
    l->hspeed = 2;
    l->vspeed = -1.5f;
    struct Case {
        // Type 0 counts frames per second and is divided by the game speed, so 1 at speed 60 gives
        // 1/60 a step; type 1 is added whole each step.
        int32_t speedType;
        float speed, expected;
    } cases[] = {{0, 1, 1.0f / 60}, {1, 1, 1.0f}, {1, -0.25f, -0.25f}};
    std::vector<BackgroundSettings*> settings;
    for (const Case& c : cases) {
        CLayerBackgroundElement* e = LayerElementPool_AllocBackground();
        // AllocChecked returns raw memory, so the settings are constructed in place.
        e->settings = new (MemoryManager::AllocChecked(sizeof(BackgroundSettings), __FILE__, __LINE__, true))
            BackgroundSettings();
        e->settings->speedType = c.speedType;
        e->settings->imageSpeed = c.speed;
        e->settings->sprite = 12345;  // names no sprite: the wrap uses a frame count of 0
        Layer_AddElement(room, l, e, true);
        settings.push_back(e->settings);
    }
    Room_UpdateLayers();
    EXPECT_FLOAT_EQ(l->x, 2);
    EXPECT_FLOAT_EQ(l->y, -1.5f);
    for (size_t i = 0; i < settings.size(); i++) EXPECT_FLOAT_EQ(settings[i]->imageIndex, cases[i].expected) << i;
    // Takes the fixture's room out of the list before it shrinks, because TearDown still deletes
    // that room.
    KeptRooms.items[0] = nullptr;
    RoomList_Resize(&KeptRooms, 0);
    g_CurrentRoomIndex = -1;
    GameSpeed_Set(30);
}

// The layer update walks only layers holding animated kinds: an element animates on whichever layer it is on now,
// once a step, and a layer that lost its last one is passed over without harm.
TEST_F(LayersTest, ElementsAnimateOnTheLayerTheyAreOnNow) {
    TestRoom_SetCurrent(room);
    GameSpeed_Set(60);
    // Makes a background that advances by exactly 1 a step, so its imageIndex counts the updates
    // that reached it.
    auto background = [&](CLayer* l) {
        CLayerBackgroundElement* e = LayerElementPool_AllocBackground();
        e->settings = new (MemoryManager::AllocChecked(sizeof(BackgroundSettings), __FILE__, __LINE__, true))
            BackgroundSettings();
        e->settings->speedType = 1;
        e->settings->imageSpeed = 1;
        e->settings->sprite = 12345;  // names no sprite: no wrap
        Layer_AddElement(room, l, e, true);
        return e;
    };
    CLayer* a = Room_CreateDynamicLayer(room, 10);
    CLayer* b = Room_CreateDynamicLayer(room, 20);
    CLayerBackgroundElement* moved = background(a);
    CLayerBackgroundElement* removed = background(b);
    // a merges into b at b's depth: the moved background is b's now.
    Layer_SetDepth(room, a, 20, true);
    ASSERT_EQ(Room_FindLayer(room, b->id), b);
    EXPECT_EQ(b->elements.count, 2);
    Room_UpdateLayers();
    EXPECT_FLOAT_EQ(moved->settings->imageIndex, 1);
    // A value of 1 also shows that the merged layer was walked once, not once for each of the two
    // layers it came from.
    EXPECT_FLOAT_EQ(removed->settings->imageIndex, 1);
    Room_RemoveElement(room, moved->id, false, false);
    Room_RemoveElement(room, removed->id, false, false);
    EXPECT_EQ(b->elements.animatedCount, 0);
    Room_UpdateLayers();
    // The layer had lost its last animated element and must be walked again once it gets a new
    // one. The index ends at 1 because the element missed the earlier updates.
    CLayerBackgroundElement* later = background(b);
    Room_UpdateLayers();
    EXPECT_FLOAT_EQ(later->settings->imageIndex, 1);
    KeptRooms.items[0] = nullptr;
    RoomList_Resize(&KeptRooms, 0);
    g_CurrentRoomIndex = -1;
    GameSpeed_Set(30);
}

TEST_F(LayersTest, TheIdListsOfARoom) {
    Room_AddEffectLayer(room, 4);
    Room_AddEffectLayer(room, 9);
    Room_AddEffectLayer(room, 4);
    // Adding 4 a second time changes nothing.
    EXPECT_EQ(room->effectLayerIds.count, 2);
    for (int32_t id : {1, 2, 3}) Room_AddSequenceElementId(room, id);
    // Removes by value, not by index, and fills the gap with the last item: 1, 2, 3 becomes 3, 2,
    // so order is not kept.
    RoomIdArray_RemoveSwap(&room->sequenceElementIds, 1);
    EXPECT_EQ(std::vector<int32_t>(room->sequenceElementIds.items, room->sequenceElementIds.items + 2),
              (std::vector<int32_t>{3, 2}));
}

}  // namespace
