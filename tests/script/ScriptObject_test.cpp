#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "ValuesFixture.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/Property.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "script/vm/VM.h"

namespace {

using ScriptObjectTest = ValuesTest;

// Ids far above the names that the tests add by name.
constexpr int32_t kIdA = 190001;
constexpr int32_t kIdB = 190002;

TEST_F(ScriptObjectTest, PropertyMapGrowsPastItsThreshold) {
    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    PropertyMap* map = obj->CreatePropertyMap();
    EXPECT_EQ(map->capacity, 8);
    EXPECT_EQ(map->growThreshold, 4);
    RValue* slots[6];
    for (int i = 0; i < 5; ++i) slots[i] = obj->GetOrAddProperty(kIdA + i);
    EXPECT_EQ(map->capacity, 8);  // a count of 4 is not above 4: the fifth still fits
    slots[5] = obj->GetOrAddProperty(kIdA + 5);
    EXPECT_EQ(map->capacity, 16);
    EXPECT_EQ(map->growThreshold, 9);
    EXPECT_EQ(map->count, 6);
    // Slots live outside the map: the same slot comes back after growth.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(obj->GetOrAddProperty(kIdA + i), slots[i]);
    EXPECT_EQ(map->count, 6);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(RValue_GetKind(slots[i]), RVK_Unset);
}

TEST_F(ScriptObjectTest, PrototypeChainLookup) {
    ScriptObject* base = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Prototype);
    ScriptObject* middle = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);  // no map: skipped
    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Undefined, kObjectKind_Struct);
    middle->prototype = base;
    obj->prototype = middle;
    RValue* inherited = base->SetRealById(kIdA, 8.0);
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(obj->GetOrCreateProperty(kIdA), inherited);
    EXPECT_EQ(obj->properties->count, 0);

    // Found nowhere: an own slot of the default kind.
    RValue* own = obj->GetOrCreateProperty(kIdB);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(RValue_GetKind(own), RVK_Undefined);
    EXPECT_EQ(obj->properties->Find(kIdB), own);
    EXPECT_EQ(base->properties->Find(kIdB), nullptr);

    // The own-property form never looks at the prototypes.
    RValue* ownA = obj->GetOrCreateOwnProperty(kIdA);
    EXPECT_NE(ownA, inherited);
}

TEST_F(ScriptObjectTest, SettersByIdAndByName) {
    RValue v = NewStruct();
    ScriptObject* obj = v.obj;
    EXPECT_EQ(RValue_GetKind(obj->SetBoolById(kIdA, true)), RVK_Bool);
    RValue* i = obj->SetIntById(kIdB, 12);
    EXPECT_EQ(RValue_GetKind(i), RVK_Number);
    EXPECT_EQ(i->real, 12.0);
    RValue* s = obj->SetStringById(kIdA, "text");
    EXPECT_STREQ(Value_GetStringOrEmpty(s), "text");
    RValue* r = obj->SetRefById(kIdA, 0x0100000100000007ull);  // releases the string
    EXPECT_EQ(RValue_GetKind(r), RVK_Ref);

    RValue* named = obj->SetInt("values_test_field", 5, 7);
    ASSERT_NE(named, nullptr);
    EXPECT_EQ(named->flags, 7u);
    EXPECT_EQ(obj->FindProperty("values_test_field"), named);
    EXPECT_TRUE(obj->HasProperty("values_test_field"));
    EXPECT_FALSE(obj->HasProperty("values_test_missing"));
    RValue text = RValue_Undefined();
    RValue_SetString(&text, "copied");
    RValue* copied = obj->SetValue("values_test_other", &text, 1);
    EXPECT_EQ(copied->str, text.str);
    EXPECT_EQ(text.str->refCount.load(), 2u);
    EXPECT_EQ(copied->flags, 1u);
    RValue_Free(&text);

    // An object that takes no named properties refuses and changes nothing.
    obj->flags &= ~kObjectFlag_Extensible;
    EXPECT_EQ(obj->SetReal("values_test_field", 1.0), nullptr);
    EXPECT_EQ(obj->SetRealById(kIdB, 1.0), nullptr);
    EXPECT_EQ(named->real, 5.0);
    EXPECT_EQ(i->real, 12.0);
}

