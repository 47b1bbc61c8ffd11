// Creation, destruction and object change with their event order; room and game-end requests.
#include "InstancesFixture.h"
#include "datafile/GEN8.h"
#include "rooms/RoomGoto.h"
#include "rooms/layers/LayerOperations.h"
#include "script/GC.h"
#include "script/ScriptMethod.h"

namespace {

// Each handler logs one number, so the order of the log is the order in which handlers ran. A's
// handlers log 14 for pre-create, 0 for create, 1 for destroy and 12 for clean-up. B's create logs
// 100 to stand apart from A's. The spawn handler passes object index 0, so A has to stay the first
// object loaded.
const char* kCode = R"(
.code log_create
    push.i 0
    conv.i.v
    call.i itest_log 1
    popz.v
.code log_destroy
    push.i 1
    conv.i.v
    call.i itest_log 1
    popz.v
.code log_cleanup
    push.i 12
    conv.i.v
    call.i itest_log 1
    popz.v
.code log_precreate
    push.i 14
    conv.i.v
    call.i itest_log 1
    popz.v
.code spawn
    push.i 0
    conv.i.v
    call.i itest_create 1
    popz.v
.code log_create_b
    push.i 100
    conv.i.v
    call.i itest_log 1
    popz.v
)";

}  // namespace

// The tests share one pattern: make instances, clear the log, perform one operation and compare
// the logged numbers in order. SetUp ends inside a room because creation outside one gives null.
class CreationTest : public InstancesTest {
  protected:
    // 0 A: pre-create, create, destroy and clean-up log their event type; 1 B: create logs 100;
    // 2 Spawner: its step creates an A.
    void SetUp() override {
        InstancesTest::SetUp();
        IndexCode(kCode);
        // The indices come from the .code labels just indexed. Looking up a name that is not there
        // yields 0 instead of an error, so the names below must match the labels exactly.
        std::map<std::string, int> c = index_;
        ObjectSpec a, b, s;
        a.name = "A";
        a.events = {{EVENT_CREATE, 0, c["log_create"]},
                    {EVENT_DESTROY, 0, c["log_destroy"]},
                    {EVENT_CLEANUP, 0, c["log_cleanup"]},
                    {EVENT_PRECREATE, 0, c["log_precreate"]}};
        b.name = "B";
        b.events = {{EVENT_CREATE, 0, c["log_create_b"]}};
        s.name = "Spawner";
        s.events = {{EVENT_STEP, 0, c["spawn"]}};
        // The position in this list is the object index that the tests and the spawn handler use:
        // A is 0, B is 1, Spawner is 2.
        ASSERT_TRUE(Load(kCode, {a, b, s}));
        EnterRoom();
    }
    // Keeps only the logged numbers, in order. The instance and event recorded with each entry
    // play no part in these comparisons.
    std::vector<double> Args() const {
        std::vector<double> v;
        for (const EventLogEntry& e : EventLog()) v.push_back(e.arg);
        return v;
    }
};

TEST_F(CreationTest, CreateRunsPreCreateThenCreate) {
    CInstance* i = Create(0);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(Args(), (std::vector<double>{14, 0}));
    EXPECT_TRUE(i->instanceFlags & kInstanceFlag_Created);
    EXPECT_EQ(Instance_FindById(i->id), i);
    EXPECT_GE(i->id, 100000);
    CInstance* j = Create(0);
    // Ids are handed out consecutively, so no other instance may be created between i and j.
    EXPECT_EQ(j->id, i->id + 1);
}

TEST_F(CreationTest, CreatingAMissingObjectRaises) {
    std::string error;
    try {
        Create(42);
    } catch (const ZQBVLException& e) {
        error = Message(e);
    }
    EXPECT_NE(error.find("Creating instance for non-existing object: 42"), std::string::npos) << error;
    LeaveRoom();
    EXPECT_EQ(Create(0), nullptr) << "no room: nothing made, nothing raised";
}

