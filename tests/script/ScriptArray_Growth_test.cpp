// Arrays grown one item at a time (ScriptArray_Resize and ScriptArray_GrowByOne), in turns, shrunk and grown again, and new arrays made where freed ones were:
// every item keeps its value, new items read as 0, and nothing is written past a block (the sanitizer build
// catches a stale block size).
#include "ValuesFixture.h"
#include "script/GC.h"
#include "script/ScriptArray.h"

namespace {

using ScriptArrayGrowthTest = ValuesTest;

// Grows the array by one item holding v, by either way of growing.
void Append(ScriptArray* a, double v)
{
    if ((int64_t)v % 3 == 0)
        ScriptArray_Resize(a, a->length + 1);
    else
        ScriptArray_GrowByOne(a);
    ASSERT_EQ(RValue_GetKind(&a->items[a->length - 1]), RVK_Number);
    ASSERT_EQ(a->items[a->length - 1].real, 0.0);
    a->items[a->length - 1] = RValue_Real(v);
}

void ExpectItems(const ScriptArray* a, int32_t length, double base)
{
    ASSERT_EQ(a->length, length);
    for (int32_t i = 0; i < length; i++) ASSERT_EQ(a->items[i].real, base + i) << "item " << i;
}

TEST_F(ScriptArrayGrowthTest, GrowingInTurnsShrinkingAndRegrowingKeepTheItems)
{
    RValue va = ValueOf(ScriptArray_Create()), vb = ValueOf(ScriptArray_Create());
    ScriptArray* a = va.arr;
    ScriptArray* b = vb.arr;
    // In turns: each growth finds the other array's block remembered.
    for (int32_t i = 0; i < 300; i++) {
        Append(a, 1000 + i);
        Append(b, 2000 + i);
    }
    ExpectItems(a, 300, 1000);
    ExpectItems(b, 300, 2000);
    // Shrunk to a smaller block, then grown past it again.
    ScriptArray_Resize(a, 3);
    ExpectItems(a, 3, 1000);
    for (int32_t i = 3; i < 500; i++) Append(a, 1000 + i);
    ExpectItems(a, 500, 1000);
    // Emptied (the block is freed) and grown again; grown by many at once.
    ScriptArray_Resize(b, 0);
    EXPECT_EQ(b->items, nullptr);
    for (int32_t i = 0; i < 40; i++) Append(b, 2000 + i);
    ScriptArray_Resize(b, 1000);
    ASSERT_EQ(b->length, 1000);
    for (int32_t i = 0; i < 40; i++) EXPECT_EQ(b->items[i].real, 2000 + i);
    for (int32_t i = 40; i < 1000; i++) EXPECT_EQ(b->items[i].real, 0.0);
    RValue_Free(&va);
    RValue_Free(&vb);
}

TEST_F(ScriptArrayGrowthTest, ArraysMadeAfterFreedOnesGrowFromTheirOwnBlocks)
{
    for (int32_t round = 0; round < 50; round++) {
        RValue v = ValueOf(ScriptArray_Create());
        int32_t n = round % 2 ? 2 : 200;  // a small block where a large one was, and the other way round
        for (int32_t i = 0; i < n; i++) Append(v.arr, i);
        ExpectItems(v.arr, n, 0);
        RValue_Free(&v);
        GC_CollectAll();
    }
}

TEST_F(ScriptArrayGrowthTest, GrowingByOneStopsAtTheLengthLimit)
{
    RValue v = ValueOf(ScriptArray_Create());
    int32_t saved = g_ScriptArrayMaxLength;
    g_ScriptArrayMaxLength = 10;
    for (int32_t i = 0; i < 20; i++) ScriptArray_GrowByOne(v.arr);
    g_ScriptArrayMaxLength = saved;
    EXPECT_EQ(v.arr->length, 10);
    RValue_Free(&v);
}

} // namespace
