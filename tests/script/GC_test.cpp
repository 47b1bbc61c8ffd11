#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstdio>
#include <thread>
#include <vector>

#include "ValuesFixture.h"
#include "core/Timing.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/ScriptMethod.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "script/WeakRef.h"
#include "tests/game/FakeClock.h"

namespace {

using GCTest = ValuesTest;

constexpr int32_t kIdNext = 190011;
constexpr int32_t kIdChild = 190012;
constexpr int32_t kIdDispose = 190013;

TEST_F(GCTest, UnreachableObjectsAreFreedAndRootsKept) {
    RValue kept = NewStruct();
    GCRoots_Add(kept.obj);
    RValue child = NewStruct();
    kept.obj->SetObjectById(kIdChild, child.obj, 0);
    kept.obj->SetStringById(kIdNext, "kept text");
    RValue lost = NewStruct();
    lost.obj->SetStringById(kIdNext, "lost text");
    ScriptArray* lostArray = ScriptArray_CreateLength(3);
    RValue_SetString(&lostArray->items[0], "in a lost array");

    GC_Step(0);
    EXPECT_EQ(g_GC.state, GC_Idle);
    EXPECT_TRUE(Alive(kept.obj));
    EXPECT_TRUE(Alive(child.obj));
    EXPECT_FALSE(Alive(lost.obj));
    EXPECT_STREQ(Value_GetStringOrEmpty(kept.obj->FindOwnById(kIdNext)), "kept text");
    EXPECT_GE(g_GCGenerations[0].collected, 2);
    EXPECT_TRUE(g_GC.statsValid);

    // Unrooted, the whole graph goes; the young collection still starts from the remembered set that the
    // rooting entered it in, so it takes a collection of an older generation.
    ScriptObject_Unroot(kept.obj);
    GC_Step(0);
    EXPECT_TRUE(Alive(kept.obj));
    GC_Step(2);
    EXPECT_FALSE(Alive(kept.obj));
    EXPECT_FALSE(Alive(child.obj));
}

TEST_F(GCTest, YoungObjectReachableOnlyFromAnOldOneSurvivesAYoungCollection) {
    ScriptObject* old = NewOldStruct();
    EXPECT_EQ(old->generation, 4);
    RValue young = NewStruct();
    RValue loose = NewStruct();
    old->SetObjectById(kIdChild, young.obj, 0);  // the barrier remembers the young object
    EXPECT_TRUE(young.obj->flags & kObjectFlag_Remembered);

    GC_Step(0);
    EXPECT_TRUE(Alive(old));
    EXPECT_TRUE(Alive(young.obj));
    EXPECT_FALSE(Alive(loose.obj));
    // A second young collection still finds it through the remembered set.
    GC_Step(0);
    EXPECT_TRUE(Alive(young.obj));
}

TEST_F(GCTest, StoreIntoAMarkedContainerDuringIncrementalMarkingIsSeen) {
    RValue root = NewStruct();
    GCRoots_Add(root.obj);
    // A long chain makes the marking take several steps at a tiny budget.
    ScriptObject* head = root.obj;
    for (int i = 0; i < 20000; ++i) {
        RValue next = NewStruct();
        head->SetObjectById(kIdNext, next.obj, 0);
        head = next.obj;
    }
    RValue late = NewStruct();  // registered before the collection: inside its range
    g_GC.timeTarget = 1;
    g_GC.smoothedGrowth = 0;
    ForgiveDebt();
    BusyStep();
    ASSERT_EQ(g_GC.state, GC_Marking);
    ASSERT_TRUE(root.obj->markEpoch == g_GC.epoch);
    // The root is marked already: storing into it must still keep the late object.
    root.obj->SetObjectById(kIdChild, late.obj, 0);
    RunToIdle();
    EXPECT_TRUE(Alive(late.obj));
    EXPECT_TRUE(Alive(head));
}

// A freed Locals object waits parked in the object table: collections pass over it, the counts leave it out, and
// taken back while a collection is under way it survives that collection together with what it then holds.
TEST_F(GCTest, ParkedLocalsStayInTheTableAndComeBackLiveDuringACollection) {
    const int32_t ids[] = {kIdNext, kIdChild};
    const LocalsLayout* layout = Locals_Layout(ids, 2);
    ScriptObject* locals = Locals_CreateSlots(layout);
    ASSERT_NE(locals, nullptr);
    const int32_t index = locals->tableIndex;
    ASSERT_GE(index, 0);
    Locals_Free(locals);
    EXPECT_EQ(locals->tableIndex, index);
    EXPECT_FALSE(GC_IsLive(locals));
    int32_t live = 0;
    for (int32_t g = 0; g < kGCGenerations; ++g) live += GC_CountGeneration(g);
    EXPECT_EQ(live, g_GCObjectCount - 1);
    GC_Step(4);
    ASSERT_EQ(g_GC.state, GC_Idle);
    EXPECT_TRUE(Alive(locals));  // not swept while parked

    RValue root = NewStruct();
    GCRoots_Add(root.obj);
    ScriptObject* head = root.obj;
    for (int i = 0; i < 20000; ++i) {
        RValue next = NewStruct();
        head->SetObjectById(kIdNext, next.obj, 0);
        head = next.obj;
    }
    RValue held = NewStruct();  // reachable from nothing but the Locals object below
    g_GC.timeTarget = 1;
    g_GC.smoothedGrowth = 0;
    ForgiveDebt();
    BusyStep();
    ASSERT_EQ(g_GC.state, GC_Marking);
    ScriptObject* again = Locals_CreateSlots(layout);
    ASSERT_EQ(again, locals);
    EXPECT_TRUE(GC_IsLive(again));
    EXPECT_EQ(again->generation, 0);
    again->SetObjectById(kIdChild, held.obj, 0);
    RunBusyToIdle();
    EXPECT_TRUE(Alive(again));
    EXPECT_TRUE(Alive(held.obj));
    EXPECT_EQ(again->FindOwnById(kIdChild), again->FixedSlot(kIdChild));
    EXPECT_EQ(again->FindOwnById(kIdChild)->obj, held.obj);
    // Freed again it lets go of the struct, which the next collection takes; the shut-down deletes it once.
    Locals_Free(again);
    GC_Step(4);
    RunToIdle();
    EXPECT_FALSE(Alive(held.obj));
    EXPECT_TRUE(Alive(again));
}

TEST_F(GCTest, WeakReferenceReadsUndefinedOnceTheTargetIsCollected) {
    RValue holder = NewStruct();
    GCRoots_Add(holder.obj);
    RValue target = NewStruct();
    WeakRef* wr = WeakRef_Create(target.obj);
    holder.obj->SetObjectById(kIdChild, wr, 0);
    EXPECT_STREQ(wr->className, "WeakRef");
    ASSERT_EQ(target.obj->weakCount, 1u);

    RValue out = RValue_Undefined();
    WeakRef_GetRef(wr, wr, &out, 0, nullptr);
    EXPECT_EQ(RValue_GetKind(&out), RVK_Struct);
    EXPECT_EQ(out.obj, target.obj);

    // Retargeting to the same object changes nothing.
    wr->SetTarget(target.obj);
    EXPECT_EQ(target.obj->weakCount, 1u);
    EXPECT_EQ(wr->target, target.obj);

    GC_Step(0);
    ASSERT_TRUE(Alive(wr));
    EXPECT_FALSE(Alive(target.obj));
    WeakRef_GetRef(wr, wr, &out, 0, nullptr);
    EXPECT_EQ(RValue_GetKind(&out), RVK_Undefined);

    // Through its "ref" property, as scripts read it.
    int32_t refId = Variable_FindId("ref");
    ASSERT_GE(refId, 0);
    RValue* read = wr->GetOrCreateProperty(refId);
    EXPECT_EQ(RValue_GetKind(read), RVK_Undefined);
}

TEST_F(GCTest, WeakReferenceNeverHandsOutAnObjectBeingSwept) {
    RValue holder = NewStruct();
    GCRoots_Add(holder.obj);
    for (int i = 0; i < 30000; ++i) NewStruct();
    RValue target = NewStruct();
    for (int i = 0; i < 30000; ++i) NewStruct();
    WeakRef* wr = WeakRef_Create(target.obj);
    holder.obj->SetObjectById(kIdChild, wr, 0);
    g_GC.timeTarget = 1;
    g_GC.smoothedGrowth = 0;
    ForgiveDebt();
    bool sawUndefined = false;
    int steps = 0;
    do {
        BusyStep();
        RValue out = RValue_Undefined();
        WeakRef_GetRef(wr, wr, &out, 0, nullptr);
        if (RValue_GetKind(&out) == RVK_Struct)
            EXPECT_TRUE(Alive(out.obj)) << "step " << steps;
        else
            sawUndefined = true;
        ++steps;
    } while (g_GC.state != GC_Idle && steps < 100000);
    EXPECT_TRUE(sawUndefined);
    EXPECT_FALSE(Alive(target.obj));
    EXPECT_TRUE(Alive(wr));
}

TEST_F(GCTest, WeakReferenceFreedFirstLeavesItsTargetsList) {
    RValue target = NewStruct();
    GCRoots_Add(target.obj);
    WeakRef* wr = WeakRef_Create(target.obj);
    ASSERT_EQ(target.obj->weakCount, 1u);
    wr->ClearWeakRefs();
    EXPECT_EQ(target.obj->weakCount, 0u);
    EXPECT_EQ(wr->target, nullptr);

    // The target does not keep its weak references reachable: one that nothing holds is freed, and leaves the list
    // of the target, which lives on.
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "freed on the free thread" : "freed at once");
        g_GC.backgroundFree = background;
        WeakRef* dropped = WeakRef_Create(target.obj);
        if (background) GiveManyValues(dropped);
        ASSERT_EQ(target.obj->weakCount, 1u);
        RunBusyToIdle();
        GC_SettleBackground();
        EXPECT_FALSE(Alive(dropped));
        EXPECT_TRUE(Alive(target.obj));
        EXPECT_EQ(target.obj->weakCount, 0u);
    }
}