TEST_F(CreationTest, CreateLayerRefusedWhileARoomChangeIsPending) {
    CLayer* layer = Room_CreateLayer(room_, 0, "Instances", 1);
    ASSERT_NE(layer, nullptr);
    ScriptObject* vars = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    vars->SetRealById(100003, 8);
    // Set only after the layer exists, so the pending change affects just the two creations below.
    g_PendingRoom = 5;
    CInstance* viaLayer = Instance_CreateLayer(0, 1, 2, layer->id, nullptr, vars);
    ASSERT_NE(viaLayer, nullptr);
    EXPECT_FALSE(viaLayer->instanceFlags & kInstanceFlag_Created);
    EXPECT_EQ(viaLayer->FindOwnById(100003), nullptr) << "no variables copied";
    // Unlike the layer form, the depth form still copies the variables and marks the instance as
    // created while the change is pending; only its events are held back.
    CInstance* viaDepth = Instance_CreateDepth(0, 1, 2, 0, nullptr, vars);
    ASSERT_NE(viaDepth, nullptr);
    EXPECT_TRUE(viaDepth->instanceFlags & kInstanceFlag_Created);
    ASSERT_NE(viaDepth->FindOwnById(100003), nullptr);
    EXPECT_EQ(RValue_GetReal(viaDepth->FindOwnById(100003)), 8.0);
    EXPECT_TRUE(EventLog().empty()) << "the events themselves are refused";
    g_PendingRoom = -1;

    std::string error;
    try {
        Instance_CreateLayer(0, 0, 0, 987654, nullptr, nullptr);
    } catch (const ZQBVLException& e) {
        error = Message(e);
    }
    EXPECT_NE(error.find("instance_create_layer :: specified layer (987654) does not exist"), std::string::npos)
        << error;
}

TEST_F(CreationTest, OwnerAndAMethodBoundToTheStruct) {
    ScriptObject* owner = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    ScriptObject* vars = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    auto* method = new ScriptMethod();
    {
        GCContainerScope c(method);
        // The method is bound to the very struct that will hold it, so creation has a binding to
        // move over to the new instance.
        RValue_SetObject(&method->boundSelf, vars);
    }
    vars->SetObjectById(100004, method, 0);
    CInstance* i = Instance_CreateDepth(1, 0, 0, 0, owner, vars);
    ASSERT_NE(i, nullptr);
    // Comparing against the whole mask requires every bit of it to be set, not just one.
    EXPECT_EQ(i->instanceFlags & kInstanceFlags_Owned, kInstanceFlags_Owned);
    EXPECT_EQ(i->owner, owner);
    RValue* held = i->FindOwnById(100004);
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(RValue_GetKind(held), (uint32_t)RVK_Struct);
    auto* copy = static_cast<ScriptMethod*>(held->obj);
    EXPECT_NE(copy, method) << "the instance holds its own copy";
    EXPECT_EQ(copy->boundSelf.obj, i);
    EXPECT_EQ(method->boundSelf.obj, i) << "the struct's method is rebound too";
    // By now the struct's method is bound to i and no longer to vars, so the second creation finds
    // nothing to rebind and its copy still points at i.
    CInstance* second = Instance_CreateDepth(1, 0, 0, 0, nullptr, vars);
    EXPECT_EQ(static_cast<ScriptMethod*>(second->FindOwnById(100004)->obj)->boundSelf.obj, i)
        << "a second creation keeps the method bound to the first instance";
}

TEST_F(CreationTest, DestroyRunsItsEventsOnce) {
    CInstance* i = Create(0);
    EventLog().clear();
    // The counter is global and may already be above zero, so the test compares the difference.
    // Two destroy calls must add exactly one.
    const int32_t before = g_DestroyedInstanceCount;
    Instance_Destroy(i);
    Instance_Destroy(i);
    EXPECT_EQ(Args(), (std::vector<double>{1, 12}));
    EXPECT_TRUE(i->instanceFlags & kInstanceFlag_Destroyed);
    EXPECT_EQ(g_DestroyedInstanceCount, before + 1);
    std::string error;
    try {
        Instance_Destroy(ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct));
    } catch (const ZQBVLException& e) {
        error = Message(e);
    }
    EXPECT_NE(error.find("not an instance"), std::string::npos) << error;
}

TEST_F(CreationTest, ChangeRunsTheOldEndAndTheNewStart) {
    CInstance* i = Create(0);
    EventLog().clear();
    Instance_Change(i, 0, true);
    EXPECT_TRUE(EventLog().empty()) << "into its own object: nothing";
    Instance_Change(i, 1, true);
    EXPECT_EQ(Args(), (std::vector<double>{1, 12, 100})) << "A's destroy and clean-up, then B's create";
    EXPECT_EQ(i->object_index, 1);
    std::string error;
    try {
        Instance_Change(i, 55, true);
    } catch (const ZQBVLException& e) {
        error = Message(e);
    }
    EXPECT_NE(error.find("Asking to change into non-existing object: 55"), std::string::npos) << error;
}

