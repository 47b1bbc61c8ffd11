/*
 * Drives the stack, queue and priority queue built-ins by name, as scripts would, and compares
 * their results with expected text or numbers. Where a result alone can't show the layout, the
 * fixtures resolve a handle to the pooled structure, and the tests read its slots and positions
 * directly. The layout matters because the text form records it: a queue writes its unused slots
 * too, and a priority queue's slot order decides ties. Handles go into calls as Dup(h), so one
 * handle serves a whole test.
 */
#include <cstdio>
#include <string>

#include "core/MemoryManager.h"
#include "ds/DSPriority.h"
#include "ds/DSQueue.h"
#include "ds/DSStack.h"
#include "tests/ds/DSFixture.h"

namespace {

class StackQueueTest : public DSTest {
  protected:
    DSQueue* Q(const RValue& h) { return g_DSQueuePool.Get(IdOf(h)); }
    // Takes n results in turn, each as text. n may exceed what the structure holds: four pops of a
    // three-element stack end with "undefined", which also proves that it ran empty.
    std::vector<std::string> Drain(const char* take, const RValue& h, int n) {
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i) out.push_back(Text(take, {Dup(h)}));
        return out;
    }
};

TEST_F(StackQueueTest, StacksAreLastInFirstOut) {
    RValue s = Call("ds_stack_create", {});
    EXPECT_EQ(Text("ds_stack_top", {Dup(s)}), "undefined");
    EXPECT_EQ(Real("ds_stack_size", {Dup(s)}), 0);
    EXPECT_EQ(Real("ds_stack_empty", {Dup(s)}), 1);
    // Several values in one call are pushed left to right, so the last argument, 3, ends on top.
    Do("ds_stack_push", {Dup(s), Num(1), Num(2), Num(3)});
    EXPECT_EQ(Real("ds_stack_top", {Dup(s)}), 3);
    EXPECT_EQ(Drain("ds_stack_pop", s, 4), (std::vector<std::string>{"3", "2", "1", "undefined"}));
    RValue c = Call("ds_stack_create", {});
    Do("ds_stack_push", {Dup(s), Str("a"), Str("b")});
    Do("ds_stack_copy", {Dup(c), Dup(s)});
    // Copying a stack onto itself has to leave its contents alone; the size of 2 checked below
    // would be 0 if the target were emptied before the source was read.
    Do("ds_stack_copy", {Dup(s), Dup(s)});
    EXPECT_EQ(Drain("ds_stack_pop", c, 2), (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(Real("ds_stack_size", {Dup(s)}), 2);
    // The handle outlives its stack: popping through it afterwards must report an invalid
    // reference, unlike popping an empty stack, which yields "undefined".
    Do("ds_stack_destroy", {Dup(s)});
    Do("ds_stack_pop", {Dup(s)});
    EXPECT_NE(errors.Take().find("ds_stack_pop argument 1 invalid reference to (ds_stack)"), std::string::npos);
}

TEST_F(StackQueueTest, QueuesCompactOnTheTwentyFirstDequeueOfForty) {
    RValue q = Call("ds_queue_create", {});
    for (int i = 1; i <= 40; ++i) Do("ds_queue_enqueue", {Dup(q), Num(i)});
    EXPECT_EQ(Real("ds_queue_head", {Dup(q)}), 1);
    EXPECT_EQ(Real("ds_queue_tail", {Dup(q)}), 40);
    for (int i = 1; i <= 20; ++i) EXPECT_EQ(Real("ds_queue_dequeue", {Dup(q)}), i);
    // Twenty taken and twenty left: nothing has moved yet. The next dequeue makes it 21 taken
    // against 19 left, and the live run shifts to slot 0, so end becomes 40 - 21 = 19, one past
    // the last live slot.
    EXPECT_EQ(Q(q)->start, 20);
    EXPECT_EQ(Real("ds_queue_dequeue", {Dup(q)}), 21);
    EXPECT_EQ(Q(q)->start, 0);
    EXPECT_EQ(Q(q)->end, 19);
    EXPECT_EQ(Real("ds_queue_head", {Dup(q)}), 22);
    EXPECT_EQ(Real("ds_queue_size", {Dup(q)}), 19);
}

TEST_F(StackQueueTest, OneInOneOutCompactsWhenStartPassesSixteen) {
    RValue q = Call("ds_queue_create", {});
    for (int i = 0; i < 16; ++i) {
        Do("ds_queue_enqueue", {Dup(q), Num(i)});
        Do("ds_queue_dequeue", {Dup(q)});
    }
    // The queue is empty here, yet start stays at 16 and isn't reset. One more pair takes start to
    // 17, and that dequeue compacts, leaving both positions at 0.
    EXPECT_EQ(Q(q)->start, 16);
    Do("ds_queue_enqueue", {Dup(q), Num(16)});
    Do("ds_queue_dequeue", {Dup(q)});
    EXPECT_EQ(Q(q)->start, 0);
    EXPECT_EQ(Q(q)->end, 0);
    EXPECT_EQ(Text("ds_queue_dequeue", {Dup(q)}), "undefined");
}

TEST_F(StackQueueTest, GrowthIgnoresTheFreeFrontAndClearKeepsUndefinedSlots) {
    RValue q = Call("ds_queue_create", {});
    for (int i = 0; i < 16; ++i) Do("ds_queue_enqueue", {Dup(q), Num(i)});
    for (int i = 0; i < 5; ++i) Do("ds_queue_dequeue", {Dup(q)});
    EXPECT_EQ(Real("ds_queue_size", {Dup(q)}), 11);
    EXPECT_EQ(Q(q)->capacity, 16);
    // Slots 0 to 4 are free, but end has reached the capacity of 16, so this enqueue doubles the
    // storage instead of reusing the front.
    Do("ds_queue_enqueue", {Dup(q), Num(16)});
    EXPECT_EQ(Q(q)->capacity, 32);

    // After a clear, one enqueue: capacity 16, the value in slot 0 and undefined in the other 15. On a new queue
    // the same enqueue leaves the number 0 there.
    Do("ds_queue_clear", {Dup(q)});
    // The queue had 32 slots before the clear, while the text below gives a slot count of 16:
    // clearing drops the grown storage too.
    Do("ds_queue_enqueue", {Dup(q), Num(7)});
    RValue fresh = Call("ds_queue_create", {});
    Do("ds_queue_enqueue", {Dup(fresh), Num(7)});
    std::string cleared = Text("ds_queue_write", {Dup(q)});
    std::string made = Text("ds_queue_write", {Dup(fresh)});
    // version, end 1, start 0, slot count 16, then the number 7.
    const std::string head = "CB0000000100000000000000100000000000000000000000" "00001C40";
    EXPECT_EQ(cleared.substr(0, head.size()), head);
    EXPECT_EQ(made.substr(0, head.size()), head);
    EXPECT_EQ(cleared.substr(head.size(), 8), "05000000");  // undefined records
    EXPECT_EQ(made.substr(head.size(), 24), "000000000000000000000000");  // numbers 0
    // An undefined record is a bare kind word, 8 hex digits; a number adds the eight bytes of a
    // double, making 24. With the 56 digits of head, the texts are 176 and 416 digits long.
    EXPECT_EQ(cleared.size(), head.size() + 15 * 8);
    EXPECT_EQ(made.size(), head.size() + 15 * 24);
}

TEST_F(StackQueueTest, ACopyKeepsTheLayoutSoBothWriteTheSameText) {
    RValue q = Call("ds_queue_create", {}), c = Call("ds_queue_create", {});
    for (int i = 0; i < 6; ++i) Do("ds_queue_enqueue", {Dup(q), Num(i)});
    Do("ds_queue_dequeue", {Dup(q)});
    Do("ds_queue_dequeue", {Dup(q)});
    Do("ds_queue_copy", {Dup(c), Dup(q)});
    EXPECT_EQ(Text("ds_queue_write", {Dup(c)}), Text("ds_queue_write", {Dup(q)}));
    // Enqueuing 0 to 5 and taking two leaves start 2. The copy keeps that offset; packing its
    // values to the front would change its text.
    EXPECT_EQ(Q(c)->start, 2);
    Do("ds_queue_copy", {Dup(q), Dup(q)});
    EXPECT_EQ(Real("ds_queue_head", {Dup(q)}), 2);
}

// A queue text may hold values in the slots outside start..end (they are part of the text form): an array read
// into such a slot, or copied into one from another queue, stays alive through full collections, so that writing
// the queue's text reads a live array.
TEST_F(StackQueueTest, ArraysInSlotsOutsideTheLiveRunOutliveCollections) {
    // end 2, start 1, two slots: slot 0 the array [7], slot 1 the number 5.
    const char* text = "CB00000002000000010000000200000002000000010000000000000000000000"
                       "00001C40000000000000000000001440";
    RValue q = Call("ds_queue_create", {}), c = Call("ds_queue_create", {});
    Do("ds_queue_read", {Dup(q), Str(text)});
    Do("ds_queue_copy", {Dup(c), Dup(q)});
    ASSERT_EQ(RValue_GetKind(&Q(q)->items[0]), uint32_t(RVK_Array));
    // The owners are noted before the collection, because going through the slots afterwards would
    // already read the arrays whose survival is in question.
    const ScriptObject* read = Q(q)->items[0].arr->owner;
    const ScriptObject* copied = Q(c)->items[0].arr->owner;
    GC_CollectAll();
    EXPECT_TRUE(Alive(read));
    EXPECT_TRUE(Alive(copied));
    EXPECT_EQ(Text("ds_queue_write", {Dup(q)}), text);
    EXPECT_EQ(Text("ds_queue_write", {Dup(c)}), text);
    EXPECT_EQ(Real("ds_queue_head", {Dup(q)}), 5);
}

// The same slots when the queue compacts: a string that a text put before start is released, not overwritten, when
// the live run moves to the front (start 17, end 18: the dequeue that empties the queue compacts it).
TEST_F(StackQueueTest, ACompactionReleasesWhatATextPutBeforeTheStart) {
    // Large enough for the string's release to stand out from other changes in heap use.
    constexpr uint32_t kLength = 200000;
    // Writes a word least significant byte first, as the text form has it: 203 becomes CB000000.
    auto word = [](uint32_t v) {
        char part[9];
        std::snprintf(part, sizeof part, "%02X%02X%02X%02X", v & 255, (v >> 8) & 255, (v >> 16) & 255, v >> 24);
        return std::string(part);
    };
    const std::string number0 = word(0) + word(0) + word(0);
    // Version 203, end 18, start 17 and 18 slots, then the record of slot 0: kind 1 and the
    // string's length.
    std::string text = word(203) + word(18) + word(17) + word(18) + word(1) + word(kLength);
    for (uint32_t i = 0; i < kLength; ++i) text += "61";  // slot 0: the string of kLength a's
    for (int i = 1; i < 17; ++i) text += number0;
    text += word(0) + word(0) + word(0x40140000);  // slot 17: the number 5
    RValue q = Call("ds_queue_create", {});
    Do("ds_queue_read", {Dup(q), Str(text.c_str())});
    // Without a string in slot 0 the heap comparison at the end would prove nothing.
    ASSERT_EQ(RValue_GetKind(&Q(q)->items[0]), uint32_t(RVK_String));
    const int64_t held = MemoryManager::HeapBytesHeld();
    EXPECT_EQ(Real("ds_queue_dequeue", {Dup(q)}), 5);
    EXPECT_EQ(Q(q)->start, 0);
    EXPECT_EQ(Q(q)->end, 0);
    Do("ds_queue_destroy", {Dup(q)});
    // Had the move overwritten the string without releasing it, its bytes would still be held
    // after the queue is destroyed. Half the length, 100000 bytes, leaves room for unrelated
    // allocations.
    EXPECT_LT(MemoryManager::HeapBytesHeld(), held - int64_t(kLength) / 2);
}

class PriorityTest : public DSTest {
  protected:
    DSPriority* P(const RValue& h) { return g_DSPriorityPool.Get(IdOf(h)); }
};

TEST_F(PriorityTest, TiesGoToTheLowestSlotWhichRemovalsChange) {
    RValue p = Call("ds_priority_create", {});
    // On an empty queue the two calls differ: deleting gives 0, finding gives undefined.
    EXPECT_EQ(Real("ds_priority_delete_min", {Dup(p)}), 0);
    EXPECT_EQ(Text("ds_priority_find_min", {Dup(p)}), "undefined");
    for (const char* v : {"a", "b", "c"}) Do("ds_priority_add", {Dup(p), Str(v), Num(5)});
    EXPECT_EQ(Text("ds_priority_find_min", {Dup(p)}), "a");
    EXPECT_EQ(Text("ds_priority_find_max", {Dup(p)}), "a");
    EXPECT_EQ(Text("ds_priority_delete_min", {Dup(p)}), "a");
    EXPECT_EQ(Describe(P(p)->values[0]), "c");  // the last pair filled the hole
    // Slots held a, b, c; removing a moved c into slot 0, ahead of b. Equal priorities therefore
    // leave as a, c, b, not in order of insertion.
    EXPECT_EQ(Text("ds_priority_delete_min", {Dup(p)}), "c");
    EXPECT_EQ(Text("ds_priority_delete_min", {Dup(p)}), "b");

    RValue q = Call("ds_priority_create", {});
    Do("ds_priority_add", {Dup(q), Str("x"), Num(1)});
    Do("ds_priority_add", {Dup(q), Str("y"), Num(3)});
    Do("ds_priority_add", {Dup(q), Str("z"), Num(3)});
    EXPECT_EQ(Text("ds_priority_find_max", {Dup(q)}), "y");
    // Removing x from slot 0 moves z there from slot 2, so z now precedes y and wins the tie at 3.
    Do("ds_priority_delete_value", {Dup(q), Str("x")});
    EXPECT_EQ(Text("ds_priority_find_max", {Dup(q)}), "z");

    // Priorities within the precision are equal: the earlier slot wins.
    RValue e = Call("ds_priority_create", {});
    // An exact comparison would pick "second", as 1 is smaller by 0.000000001.
    Do("ds_priority_add", {Dup(e), Str("first"), Num(1.000000001)});
    Do("ds_priority_add", {Dup(e), Str("second"), Num(1)});
    EXPECT_EQ(Text("ds_priority_find_min", {Dup(e)}), "first");
}

TEST_F(PriorityTest, ChangePriorityAndDeleteValueActOnTheFirstMatch) {
    RValue p = Call("ds_priority_create", {});
    Do("ds_priority_add", {Dup(p), Str("v"), Num(1)});
    Do("ds_priority_add", {Dup(p), Str("w"), Num(2)});
    Do("ds_priority_add", {Dup(p), Str("v"), Num(3)});
    Do("ds_priority_change_priority", {Dup(p), Str("v"), Num(9)});
    EXPECT_EQ(Real("ds_priority_find_priority", {Dup(p), Str("v")}), 9);  // the pair in slot 0, which stays there
    EXPECT_EQ(Text("ds_priority_find_max", {Dup(p)}), "v");
    EXPECT_EQ(Describe(P(p)->values[0]), "v");
    // The changed pair now ties with a new one: its slot decides, not when the priority changed.
    Do("ds_priority_add", {Dup(p), Str("u"), Num(9)});
    EXPECT_EQ(Text("ds_priority_find_max", {Dup(p)}), "v");
    // Removes slot 0, whose priority is 9. The other v keeps its 3, which the lookup then finds.
    Do("ds_priority_delete_value", {Dup(p), Str("v")});
    EXPECT_EQ(Real("ds_priority_size", {Dup(p)}), 3);
    EXPECT_EQ(Real("ds_priority_find_priority", {Dup(p), Str("v")}), 3);
    EXPECT_EQ(Text("ds_priority_find_priority", {Dup(p), Str("none")}), "undefined");
    // A value that isn't present is neither added by a priority change nor an error for a delete;
    // the size stays 3.
    Do("ds_priority_change_priority", {Dup(p), Str("none"), Num(0)});
    Do("ds_priority_delete_value", {Dup(p), Str("none")});
    EXPECT_EQ(Real("ds_priority_size", {Dup(p)}), 3);
}

TEST_F(PriorityTest, CopyAndTextKeepTheStorageOrder) {
    RValue p = Call("ds_priority_create", {});
    const double priorities[] = {4, 1, 4, 0, 1, 7};
    for (int i = 0; i < 6; ++i) Do("ds_priority_add", {Dup(p), Num(i), Num(priorities[i])});
    // The last pair, value 5 with priority 7, fills slot 1, so storage order is now 0, 5, 2, 3, 4.
    // Values 0 and 2 tie at 4, which makes the removal order depend on slots.
    Do("ds_priority_delete_value", {Dup(p), Num(1)});
    RValue c = Call("ds_priority_create", {});
    Do("ds_priority_copy", {Dup(c), Dup(p)});
    RValue t = Call("ds_priority_create", {});
    RValue text = Call("ds_priority_write", {Dup(p)});
    Do("ds_priority_read", {Dup(t), Dup(text)});
    RValue_Free(&text);
    for (int i = 0; i < 5; ++i) {
        // Read before p loses its maximum, so that all three queues shrink in step and refill
        // their holes alike. The order is 5, 0, 2, 4, 3.
        const std::string expected = Text("ds_priority_find_max", {Dup(p)});
        EXPECT_EQ(Text("ds_priority_delete_max", {Dup(c)}), expected);
        EXPECT_EQ(Text("ds_priority_delete_max", {Dup(t)}), expected);
        Do("ds_priority_delete_max", {Dup(p)});
    }
    EXPECT_EQ(Real("ds_priority_empty", {Dup(t)}), 1);
    Do("ds_priority_add", {Dup(c), Num(1), Num(1)});
    // The loop emptied c, so it holds just the pair added above, which a copy onto itself must not
    // lose.
    Do("ds_priority_copy", {Dup(c), Dup(c)});
    EXPECT_EQ(Real("ds_priority_size", {Dup(c)}), 1);
}

}  // namespace
