#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ValuesFixture.h"
#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptMethod.h"
#include "script/ScriptString.h"
#include "script/TempString.h"

namespace {

struct CountedOwned : OwnedObject {
    static int deleted;
    ~CountedOwned() override { ++deleted; }
};
int CountedOwned::deleted = 0;

using RValueTest = ValuesTest;

TEST_F(RValueTest, StringCountsFollowCopyAssignAndRelease) {
    RValue a = RValue_Undefined();
    RValue_SetString(&a, "hello");
    ScriptString* s = a.str;
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->refCount.load(), 1u);
    EXPECT_STREQ(s->text, "hello");
    EXPECT_EQ(s->length, 5);

    RValue b;
    RValue_Copy(&b, &a);
    EXPECT_EQ(b.str, s);
    EXPECT_EQ(s->refCount.load(), 2u);

    RValue c = RValue_Real(1);
    RValue_Assign(&c, &a);
    EXPECT_EQ(s->refCount.load(), 3u);

    // Assigning a value over itself keeps exactly its one reference.
    RValue_Assign(&c, &c);
    EXPECT_EQ(s->refCount.load(), 3u);
    EXPECT_STREQ(Value_GetStringOrEmpty(&c), "hello");

    // A number over a string releases the string and keeps the source's flags.
    RValue n = RValue_Real(4.5);
    n.flags = 7;
    RValue_Assign(&c, &n);
    EXPECT_EQ(s->refCount.load(), 2u);
    EXPECT_EQ(RValue_GetKind(&c), RVK_Number);
    EXPECT_EQ(c.flags, 7u);
    EXPECT_EQ(c.real, 4.5);

    RValue_Free(&b);
    EXPECT_EQ(b.bits, 0u);
    EXPECT_EQ(s->refCount.load(), 1u);
    RValue_Free(&a);  // the last reference frees it (ASan checks that nothing leaks or is freed twice)
}

TEST_F(RValueTest, NullStringCopiesAsNull) {
    RValue a;
    a.str = nullptr;
    a.flags = 0;
    a.kind = RVK_String;
    RValue b = RValue_Real(0);
    RValue_Assign(&b, &a);
    EXPECT_EQ(RValue_GetKind(&b), RVK_String);
    EXPECT_EQ(b.str, nullptr);
    EXPECT_STREQ(Value_GetStringOrEmpty(&b), "");
    RValue_Free(&b);
    RValue_Free(&a);
}

TEST_F(RValueTest, SetStringFromItsOwnText) {
    RValue a = RValue_Undefined();
    RValue_SetString(&a, "abc");
    RValue_SetString(&a, a.str->text);
    EXPECT_STREQ(a.str->text, "abc");
    RValue_Free(&a);

    RValue empty = RValue_Undefined();
    RValue_InitString(&empty, nullptr);
    EXPECT_EQ(empty.str->text, nullptr);
    EXPECT_STREQ(Value_GetStringOrEmpty(&empty), "");
    RValue_Free(&empty);
}