TEST_F(CreationTest, AHandlerThatCreatesInstancesDoesNotRunThemInTheSamePass) {
    Create(2);
    Create(2);
    EventLog().clear();
    Event_PerformAll(EVENT_STEP, 0);
    // Two spawners each made an A (its pre-create and create ran at once); the new As got no step.
    int32_t count = 0;
    // The new instances are already linked into the room's active list, so the walk finds two
    // Spawners and two As.
    for (CInstance* c = room_->activeInstances.head; c; c = c->roomNext) ++count;
    EXPECT_EQ(count, 4);
    EXPECT_EQ(Args(), (std::vector<double>{14, 0, 14, 0}));
    EventLog().clear();
    Event_PerformAll(EVENT_STEP, 0);
    EXPECT_EQ(Args(), (std::vector<double>{14, 0, 14, 0})) << "only the spawners step; As have no step";
}

TEST_F(CreationTest, RoomRequests) {
    // Rooms 0, 1 and 2 exist; the order is 0, 1, 2.
    RoomList_Resize(&RoomList, 3);
    for (int i = 0; i < 3; ++i) RoomList.items[i] = Room_New();
    const std::vector<int32_t> savedOrder = g_RoomOrder;
    g_RoomOrder = {0, 1, 2};

    g_CurrentRoomIndex = 1;
    // Starts at a nonzero value so that the reset to 0 made by Room_Goto shows.
    g_TransitionKind = 3;
    Room_Goto(2);
    EXPECT_EQ(g_PendingRoom, 2);
    EXPECT_EQ(g_TransitionKind, 0);
    // Cleared before each request, so the next check can't pass on the value left by the previous
    // one.
    g_PendingRoom = -1;
    Room_GotoNext();
    EXPECT_EQ(g_PendingRoom, 2);
    g_PendingRoom = -1;
    Room_GotoPrevious();
    EXPECT_EQ(g_PendingRoom, 0);

    g_PendingRoom = -1;
    g_CurrentRoomIndex = 7;  // a room that is not in the order
    RoomList_Resize(&RoomList, 8);
    // Growing the list to eight and filling slot 7 gives the current room an entry, while slots 3
    // to 6 get no room.
    RoomList.items[7] = Room_New();
    Room_GotoPrevious();
    EXPECT_EQ(g_PendingRoom, 1) << "the entry before the last";

    // Returns the exception's message, or an empty string if nothing was raised, in which case the
    // searches below fail.
    auto raised = [](auto fn) {
        std::string e;
        try {
            fn();
        } catch (const ZQBVLException& x) {
            e = Message(x);
        }
        return e;
    };
    g_PendingRoom = -1;
    g_CurrentRoomIndex = 0;
    EXPECT_NE(raised(Room_GotoPrevious).find("Moving to previous room before the first room."), std::string::npos);
    // A failed request does not leave -1 behind: the pending room becomes -400, so it has to be
    // cleared again before the next case.
    EXPECT_EQ(g_PendingRoom, -400);
    g_PendingRoom = -1;
    g_CurrentRoomIndex = 2;
    EXPECT_NE(raised(Room_GotoNext).find("Moving to next room after the last room."), std::string::npos);
    g_PendingRoom = -1;
    // Index 5 lies within the list's length of eight, but no room was put there, so this covers an
    // empty slot and not an index past the end.
    EXPECT_NE(raised([] { Room_Goto(5); }).find("Unexisting room number: 5"), std::string::npos);
    EXPECT_EQ(g_PendingRoom, -400);

    g_PendingRoom = -1;
    g_CurrentRoomIndex = 0;
    Game_End();
    EXPECT_EQ(g_PendingRoom, -100);
    EXPECT_EQ(g_GameEndScriptCount, -1);
    // Room 1 exists, so the request is ignored only because the end of the game is already
    // pending.
    Room_Goto(1);
    EXPECT_EQ(g_PendingRoom, -100) << "nothing replaces the end of the game";

    // These globals outlive the test, so the order, the list and both room indices are put back
    // for the tests that follow.
    g_RoomOrder = savedOrder;
    RoomList_Resize(&RoomList, 0);
    g_CurrentRoomIndex = 0;
    g_PendingRoom = -1;
}
