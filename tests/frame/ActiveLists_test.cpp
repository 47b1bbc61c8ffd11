// The active-list update between phases (object changes, activation, depth changes moving instances or their
// layers) and the deferred deletion of freed script objects within a time budget.
#include "tests/frame/FrameFixture.h"

#include <cmath>

#include "instances/CObject.h"
#include "rooms/layers/LayerOperations.h"
#include "core/Timing.h"
#include "script/ScriptObject.h"

using namespace frametest;

class ActiveListsTest : public FrameTest {
  protected:
    static CLayer* LayerOf(CInstance* inst) { return Room_FindLayer(Room_Current(), inst->layer); }
    static void SetDepth(CInstance* inst, float depth) {
        inst->depth = depth;
        Layer_QueueDepthChange(inst);
    }
};

TEST_F(ActiveListsTest, SmallDepthChangeOfALoneInstanceMovesItsDynamicLayer) {
    Build({{"o", {}}}, {{{0}}});
    CInstance* a = First();
    CLayer* layer = LayerOf(a);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(layer->dynamic);
    const int32_t id = layer->id;
    SetDepth(a, static_cast<float>(layer->depth + 19));
    UpdateActiveLists();
    EXPECT_EQ(a->layer, id);
    EXPECT_EQ(LayerOf(a)->depth, layer->depth);
    EXPECT_EQ(LayerOf(a)->depth, static_cast<int32_t>(a->depth));
    EXPECT_EQ(DepthChangeQueueCount, 0);
}

TEST_F(ActiveListsTest, DepthChangeOfTwentyMovesTheInstanceToAnotherLayer) {
    Build({{"o", {}}}, {{{0}}});
    CInstance* a = First();
    const int32_t from = a->layer;
    const int32_t base = LayerOf(a)->depth;
    SetDepth(a, static_cast<float>(base + 20));
    UpdateActiveLists();
    ASSERT_NE(LayerOf(a), nullptr);
    EXPECT_NE(a->layer, from);
    EXPECT_EQ(LayerOf(a)->depth, base + 20);
    EXPECT_TRUE(LayerOf(a)->dynamic);
}

// A depth that is no number or lies beyond the integers truncates to the most negative integer: the instance moves
// to a layer at that depth.
TEST_F(ActiveListsTest, DepthOfNanOrBeyondTheIntegersMovesTheInstanceToTheMostNegativeDepth) {
    Build({{"o", {}}}, {{{0}}});
    CInstance* a = First();
    for (const float depth : {NAN, INFINITY, -INFINITY, 1e30f, -1e30f}) {
        SetDepth(a, 100);
        UpdateActiveLists();
        ASSERT_EQ(LayerOf(a)->depth, 100);
        SetDepth(a, depth);
        UpdateActiveLists();
        ASSERT_NE(LayerOf(a), nullptr) << depth;
        EXPECT_EQ(LayerOf(a)->depth, INT32_MIN) << depth;
        EXPECT_EQ(DepthChangeQueueCount, 0) << depth;
    }
}

TEST_F(ActiveListsTest, InstanceSharingItsLayerMovesAloneAndTwoChangesMoveItOnce) {
    Build({{"o", {}}}, {{{0}, {0}}});
    CInstance* a = First();
    CInstance* b = a->roomNext;
    ASSERT_EQ(a->layer, b->layer);
    const int32_t base = LayerOf(a)->depth;
    SetDepth(a, static_cast<float>(base + 5));
    SetDepth(a, static_cast<float>(base + 7));  // the queue holds a once; the final depth counts
    EXPECT_EQ(DepthChangeQueueCount, 1);
    UpdateActiveLists();
    EXPECT_NE(a->layer, b->layer);
    EXPECT_EQ(LayerOf(a)->depth, base + 7);
    EXPECT_EQ(LayerOf(b)->depth, base);
}

TEST_F(ActiveListsTest, ObjectChangeMovesTheInstanceBetweenObjectLists) {
    Build({{"a", {}}, {"b", {}}}, {{{0}}});
    CInstance* inst = First();
    Instance_ChangeObject(inst, 1);
    EXPECT_EQ(Object_FindByIndex(0)->instances.count, 1);  // not moved yet
    UpdateActiveLists();
    EXPECT_EQ(Object_FindByIndex(0)->instances.count, 0);
    EXPECT_EQ(Object_FindByIndex(1)->instances.count, 1);
    EXPECT_EQ(Object_FindByIndex(1)->instances.head->instance, inst);
    EXPECT_FALSE(inst->instanceFlags & kInstanceFlag_ObjectChangePending);
    EXPECT_EQ(g_ObjectChangePendingCount, 0);
}

TEST_F(ActiveListsTest, DeactivationMovesTheInstanceToTheDeactivatedList) {
    Build({{"a", {}}}, {{{0}, {0}}});
    CInstance* inst = First();
    Instance_Deactivate(inst);
    UpdateActiveLists();
    CRoom* room = Room_Current();
    EXPECT_EQ(room->activeInstances.count, 1);
    EXPECT_EQ(room->deactivatedInstances.count, 1);
    EXPECT_EQ(DeactivatedInstances::Size(), 0);
    Instance_Activate(inst);
    UpdateActiveLists();
    EXPECT_EQ(room->activeInstances.count, 2);
}

namespace {

// A freed object whose deletion takes 200 µs.
struct SlowObject : ScriptObject {
    ~SlowObject() override {
        const int64_t until = Timing_Microseconds() + 200;
        while (Timing_Microseconds() < until) {
        }
    }
};

// Pushes n slow objects onto the deferred-delete list of kind 0.
void PushFreed(int n) {
    for (int i = 0; i < n; ++i) {
        ScriptObject* obj = new SlowObject();
        obj->recycleNext = g_ScriptObjectFreeLists[0];
        if (obj->recycleNext) obj->recycleNext->recyclePrev = obj;
        g_ScriptObjectFreeLists[0] = obj;
        ++g_ScriptObjectFreeListCount;
    }
}

int Length(uint32_t kind) {
    int n = 0;
    for (ScriptObject* o = g_ScriptObjectFreeLists[kind]; o; o = o->recycleNext) ++n;
    return n;
}

}  // namespace

TEST(DeferredDelete, TheClockIsReadEveryEightDeletions) {
    DeferredDelete_All();
    PushFreed(40);
    // A budget of 0 still deletes 8 before the clock is read.
    EXPECT_EQ(DeferredDelete_RunBudget(0), 0);
    EXPECT_EQ(Length(0), 32);
    EXPECT_EQ(g_ScriptObjectFreeLists[0]->recyclePrev, nullptr);
    // 2.5 ms: the check after 8 deletions (1.6 ms) goes on, the one after 16 (3.2 ms) stops. On a loaded
    // machine the first 8 can already pass 2.5 ms, so the step may stop at the first check instead.
    EXPECT_EQ(DeferredDelete_RunBudget(2500), 0);
    const int left8 = Length(0);
    EXPECT_TRUE(left8 == 16 || left8 == 24) << left8;
    const int64_t left = DeferredDelete_RunBudget(1000000);
    EXPECT_GT(left, 0);
    EXPECT_LE(left, 1000000);
    EXPECT_EQ(Length(0), 0);
}

TEST(DeferredDelete, EmptyListsReturnTheBudget) {
    DeferredDelete_All();
    const int64_t left = DeferredDelete_RunBudget(500000);
    EXPECT_GT(left, 400000);
}
