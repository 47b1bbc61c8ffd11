// Room flow over a writer-made three-room game: the order of Create, Game Start, Room Start, Room End and
// Game End; persistent instances carried between rooms; a room request made inside a Create event; restart
// and the end of the game.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "game/ActiveLists.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "game/ProgramEntry.h"
#include "game/RoomFlow.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "rooms/RoomGoto.h"
#include "rooms/CRoom.h"
#include "rooms/RoomChunk.h"
#include "rooms/RoomInstances.h"
#include "rooms/RoomLifecycle.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"
#include "script/Error.h"
#include "script/Function.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/TestRoom.h"

namespace {

struct LogEntry {
    int32_t self, type, number, marker;
    bool operator==(const LogEntry&) const = default;
};
std::vector<LogEntry> g_log;

void RTest_Log(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    const ScriptObject* s = reinterpret_cast<ScriptObject*>(self);
    int32_t id = s && s->objectKind == kObjectKind_Instance ? self->id : -1;
    g_log.push_back({id, g_EventType, g_EventNumber, argc > 0 ? static_cast<int32_t>(RValue_GetReal(&args[0])) : 0});
    result = RValue_Real(0);
}
void RTest_Goto(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (argc > 0) Room_Goto(static_cast<int32_t>(RValue_GetReal(&args[0])));
    result = RValue_Real(0);
}

std::string Logger(const std::string& name, int marker) {
    return ".code " + name + "\n    push.i " + std::to_string(marker) + "\n    conv.i.v\n    call.i rtest_log 1\n    popz.v\n";
}

const int kCreate = 1, kGameStart = 2, kGameEnd = 3, kRoomStart = 4, kRoomEnd = 5;

class RoomFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        int32_t id;
        if (!Function_Find("rtest_log", &id)) {
            if (BuiltinFunctionCount == 0) InitBVLFunctions();
            Function_Add("rtest_log", RTest_Log, -1);
            Function_Add("rtest_goto", RTest_Goto, 1);
        }
        Object_RegisterChunk();
        Room_RegisterChunk();
        g_ErrorThrows = true;
        g_ErrorSuppress = false;
        g_ErrorOccurred = false;
        g_PendingRoom = -1;
        g_log.clear();
        Room_ResetRunState();
    }
    void TearDown() override {
        if (Room_Current()) Game_EndRun();
        TestRoom_FreeAll();
        GameData_Reset();
        g_PendingRoom = -1;
        Room_ResetRunState();
    }

    // Objects: 0 A logs Create, Game Start, Game End, Room Start and Room End; 1 P (persistent) logs Create
    // and Room Start; 2 G asks for room `gotoRoom` in its Create event and logs it.
    // Rooms: 0 holds A 100001 and P 100002; 1 holds A 100003; 2 holds G 100004 then A 100005.
    void Build(int gotoRoom, const std::vector<int32_t>& order = {0, 1, 2}, bool persistentRoom1 = false,
               bool withLayers = false) {
        std::string code = Logger("a_create", kCreate) + Logger("a_gamestart", kGameStart) +
                           Logger("a_gameend", kGameEnd) + Logger("a_roomstart", kRoomStart) +
                           Logger("a_roomend", kRoomEnd) + Logger("p_create", 10 + kCreate) +
                           Logger("p_roomstart", 10 + kRoomStart) + ".code g_create\n    push.i " +
                           std::to_string(gotoRoom) + "\n    conv.i.v\n    call.i rtest_goto 1\n    popz.v\n" +
                           Logger("g_log", 20 + kCreate);
        GameDataWriter w;
        std::map<std::string, int> idx;
        std::string err;
        ASSERT_TRUE(Assembler_Assemble(code, w, &err, &idx)) << err;
        ObjectSpec a, p, g;
        a.name = "A";
        a.events = {{EVENT_CREATE, 0, idx["a_create"]},
                    {EVENT_OTHER, 2, idx["a_gamestart"]},
                    {EVENT_OTHER, 3, idx["a_gameend"]},
                    {EVENT_OTHER, 4, idx["a_roomstart"]},
                    {EVENT_OTHER, 5, idx["a_roomend"]}};
        p.name = "P";
        p.persistent = true;
        p.events = {{EVENT_CREATE, 0, idx["p_create"]}, {EVENT_OTHER, 4, idx["p_roomstart"]}};
        g.name = "G";
        g.events = {{EVENT_CREATE, 0, idx["g_create"]}};
        ObjectChunk_Add(w, {a, p, g});
        RoomSpec r0, r1, r2;
        r0.name = "rm_first";
        r0.instances = {{0, 0, 0, 100001}, {0, 0, 1, 100002}};
        r0.creationOrder = {100001, 100002};
        r1.name = "rm_second";
        r1.persistent = persistentRoom1;
        r1.instances = {{0, 0, 0, 100003}};
        if (withLayers) {
            // Room 0: its instances on the named layer "Instances" at depth 50, and a tilemap.
            RoomLayerSpec l;
            l.name = "Instances";
            l.id = 10;
            l.kind = 2;
            l.depth = 50;
            l.instanceIds = {100001, 100002};
            RoomLayerSpec t;
            t.name = "Tiles";
            t.id = 11;
            t.kind = 4;
            t.depth = 60;
            t.tileset = 0;
            t.width = 2;
            t.height = 2;
            t.cells = {3, 3, 4, 5};
            r0.layers = {l, t};
        }
        r2.name = "rm_third";
        r2.instances = {{0, 0, 2, 100004}, {0, 0, 0, 100005}};
        // Creation-order lists as the data of this format carries them (the first room of the order uses its own).
        r1.creationOrder = {100003};
        r2.creationOrder = {100004, 100005};
        RoomChunk_Add(w, {r0, r1, r2});
        w.general.roomOrder = order;
        w.general.lastInstanceId = 100005;
        file_ = w.Build();
        ASSERT_TRUE(GameData_LoadBuffer(file_.data(), file_.size())) << GameData_FailText();
        g_Running = true;
        g_LastInstanceId = 100005;
    }
    static LogEntry E(int32_t self, int32_t type, int32_t number, int32_t marker) { return {self, type, number, marker}; }
    // Acts on the pending room as the main tick does.
    void Tick() { Frame_ProcessPendingRoom(); }
    // The game with its second room persistent, run into that room: its instance A 100003.
    CInstance* IntoThePersistentSecondRoom() {
        Build(0, {0, 1, 2}, true);
        Run_Start();
        Room_Goto(1);
        Tick();
        return Instance_FindById(100003);
    }

    std::vector<uint8_t> file_;
};