// Objects deleted outside the collector's frees (every instance at the end of a game, every object at the
// collector's shut-down), whichever of a weak reference and its target goes first: the one that stays no longer
// points at the one deleted.
TEST_F(GCTest, DeletingATargetOrAWeakReferenceDirectlyDetachesTheOther) {
    RValue holder = NewStruct();
    GCRoots_Add(holder.obj);
    ScriptObject* target = ScriptObject_Alloc(kStructDefaultSlotCount, RVK_Unset, kObjectKind_Struct);
    WeakRef* wr = WeakRef_Create(target);
    holder.obj->SetObjectById(kIdChild, wr, 0);
    GC_Forget(target);
    GC_ReleaseIndex(target);
    target->Delete(1);
    EXPECT_EQ(wr->target, nullptr);
    RValue out = RValue_Undefined();
    WeakRef_GetRef(wr, wr, &out, 0, nullptr);
    EXPECT_EQ(RValue_GetKind(&out), RVK_Undefined);
    // The weak reference, freed later, has no list to leave.
    holder.obj->SetRealById(kIdChild, 0);
    GC_Step(0);
    EXPECT_FALSE(Alive(wr));

    RValue kept = NewStruct();
    GCRoots_Add(kept.obj);
    WeakRef* gone = WeakRef_Create(kept.obj);
    ASSERT_EQ(kept.obj->weakCount, 1u);
    GC_Forget(gone);
    GC_ReleaseIndex(gone);
    gone->Delete(1);
    EXPECT_EQ(kept.obj->weakCount, 0u);
}