// Strings are made with their text in the record's block, or (the record first, then ScriptString_Alloc) in a
// block of its own that may land right after the record; unowned texts are never freed. Whichever way, the last
// release gives back every block it took: the pooled and heap figures end where they began.
TEST_F(RValueTest, EveryWayOfMakingAStringGivesItsBlocksBackOnRelease) {
    MemoryManager::EnablePools(); // as start-up does: small texts and records share the pools' size classes
    static const std::string kText(700, 'a');
    struct Maker {
        const char* name;
        ScriptString* (*make)(uint32_t length);
    };
    const Maker makers[] = {
        {"create", [](uint32_t n) { return ScriptString_Create(kText.c_str(), n); }},
        {"new", [](uint32_t n) { return ScriptString_New(n); }},
        {"record then text", [](uint32_t n) { return ScriptString_Alloc(ScriptString_Create(nullptr, 0), n); }},
        {"record then the block after it",
         [](uint32_t n) {
             // Two neighbouring blocks given back, the upper one first: the record takes the lower one, and a
             // text of the same size class the one right after it.
             void* a = MemoryManager::Alloc(sizeof(ScriptString), __FILE__, __LINE__, false);
             void* b = MemoryManager::Alloc(sizeof(ScriptString), __FILE__, __LINE__, false);
             MemoryManager::Free(a < b ? b : a);
             MemoryManager::Free(a < b ? a : b);
             return ScriptString_Alloc(ScriptString_Create(nullptr, 0), n);
         }},
        {"no text", [](uint32_t) { return ScriptString_Create(nullptr, 0); }},
        {"unowned", [](uint32_t) { return ScriptString_CreateUnowned(kText.c_str()); }},
    };
    auto live = [] {
        SmallBlockStats s;
        int64_t pooled = 0;
        for (int i = 0; MemoryManager_GetClassStats(i, &s); i++)
            pooled += s.inUse;
        return std::pair<int64_t, int64_t>(pooled, MemoryManager::HeapBytesHeld());
    };
    for (const Maker& m : makers) {
        for (uint32_t length : {0u, 1u, 7u, 8u, 15u, 16u, 40u, 600u}) {
            std::vector<ScriptString*> made;
            made.reserve(500);
            // A first round takes the pools' chunks, which are kept: the figures are compared over the second.
            for (int i = 0; i < 500; ++i)
                made.push_back(m.make(length));
            for (ScriptString* s : made)
                ScriptString_Release(s);
            made.clear();
            const auto before = live();
            for (int i = 0; i < 500; ++i) {
                ScriptString* s = m.make(length);
                ASSERT_NE(s, nullptr) << m.name;
                if (s->length >= 0 && s->text != nullptr) {
                    EXPECT_EQ(s->text[s->length], 0) << m.name << " " << length;
                    std::memset(const_cast<char*>(s->text), 'x', size_t(s->length)); // the caller fills it
                }
                if (i % 3 == 0)
                    ScriptString_AddRef(s); // a second holder: the first release must keep it
                made.push_back(s);
            }
            for (size_t i = 0; i < made.size(); ++i) {
                ScriptString_Release(made[i]);
                if (i % 3 == 0) {
                    EXPECT_EQ(made[i]->refCount.load(), 1u);
                    ScriptString_Release(made[i]);
                }
            }
            EXPECT_EQ(live(), before) << m.name << " " << length;
        }
    }
}

TEST_F(RValueTest, OwnedPointerIsDeletedOnceAndNeverThroughACopy) {
    CountedOwned::deleted = 0;
    RValue owner = RValue_Ptr(new CountedOwned());
    owner.flags = kRValueFlagOwned;

    RValue copy;
    RValue_Copy(&copy, &owner);
    EXPECT_EQ(copy.flags & kRValueFlagOwned, 0u);
    RValue assigned = RValue_Real(0);
    RValue_Assign(&assigned, &owner);
    EXPECT_EQ(assigned.flags & kRValueFlagOwned, 0u);

    RValue_Free(&copy);
    RValue_Free(&assigned);
    EXPECT_EQ(CountedOwned::deleted, 0);

    RValue_Free(&owner);
    EXPECT_EQ(CountedOwned::deleted, 1);
    RValue_Free(&owner);  // a second release finds nothing to delete
    EXPECT_EQ(CountedOwned::deleted, 1);

    // Without the owning bit the object is never deleted.
    CountedOwned kept;
    RValue plain = RValue_Ptr(&kept);
    RValue_Free(&plain);
    EXPECT_EQ(CountedOwned::deleted, 1);
}

