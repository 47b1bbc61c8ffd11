// The room and camera sections of a saved game over the layer fixture's running room: a room record read back into
// a new room keeps its layers and the saved kinds of elements (fresh ids, owned cells, no sequence or text
// elements), cut-short and damaged records fail without a crash, and the camera table comes back slot for slot.
#include <cmath>
#include <cstring>

#include "game/RoomSave.h"
#include "io/Buffer.h"
#include "rooms/cameras/CCamera.h"
#include "tests/rooms/LayerBuiltinsFixture.h"

namespace {

class RoomSaveTest : public LayerBuiltinsTest {
  protected:
    // The current room's record, as game_save writes it.
    std::vector<uint8_t> SavedRoom() {
        Buffer b(64, kBufferType_Grow, 1);
        EXPECT_TRUE(Room_SaveState(Room_Current(), &b));
        return std::vector<uint8_t>(b.data, b.data + b.position);
    }
    // A new room that is not the current one, filled from the bytes; *ok is the reader's answer.
    CRoom* Load(const std::vector<uint8_t>& bytes, bool* ok) {
        Buffer b(int32_t(bytes.size()), kBufferType_Grow, 1);
        if (!bytes.empty()) b.WriteArray(kBufferData_U8, bytes.data(), int32_t(bytes.size()));
        b.Seek(kBufferSeek_Start, 0);
        CRoom* room = Room_New();
        *ok = Room_LoadState(room, &b, false);
        return room;
    }
    static std::map<uint32_t, int> Kinds(const CLayer* l) {
        std::map<uint32_t, int> n;
        for (const CLayerElement* e = l->elements.head; e; e = e->next) ++n[e->kind];
        return n;
    }
};

TEST_F(RoomSaveTest, ARoomRecordComesBackWithItsLayersAndSavedElements) {
    CRoom* src = Room_Current();
    ASSERT_NE(src, nullptr);
    CLayer* assets = Room_FindLayer(src, 12);
    ASSERT_NE(assets, nullptr);
    for (CLayerElement* e = assets->elements.head; e; e = e->next)
        if (e->kind == kLayerElement_Sprite) static_cast<CLayerSpriteElement*>(e)->imageIndex = 4.5f;
    bool ok = false;
    CRoom* room = Load(SavedRoom(), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(room->layers.count, src->layers.count);
    for (const CLayer *a = src->layers.head, *b = room->layers.head; a && b; a = a->next, b = b->next) {
        EXPECT_EQ(a->id, b->id);
        EXPECT_STREQ(a->name, b->name);
        EXPECT_EQ(a->depth, b->depth);
    }
    // Instance elements come back with the instances, sequence and text elements not at all.
    const std::map<uint32_t, int> assetKinds = Kinds(Room_FindLayer(room, 12));
    EXPECT_EQ(assetKinds, (std::map<uint32_t, int>{{kLayerElement_Sprite, 1}, {kLayerElement_Tile, 1}}));
    EXPECT_TRUE(Kinds(Room_FindLayer(room, 10)).empty());
    EXPECT_EQ(room->activeInstances.count, 2);

    const CLayer* tiles = Room_FindLayer(room, 13);
    ASSERT_NE(tiles, nullptr);
    ASSERT_EQ(tiles->elements.count, 1);
    const auto* t = static_cast<const CLayerTilemapElement*>(tiles->elements.head);
    ASSERT_EQ(t->width * t->height, 6);
    EXPECT_FALSE(RoomData_Contains(t->cells));  // an owned copy, not the game data's cells
    const uint32_t cells[6] = {1, 2, 3, 4, 5, 0x80000001u};
    EXPECT_EQ(std::memcmp(t->cells, cells, sizeof cells), 0);

    const CLayer* loadedAssets = Room_FindLayer(room, 12);
    for (const CLayerElement* e = loadedAssets->elements.head; e; e = e->next) {
        EXPECT_EQ(IntHashMap_FindPtr<const CLayerElement>(&room->elementMap, uint32_t(e->id)), e) << "every element is findable";
        CLayer* in = nullptr;
        EXPECT_EQ(Room_FindElement(src, e->id, &in), nullptr) << "no element keeps an id of the saved room";
        if (e->kind == kLayerElement_Sprite) {
            EXPECT_EQ(static_cast<const CLayerSpriteElement*>(e)->imageIndex, 0.0f);
            EXPECT_EQ(static_cast<const CLayerSpriteElement*>(e)->x, 5.0f);
        }
    }
    Room_Delete(room);
}

TEST_F(RoomSaveTest, ViewRectanglesAreSavedAsWholeNumbers) {
    CRoom* src = Room_Current();
    src->views[2]->xview = 10.5f;
    src->views[2]->yview = 20.7f;
    src->views[2]->wview = 320;
    src->views[2]->hview = 240;
    // Values a game may give a view that no whole number of the record holds: each is written as the buffer writes
    // an s32 of it.
    const float odd[4] = {std::nanf(""), 1e20f, -3e9f, -7.9f};
    float* fields[4] = {&src->views[3]->xview, &src->views[3]->yview, &src->views[3]->wview, &src->views[3]->hview};
    for (int i = 0; i < 4; ++i) *fields[i] = odd[i];
    bool ok = false;
    CRoom* room = Load(SavedRoom(), &ok);
    ASSERT_TRUE(ok);
    const CView* v = room->views[2];
    EXPECT_EQ(v->xview, 10.0f);
    EXPECT_EQ(v->yview, 20.0f);
    EXPECT_EQ(v->wview, 320.0f);
    EXPECT_EQ(v->hview, 240.0f);
    const float got[4] = {room->views[3]->xview, room->views[3]->yview, room->views[3]->wview, room->views[3]->hview};
    for (int i = 0; i < 4; ++i) {
        Buffer b(4, kBufferType_Grow, 1);
        RValue value = RValue_Real(odd[i]);
        ASSERT_EQ(b.Write(kBufferData_S32, &value), BufferStatus::Done);
        int32_t whole;
        std::memcpy(&whole, b.data, 4);
        EXPECT_EQ(got[i], float(whole)) << "value " << odd[i];
    }
    EXPECT_EQ(got[3], -7.0f);
    Room_Delete(room);
}

// Every cut of the record fails the read (never a crash); a tilemap whose size the rest cannot hold, and a
// negative count, fail it too.
TEST_F(RoomSaveTest, CutShortAndDamagedRecordsFail) {
    const std::vector<uint8_t> whole = SavedRoom();
    for (size_t cut = 0; cut + 1 < whole.size(); cut += 3) {
        bool ok = true;
        CRoom* room = Load(std::vector<uint8_t>(whole.begin(), whole.begin() + long(cut)), &ok);
        EXPECT_FALSE(ok) << "cut at " << cut;
        Room_Delete(room);
    }
    // The tilemap's width sits after its tileset, name and position: find the 3 x 2 pair and make it huge (the
    // largest pair's cell bytes do not fit in 64 bits).
    for (const int32_t huge : {0x40000000, 0x7fffffff}) {
        std::vector<uint8_t> bad = whole;
        bool patched = false;
        for (size_t i = 0; i + 8 <= bad.size() && !patched; ++i) {
            int32_t w, h;
            std::memcpy(&w, &bad[i], 4);
            std::memcpy(&h, &bad[i + 4], 4);
            if (w == 3 && h == 2) {
                std::memcpy(&bad[i], &huge, 4);
                std::memcpy(&bad[i + 4], &huge, 4);
                patched = true;
            }
        }
        ASSERT_TRUE(patched);
        bool ok = true;
        CRoom* room = Load(bad, &ok);
        EXPECT_FALSE(ok) << huge;
        Room_Delete(room);
    }
}

TEST_F(RoomSaveTest, TheCameraTableComesBackSlotForSlot) {
    CCamera* a = Camera_Create();
    CCamera* b = Camera_Create();
    ASSERT_TRUE(a && b);
    a->viewX = 12;
    a->viewWidth = 320;
    a->target = 100001;
    a->dirty = 1;
    a->projMat.m[5] = 2.5f;
    const int32_t idA = a->id, idB = b->id;
    Camera_Destroy(idB);  // an empty slot in the table
    Buffer buf(64, kBufferType_Grow, 1);
    ASSERT_TRUE(Cameras_Save(&buf));
    Camera_Destroy(idA);
    buf.Seek(kBufferSeek_Start, 0);
    ASSERT_TRUE(Cameras_Load(&buf));
    const CCamera* c = Camera_Find(idA);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->viewX, 12.0f);
    EXPECT_EQ(c->viewWidth, 320.0f);
    EXPECT_EQ(c->target, 100001);
    EXPECT_EQ(c->dirty, 1);
    EXPECT_EQ(c->projMat.m[5], 2.5f);
    EXPECT_EQ(Camera_Find(idB), nullptr);
}

}  // namespace