struct DisposeRecord {
    static int calls;
    static void Resurrect(RValue&, CInstance* self, CInstance* other, int32_t, RValue*) {
        ++calls;
        EXPECT_EQ(reinterpret_cast<ScriptObject*>(self), reinterpret_cast<ScriptObject*>(other));
        GCRoots_Add(reinterpret_cast<ScriptObject*>(other));
    }
    static void Nothing(RValue&, CInstance*, CInstance*, int32_t, RValue*) { ++calls; }
};
int DisposeRecord::calls = 0;

TEST_F(GCTest, DisposeHookThatRootsItsObjectKeepsItAlive) {
    g_GameRunning = true;
    g_DisposeVariableId = kIdDispose;
    DisposeRecord::calls = 0;

    RValue phoenix = NewStruct();
    RValue hook = RValue_Undefined();
    RValue_NewMethod(&hook);
    static_cast<ScriptMethod*>(hook.obj)->nativeFunction = &DisposeRecord::Resurrect;
    phoenix.obj->SetValueById(kIdDispose, &hook);

    RValue mortal = NewStruct();
    RValue hook2 = RValue_Undefined();
    RValue_NewMethod(&hook2);
    static_cast<ScriptMethod*>(hook2.obj)->nativeFunction = &DisposeRecord::Nothing;
    mortal.obj->SetValueById(kIdDispose, &hook2);

    GC_Step(0);  // the hooks run; the collection is abandoned
    EXPECT_EQ(DisposeRecord::calls, 2);
    EXPECT_TRUE(Alive(phoenix.obj));
    EXPECT_TRUE(Alive(mortal.obj));
    EXPECT_TRUE(phoenix.obj->flags & kObjectFlag_Disposed);

    GC_Step(0);  // the next collection finds the rooted one marked and frees the other
    EXPECT_EQ(DisposeRecord::calls, 2);  // a hook runs once
    EXPECT_TRUE(Alive(phoenix.obj));
    EXPECT_FALSE(phoenix.obj->flags & kObjectFlag_Disposed);  // marking cleared it
    EXPECT_FALSE(Alive(mortal.obj));
}