TEST_F(RoomFlowTest, EventsOfStartSwitchAndEndComeInOrder) {
    Build(0);
    Run_Start();
    EXPECT_EQ(g_CurrentRoomIndex, 0);
    std::vector<LogEntry> expected = {
        E(100001, 0, 0, kCreate),        E(100002, 0, 0, 10 + kCreate),  E(100001, 7, 2, kGameStart),
        E(100001, 7, 4, kRoomStart),     E(100002, 7, 4, 10 + kRoomStart),
    };
    EXPECT_EQ(g_log, expected);
    g_log.clear();

    // Into the second room: Room End in the first, the persistent P carried without a new Create.
    CInstance* p = Instance_FindById(100002);
    ASSERT_NE(p, nullptr);
    Room_Goto(1);
    Tick();
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    // The carried instance joins at the head of the active list, so its Room Start comes first.
    expected = {E(100001, 7, 5, kRoomEnd), E(100003, 0, 0, kCreate), E(100002, 7, 4, 10 + kRoomStart),
                E(100003, 7, 4, kRoomStart)};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(Instance_FindById(100002), p);
    EXPECT_EQ(Instance_FindById(100001), nullptr);  // the first room was not persistent
    g_log.clear();

    // The end of the game: Room End, then Game End, for the instances of the current room.
    g_PendingRoom = -100;
    EXPECT_TRUE(Frame_ProcessPendingRoom());
    EXPECT_FALSE(g_Running);
    Game_EndRun();
    expected = {E(100002, 7, 5, 0), E(100003, 7, 5, kRoomEnd), E(100003, 7, 3, kGameEnd)};
    // P has no Room End or Game End handler of its own.
    expected.erase(expected.begin());
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(Room_Current(), nullptr);
    EXPECT_EQ(g_ExitCode, 0);
}

