/*
 * Checks how script arrays behave when reached through RValues: reads and writes by index, growth,
 * sharing, copying and pushing. Writes go mostly through RValue_SetIndexed, while
 * ScriptArray_Index serves plain reads and, with both trailing flags true, the outer step of a
 * nested write. The cases then look straight at the ScriptArray's length, items, refCount and
 * ownerStamp. Several depend on global state set before the call: g_ArrayCopyOnWrite and
 * ArrayOwner_Current decide whether a write copies a shared array, and ScriptArray_IndexError
 * records a bad index.
 */
#include "ValuesFixture.h"
#include "script/Error.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"

namespace {

using ScriptArrayTest = ValuesTest;

TEST_F(ScriptArrayTest, WritePastTheEndGrowsWithZeros) {
    RValue a = RValue_Undefined();
    RValue five = RValue_Real(5);
    // Storing at index 5 turns the undefined value into an array of length 6: items 0 to 4 are
    // filled with the number 0 and item 5 holds the value.
    RValue_SetIndexed(&a, &five, nullptr, 5);
    ASSERT_EQ(RValue_GetKind(&a), RVK_Array);
    ASSERT_EQ(a.arr->length, 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(RValue_GetKind(&a.arr->items[i]), RVK_Number);
        EXPECT_EQ(a.arr->items[i].real, 0.0);
    }
    EXPECT_EQ(a.arr->items[5].real, 5.0);

    RValue out = RValue_Undefined();
    EXPECT_TRUE(ScriptArray_Index(&out, &a, nullptr, 5, false, false));
    EXPECT_EQ(out.real, 5.0);
}

TEST_F(ScriptArrayTest, ReadPastTheEndSetsTheIndexError) {
    RValue a = ValueOf(ScriptArray_CreateLength(3));
    // The error record is global, so it is reset before each call; otherwise a flag left by an
    // earlier call could pass for this one's.
    ScriptArray_IndexError = {false, 0, 0};
    RValue out = RValue_Undefined();
    // Length 3 allows indexes 0 to 2, so 3 is the first bad one. The failed read still overwrites
    // out, with the number 0, instead of leaving it undefined.
    EXPECT_FALSE(ScriptArray_Index(&out, &a, nullptr, 3, false, false));
    EXPECT_TRUE(ScriptArray_IndexError.flag);
    EXPECT_EQ(ScriptArray_IndexError.index, 3);
    EXPECT_EQ(ScriptArray_IndexError.length, 3);
    EXPECT_EQ(RValue_GetKind(&out), RVK_Number);
    EXPECT_EQ(out.real, 0.0);

    ScriptArray_IndexError = {false, 0, 0};
    EXPECT_FALSE(ScriptArray_Index(&out, &a, nullptr, -1, false, false));
    EXPECT_EQ(ScriptArray_IndexError.index, -1);

    // A negative store changes nothing.
    ScriptArray_IndexError = {false, 0, 0};
    RValue one = RValue_Real(1);
    ScriptArray_SetGrow(&a, &one, nullptr, -4);
    EXPECT_TRUE(ScriptArray_IndexError.flag);
    EXPECT_EQ(a.arr->length, 3);
}

TEST_F(ScriptArrayTest, NoIndexCopiesTheWholeValue) {
    g_ArrayCopyOnWrite = true;
    ArrayOwner_Current = 5;
    RValue a = ValueOf(ScriptArray_Create());
    EXPECT_EQ(a.arr->ownerStamp, 0u);
    RValue out = RValue_Undefined();
    EXPECT_TRUE(ScriptArray_Index(&out, &a, nullptr, kArrayNoIndex, false, false));
    // The whole value is the same array with one more reference, not a copy of its items.
    EXPECT_EQ(out.arr, a.arr);
    EXPECT_EQ(a.arr->ownerStamp, 5u);  // an unstamped array takes the reader's stamp
    EXPECT_EQ(a.arr->refCount, 2);
}

TEST_F(ScriptArrayTest, IndexingANonArrayRaises) {
    RValue n = RValue_Real(2);
    RValue out = RValue_Undefined();
    ErrorSuppressScope quiet;
    ScriptArray_Index(&out, &n, nullptr, 0, false, false);
    EXPECT_TRUE(quiet.Raised());
    EXPECT_EQ(out.real, 2.0);  // read on as the value itself
}

TEST_F(ScriptArrayTest, SharedWithoutCopyOnWrite) {
    RValue a = RValue_Undefined();
    RValue one = RValue_Real(1);
    RValue_SetIndexed(&a, &one, nullptr, 0);
    RValue b;
    RValue_Copy(&b, &a);
    RValue two = RValue_Real(2);
    RValue_SetIndexed(&b, &two, nullptr, 0);
    // Both values point at one array, so the write through b shows in a. This case needs
    // copy-on-write to be off.
    EXPECT_EQ(a.arr, b.arr);
    EXPECT_EQ(a.arr->items[0].real, 2.0);
}

TEST_F(ScriptArrayTest, CopyOnWriteCopiesForAnotherWriter) {
    g_ArrayCopyOnWrite = true;
    ArrayOwner_Current = 1;
    RValue a = RValue_Undefined();
    RValue one = RValue_Real(1);
    RValue_SetIndexed(&a, &one, nullptr, 0);  // made by writer 1
    EXPECT_EQ(a.arr->ownerStamp, 1u);
    EXPECT_EQ(a.arr->refCount, 1);

    RValue b;
    RValue_Copy(&b, &a);
    EXPECT_EQ(a.arr->refCount, 2);

    // The maker writes in place.
    RValue three = RValue_Real(3);
    RValue_SetIndexed(&a, &three, nullptr, 0);
    // Two references alone do not force a copy: the array's stamp 1 equals the current writer 1.
    EXPECT_EQ(a.arr, b.arr);

    // Another writer, with the array shared, copies it first.
    ArrayOwner_Current = 2;
    // Kept so that the first array can still be checked once b points at its own copy.
    ScriptArray* original = a.arr;
    RValue two = RValue_Real(2);
    RValue_SetIndexed(&b, &two, nullptr, 0);
    EXPECT_NE(b.arr, original);
    EXPECT_EQ(b.arr->items[0].real, 2.0);
    EXPECT_EQ(a.arr->items[0].real, 3.0);
    // The copy took b's reference along, so the count falls from 2 to 1 and only a still holds the
    // first array.
    EXPECT_EQ(original->refCount, 1);
    EXPECT_EQ(b.arr->ownerStamp, 2u);

    // Releasing and assigning move the count.
    RValue c = RValue_Real(0);
    RValue_Assign(&c, &a);
    EXPECT_EQ(original->refCount, 2);
    RValue_Free(&c);
    EXPECT_EQ(original->refCount, 1);
}

// A nested write a[i][j] through a variable of another writer, past the end of a shared array: the copy grows,
// and the other variable's array keeps its length and items.
TEST_F(ScriptArrayTest, CopyOnWriteNestedWritePastTheEndLeavesTheSharedArrayAlone) {
    g_ArrayCopyOnWrite = true;
    ArrayOwner_Current = 1;
    RValue a = RValue_Undefined();
    RValue one = RValue_Real(1);
    RValue_SetIndexed(&a, &one, nullptr, 1);
    RValue b;
    RValue_Copy(&b, &a);
    ScriptArray* shared = a.arr;

    ArrayOwner_Current = 2;
    RValue out = RValue_Undefined();
    // Both flags true ask for the item's address instead of its value. The copy has to come before
    // the growth from 2 items to 6, or a would see the new length too.
    ASSERT_TRUE(ScriptArray_Index(&out, &b, nullptr, 5, true, true));
    EXPECT_EQ(a.arr, shared);
    EXPECT_EQ(shared->length, 2);
    EXPECT_EQ(shared->items[1].real, 1.0);
    EXPECT_EQ(shared->refCount, 1);
    ASSERT_NE(b.arr, shared);
    EXPECT_EQ(b.arr->length, 6);
    EXPECT_EQ(b.arr->items[1].real, 1.0);
    ASSERT_EQ(RValue_GetKind(&out), RVK_Ptr);
    // The address must lie in the copy's items as they are after growing, since growth can move
    // the block.
    EXPECT_EQ(out.ptr, &b.arr->items[5]);
}

TEST_F(ScriptArrayTest, ImmutableArrayRefusesWrites) {
    RValue a = ValueOf(ScriptArray_CreateLength(2));
    a.arr->flags |= kArrayFlag_Immutable;
    RValue seven = RValue_Real(7);
    {
        // Each attempt has its own scope, so Raised() answers for that write alone.
        ErrorSuppressScope quiet;
        RValue_SetIndexed(&a, &seven, nullptr, 1);
        EXPECT_TRUE(quiet.Raised());
    }
    EXPECT_EQ(a.arr->items[1].real, 0.0);
    {
        ErrorSuppressScope quiet;
        // Index 10 is past the end, so this also shows that the refusal comes before any growth.
        RValue_SetIndexed(&a, &seven, nullptr, 10);
        EXPECT_TRUE(quiet.Raised());
    }
    EXPECT_EQ(a.arr->length, 2);
    {
        ErrorSuppressScope quiet;
        RValue out = RValue_Undefined();
        EXPECT_FALSE(ScriptArray_Index(&out, &a, nullptr, 0, true, true));
        EXPECT_TRUE(quiet.Raised());
    }
    // A nested write would have made item 0 an array; it is still a number.
    EXPECT_EQ(RValue_GetKind(&a.arr->items[0]), RVK_Number);
}

TEST_F(ScriptArrayTest, NestedWriteTurnsANumberItemIntoAnArray) {
    RValue a = ValueOf(ScriptArray_CreateLength(2));
    RValue out = RValue_Undefined();
    ASSERT_TRUE(ScriptArray_Index(&out, &a, nullptr, 1, true, true));
    ASSERT_EQ(RValue_GetKind(&out), RVK_Ptr);
    // This points into the outer array's items, so it holds only while that block stays put. The
    // write below grows the inner array, not the outer one.
    RValue* item = static_cast<RValue*>(out.ptr);
    EXPECT_EQ(item, &a.arr->items[1]);
    ASSERT_EQ(RValue_GetKind(item), RVK_Array);
    EXPECT_EQ(g_LastWrittenArray, a.arr->owner);
    RValue nine = RValue_Real(9);
    RValue_SetIndexed(item, &nine, nullptr, 2);
    EXPECT_EQ(a.arr->items[1].arr->length, 3);
    EXPECT_EQ(a.arr->items[1].arr->items[2].real, 9.0);
}

TEST_F(ScriptArrayTest, CopyRanges) {
    double values[] = {0, 1, 2, 3, 4, 5, 6};
    RValue a = RValue_Undefined();
    Array_CreateReals(&a, 7, values);
    ASSERT_EQ(a.arr->length, 7);

    ScriptArray* whole = ScriptArray_Copy(a.arr, 0, 0, kArrayCopyAll);
    ASSERT_EQ(whole->length, 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(whole->items[i].real, double(i));

    // Start 2 and count 3 take the values 2, 3 and 4.
    ScriptArray* part = ScriptArray_Copy(a.arr, 0, 2, 3);
    ASSERT_EQ(part->length, 3);
    EXPECT_EQ(part->items[0].real, 2.0);
    EXPECT_EQ(part->items[2].real, 4.0);

    // Items outside the source read as 0 instead of reading past it.
    ScriptArray* past = ScriptArray_Copy(a.arr, 0, 5, 4);
    // Start 5 and count 4 cover indexes 5 to 8. The source ends at 6, so the last two items are 0
    // and the length is still the count asked for.
    ASSERT_EQ(past->length, 4);
    EXPECT_EQ(past->items[1].real, 6.0);
    EXPECT_EQ(past->items[3].real, 0.0);
    EXPECT_EQ(ScriptArray_Copy(nullptr, 0, 0, kArrayCopyAll), nullptr);
}

TEST_F(ScriptArrayTest, BuildersAndPush) {
    // A null text makes the entry a number; otherwise the text is used and the number beside it is
    // ignored.
    RealOrText items[] = {{1.5, nullptr}, {0, "two"}};
    RValue a = RValue_Undefined();
    Array_CreateRealsV(&a, 2, items);
    ASSERT_EQ(a.arr->length, 2);
    EXPECT_EQ(a.arr->items[0].real, 1.5);
    EXPECT_STREQ(Value_GetStringOrEmpty(&a.arr->items[1]), "two");

    // Pushing one of the array's own items survives the items block moving.
    ScriptString* s = a.arr->items[1].str;
    // The argument points into the very block that a push may reallocate, so its value has to
    // outlive the move. Fifty pushes take the length from 2 to 52 and the string's count from 1 to
    // 51.
    for (int i = 0; i < 50; ++i) Array_PushValue(a.arr, &a.arr->items[1]);
    EXPECT_EQ(a.arr->length, 52);
    EXPECT_EQ(s->refCount.load(), 51u);
    EXPECT_STREQ(Value_GetStringOrEmpty(&a.arr->items[51]), "two");

    // The extra reference keeps the string alive for the check after the resize: 51 + 1 = 52, less
    // the 51 items cut off, leaves 1. Without it the count would be read from a freed string.
    ScriptString_AddRef(s);
    ScriptArray_Resize(a.arr, 1);
    EXPECT_EQ(s->refCount.load(), 1u);  // the cut-off items released theirs
    ScriptString_Release(s);
}

}  // namespace