// A hook runs from the collector's step, outside any script: its error ends the game through the report and the
// error hooks' end, instead of unwinding through the collection.
TEST_F(GCTest, DisposeHookThatRaisesEndsTheGameThroughTheReport) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            g_GameRunning = true;
            g_DisposeVariableId = kIdDispose;
            g_ErrorThrows = true;
            g_ErrorHooks.uncaught = [](const char* report, int32_t code) {
                std::fprintf(stderr, "game ended (%d): %s", code, report ? report : "");
                std::_Exit(code);
            };
            RValue doomed = NewStruct();
            RValue hook = RValue_Undefined();
            RValue_NewMethod(&hook);
            static_cast<ScriptMethod*>(hook.obj)->nativeFunction = [](RValue&, CInstance*, CInstance*, int32_t,
                                                                       RValue*) { Error_Raise("dispose boom"); };
            doomed.obj->SetValueById(kIdDispose, &hook);
            RValue_Free(&hook);
            RValue_Free(&doomed);
            GC_Step(0);
            std::_Exit(7);  // not reached
        },
        ::testing::ExitedWithCode(1), "game ended \\(1\\): #+\nERROR in action number 1\n.*dispose boom");
}

TEST_F(GCTest, DisabledCollectorOnlyRunsRequestedCollections) {
    RValue lost = NewStruct();
    g_GC.enabled = false;
    for (int i = 0; i < 5; ++i) GC_Step(-1);
    EXPECT_TRUE(Alive(lost.obj));
    int32_t steps = g_GC.stepCounter;
    GC_Request();
    GC_Step(-1);
    EXPECT_FALSE(Alive(lost.obj));
    EXPECT_EQ(g_GC.lastCollectedGeneration, 3);
    EXPECT_EQ(g_GC.state, GC_Idle);  // one whole, non-incremental collection
    EXPECT_EQ(g_GC.stepCounter, steps + 1);
    EXPECT_FALSE(g_GC.requested);
}

TEST_F(GCTest, SmallQuickCollectionsStayYoungAndEscalationStopsAtThree) {
    for (int i = 0; i < 10; ++i) NewStruct();
    GC_Step(-1);
    EXPECT_EQ(g_GC.nextGeneration, 0);

    // Many survivors in old generations push the choice up, never past 3.
    RValue root = NewStruct();
    GCRoots_Add(root.obj);
    ScriptArray* keep = ScriptArray_CreateLength(5000);
    root.obj->SetObjectById(kIdChild, keep->owner, 0);
    for (int i = 0; i < 5000; ++i) {
        RValue s = NewStruct();
        GC_PushContainer(keep->owner);
        RValue_Assign(&keep->items[i], &s);
        GC_PopContainer();
    }
    for (int round = 0; round < 40; ++round) {
        for (int i = 0; i < 300; ++i) NewStruct();
        RunToIdle();
        EXPECT_LE(g_GC.nextGeneration, 3);
        EXPECT_LE(g_GC.lastCollectedGeneration, 3);
    }
    EXPECT_TRUE(Alive(keep->items[4999].obj));
}