TEST_F(ScriptObjectTest, CopyPropertiesTakesReferences) {
    RValue a = NewStruct();
    RValue b = NewStruct();
    a.obj->SetStringById(kIdA, "shared");
    a.obj->SetRealById(kIdB, 3);
    b.obj->SetRealById(kIdA, 1);
    b.obj->CopyPropertiesFrom(a.obj, true);
    RValue* s = b.obj->FindOwnById(kIdA);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->str, a.obj->FindOwnById(kIdA)->str);
    EXPECT_EQ(s->str->refCount.load(), 2u);
    EXPECT_EQ(b.obj->FindOwnById(kIdB)->real, 3.0);
    EXPECT_EQ(b.obj->properties->count, 2);
}

// Without keeping the map the object's own properties are replaced by the source's; its prototype stays.
TEST_F(ScriptObjectTest, CopyPropertiesIntoANewMapKeepsThePrototype) {
    RValue a = NewStruct();
    RValue b = NewStruct();
    a.obj->SetRealById(kIdA, 3);
    b.obj->SetRealById(kIdB, 1);
    ScriptObject* prototype = b.obj->prototype;
    ASSERT_NE(prototype, nullptr);
    b.obj->CopyPropertiesFrom(a.obj, false);
    EXPECT_EQ(b.obj->prototype, prototype);
    ASSERT_NE(b.obj->FindOwnById(kIdA), nullptr);
    EXPECT_EQ(b.obj->FindOwnById(kIdA)->real, 3.0);
    EXPECT_EQ(b.obj->FindOwnById(kIdB), nullptr);
    EXPECT_EQ(b.obj->properties->count, 1);
}

TEST_F(ScriptObjectTest, FreedStructIsRecycledWithANewIndex) {
    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    obj->SetRealById(kIdA, 1);
    // Internal methods of its own (an arguments object's, say) stay with the freed object.
    const bool hooksBefore = g_ObjectHooksInUse;
    ScriptObject_SetGetOwnProperty(obj, [](ScriptObject*, RValue*, int32_t) {});
    obj->deleteProperty = [](ScriptObject*, int32_t, bool) { return false; };
    int32_t index = obj->tableIndex;
    GC_FreeObject(obj, true);
    EXPECT_EQ(obj->tableIndex, -1);
    EXPECT_EQ(g_ScriptObjectFreeLists[kObjectKind_Struct], obj);
    EXPECT_NE(obj->properties, nullptr);  // the small map is kept for the next use
    EXPECT_EQ(obj->properties->count, 0);

    // An allocation of another kind does not take it; the next struct does.
    ScriptObject* other = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Prototype);
    EXPECT_NE(other, obj);
    ScriptObject* again = ScriptObject_Alloc(2, RVK_Unset, kObjectKind_Struct);
    EXPECT_EQ(again, obj);
    EXPECT_GE(again->tableIndex, 0);
    EXPECT_EQ(g_GCObjects[again->tableIndex], again);
    EXPECT_NE(again->tableIndex, other->tableIndex);
    (void)index;
    EXPECT_EQ(again->prototype, nullptr);
    EXPECT_EQ(again->getOwnProperty, nullptr);
    EXPECT_EQ(again->deleteProperty, nullptr);
    EXPECT_EQ(again->defineOwnProperty, nullptr);
    EXPECT_EQ(again->slotCount, 2u);
    // No object has an internal method of its own any more.
    g_ObjectHooksInUse = hooksBefore;
}