// Each room start has its dummy instance (id 0, the internal object type, in no list), forgotten at room end.
TEST_F(RoomFlowTest, EachRoomStartHasItsDummyInstance) {
    Build(0);
    Run_Start();
    CInstance* dummy = g_RoomStartDummy;
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->id, 0);
    EXPECT_EQ(dummy->object_index, g_InternalObjectIndex);
    EXPECT_EQ(Instance_FindById(0), nullptr);
    for (CInstance* i = Room_Current()->activeInstances.head; i; i = i->roomNext) EXPECT_NE(i, dummy);
    Room_Goto(1);
    Tick();
    EXPECT_NE(g_RoomStartDummy, nullptr);  // the next room's
    g_PendingRoom = -100;
    Frame_ProcessPendingRoom();
    Game_EndRun();
    EXPECT_EQ(g_RoomStartDummy, nullptr);
}

TEST_F(RoomFlowTest, ARoomRequestInsideCreateSkipsTheRestAndSwitchesAtOnce) {
    Build(1, {2, 0, 1});
    Run_Start();
    // G's Create asked for room 1: A 100005 in the third room got no Create (not persistent), Game Start and
    // Room Start of the third room were skipped, and the switch happened before the first frame (A 100005 still
    // gets its Room End there).
    std::vector<LogEntry> expected = {E(100005, 7, 5, kRoomEnd), E(100003, 0, 0, kCreate),
                                      E(100003, 7, 4, kRoomStart)};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(g_CurrentRoomIndex, 1);
    EXPECT_EQ(g_PendingRoom, -1);
}

TEST_F(RoomFlowTest, RestartReturnsToTheFirstRoomWithFreshInstances) {
    Build(0);
    Run_Start();
    CInstance* first = Instance_FindById(100001);
    ASSERT_NE(first, nullptr);
    Room_Goto(1);
    Tick();
    g_log.clear();
    g_PendingRoom = -200;
    Tick();
    EXPECT_EQ(g_CurrentRoomIndex, 0);
    // Game End in the room left, then the first room from the start: Create, Game Start and Room Start again.
    std::vector<LogEntry> expected = {E(100003, 7, 5, kRoomEnd), E(100003, 7, 3, kGameEnd),
                                      E(100001, 0, 0, kCreate),  E(100002, 0, 0, 10 + kCreate),
                                      E(100001, 7, 2, kGameStart), E(100001, 7, 4, kRoomStart),
                                      E(100002, 7, 4, 10 + kRoomStart)};
    EXPECT_EQ(g_log, expected);
    ASSERT_NE(Instance_FindById(100001), nullptr);
    ASSERT_NE(Instance_FindById(100002), nullptr);
    EXPECT_EQ(Room_Current()->activeInstances.count, 2);
}

TEST_F(RoomFlowTest, APersistentRoomKeepsItsInstancesAndRunsNoCreateOnReturn) {
    CInstance* kept = IntoThePersistentSecondRoom();
    ASSERT_NE(kept, nullptr);
    Room_Goto(0);
    Tick();
    EXPECT_EQ(Instance_FindById(100003), nullptr);  // out of the id table while its room waits
    g_log.clear();
    Room_Goto(1);
    Tick();
    // Room End in the first room; no Create for the kept instance, but Room Start runs again.
    std::vector<LogEntry> expected = {E(100001, 7, 5, kRoomEnd), E(100002, 7, 4, 10 + kRoomStart),
                                      E(100003, 7, 4, kRoomStart)};
    EXPECT_EQ(g_log, expected);
    EXPECT_EQ(Instance_FindById(100003), kept);
}

