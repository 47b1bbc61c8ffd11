// The instance pool: instances made in the freed memory in creation order, a pool that keeps its size while a game
// makes and destroys instances every frame, emptied chunks handed back, and frees from another thread.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <set>
#include <thread>
#include <vector>

#include "InstancesFixture.h"
#include "instances/InstancePool.h"
#include "rooms/RoomInstances.h"
#include "script/GC.h"

namespace {

class InstancePoolTest : public OneObjectRoomTest {
  protected:
    static std::vector<CInstance*> MakeMany(int n) {
        std::vector<CInstance*> made;
        for (int k = 0; k < n; ++k) made.push_back(Make());
        return made;
    }
};

// Steps back through memory from one block to the next in creation order.
template <typename T>
int Backward(const std::vector<T*>& made) {
    int back = 0;
    for (size_t k = 1; k < made.size(); ++k) back += made[k] < made[k - 1];
    return back;
}

// The nodes of object 0's own instance list that hold the instances, in list order.
std::vector<ObjectListNode*> NodesOf(const std::vector<CInstance*>& instances) {
    std::vector<ObjectListNode*> nodes;
    for (ObjectListNode* n = Object_FindByIndex(0)->instances.head; n; n = n->next)
        if (std::find(instances.begin(), instances.end(), n->instance) != instances.end()) nodes.push_back(n);
    return nodes;
}

// A room's worth of instances, and the nodes of their object type's list, go forward through memory in creation
// order, and again when they are destroyed and made anew (a stack of freed slots would hand them out backwards);
// the bytes the walks read start a cache line.
TEST_F(InstancePoolTest, RemadeInstancesGoForwardThroughMemoryAgain) {
    // No free slot left from earlier tests (a node slot is taken with each instance).
    std::vector<CInstance*> filler = MakeMany(std::max(InstancePool_Stats().free, g_ObjectNodePool.Stats().free));
    const std::vector<CInstance*> first = MakeMany(300);
    for (CInstance* i : first)
        EXPECT_EQ(reinterpret_cast<uintptr_t>(&i->objectKind) % 64, 0u) << "instance " << i->id;
    const int32_t chunks = InstancePool_Stats().chunks;
    const int steps = 300 / 64 + 1;  // one step back at most where a chunk ends
    EXPECT_LE(Backward(first), steps);
    EXPECT_LE(Backward(NodesOf(first)), steps);
    Drop(first);
    const std::vector<CInstance*> again = MakeMany(300);
    EXPECT_LE(Backward(again), steps);
    EXPECT_LE(Backward(NodesOf(again)), steps);
    EXPECT_EQ(InstancePool_Stats().chunks, chunks);
    Drop(again);
    Drop(filler);
}

struct Churn {
    const char* name;
    int perFrame;  // instances made each frame
    int life;      // frames an instance lives (0: destroyed in the frame it was made)
    bool everyOther;  // only every other instance lives its life; the rest die in their first frame
};

void PrintTo(const Churn& c, std::ostream* os) { *os << c.name; }

class InstancePoolChurn : public InstancePoolTest, public ::testing::WithParamInterface<Churn> {};

// A game that makes and destroys instances every frame: after the first frames the pool holds as many chunks as it
// did then, and once every instance is gone it holds no more instances than before.
TEST_P(InstancePoolChurn, ThePoolKeepsItsSize) {
    const Churn& churn = GetParam();
    const SlotPoolStats before = InstancePool_Stats();
    std::deque<std::vector<CInstance*>> living;
    int32_t settled = -1;
    for (int frame = 0; frame < 400; ++frame) {
        std::vector<CInstance*> made = MakeMany(churn.perFrame), now;
        std::vector<CInstance*> kept;
        for (size_t k = 0; k < made.size(); ++k)
            (churn.life == 0 || (churn.everyOther && k % 2) ? now : kept).push_back(made[k]);
        living.push_back(kept);
        if (static_cast<int>(living.size()) > churn.life) {
            now.insert(now.end(), living.front().begin(), living.front().end());
            living.pop_front();
        }
        Drop(now);
        if (frame == 20) settled = InstancePool_Stats().chunks;
        if (frame > 20) {
            ASSERT_EQ(InstancePool_Stats().chunks, settled) << "frame " << frame;
        }
    }
    for (const std::vector<CInstance*>& left : living) Drop(left);
    EXPECT_EQ(InstancePool_Stats().inUse, before.inUse);
}

INSTANTIATE_TEST_SUITE_P(Patterns, InstancePoolChurn,
                         ::testing::Values(Churn{"DestroyedInTheirFrame", 70, 0, false},
                                           Churn{"LivingThreeFrames", 50, 3, false},
                                           Churn{"EveryOtherLivingTwoFrames", 90, 2, true}),
                         [](const ::testing::TestParamInfo<Churn>& info) { return std::string(info.param.name); });

// A chunk left empty goes back to the heap, but for one kept for the next instances.
TEST_F(InstancePoolTest, EmptiedChunksGoBackButOne) {
    const SlotPoolStats before = InstancePool_Stats();
    const std::vector<CInstance*> made = MakeMany(before.free + 64 * 8);
    EXPECT_GE(InstancePool_Stats().chunks, before.chunks + 8);
    Drop(made);
    const SlotPoolStats after = InstancePool_Stats();
    EXPECT_LE(after.chunks, before.chunks + 1);
    EXPECT_EQ(after.inUse, before.inUse);
}

// The collector frees instances on its own thread while the main thread makes more: every block stays apart from
// the others, and the counts come out right.
TEST(InstancePool, FreesOnAnotherThreadWhileTheMainThreadAllocates) {
    const SlotPoolStats before = InstancePool_Stats();
    std::vector<void*> freed, kept;
    for (int k = 0; k < 2000; ++k) freed.push_back(InstancePool_Alloc());
    std::thread sweeper([&freed] {
        for (void* p : freed) InstancePool_Free(p);
    });
    for (int k = 0; k < 2000; ++k) kept.push_back(InstancePool_Alloc());
    sweeper.join();
    EXPECT_EQ(std::set<void*>(kept.begin(), kept.end()).size(), kept.size());
    EXPECT_EQ(InstancePool_Stats().inUse, before.inUse + 2000);
    for (void* p : kept) InstancePool_Free(p);
    EXPECT_EQ(InstancePool_Stats().inUse, before.inUse);
    InstancePool_Free(nullptr);
    EXPECT_EQ(InstancePool_Stats().inUse, before.inUse);
}

}  // namespace

namespace {

// The collector's shut-down frees every object, the shared prototype of instances among them: an instance made
// after it (the next test of a process, a game run in the same process) gets a prototype of its own again.
TEST_F(InstancePoolTest, AnInstanceMadeAfterTheCollectorsShutDownHasALivePrototype) {
    Make();
    Instance_DeleteAll();
    GC_Shutdown();
    EXPECT_EQ(g_InstancePrototype, nullptr) << "the shut-down freed it";
    GCRoots_Init();
    CInstance* i = Make();
    ASSERT_NE(i->prototype, nullptr);
    EXPECT_STREQ(i->prototype->className, "[[Instance]]");
}

}  // namespace