// A plain struct's map lies in the struct's own block. Whatever its size (kept small, grown to its own table) and
// however it goes (the collector's free and the next struct's reuse, a copy that replaces it, the object's delete),
// every value it held is released once and the next map works as a new one.
TEST_F(ScriptObjectTest, AStructsMapInItsOwnBlockGoesEveryWay) {
    constexpr int32_t kIdOther = 191001;  // ids apart from kIdA's run
    RValue text = RValue_Undefined();
    RValue_SetString(&text, "held by every property");
    ScriptString* str = text.str;
    struct Case {
        int properties;
        bool mapKept;  // the collector keeps a map of at most 8 entries for the next struct
    };
    const Case cases[] = {{1, true}, {5, true}, {6, false}, {40, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
        for (int i = 0; i < c.properties; ++i) obj->SetValueById(kIdA + i, &text);
        EXPECT_EQ(str->refCount.load(), 1u + uint32_t(c.properties));
        GC_FreeObject(obj, true);
        EXPECT_EQ(str->refCount.load(), 1u);
        EXPECT_EQ(obj->properties != nullptr, c.mapKept);

        ScriptObject* again = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
        ASSERT_EQ(again, obj);
        for (int i = 0; i < c.properties; ++i) EXPECT_EQ(again->FindOwnById(kIdA + i), nullptr);
        for (int i = 0; i < c.properties; ++i) again->SetRealById(kIdOther + i, i);
        for (int i = 0; i < c.properties; ++i) EXPECT_EQ(again->FindOwnById(kIdOther + i)->real, double(i));

        // A copy without keeping the map replaces it with a new one made in the same place.
        ScriptObject* source = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
        for (int i = 0; i < c.properties; ++i) source->SetValueById(kIdA + i, &text);
        again->CopyPropertiesFrom(source, false);
        EXPECT_EQ(again->properties->count, c.properties);
        EXPECT_EQ(str->refCount.load(), 1u + 2u * uint32_t(c.properties));
        for (int i = 0; i < c.properties; ++i) EXPECT_EQ(again->FindOwnById(kIdOther + i), nullptr);

        // Deleting the objects releases what their maps held.
        GC_ReleaseIndex(again);
        again->Delete(1);
        GC_ReleaseIndex(source);
        source->Delete(1);
        EXPECT_EQ(str->refCount.load(), 1u);
    }
    RValue_Free(&text);
}

TEST_F(ScriptObjectTest, SlotsAreRecycled) {
    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    // The first properties take the slots of the room after the object; the next one takes a slot of the pool.
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(RValueSlotPool_Owns(obj->GetOrAddProperty(kIdB + 100 + i)));
    RValue* slot = obj->GetOrAddProperty(kIdA);
    EXPECT_TRUE(RValueSlotPool_Owns(slot));
    int64_t before = RValueSlotPool_RecycledCount();
    obj->FreeProperties(false, nullptr);
    EXPECT_EQ(RValueSlotPool_RecycledCount(), before + 1);
    EXPECT_EQ(RValueSlotPool_Alloc(), slot);
    int local = 0;
    EXPECT_FALSE(RValueSlotPool_Owns(&local));
}

// However a struct's properties come and go (removed and added again, the struct freed by the collector and taken
// again, its map grown past its first table), every live property has a slot of its own that keeps its value, and
// each round uses the slots of the first: slots of the object's room and of the pool are each given back to where
// they came from, once.
TEST_F(ScriptObjectTest, PropertiesKeepSlotsOfTheirOwnAsTheyComeAndGo) {
    struct Case {
        int properties;
        int removed;  // the first ones removed and added again each round
    };
    const Case cases[] = {{1, 1}, {4, 2}, {5, 5}, {7, 3}, {20, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.properties);
        ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
        std::vector<const RValue*> firstRound;
        int64_t recycledAfterFirstRound = 0;
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < c.properties; ++i) obj->SetRealById(kIdA + i, round * 100 + i);
            for (int i = 0; i < c.removed; ++i) {
                RValue* slot = obj->FindOwnById(kIdA + i);
                ASSERT_NE(slot, nullptr);
                obj->properties->Remove(uint32_t(kIdA + i));
                RValue_Free(slot);
                obj->FreePropertySlot(slot);
            }
            for (int i = 0; i < c.removed; ++i) obj->SetRealById(kIdA + i, round * 100 + i);
            std::vector<const RValue*> seen;
            for (int i = 0; i < c.properties; ++i) {
                const RValue* slot = obj->FindOwnById(kIdA + i);
                ASSERT_NE(slot, nullptr);
                EXPECT_EQ(RValue_GetReal(slot), round * 100 + i);
                EXPECT_EQ(std::find(seen.begin(), seen.end(), slot), seen.end()) << "slot shared, property " << i;
                seen.push_back(slot);
            }
            std::sort(seen.begin(), seen.end());
            if (round == 0) firstRound = seen;
            EXPECT_EQ(seen, firstRound) << "round " << round;
            GC_FreeObject(obj, true);
            if (round == 0) recycledAfterFirstRound = RValueSlotPool_RecycledCount();
            EXPECT_EQ(RValueSlotPool_RecycledCount(), recycledAfterFirstRound) << "round " << round;
            ScriptObject* again = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
            ASSERT_EQ(again, obj);
            for (int i = 0; i < c.properties; ++i) EXPECT_EQ(obj->FindOwnById(kIdA + i), nullptr);
        }
        GC_ReleaseIndex(obj);
        obj->Delete(1);
    }
}