// An instance that a persistent room's end leaves in the lists (a flag that keeps it there, as a loaded game can
// set) is in its object type's list and the id table once when the room is taken back, not twice.
TEST_F(RoomFlowTest, AnInstanceLeftInTheListsByAPersistentRoomIsNotAddedTwiceOnReturn) {
    CInstance* kept = IntoThePersistentSecondRoom();
    ASSERT_NE(kept, nullptr);
    kept->instanceFlags |= kInstanceFlag_Destroyed;
    Room_Goto(0);
    Tick();
    Room_Goto(1);
    Tick();
    int entries = 0;
    g_InstanceIdTable.ForEach([&](int32_t, CInstance* inst) { entries += inst == kept; });
    EXPECT_EQ(entries, 1);
    int listed = 0;
    for (const ObjectListNode* n = Object_FindByIndex(0)->instances.head; n; n = n->next) listed += n->instance == kept;
    EXPECT_EQ(listed, 1);
}

TEST_F(RoomFlowTest, AnEmptyRoomOrderEndsTheRunBeforeAnyRoom) {
    Build(0, {});
    testing::internal::CaptureStdout();
    Run_Start();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Game ended before loading first room"), std::string::npos);
    EXPECT_FALSE(g_Running);
    EXPECT_EQ(Room_Current(), nullptr);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(RoomFlowTest, InstancesLandOnTheirLayersAndCarriedOnesOnTheSameName) {
    Build(0);
    Run_Start();
    CRoom* room = Room_Current();
    // Without instance layers in the data every instance is on the dynamic layer of its depth.
    CInstance* a = Instance_FindById(100001);
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->instanceFlags & 0x400);
    CLayer* layer = Room_FindLayer(room, a->layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_TRUE(layer->dynamic);
    EXPECT_EQ(layer->depth, 0);
    // Two instances at depth 100 share one dynamic layer made for that depth.
    CInstance* x = Room_CreateInstanceAtDepth(0, 0, 100, 0);
    CInstance* y = Room_CreateInstanceAtDepth(0, 0, 100, 0);
    EXPECT_EQ(x->layer, y->layer);
    EXPECT_NE(x->layer, a->layer);
    EXPECT_EQ(Room_FindLayer(room, x->layer)->depth, 100);
}

// A UI layer comes before the room layers in the list: one deeper than a depth does not hide the dynamic layer
// of that depth, so instances made at the depth, or moved to it, share the one dynamic layer there.
TEST_F(RoomFlowTest, ADeeperUILayerDoesNotHideTheDynamicLayerOfADepth) {
    Build(0);
    Run_Start();
    CRoom* room = Room_Current();
    Room_CreateLayer(room, 100, "ui", kLayerType_UIViewport);
    CInstance* x = Room_CreateInstanceAtDepth(0, 0, 50, 0);
    CInstance* y = Room_CreateInstanceAtDepth(0, 0, 50, 0);
    EXPECT_EQ(x->layer, y->layer);
    // z leaves a layer it shares, so it moves to another layer rather than taking its layer along.
    CInstance* z = Room_CreateInstanceAtDepth(0, 0, 200, 0);
    Room_CreateInstanceAtDepth(0, 0, 200, 0);
    z->depth = 50;
    Layer_QueueDepthChange(z);
    UpdateActiveLists();
    EXPECT_EQ(z->layer, x->layer);
    int32_t at50 = 0;
    for (CLayer* l = room->layers.head; l; l = l->next) at50 += l->depth == 50;
    EXPECT_EQ(at50, 1);
}

TEST_F(RoomFlowTest, TemplateLayersAreCopiedWithTheirIdsAndACarriedInstanceFindsItsLayerByName) {
    Build(0, {0, 1, 2}, false, true);
    Run_Start();
    CRoom* room = Room_Current();
    CLayer* named = Room_FindLayer(room, 10);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->elements.count, 2);
    CInstance* a = Instance_FindById(100001);
    CInstance* p = Instance_FindById(100002);
    ASSERT_TRUE(a && p);
    EXPECT_EQ(a->layer, 10);
    EXPECT_EQ(p->layer, 10);
    EXPECT_EQ(a->depth, 50.0f);
    std::vector<int32_t> firstIds;
    for (CLayerElement* e = named->elements.head; e; e = e->next) firstIds.push_back(e->id);
    // The run-time tilemap owns unpacked cells; changing one leaves the template alone.
    auto* tm = static_cast<CLayerTilemapElement*>(Room_FindLayer(room, 11)->elements.head);
    ASSERT_NE(tm, nullptr);
    EXPECT_FALSE(RoomData_Contains(tm->cells));
    EXPECT_EQ(std::vector<uint32_t>(tm->cells, tm->cells + 4), (std::vector<uint32_t>{3, 3, 4, 5}));
    tm->cells[0] = 99;
    auto* tmpl = static_cast<CLayerTilemapElement*>(Room_FindLayer(RoomList.At(0), 11)->elements.head);
    EXPECT_TRUE(RoomData_Contains(tmpl->cells));

    // The persistent P leaves on the named layer: the next room makes a layer of that name at P's depth.
    Room_Goto(1);
    Tick();
    room = Room_Current();
    ASSERT_EQ(Instance_FindById(100002), p);
    CLayer* there = Room_FindLayer(room, p->layer);
    ASSERT_NE(there, nullptr);
    EXPECT_STREQ(there->name, "Instances");
    EXPECT_FALSE(there->dynamic);
    EXPECT_EQ(there->depth, 50);
    CInstance* b = Instance_FindById(100003);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(Room_FindLayer(room, b->layer)->dynamic);

    // Back in the first room: its elements have the template's ids again, and P takes its place by name.
    Room_Goto(0);
    Tick();
    room = Room_Current();
    named = Room_FindLayer(room, 10);
    ASSERT_NE(named, nullptr);
    std::vector<int32_t> againIds;
    for (CLayerElement* e = named->elements.head; e; e = e->next) againIds.push_back(e->id);
    std::sort(firstIds.begin(), firstIds.end());
    std::sort(againIds.begin(), againIds.end());
    EXPECT_EQ(againIds, firstIds);
    EXPECT_EQ(Instance_FindById(100002), p);
    EXPECT_EQ(p->layer, 10);
    EXPECT_EQ(static_cast<CLayerTilemapElement*>(Room_FindLayer(room, 11)->elements.head)->cells[0], 3u);
}