// Which generation each collection takes follows from the work of the collections before, not from the clock: a
// run whose clock now and then reads slow, as on a loaded machine, collects the same generations, in the same order,
// as one whose every reading costs the same.
TEST_F(GCTest, TheGenerationsCollectedDoNotDependOnTheClock) {
    auto run = [&](bool unevenClock) {
        RValue root = NewStruct();
        GCRoots_Add(root.obj);
        ScriptArray* keep = ScriptArray_CreateLength(3000);
        root.obj->SetObjectById(kIdChild, keep->owner, 0);
        std::vector<int32_t> generations;
        for (int round = 0; round < 60; ++round) {
            // Every reading costs 1 ms, past the step's deadline at once; some rounds read 40 times slower.
            FakeClock clock(1000000, unevenClock && round % 3 == 1 ? 40000 : 1000);
            for (int i = 0; i < 2000; ++i) {
                RValue s = NewStruct();
                if (i % 8 == 0) {
                    GC_PushContainer(keep->owner);
                    RValue_Assign(&keep->items[(round * 250 + i / 8) % 3000], &s);
                    GC_PopContainer();
                }
            }
            GC_Step(-1);
            generations.push_back(g_GC.state == GC_Idle ? g_GC.lastCollectedGeneration : -1);
        }
        return generations;
    };
    const std::vector<int32_t> even = run(false);
    EXPECT_NE(std::count_if(even.begin(), even.end(), [](int32_t g) { return g > 0; }), 0);
    TearDown();
    SetUp();
    EXPECT_EQ(run(true), even);
}

TEST_F(GCTest, UndefinedOverAnOldStructRaisesTheNextCollection) {
    ScriptObject* old = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    old->generation = 2;
    RValue slot = ValueOf(old);
    RValue u = RValue_Undefined();
    RValue_Assign(&slot, &u);
    g_GC.nextGeneration = 0;
    g_GC.timeTarget = 1000000;
    GC_Step(-1);
    EXPECT_EQ(g_GC.state, GC_Idle);
    EXPECT_EQ(g_GC.lastCollectedGeneration, 3);
    EXPECT_EQ(g_GC.droppedGenerationHint, -1);
}

TEST_F(GCTest, BackgroundThreadFreesAndTheMainThreadSettles) {
    GC_StartFreeThread();
    std::vector<ScriptObject*> lost;
    for (int i = 0; i < 2000; ++i) {
        RValue s = NewStruct();
        GiveManyValues(s.obj);
        s.obj->SetStringById(kIdNext, "background");
        ScriptArray* a = ScriptArray_CreateLength(2);
        RValue_SetString(&a->items[0], "item");
        s.obj->SetObjectById(kIdChild, a->owner, 0);
        lost.push_back(s.obj);
    }
    g_GC.timeTarget = 1000000;
    GC_Step(-1);
    RunToIdle();
    for (ScriptObject* obj : lost) EXPECT_FALSE(Alive(obj));
    GC_SettleBackground();
    EXPECT_GE(g_ScriptObjectFreeListCount, 2000);
    GC_StopFreeThread();
}

// An object of another subsystem, whose destructor would leave that subsystem's tables: it notes the thread
// that deletes it.
class SubsystemObject : public ScriptObject {
  public:
    static inline std::atomic<int> deleted{0}, deletedOffMain{0};
    SubsystemObject() {
        objectKind = 25;
        ScriptObject_Register(this);
    }
    ~SubsystemObject() override {
        ++deleted;
        if (!GC_OnMainThread()) ++deletedOffMain;
    }
    void Free(bool keepSmallMaps) override {
        ClearWeakRefs();
        FreeProperties(keepSmallMaps, nullptr);
        Delete(1);
    }
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override {
        FreeProperties(keepSmallMaps, context);
        Delete(1);
    }
};

// The background thread takes the plain objects of a sweep that hold many values; the objects of other
// subsystems swept with them are deleted on the main thread.
TEST_F(GCTest, TheBackgroundThreadFreesNoObjectOfAnotherSubsystem) {
    GC_StartFreeThread();
    SubsystemObject::deleted = SubsystemObject::deletedOffMain = 0;
    for (int i = 0; i < 1000; ++i) {
        RValue s = NewStruct();
        GiveManyValues(s.obj);
        s.obj->SetObjectById(kIdChild, new SubsystemObject(), 0);
    }
    const int64_t recycled = g_ScriptObjectFreeListCount;
    g_GC.timeTarget = 1000000;
    RunToIdle();
    GC_SettleBackground();
    EXPECT_EQ(SubsystemObject::deleted.load(), 1000);
    EXPECT_EQ(SubsystemObject::deletedOffMain.load(), 0);
    EXPECT_GE(g_ScriptObjectFreeListCount, recycled + 1000);  // the structs, through the thread's lists
    GC_StopFreeThread();
}