// The pools of value-stack blocks and value slots never give memory back to the heap: a block or slot given back to
// its pool is free memory in the memory report ("free", and not "totalUsed"), so that a game that takes and gives
// them back every frame reports what it uses.
TEST_F(ScriptObjectTest, BlocksGivenBackToTheEnginesOwnPoolsCountAsFreeMemory) {
    struct Case {
        const char* pool;
        void* (*take)();
        void (*giveBack)(void*);
        int64_t bytes;
    };
    const Case cases[] = {
        {"value stack", [] { return static_cast<void*>(VMStack_Acquire()); },
         [](void* p) { EXPECT_TRUE(VMStack_Release(static_cast<uint8_t*>(p))); }, int64_t(kVMStackSize)},
        {"value slot", [] { return static_cast<void*>(RValueSlotPool_Alloc()); },
         [](void* p) { RValueSlotPool_Recycle(static_cast<RValue*>(p)); }, 16},
        {"value slot given back on another thread", [] { return static_cast<void*>(RValueSlotPool_Alloc()); },
         [](void* p) { std::thread([p] { RValueSlotPool_Recycle(static_cast<RValue*>(p)); }).join(); }, 16},
    };
    for (const Case& c : cases) {
        void* p = c.take();
        ASSERT_NE(p, nullptr) << c.pool;
        const int64_t freeBefore = MemoryManager::PooledFreeBytes();
        c.giveBack(p);
        EXPECT_EQ(MemoryManager::PooledFreeBytes() - freeBefore, c.bytes) << c.pool;
        p = c.take();
        EXPECT_EQ(MemoryManager::PooledFreeBytes(), freeBefore) << c.pool << ": taken again";
        c.giveBack(p);
    }
}