TEST_F(RoomFlowTest, DestroyedAndDeactivatedInstancesLeaveTheirLists) {
    Build(0, {0, 1, 2}, false, true);
    Run_Start();
    CRoom* room = Room_Current();
    CInstance* a = Instance_FindById(100001);
    CInstance* p = Instance_FindById(100002);
    ASSERT_TRUE(a && p);
    // A deactivated instance moves to the deactivated list and its element to the tail of its layer.
    CLayer* layer = Room_FindLayer(room, 10);
    CLayerSpriteElement* sprite = LayerElementPool_AllocSprite();
    Layer_AddElement(room, layer, sprite, false);
    Instance_Deactivate(a);
    UpdateActiveLists();
    EXPECT_EQ(room->deactivatedInstances.count, 1);
    EXPECT_EQ(room->activeInstances.count, 1);
    EXPECT_EQ(layer->elements.tail->kind, kLayerElement_Instance);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->elements.tail)->instance, a);
    EXPECT_EQ(layer->elements.head->kind, kLayerElement_Instance);  // the active P stays first
    // Activated again, it returns to the head.
    Instance_Activate(a);
    UpdateActiveLists();
    EXPECT_EQ(room->activeInstances.count, 2);
    EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->elements.head)->instance, a);
    // A destroyed instance is removed from the room, its layer and the id table.
    Instance_Destroy(reinterpret_cast<ScriptObject*>(a));
    Room_RemoveDeadInstances(false);
    EXPECT_EQ(room->activeInstances.count, 1);
    EXPECT_EQ(Instance_FindById(100001), nullptr);
    EXPECT_EQ(layer->elements.count, 2);  // P and the sprite
    EXPECT_EQ(IntHashMap_Find(&room->instanceElementMap, 100001), nullptr);
}

