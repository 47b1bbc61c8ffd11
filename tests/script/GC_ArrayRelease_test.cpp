// Copy-on-write arrays freed by the collector: an array, its owner and the objects that still hold it
// are found unreachable in one sweep. Whatever order the sweep meets them in, releasing a held array
// must find it still allocated (the memory checker of the sanitised build reports it otherwise), and
// everything ends up freed.
#include <chrono>
#include <string>
#include <vector>

#include "ValuesFixture.h"
#include "script/ScriptString.h"

namespace {

constexpr int32_t kIdList = 190101;
constexpr int32_t kIdOther = 190102;

class GCArrayReleaseTest : public ValuesTest {
protected:
    void SetUp() override {
        ValuesTest::SetUp();
        g_ArrayCopyOnWrite = true;
        ArrayOwner_Current = 7;
    }
    // A struct whose property id holds the array, stored with the assignment rules (count + 1).
    static ScriptObject* HolderOf(ScriptArray* array, int32_t id) {
        RValue s = NewStruct();
        RValue v = ValueOf(array);
        s.obj->SetValueById(id, &v);
        return s.obj;
    }
};

// The owner is registered before the structs, so a sweep in table order frees it first; the structs'
// properties then release the shared array.
TEST_F(GCArrayReleaseTest, TwoStructsSharingAnArrayAreCollectedInOneSweep) {
    ScriptArray* shared = ScriptArray_CreateLength(4);
    RValue_SetString(&shared->items[1], "item text");
    ScriptObject* owner = shared->owner;
    ScriptObject* first = HolderOf(shared, kIdList);
    ScriptObject* second = HolderOf(shared, kIdList);
    ASSERT_LT(owner->tableIndex, first->tableIndex);
    EXPECT_EQ(shared->refCount, 3);

    GC_Step(0);  // a finishing collection frees on the main thread, in table order
    EXPECT_EQ(g_GC.state, GC_Idle);
    EXPECT_FALSE(Alive(owner));
    EXPECT_FALSE(Alive(first));
    EXPECT_FALSE(Alive(second));
    EXPECT_EQ(g_GCFreeContext.deferredCount, 0);
    EXPECT_EQ(g_GCFreeContext.toDeleteCount, 0);
}

// An array that no value counts any more is freed at once by the sweep; an array that one of its items still
// counts waits for the sweep's end, whichever of the two the sweep meets first.
TEST_F(GCArrayReleaseTest, AnArrayNoValueCountsIsFreedAtOnceAndTheArraysItsItemsCountWait) {
    for (const bool innerFirst : {true, false}) {
        SCOPED_TRACE(innerFirst ? "the inner array registered first" : "the outer array registered first");
        ScriptArray* first = ScriptArray_CreateLength(2);
        ScriptArray* second = ScriptArray_CreateLength(2);
        ScriptArray* inner = innerFirst ? first : second;
        ScriptArray* outer = innerFirst ? second : first;
        RValue_SetString(&inner->items[1], "inner text");
        RValue innerValue = ValueOf(inner);
        {
            GCContainerScope container(outer->owner);
            RValue_Assign(&outer->items[0], &innerValue);
        }
        // The values that made them are gone: only the outer array's item counts the inner one.
        RValue made = ValueOf(inner);
        RValue_Free(&made);
        made = ValueOf(outer);
        RValue_Free(&made);
        ASSERT_EQ(inner->refCount, 1);
        ASSERT_EQ(outer->refCount, 0);
        ScriptObject* owners[] = {inner->owner, outer->owner};

        GC_Step(0);
        EXPECT_EQ(g_GC.state, GC_Idle);
        for (ScriptObject* owner : owners) EXPECT_FALSE(Alive(owner));
        EXPECT_EQ(g_GCFreeContext.toDeleteCount, 0);
    }
}

// Arrays inside arrays, a string shared with a survivor, and a sweep spread over many budgeted steps
// without the background thread: the deferred releases wait across steps and settle when the sweep ends.
TEST_F(GCArrayReleaseTest, NestedArraysSweptOverSeveralStepsOnTheMainThread) {
    g_GC.backgroundFree = false;
    RValue kept = NewStruct();
    GCRoots_Add(kept.obj);
    kept.obj->SetStringById(kIdOther, "shared text");
    ScriptString* text = kept.obj->FindOwnById(kIdOther)->str;

    std::vector<ScriptObject*> lost;
    for (int i = 0; i < 3000; ++i) {
        ScriptArray* inner = ScriptArray_CreateLength(2);
        ScriptArray* outer = ScriptArray_CreateLength(3);
        RValue innerValue = ValueOf(inner);
        RValue textValue = *kept.obj->FindOwnById(kIdOther);
        {
            GCContainerScope container(outer->owner);
            RValue_Assign(&outer->items[0], &innerValue);
            RValue_Assign(&outer->items[1], &textValue);
        }
        // A struct holding the inner array directly, registered after both owners.
        lost.push_back(HolderOf(inner, kIdList));
        lost.push_back(HolderOf(outer, kIdOther));
        lost.push_back(inner->owner);
        lost.push_back(outer->owner);
    }
    EXPECT_EQ(text->refCount.load(), 3001u);

    g_GC.timeTarget = 1;
    g_GC.smoothedGrowth = 0;
    ForgiveDebt();
    EXPECT_GT(RunBusyToIdle(), 2);
    for (ScriptObject* obj : lost) EXPECT_FALSE(Alive(obj));
    EXPECT_TRUE(Alive(kept.obj));
    EXPECT_EQ(g_GCFreeContext.deferredCount, 0);
    EXPECT_EQ(g_GCFreeContext.toDeleteCount, 0);
    EXPECT_EQ(text->refCount.load(), 1u);
    EXPECT_STREQ(Value_GetStringOrEmpty(kept.obj->FindOwnById(kIdOther)), "shared text");
}

// Structs with many fixed slots, among them a shared copy-on-write array and a string, are freed on the background
// thread while the main thread keeps copying the array: the array's count is released on the main thread when
// it settles the batch (the thread checker reports the count as raced otherwise), and it ends where it began.
TEST_F(GCArrayReleaseTest, FixedSlotValuesFreedOnTheBackgroundThreadAreReleasedOnTheMainThread) {
    GC_StartFreeThread();
    RValue kept = NewStruct();
    GCRoots_Add(kept.obj);
    ScriptArray* shared = ScriptArray_CreateLength(2);
    RValue sharedValue = ValueOf(shared);
    kept.obj->SetValueById(kIdList, &sharedValue);
    kept.obj->SetStringById(kIdOther, "shared text");
    RValue text = *kept.obj->FindOwnById(kIdOther);
    const int32_t countBefore = shared->refCount;

    std::vector<ScriptObject*> lost;
    for (int i = 0; i < 500; ++i) {
        ScriptObject* s = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
        s->AllocSlots(kGCFreedAtOnceValues + 1);  // more values than the sweep frees at once
        ASSERT_NE(s->slots, nullptr);
        GCContainerScope container(s);
        RValue_Assign(&s->slots[0], &sharedValue);
        RValue_Assign(&s->slots[1], &text);
        s->slots[2] = RValue_Real(i);
        lost.push_back(s);
    }
    ASSERT_EQ(shared->refCount, countBefore + 500);

    g_GC.timeTarget = 1000000;
    RunToIdle();  // automatic steps hand the sweep's objects to the background thread
    for (ScriptObject* obj : lost) EXPECT_FALSE(Alive(obj));
    // Copies made and dropped while the batch is being freed.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(150);
    while (std::chrono::steady_clock::now() < until) {
        RValue copy = RValue_Undefined();
        RValue_Assign(&copy, &sharedValue);
        RValue_Free(&copy);
    }
    GC_SettleBackground();
    EXPECT_EQ(shared->refCount, countBefore);
    EXPECT_EQ(text.str->refCount.load(), 1u);
    EXPECT_EQ(g_GCFreeContext.deferredCount, 0);
    EXPECT_EQ(g_GCFreeContext.slotArrayCount, 0);
    GC_StopFreeThread();
}

// A short array whose last count is an item of an object that the sweep hands to the free thread (a long array,
// or a struct with many fixed slots): the sweep frees the short array on the main thread while the thread's batch
// still holds that count, so the array must stay allocated until the main thread settles the batch, whichever of
// the two the sweep meets first.
TEST_F(GCArrayReleaseTest, AnArrayCountedOnlyByTheFreeThreadsBatchOutlivesTheBatch) {
    GC_StartFreeThread();
    RValue kept = RValue_Undefined();
    RValue_InitString(&kept, "kept text");
    for (const bool holderIsArray : {true, false}) {
        for (const bool innerFirst : {true, false}) {
            SCOPED_TRACE(std::string(holderIsArray ? "held by a long array" : "held by a struct's slot") +
                         (innerFirst ? ", the short array registered first" : ", the holder registered first"));
            std::vector<ScriptObject*> lost;
            for (int i = 0; i < 50; ++i) {
                ScriptArray* inner = innerFirst ? ScriptArray_CreateLength(2) : nullptr;
                ScriptObject* holder = nullptr;
                RValue* item = nullptr;
                if (holderIsArray) {
                    ScriptArray* outer = ScriptArray_CreateLength(int32_t(kGCFreedAtOnceValues) + 1);
                    RValue made = ValueOf(outer);
                    RValue_Free(&made);
                    holder = outer->owner;
                    item = &outer->items[0];
                } else {
                    holder = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
                    holder->AllocSlots(kGCFreedAtOnceValues + 1);  // more values than the sweep frees at once
                    ASSERT_NE(holder->slots, nullptr);
                    item = &holder->slots[0];
                }
                if (inner == nullptr) inner = ScriptArray_CreateLength(2);
                {
                    GCContainerScope container(inner->owner);
                    RValue_Assign(&inner->items[1], &kept);
                }
                RValue innerValue = ValueOf(inner);
                {
                    GCContainerScope container(holder);
                    RValue_Assign(item, &innerValue);
                }
                RValue_Free(&innerValue);  // the count it was made with: only the holder's item counts it now
                ASSERT_EQ(inner->refCount, 1);
                lost.push_back(inner->owner);
                lost.push_back(holder);
            }
            ASSERT_EQ(kept.str->refCount.load(), 51u);

            g_GC.timeTarget = 1000000;
            RunToIdle();  // automatic steps: the holders go to the free thread, the short arrays are freed here
            for (ScriptObject* obj : lost) EXPECT_FALSE(Alive(obj));
            GC_SettleBackground();  // releases the holders' items, which count the short arrays
            EXPECT_EQ(kept.str->refCount.load(), 1u);
            EXPECT_EQ(g_GCFreeContext.deferredCount, 0);
            EXPECT_EQ(g_GCFreeContext.toDeleteCount, 0);
        }
    }
    RValue_Free(&kept);
    GC_StopFreeThread();
}

}  // namespace