// With the background free on, the sweep frees an object that holds few values at once and hands one that holds
// more than kGCFreedAtOnceValues to the free thread, whose batch reaches the main thread's lists when it settles.
TEST_F(GCTest, TheSweepFreesSmallObjectsAtOnceAndHandsLargeOnesToTheFreeThread) {
    GC_StartFreeThread();
    const struct {
        const char* name;
        int32_t properties;
        int32_t slots;
        bool atOnce;
    } cases[] = {
        {"one property", 1, 0, true},
        {"as many values as are freed at once", int32_t(kGCFreedAtOnceValues) - 4, 4, true},
        {"one property more", int32_t(kGCFreedAtOnceValues) + 1, 0, false},
        {"one fixed slot more", 0, int32_t(kGCFreedAtOnceValues) + 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScriptObject*> lost;
        for (int i = 0; i < 100; ++i) {
            ScriptObject* s = ScriptObject_Alloc(c.slots, RVK_Undefined, kObjectKind_Struct);
            if (c.slots > 0) s->AllocSlots(c.slots);
            for (int32_t p = 0; p < c.properties; ++p) s->SetStringById(190500 + p, "value");
            lost.push_back(s);
        }
        g_GC.timeTarget = 1000000;
        RunToIdle();
        int32_t onMainList = 0;
        for (ScriptObject* obj : lost) onMainList += OnMainFreeList(obj);
        EXPECT_EQ(onMainList, c.atOnce ? 100 : 0);
        GC_SettleBackground();
        onMainList = 0;
        for (ScriptObject* obj : lost) onMainList += OnMainFreeList(obj);
        EXPECT_EQ(onMainList, 100);
        EXPECT_EQ(g_GCFreeContext.deferredCount, 0);
    }
    // Arrays holding a string that a kept value shares: a short one's sweep releases the string at once, a long
    // one's string waits for the main thread to settle the free thread's batch.
    RValue kept = RValue_Undefined();
    RValue_InitString(&kept, "shared");
    for (const int32_t length : {4, int32_t(kGCFreedAtOnceValues) + 1}) {
        SCOPED_TRACE(length);
        ScriptArray* array = ScriptArray_CreateLength(length);
        {
            GCContainerScope container(array->owner);
            RValue_Assign(&array->items[0], &kept);
        }
        ASSERT_EQ(kept.str->refCount.load(), 2u);
        RunToIdle();
        EXPECT_EQ(kept.str->refCount.load(), length > kGCFreedAtOnceValues ? 2u : 1u) << "before settling";
        GC_SettleBackground();
        EXPECT_EQ(kept.str->refCount.load(), 1u);
    }
    RValue_Free(&kept);
    GC_StopFreeThread();
}

TEST_F(GCTest, MillionUnreachableStructsAreFreedOverSeveralBudgetedSteps) {
    constexpr int kCount = 1000000;
    {
        // A graph: each struct refers to the next and to one further back.
        ScriptObject* previous = nullptr;
        ScriptObject* back = nullptr;
        for (int i = 0; i < kCount; ++i) {
            ScriptObject* s = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
            if (previous != nullptr) previous->SetObjectById(kIdNext, s, 0);
            if (back != nullptr && (i & 7) == 0) s->SetObjectById(kIdChild, back, 0);
            if ((i & 1023) == 0) back = s;
            previous = s;
        }
    }
    ASSERT_GE(g_GCObjectCount, kCount);
    GC_StartFreeThread();
    g_GC.timeTarget = 100;
    // Their debt taken as paid and the steps those of busy frames, the time target alone spreads the work.
    ForgiveDebt();
    // A step's length on a clock whose every reading costs 10 us: how many readings the step made before it
    // stopped at its deadline, whatever the machine's speed.
    FakeClock clock(1000000, 10);
    std::vector<int64_t> durations;
    int steps = 0;
    do {
        int64_t t0 = Timing_Microseconds();
        BusyStep();
        durations.push_back(Timing_Microseconds() - t0);
        ++steps;
    } while (g_GC.state != GC_Idle && steps < 100000);
    GC_SettleBackground();
    EXPECT_LT(g_GCObjectCount, 100);
    EXPECT_GT(steps, 3);
    std::sort(durations.begin(), durations.end());
    int64_t median = durations[durations.size() / 2];
    int64_t p90 = durations[durations.size() * 9 / 10];
    std::printf("[ figures  ] %d steps; median %lld us, 90%% %lld us, max %lld us of the fake clock\n", steps,
                (long long)median, (long long)p90, (long long)durations.back());
    EXPECT_LT(median, 400);
    EXPECT_LT(p90, 1000);
    GC_StopFreeThread();
}

// Work, not time, paces the steps. On a clock past every deadline at its first reading: a step whose debt is paid
// stops early, the step after a frame that made nothing finishes that collection, and the step after a frame that
// made a burst of garbage pays the burst's debt and frees all of it.
TEST_F(GCTest, StepsPayTheDebtOfWhatWasMadeAndAFrameThatMadeNothingFinishes) {
    RValue kept = NewStruct();
    GCRoots_Add(kept.obj);
    const int32_t live = g_GCObjectCount;
    auto makeGarbage = [] {
        for (int i = 0; i < 100000; ++i) ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    };
    g_GC.timeTarget = 1;
    g_GC.smoothedGrowth = 0;
    FakeClock clock(1000000, 1000);

    makeGarbage();
    ForgiveDebt();
    BusyStep();
    EXPECT_EQ(g_GC.state, GC_Marking);
    EXPECT_GT(g_GCObjectCount, live + 50000);
    GC_Step(-1);
    EXPECT_EQ(g_GC.state, GC_Idle);
    EXPECT_EQ(g_GCObjectCount, live);

    makeGarbage();
    EXPECT_EQ(g_GCDebt, 100000 * kGCWorkPerObject);
    GC_Step(-1);
    EXPECT_EQ(g_GC.state, GC_Idle);
    EXPECT_EQ(g_GCObjectCount, live);
    EXPECT_EQ(g_GCDebt, 0);
    EXPECT_TRUE(Alive(kept.obj));
}

// A young struct once stored into an old one stays in the young generation's remembered set: the young
// collections keep it after the old one lets go of it, until the first step after a frame that made nothing.
TEST_F(GCTest, TheFirstStepAfterAFrameThatMadeNothingFreesWhatTheRememberedSetKept) {
    ScriptObject* old = NewOldStruct();
    RValue young = NewStruct();
    old->SetObjectById(kIdChild, young.obj, 0);
    old->SetRealById(kIdChild, 0);
    g_GC.nextGeneration = 0;
    BusyStep();
    EXPECT_EQ(g_GC.lastCollectedGeneration, 0);
    EXPECT_TRUE(Alive(young.obj));
    BusyStep();
    EXPECT_TRUE(Alive(young.obj));
    GC_Step(-1);
    EXPECT_FALSE(Alive(young.obj));
    EXPECT_TRUE(Alive(old));
}

// The barrier enters an old container in the sets between its generation and its child's once for a run of
// stores into it. A collection of generation 3 moves the young sets up and leaves it out of generation 1's set:
// the next store of a young object must enter it there again, or a collection of generation 1 loses the object.
TEST_F(GCTest, AnOldContainerIsRememberedAgainAfterTheSetsMovedUp) {
    ScriptObject* old = NewOldStruct();
    GCRoots_Add(old);
    RValue first = NewStruct();
    old->SetObjectById(kIdChild, first.obj, 0);
    ASSERT_NE(g_GCGenerations[1].remembered->FindIndex(old), -1);
    GC_Step(3);
    ASSERT_TRUE(Alive(first.obj));
    EXPECT_EQ(g_GCGenerations[1].remembered->FindIndex(old), -1);
    RValue second = NewStruct();
    old->SetObjectById(kIdNext, second.obj, 0);
    EXPECT_NE(g_GCGenerations[1].remembered->FindIndex(old), -1);
    GC_Step(1);
    EXPECT_TRUE(Alive(first.obj));
    EXPECT_TRUE(Alive(second.obj));
}

TEST_F(GCTest, OlderCollectionsPromoteAndCompactSurvivors) {
    RValue root = NewStruct();
    GCRoots_Add(root.obj);
    std::vector<ScriptObject*> garbage;
    for (int i = 0; i < 100; ++i) garbage.push_back(ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct));
    RValue survivor = NewStruct();
    root.obj->SetObjectById(kIdChild, survivor.obj, 0);
    int32_t before = survivor.obj->tableIndex;
    ASSERT_EQ(survivor.obj->generation, 0);

    GC_Step(2);
    EXPECT_TRUE(Alive(survivor.obj));
    EXPECT_EQ(survivor.obj->generation, 1);  // below g - 1: promoted
    EXPECT_LT(survivor.obj->tableIndex, before);  // moved down into the freed entries
    EXPECT_EQ(g_GCObjects[survivor.obj->tableIndex], survivor.obj);
    // Still found by a young collection through the remembered sets that moved up with it.
    GC_Step(1);
    EXPECT_TRUE(Alive(survivor.obj));
    // Entries freed by compaction are handed out again.
    ScriptObject* fresh = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    EXPECT_TRUE(Alive(fresh));
    EXPECT_GT(fresh->tableIndex, survivor.obj->tableIndex);
}

