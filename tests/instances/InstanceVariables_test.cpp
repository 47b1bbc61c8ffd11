// An instance's variables, held in one block with its property map: slots that stay put and a listing order that
// stays that of a plain map while variables are added past the block and removed, the blocks of instances made one
// after another lying one after another, a pool that keeps its size while a game makes and destroys instances with
// variables every frame, and values released when the free thread frees an instance.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "InstancesFixture.h"
#include "core/PropertyMap.h"
#include "rooms/RoomInstances.h"
#include "script/GC.h"
#include "script/ScriptObject.h"

namespace {

constexpr int32_t kFirstId = 190001;  // far above the names the fixture's game has

class InstanceVariablesTest : public OneObjectRoomTest {
  protected:
    // An instance with variables kFirstId .. kFirstId + count - 1, each holding its id.
    static CInstance* MakeWithVariables(int count) {
        CInstance* inst = Make();
        for (int v = 0; v < count; ++v) *inst->GetOrAddProperty(kFirstId + v) = RValue_Real(kFirstId + v);
        return inst;
    }
};

// The ids a map lists, in its order.
std::vector<uint32_t> Listed(const PropertyMap& map) {
    std::vector<uint32_t> ids;
    map.ForEach([&](const PropertyMap::Entry& e) { ids.push_back(e.key); });
    return ids;
}

struct VariableSteps {
    const char* name;
    std::vector<int> steps;  // n > 0: store variable n; n < 0: remove variable -n
};

void PrintTo(const VariableSteps& c, std::ostream* os) { *os << c.name; }

class InstanceVariableSteps : public InstanceVariablesTest, public ::testing::WithParamInterface<VariableSteps> {};

// After every step each live variable keeps the slot it was given and its value, no two share a slot, and the map
// lists them in the order a plain map given the same steps lists them (the order variable_instance_get_names gives).
TEST_P(InstanceVariableSteps, SlotsStayPutAndTheOrderIsAPlainMaps) {
    CInstance* inst = Make();
    PropertyMap plain(8);
    std::map<int32_t, RValue*> given;
    for (int step : GetParam().steps) {
        const int32_t id = kFirstId + std::abs(step);
        SCOPED_TRACE(step);
        if (step > 0) {
            RValue* slot = inst->GetOrAddProperty(id);
            *slot = RValue_Real(id);
            given[id] = slot;
            plain.Insert(uint32_t(id), slot);
        } else {
            RValue* slot = inst->properties->Find(uint32_t(id));
            ASSERT_EQ(slot, given[id]);
            inst->properties->Remove(uint32_t(id));
            RValue_Free(slot);
            PropertyMap_FreeSlot(inst->properties, slot);
            given.erase(id);
            plain.Remove(uint32_t(id));
        }
        std::set<RValue*> distinct;
        for (const auto& [liveId, slot] : given) {
            EXPECT_EQ(inst->properties->Find(uint32_t(liveId)), slot) << liveId;
            EXPECT_EQ(RValue_GetReal(slot), liveId);
            distinct.insert(slot);
        }
        EXPECT_EQ(distinct.size(), given.size());
        EXPECT_EQ(inst->properties->count, int32_t(given.size()));
        EXPECT_EQ(Listed(*inst->properties), Listed(plain));
    }
    Drop({inst});
}

INSTANTIATE_TEST_SUITE_P(
    Steps, InstanceVariableSteps,
    ::testing::Values(VariableSteps{"TwoInTheBlock", {1, 2}}, VariableSteps{"TheBlocksSlotsFilled", {1, 2, 3, 4}},
                      VariableSteps{"OnePastTheBlocksSlots", {1, 2, 3, 4, 5}},
                      VariableSteps{"PastTheFirstTable", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
                      VariableSteps{"RemovedAndAddedAgain", {1, 2, 3, 4, -2, 5, -1, 6, 7, -5, 2, 8, 9, -7, 10, 1}},
                      VariableSteps{"AllRemovedThenMore", {1, 2, 3, -1, -3, -2, 4, 5, 6, 7, 8, 9}},
                      VariableSteps{"RemovedAfterGrowing", {1, 2, 3, 4, 5, 6, 7, -1, -2, -3, -4, 8, 9, 10, 11}}),
    [](const ::testing::TestParamInfo<VariableSteps>& info) { return std::string(info.param.name); });

// Instances made one after another, each storing a few variables, have their maps one after another in memory, and
// each variable within its own map's block; made again after they are destroyed, the same holds.
TEST_F(InstanceVariablesTest, VariablesOfInstancesMadeInTurnLieInTurn) {
    std::vector<CInstance*> filler;  // no free block left from earlier tests
    for (int32_t k = PropertyMap_BlockStats().free; k > 0; --k) filler.push_back(MakeWithVariables(1));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        std::vector<CInstance*> made;
        for (int k = 0; k < 300; ++k) made.push_back(MakeWithVariables(3));
        int backward = 0;
        for (size_t k = 1; k < made.size(); ++k) backward += made[k]->properties < made[k - 1]->properties;
        EXPECT_LE(backward, 300 / 64 + 1);  // one step back at most where a chunk ends
        for (CInstance* inst : made)
            for (int v = 0; v < 3; ++v) {
                const char* slot = reinterpret_cast<const char*>(inst->properties->Find(uint32_t(kFirstId + v)));
                const char* map = reinterpret_cast<const char*>(inst->properties);
                EXPECT_TRUE(slot > map && slot < map + 256) << "instance " << inst->id << " variable " << v;
            }
        Drop(made);
    }
    Drop(filler);
}

struct VariableChurn {
    const char* name;
    int perFrame;   // instances made each frame
    int life;       // frames an instance lives (0: destroyed in the frame it was made)
    int variables;  // variables each stores
};

void PrintTo(const VariableChurn& c, std::ostream* os) { *os << c.name; }

class InstanceVariableChurn : public InstanceVariablesTest, public ::testing::WithParamInterface<VariableChurn> {};

// A game that makes and destroys instances with variables every frame: after the first frames the blocks' pool and
// the value slot pool hold as much as they did then, and once every instance is gone no more blocks are in use.
TEST_P(InstanceVariableChurn, ThePoolsKeepTheirSize) {
    const VariableChurn& churn = GetParam();
    const SlotPoolStats before = PropertyMap_BlockStats();
    std::deque<std::vector<CInstance*>> living;
    int32_t settledChunks = -1;
    int64_t settledSlots = -1;
    for (int frame = 0; frame < 300; ++frame) {
        std::vector<CInstance*> made;
        for (int k = 0; k < churn.perFrame; ++k) made.push_back(MakeWithVariables(churn.variables));
        std::vector<CInstance*> now;
        if (churn.life == 0) {
            now = made;
        } else {
            living.push_back(made);
            if (static_cast<int>(living.size()) > churn.life) {
                now = living.front();
                living.pop_front();
            }
        }
        Drop(now);
        if (frame == 20) {
            settledChunks = PropertyMap_BlockStats().chunks;
            settledSlots = RValueSlotPool_TotalCount();
        }
        if (frame > 20) {
            ASSERT_EQ(PropertyMap_BlockStats().chunks, settledChunks) << "frame " << frame;
            ASSERT_EQ(RValueSlotPool_TotalCount(), settledSlots) << "frame " << frame;
        }
    }
    for (const std::vector<CInstance*>& left : living) Drop(left);
    EXPECT_EQ(PropertyMap_BlockStats().inUse, before.inUse);
}

INSTANTIATE_TEST_SUITE_P(Patterns, InstanceVariableChurn,
                         ::testing::Values(VariableChurn{"TwoVariablesDestroyedInTheirFrame", 70, 0, 2},
                                           VariableChurn{"SevenVariablesLivingThreeFrames", 50, 3, 7},
                                           VariableChurn{"FourVariablesLivingOneFrame", 90, 1, 4}),
                         [](const ::testing::TestParamInfo<VariableChurn>& info) {
                             return std::string(info.param.name);
                         });

// Instances holding a string in every variable, those in the block's slots too, freed with the free thread on: once
// the collector's background work settles, every copy of the string is released and every block given back. The
// instances with more values than the sweep frees at once go to the free thread; instances made before it settles
// keep their own values.
TEST_F(InstanceVariablesTest, TheFreeThreadReleasesTheValuesInTheBlock) {
    GC_StartFreeThread();
    RValue kept = RValue_Undefined();
    RValue_InitString(&kept, "shared");
    for (const int variables : {3, int(kGCFreedAtOnceValues) + 6}) {
        SCOPED_TRACE(variables);
        const SlotPoolStats before = PropertyMap_BlockStats();
        std::vector<CInstance*> made;
        for (int k = 0; k < 20; ++k) {
            CInstance* inst = Make();
            GCContainerScope container(inst);
            for (int v = 0; v < variables; ++v) RValue_Assign(inst->GetOrAddProperty(kFirstId + v), &kept);
            made.push_back(inst);
        }
        ASSERT_EQ(kept.str->refCount.load(), 1u + 20u * variables);
        Drop(made);
        // New instances may take the freed blocks before the main thread settles the free thread's batch.
        std::vector<CInstance*> next;
        for (int k = 0; k < 20; ++k) next.push_back(MakeWithVariables(4));
        GC_SettleBackground();
        EXPECT_EQ(kept.str->refCount.load(), 1u);
        for (CInstance* inst : next)
            for (int v = 0; v < 4; ++v)
                EXPECT_EQ(RValue_GetReal(inst->properties->Find(uint32_t(kFirstId + v))), kFirstId + v);
        Drop(next);
        EXPECT_EQ(PropertyMap_BlockStats().inUse, before.inUse);
    }
    RValue_Free(&kept);
    GC_StopFreeThread();
}

}  // namespace