TEST_F(RValueTest, UndefinedOverOldObjectsRaisesTheDroppedGenerationHint) {
    ScriptObject* old = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    old->generation = 3;
    RValue slot = ValueOf(old);
    g_GC.droppedGenerationHint = -1;
    RValue u = RValue_Undefined();
    RValue_Assign(&slot, &u);
    EXPECT_EQ(g_GC.droppedGenerationHint, 3);
    EXPECT_EQ(RValue_GetKind(&slot), RVK_Undefined);

    // A lower generation leaves a higher hint alone; an array counts through its owner.
    ScriptArray* array = ScriptArray_Create();
    array->owner->generation = 1;
    RValue arr = ValueOf(array);
    RValue_Assign(&arr, &u);
    EXPECT_EQ(g_GC.droppedGenerationHint, 3);
    g_GC.droppedGenerationHint = -1;
    RValue arr2 = ValueOf(array);
    RValue_Assign(&arr2, &u);
    EXPECT_EQ(g_GC.droppedGenerationHint, 1);
}

TEST_F(RValueTest, KindNames) {
    struct Case {
        uint32_t kind;
        const char* name;
    } cases[] = {{RVK_Number, "number"}, {RVK_String, "string"},    {RVK_Array, "array"},    {RVK_Ptr, "ptr"},
                 {RVK_Vec3, "vec3"},     {RVK_Undefined, "undefined"}, {RVK_Struct, "struct"}, {RVK_Int32, "int32"},
                 {RVK_Vec4, "vec4"},     {RVK_Vec44, "vec44"},      {RVK_Int64, "int64"},    {RVK_Accessor, "accessor"},
                 {RVK_Null, "null"},     {RVK_Bool, "bool"},        {RVK_Iterator, "iterator"}, {RVK_Ref, "ref"},
                 {16, "unknown"},        {RVK_Unset, "unknown"}};
    for (const Case& c : cases) {
        RValue v;
        v.ptr = nullptr;
        v.flags = 0;
        v.kind = c.kind;
        EXPECT_STREQ(RValue_KindName(&v), c.name) << c.kind;
    }
    RValue method = RValue_Undefined();
    RValue_NewMethod(&method);
    EXPECT_STREQ(RValue_KindName(&method), "method");
    RValue plain = NewStruct();
    EXPECT_STREQ(RValue_KindName(&plain), "struct");
}

TEST_F(RValueTest, HandleTypes) {
    EXPECT_EQ(RefType_FromName("sprite"), 0x1000001u);
    EXPECT_EQ(RefType_FromName("Sprite"), 0xFFFFFFFFu);
    EXPECT_EQ(RefType_FromName(nullptr), 0xFFFFFFFFu);
    EXPECT_STREQ(RefType_GetName(0x8000007), "flexpanel");
    EXPECT_STREQ(RefType_GetName(0x4000001), "instance");
    EXPECT_STREQ(RefType_GetName(0x1000000), "object");
    EXPECT_STREQ(RefType_GetName(0), "unknown");
    for (const RefTypeName& entry : RefTypeNameTable) EXPECT_EQ(RefType_FromName(entry.name), entry.code);
    RefHandle h = RefHandle_Make(REF_DsMap, 42);
    EXPECT_EQ(RefHandle_Type(h), uint32_t(REF_DsMap));
    EXPECT_EQ(RefHandle_Index(h), 42);
}

TEST_F(RValueTest, TemporaryArenaGrowsAndSettlesAfterReset) {
    TempString_Reset();
    std::vector<char*> blocks;
    for (int i = 0; i < 100; ++i) {
        char* b = TempString_Alloc(3000);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
        std::memset(b, i, 3000);
        blocks.push_back(b);
    }
    // Blocks never overlap: each still holds what was written into it.
    for (int i = 0; i < 100; ++i) EXPECT_EQ(static_cast<unsigned char>(blocks[i][2999]), static_cast<unsigned char>(i));
    char* big = TempString_Alloc(1 << 20);
    ASSERT_NE(big, nullptr);
    std::memset(big, 1, 1 << 20);
    EXPECT_EQ(TempString_Last(), big);
    TempString_Reset();
    // After the reset the base buffer holds the largest need of the last tick in one piece.
    char* first = TempString_Alloc(1 << 20);
    char* second = TempString_Alloc(16);
    EXPECT_EQ(second, first + (1 << 20));
    TempString_GiveBack(second);
    EXPECT_EQ(TempString_Alloc(16), second);
    EXPECT_STREQ(TempString_Dup("temp"), "temp");
}

