// Games that use stacks, queues and priority queues the way a game keeps an undo history, a line of waiting
// actions or an open list of a search: sizes, copies, clears, texts written and read back, and the order in which
// values come out, each shown and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/ScriptRun.h"

namespace {

using DSStackQueuePriorityGameRun = ScriptRun;

TEST_F(DSStackQueuePriorityGameRun, StacksCountCopyAndClear) {
    EntryRunResult r = RunScript(R"(
s = ds_stack_create()
show(ds_stack_empty(s))
show(ds_stack_size(s))
ds_stack_push(s, 1, 2, 3)
show(ds_stack_empty(s))
show(ds_stack_size(s))
t = ds_stack_create()
ds_stack_push(t, "old", "older")
ds_stack_copy(t, s)
show(ds_stack_size(t))
show(ds_stack_pop(t))
show(ds_stack_size(s))
ds_stack_copy(s, s)
show(ds_stack_write(s))
ds_stack_clear(s)
show(ds_stack_size(s))
show(ds_stack_empty(s))
show(ds_stack_pop(s))
show(ds_stack_top(t))
ds_stack_push(s, "again")
show(ds_stack_write(s))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"1", "0", "0", "3", "3", "3", "3",
                                                  Hex32(103) + Hex32(3) + Number(1) + Number(2) + Number(3), "0", "1",
                                                  "undefined", "2", Hex32(103) + Hex32(1) + String("again")}));
}

// The queue's text holds all its slots: a dequeued slot holds the number 0, a cleared one undefined.
TEST_F(DSStackQueuePriorityGameRun, QueuesCopyWriteReadClearAndDestroy) {
    EntryRunResult r = RunScript(R"(
q = ds_queue_create()
show(ds_queue_empty(q))
show(ds_queue_tail(q))
ds_queue_enqueue(q, 1, 2, 3)
show(ds_queue_tail(q))
show(ds_queue_empty(q))
show(ds_queue_dequeue(q))
c = ds_queue_create()
ds_queue_enqueue(c, "old")
ds_queue_copy(c, q)
show(ds_queue_write(c))
show(ds_queue_write(q))
ds_queue_copy(q, q)
show(ds_queue_head(q))
w = ds_queue_write(q)
ds_queue_destroy(q)
show(ds_exists(q, 4))
n = ds_queue_create()
show(n)
ds_queue_read(n, w)
show(ds_queue_size(n))
show(ds_queue_head(n))
show(ds_queue_tail(n))
ds_queue_clear(n)
show(ds_queue_size(n))
show(ds_queue_empty(n))
show(ds_queue_tail(n))
ds_queue_enqueue(n, 7)
show(ds_queue_write(n))
s = ds_stack_create()
ds_queue_read(n, ds_stack_write(s))
show(ds_queue_size(n))
ds_queue_destroy(c)
show(ds_exists(c, 4))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    std::string dequeued = Hex32(203) + Hex32(3) + Hex32(1) + Hex32(16) + Number(0) + Number(2) + Number(3);
    for (int i = 3; i < 16; ++i)
        dequeued += Number(0);
    std::string cleared = Hex32(203) + Hex32(1) + Hex32(0) + Hex32(16) + Number(7);
    for (int i = 1; i < 16; ++i)
        cleared += Undefined();
    EXPECT_EQ(Shown(r),
              (std::vector<std::string>{"1", "undefined", "3", "0", "1", dequeued, dequeued, "2", "0", "ref ds_queue 0",
                                        "2", "2", "3", "0", "1", "undefined", cleared, "1", "0"}));
}

// Ties go to the lowest slot, and a removal moves the last pair into the hole, so the slots decide the order.
TEST_F(DSStackQueuePriorityGameRun, PriorityQueuesFindChangeDeleteAndKeepTheirSlotOrder) {
    EntryRunResult r = RunScript(R"(
p = ds_priority_create()
show(ds_priority_empty(p))
show(ds_priority_size(p))
show(ds_priority_find_min(p))
show(ds_priority_delete_max(p))
ds_priority_add(p, "x", 1)
ds_priority_add(p, "y", 3)
ds_priority_add(p, "z", 3)
show(ds_priority_empty(p))
show(ds_priority_size(p))
show(ds_priority_find_min(p))
show(ds_priority_find_max(p))
show(ds_priority_find_priority(p, "z"))
show(ds_priority_find_priority(p, "w"))
w = ds_priority_write(p)
show(w)
ds_priority_delete_value(p, "x")
ds_priority_delete_value(p, "w")
show(ds_priority_find_max(p))
ds_priority_change_priority(p, "y", 0)
ds_priority_change_priority(p, "w", 9)
show(ds_priority_find_min(p))
show(ds_priority_delete_max(p))
show(ds_priority_size(p))
c = ds_priority_create()
ds_priority_add(c, "gone", 0)
ds_priority_read(c, w)
show(ds_priority_size(c))
show(ds_priority_find_max(c))
d = ds_priority_create()
ds_priority_copy(d, c)
ds_priority_copy(c, c)
show(ds_priority_delete_min(c))
show(ds_priority_delete_min(d))
show(ds_priority_delete_max(c))
show(ds_priority_delete_max(d))
ds_priority_add(d, "y", 3)
ds_priority_delete_value(d, "y")
show(ds_priority_size(d))
show(ds_priority_find_priority(d, "y"))
ds_priority_clear(c)
show(ds_priority_size(c))
show(ds_priority_delete_min(c))
ds_priority_read(c, ds_stack_write(ds_stack_create()))
show(ds_priority_size(c))
ds_priority_destroy(c)
show(ds_exists(c, 6))
)");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string text =
        Hex32(503) + Hex32(3) + Number(1) + Number(3) + Number(3) + String("x") + String("y") + String("z");
    // After delete_value("x"): slots z, y; y's priority drops to 0; delete_max takes z. The read queue holds
    // x, y, z again: delete_min takes x and z moves to slot 0, so delete_max takes z, the lower slot of the tie.
    EXPECT_EQ(Shown(r), (std::vector<std::string>{"1",         "0",  "undefined", "0", "0", "3", "x", "y", "3",
                                                  "undefined", text, "z",         "y", "z", "1", "3", "y", "x",
                                                  "x",         "z",  "z",         "1", "3", "0", "0", "0", "0"}));
}

TEST_F(DSStackQueuePriorityGameRun, CallsOnDestroyedStructuresEndTheGame) {
    ExpectErrors(
        "s = ds_stack_create()\nq = ds_queue_create()\np = ds_priority_create()\n",
        {{"ds_stack_destroy(s)\nds_stack_size(s)",
          "ds_stack_size argument 1 invalid reference to (ds_stack) - requested 0 max is 1"},
         {"ds_queue_destroy(q)\nds_queue_tail(q)",
          "ds_queue_tail argument 1 invalid reference to (ds_queue) - requested 0 max is 1"},
         {"ds_priority_destroy(p)\nds_priority_destroy(p)",
          "ds_priority_destroy argument 1 invalid reference to (ds_priority) - requested 0 max is 1"},
         {"ds_priority_copy(p, 2)",
          "ds_priority_copy argument 2 invalid reference to (ds_priority) - requested 2 max is 1"},
         {"ds_queue_copy(q, s)", "ds_queue_copy argument 2 incorrect type (ds_stack) expecting a ds_queue"},
         {"ds_stack_copy(s, 4)", "ds_stack_copy argument 2 invalid reference to (ds_stack) - requested 4 max is 1"}});
}

} // namespace