TEST_F(RoomFlowTest, AnInstanceAddedToTheFirstRoomBeforeItIsEnteredIsCreatedLast) {
    Build(0);
    int32_t id = Room_InstanceAdd(RoomList.At(0), 8.7f, 9.2f, 0);
    EXPECT_EQ(id, 100006);
    Run_Start();
    std::vector<int32_t> created;
    for (const LogEntry& e : g_log)
        if (e.type == 0) created.push_back(e.self);
    EXPECT_EQ(created, (std::vector<int32_t>{100001, 100002, 100006}));
    CInstance* added = Instance_FindById(100006);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->x, 8.0f);
    EXPECT_EQ(added->y, 9.0f);
}

TEST_F(RoomFlowTest, MergingDynamicLayersKeepsTheThreeRunsAndMovesTheInstances) {
    Build(0);
    Run_Start();
    CRoom* room = Room_Current();
    CInstance* x = Room_CreateInstanceAtDepth(0, 0, 100, 0);
    CInstance* y = Room_CreateInstanceAtDepth(0, 0, 200, 0);
    CInstance* z = Room_CreateInstanceAtDepth(0, 0, 200, 0);
    CLayer* from = Room_FindLayer(room, x->layer);
    CLayer* to = Room_FindLayer(room, y->layer);
    ASSERT_NE(from, to);
    Layer_AddElement(room, from, LayerElementPool_AllocSprite(), false);
    Instance_Deactivate(z);
    UpdateActiveLists();
    int32_t fromId = from->id;
    Layer_SetDepth(room, from, 200, true);
    EXPECT_EQ(Room_FindLayer(room, fromId), nullptr);
    EXPECT_EQ(x->layer, to->id);
    ASSERT_EQ(to->elements.count, 4);
    std::vector<CInstance*> order;
    std::vector<uint32_t> kinds;
    for (CLayerElement* e = to->elements.head; e; e = e->next) {
        kinds.push_back(e->kind);
        order.push_back(e->kind == kLayerElement_Instance ? static_cast<CLayerInstanceElement*>(e)->instance : nullptr);
    }
    EXPECT_EQ(kinds, (std::vector<uint32_t>{2, 2, 4, 2}));
    EXPECT_EQ(order, (std::vector<CInstance*>{x, y, nullptr, z}));
}

TEST_F(RoomFlowTest, DestroyingALayerDestroysItsInstances) {
    Build(0, {0, 1, 2}, false, true);
    Run_Start();
    CRoom* room = Room_Current();
    Room_DestroyLayer(room, 10);
    EXPECT_EQ(Room_FindLayer(room, 10), nullptr);
    EXPECT_TRUE(Instance_FindById(100001)->instanceFlags & kInstanceFlag_Destroyed);
    EXPECT_TRUE(Instance_FindById(100002)->instanceFlags & kInstanceFlag_Destroyed);
    EXPECT_FALSE(Instance_FindById(100001)->instanceFlags & 0x400);
    Room_RemoveDeadInstances(false);
    EXPECT_EQ(room->activeInstances.count, 0);
}

TEST_F(RoomFlowTest, LayersMadeAfterReturningToAPersistentRoomGetFreshIds) {
    Build(0, {0, 1, 2}, true);
    Run_Start();
    Room_Goto(1);
    Tick();
    std::vector<int32_t> live;
    CLayer* made = Room_CreateLayer(Room_Current(), 7, "made", kLayerType_Room);
    Room_Goto(0);
    Tick();
    Room_Goto(1);
    Tick();
    for (CLayer* l = Room_Current()->layers.head; l; l = l->next) live.push_back(l->id);
    ASSERT_NE(std::find(live.begin(), live.end(), made->id), live.end());
    CLayer* fresh = Room_CreateDynamicLayer(Room_Current(), 3);
    EXPECT_EQ(std::count(live.begin(), live.end(), fresh->id), 0);
}

}  // namespace