// The holder of the arena's lock takes a block and gives it back under the lock; once it lets go, another thread
// takes blocks again.
TEST_F(RValueTest, TheArenaLockHolderAllocatesAndGivesBackUnderIt) {
    TempString_Reset();
    char* block = nullptr;
    {
        TempStringLockScope lock;
        block = TempString_Alloc(8192);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(TempString_Last(), block);
        TempString_GiveBack(block);
        EXPECT_EQ(TempString_Alloc(16), block) << "the arena's top went back to the block";
    }
    char* other = nullptr;
    std::thread([&other] { other = TempString_Alloc(16); }).join();
    EXPECT_EQ(other, block + 16);
}

TEST_F(RValueTest, TemporaryArenaServesSeveralThreads) {
    TempString_Reset();
    constexpr int kThreads = 4, kBlocks = 2000;
    std::vector<std::vector<char*>> blocks(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &blocks] {
            for (int i = 0; i < kBlocks; ++i) {
                char* b = TempString_Alloc(24);
                std::memset(b, 'a' + t, 24);
                blocks[t].push_back(b);
            }
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < kThreads; ++t)
        for (char* b : blocks[t]) ASSERT_EQ(b[23], 'a' + t);
}

TEST_F(RValueTest, VisitedSet) {
    int objects[5];
    VisitedSet_Clear();
    for (int i : {3, 1, 4, 0, 2}) VisitedSet_Add(&objects[i]);
    for (int& o : objects) EXPECT_TRUE(VisitedSet_Contains(&o));
    VisitedSet_Remove(&objects[4]);
    EXPECT_FALSE(VisitedSet_Contains(&objects[4]));
    EXPECT_TRUE(VisitedSet_Contains(&objects[3]));

    static std::string printed;
    printed.clear();
    Console_SetOutputHook([](const char* line) { printed += line; });
    VisitedSet_Remove(&objects[4]);
    Console_SetOutputHook(nullptr);
    EXPECT_NE(printed.find("This should not happen\n"), std::string::npos);
    EXPECT_TRUE(VisitedSet_Contains(&objects[0]));
    // Growth past the first capacity of 10.
    int many[40];
    for (int& o : many) VisitedSet_Add(&o);
    for (int& o : many) EXPECT_TRUE(VisitedSet_Contains(&o));
    VisitedSet_Clear();
}

TEST_F(RValueTest, TextBufferAndGrowBuffer) {
    uint32_t capacity = 4;
    char* buffer = static_cast<char*>(MemoryManager::AllocZeroed(capacity));
    char* cursor = buffer;
    EXPECT_EQ(TextBuffer_Append(&cursor, &buffer, &capacity, "ab"), 2);
    EXPECT_EQ(capacity, 4u);
    EXPECT_EQ(TextBuffer_Append(&cursor, &buffer, &capacity, "cdef"), 4);
    EXPECT_EQ(capacity, 8u);  // needed 7: max(7 + 1, 4 x 2)
    EXPECT_STREQ(buffer, "abcdef");
    EXPECT_EQ(cursor, buffer + 6);
    EXPECT_EQ(TextBuffer_Append(&cursor, &buffer, &capacity, "0123456789"), 10);
    EXPECT_EQ(capacity, 18u);
    EXPECT_STREQ(buffer, "abcdef0123456789");
    MemoryManager::Free(buffer);

    GrowBuffer g = {nullptr, 0, 0};
    GrowBuffer_Reserve(&g, 100);
    EXPECT_EQ(g.capacity, 150u);
    std::memset(g.data, 7, 100);
    g.used = 100;
    GrowBuffer_Reserve(&g, 100);
    EXPECT_EQ(g.capacity, 300u);
    EXPECT_EQ(g.data[99], 7);
    GrowBuffer_Free(&g);
}

}  // namespace