TEST_F(GCTest, RootSetShrinksAndContainerStackNeverGoesNegative) {
    std::vector<ScriptObject*> rooted;
    for (int i = 0; i < 100; ++i) {
        rooted.push_back(ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct));
        GCRoots_Add(rooted.back());
    }
    int32_t grown = g_GCRootHolder->roots->capacity;
    for (int i = 0; i < 98; ++i) GCRoots_Remove(rooted[i]);
    EXPECT_LT(g_GCRootHolder->roots->capacity, grown);
    EXPECT_EQ(g_GCRootHolder->roots->count, 2);
    EXPECT_TRUE(GCRoots_Contains(rooted[99]));
    EXPECT_FALSE(GCRoots_Contains(rooted[0]));

    GC_PopContainer();
    EXPECT_EQ(g_GCContainerDepth, 0);
    GC_PushContainer(rooted[99]);
    GC_PushContainer(nullptr);
    EXPECT_EQ(GC_CurrentContainer(), nullptr);
    GC_PopContainer();
    EXPECT_EQ(GC_CurrentContainer(), rooted[99]);
    GC_PopContainer();
    GC_PopContainer();
    EXPECT_EQ(g_GCContainerDepth, 0);
}

TEST_F(GCTest, ObjectFreedDirectlyIsForgottenByTheRootAndRememberedSets) {
    RValue rooted = NewStruct();
    GCRoots_Add(rooted.obj);
    ScriptObject* old = NewOldStruct();
    RValue young = NewStruct();
    old->SetObjectById(kIdChild, young.obj, 0);
    *old->GetOrAddProperty(kIdChild) = RValue_Undefined();  // dropped without the collector's help
    GC_FreeObject(rooted.obj, true);
    GC_FreeObject(young.obj, true);
    EXPECT_FALSE(GCRoots_Contains(rooted.obj));
    EXPECT_EQ(g_GCGenerations[0].remembered->FindIndex(young.obj), -1);
    GC_Step(0);  // nothing left to reach the freed objects through
    GC_Step(3);
    EXPECT_TRUE(Alive(old));
}

TEST_F(GCTest, WriteBarrierOnAWorkerThreadIsAppliedByTheMainThread) {
    ScriptObject* old = NewOldStruct();
    RValue young = NewStruct();
    std::thread worker([&] {
        GC_WriteBarrier(old, young.obj);
    });
    worker.join();
    EXPECT_FALSE(young.obj->flags & kObjectFlag_Remembered);  // not touched off the main thread
    RValue rootedLater = NewStruct();
    std::thread rooter([&] { GCRoots_Add(rootedLater.obj); });
    rooter.join();
    EXPECT_FALSE(GCRoots_Contains(rootedLater.obj));
    *old->GetOrAddProperty(kIdChild) = young;  // the reference the barrier stood for
    GC_Step(0);  // the step applies the pending barrier first
    EXPECT_TRUE(Alive(young.obj));
    EXPECT_TRUE(young.obj->flags & kObjectFlag_Remembered);
    EXPECT_TRUE(GCRoots_Contains(rootedLater.obj));
    EXPECT_TRUE(Alive(rootedLater.obj));
}

}  // namespace