// A map made in a block, emptied by the free thread's path: the strings in the block's slots wait for the main thread
// in slots of their own, so that a map made in the same block meanwhile keeps its values and the strings are still
// there to release.
TEST_F(ScriptObjectTest, StringsOfABlocksSlotsWaitOutsideTheBlock) {
    RValue kept = RValue_Undefined();
    RValue_InitString(&kept, "shared");
    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    obj->properties = PropertyMap_New();
    constexpr int kCount = 6;  // past the block's slots
    for (int i = 0; i < kCount; ++i) RValue_Assign(obj->GetOrAddProperty(kIdA + i), &kept);
    GCFreeContext context{};
    std::thread([&] { obj->FreeProperties(false, &context); }).join();
    PropertyMap* next = PropertyMap_New();  // the freed block, taken again
    for (int i = 0; i < 4; ++i) {
        RValue* slot = PropertyMap_NewSlot(next);
        *slot = RValue_Real(i);
        next->Insert(uint32_t(kIdA + i), slot);
    }
    ASSERT_EQ(context.deferredCount, kCount);
    for (int i = 0; i < context.deferredCount; ++i) {
        RValue* waiting = context.deferred[i];
        EXPECT_FALSE(PropertyMap_HoldsSlot(next, waiting));
        EXPECT_EQ(RValue_GetKind(waiting), RVK_String);
        RValue_Free(waiting);
        if (context.deferredRecycle[i]) RValueSlotPool_Recycle(waiting);
    }
    EXPECT_EQ(kept.str->refCount.load(), 1u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(RValue_GetReal(next->Find(uint32_t(kIdA + i))), i);
    for (int i = 0; i < 4; ++i) PropertyMap_FreeSlot(next, next->Find(uint32_t(kIdA + i)));
    PropertyMap_Delete(next);
    MemoryManager::Free(context.deferred);
    MemoryManager::Free(context.deferredRecycle);
    RValue_Free(&kept);
}

struct CapturedOutput {
    static std::string text;
    static void Hook(const char* line) { text += line; }
};
std::string CapturedOutput::text;

TEST_F(ScriptObjectTest, AllocationOnAWorkerThreadWarnsAndIsRegisteredByTheMainThread) {
    CapturedOutput::text.clear();
    Console_SetOutputHook(&CapturedOutput::Hook);
    ScriptObject* made = nullptr;
    std::thread worker([&] { made = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct); });
    worker.join();
    Console_SetOutputHook(nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(CapturedOutput::text.find("THREAD SAFETY ERROR, this code can only be executed on the main thread:"),
              std::string::npos);
    // "object\array" with its backslash-a read as a BEL character.
    EXPECT_NE(CapturedOutput::text.find("You are allocating a struct/array on a thread - this can also be caused by "
                                        "putting an object\array into a data structure (i.e. a ds_map) on a thread"),
              std::string::npos)
        << CapturedOutput::text;
    EXPECT_EQ(made->tableIndex, -1);  // the table was not touched off the main thread
    // The next main-thread registration takes it into the table.
    ScriptObject* next = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    EXPECT_TRUE(Alive(made));
    EXPECT_TRUE(Alive(next));
}

TEST_F(ScriptObjectTest, PropertyObjectReadsAndWritesThroughNativeCode) {
    static ScriptObject* seenSelf;
    static double stored;
    seenSelf = nullptr;
    stored = 0;
    auto getter = [](ScriptObject* self, ScriptObject*, RValue* result, int32_t argc, RValue** args) {
        seenSelf = self;
        EXPECT_EQ(argc, 1);
        EXPECT_EQ(RValue_GetKind(args[0]), RVK_Int64);
        RValue_SetReal(result, 42);
    };
    auto setter = [](ScriptObject*, ScriptObject*, RValue*, int32_t, RValue** args) { stored = args[0]->real; };
    RValue holder = NewStruct();
    ScriptObject* property = Property_Create(nullptr, getter, setter);
    holder.obj->SetObjectById(kIdA, property, 0);

    // A read through the object's slot calls the getter with the reading object as self.
    RValue* read = holder.obj->GetOrCreateProperty(kIdA);
    EXPECT_EQ(read->real, 42.0);
    EXPECT_EQ(seenSelf, holder.obj);

    RValue seven = RValue_Real(7);
    Property_Set(holder.obj->FindOwnById(kIdA), &seven, holder.obj, kArrayNoIndex);
    EXPECT_EQ(stored, 7.0);

    // No getter and no self: the errors, and nothing read.
    ScriptObject* bare = Property_Create(nullptr, nullptr, nullptr);
    RValue bareValue = ValueOf(bare);
    RValue out = RValue_Real(1);
    {
        ErrorSuppressScope quiet;
        Property_Get(&out, &bareValue, holder.obj, kArrayNoIndex);
        EXPECT_TRUE(quiet.Raised());
    }
    {
        ErrorSuppressScope quiet;
        RValue withGetter = ValueOf(property);
        Property_Get(&out, &withGetter, nullptr, kArrayNoIndex);
        EXPECT_TRUE(quiet.Raised());
    }
    EXPECT_EQ(out.real, 1.0);

    // A plain value written over itself stays as it is.
    RValue s = RValue_Undefined();
    RValue_SetString(&s, "self");
    Property_Set(&s, &s, nullptr, kArrayNoIndex);
    EXPECT_STREQ(Value_GetStringOrEmpty(&s), "self");
    EXPECT_EQ(s.str->refCount.load(), 1u);
    RValue_Free(&s);
}

TEST_F(ScriptObjectTest, ScriptVisibleClassReadsThroughItsPrototypesProperties) {
    static int reads;
    reads = 0;
    static const ScriptObject::ClassProperty table[] = {
        {"values_test_speed",
         [](ScriptObject*, ScriptObject*, RValue* result, int32_t, RValue**) {
             ++reads;
             RValue_SetReal(result, 3.0);
         },
         nullptr},
    };
    static ScriptObject* prototype;
    prototype = nullptr;
    RValue a = NewStruct();
    RValue b = NewStruct();
    a.obj->InitClass(&prototype, "ValuesTestClass", "ValuesTestClassPrototype", table, 1);
    b.obj->InitClass(&prototype, "ValuesTestClass", "ValuesTestClassPrototype", table, 1);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(a.obj->prototype, prototype);
    EXPECT_EQ(b.obj->prototype, prototype);  // made once
    EXPECT_STREQ(prototype->className, "ValuesTestClassPrototype");
    EXPECT_EQ(prototype->objectKind, uint32_t(kObjectKind_Prototype));
    EXPECT_TRUE(GCRoots_Contains(prototype));
    int32_t id = Variable_FindId("values_test_speed");
    ASSERT_GE(id, 0);
    RValue* speed = a.obj->GetOrCreateProperty(id);
    EXPECT_EQ(speed->real, 3.0);
    EXPECT_EQ(reads, 1);
}

}  // namespace
