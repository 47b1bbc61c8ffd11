// Locals objects of callv'd scripts: each call starts with a Locals object of its own, empty, however many calls
// ran before it; what a call kept in its locals is released when it returns; the caller's locals are its own
// again afterwards.
#include "VM_Harness.h"
#include "VM_Snippets.h"

#include <algorithm>

#include "script/Script.h"
#include "script/Conversions.h"
#include "script/LocalsPool.h"
#include "script/ScriptString.h"
#include "script/Variable.h"

namespace {

// 100000 keep_arg: stores its argument in a local and returns it. 100001 read_first: reads its local before
// setting it. both: keeps its argument in its own local around a call of keep_arg. then_read: keep_arg with
// the argument, then read_first.
const std::string kProgram = R"(
.code bvl_Script_keep_arg args=1 locals=1
.script bvl_Script_keep_arg
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code bvl_Script_read_first locals=1
.script bvl_Script_read_first
    push.l.v local.y
    ret.v
.code bvl_Script_both args=1 locals=1
.script bvl_Script_both
    push.v argscope.#0
    pop.v.v local.y
    push.i.e 7
    conv.i.v
    push.i.e -1
    conv.i.v
    push.i 100000
    conv.i.v
    callv.v 1
    popz.v
    push.l.v local.y
    ret.v
.code bvl_Script_then_read args=1
.script bvl_Script_then_read
    push.v argscope.#0
    push.i.e -1
    conv.i.v
    push.i 100000
    conv.i.v
    callv.v 1
    popz.v
    push.i.e -1
    conv.i.v
    push.i 100001
    conv.i.v
    callv.v 0
    ret.v
.code bvl_Script_via_local args=1 locals=2
.script bvl_Script_via_local
    push.i 100000
    conv.i.v
    pop.v.v local.f
    push.v argscope.#0
    push.i.e -1
    conv.i.v
    push.l.v local.f
    callv.v 1
    ret.v
)" + kDeepScript + R"(.code read_element locals=2
    push.i.e 7
    conv.i.v
    pop.v.v local.w
    push.i.e 2
    push.v local.z[]
    ret.v
.code read_scalar locals=2
    push.i.e 7
    conv.i.v
    pop.v.v local.w
    push.v local.z
    ret.v
)";

}  // namespace

class CallsMethodLocalsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        ASSERT_TRUE(VMTest::Load(kProgram));
        Script_PrepareAll();
    }
};

TEST_F(CallsMethodLocalsTest, EachCallStartsWithEmptyLocalsAndReleasesWhatTheyHeld) {
    ScriptString* s = ScriptString_Create("kept", 4);
    RValue text;
    text.str = s;
    text.flags = 0;
    text.kind = RVK_String;
    const std::string unset = Call("bvl_Script_read_first", {});
    EXPECT_NE(unset.find("not set before reading it"), std::string::npos) << unset;
    for (int round = 0; round < 3; round++) {
        // The callee stores its argument in its local: the caller's local of the same name keeps its value,
        // the callee's reference to the string goes with its Locals object, and the next callee finds no
        // local set.
        EXPECT_EQ(Call("bvl_Script_both", {text}), "string \"kept\"") << round;
        EXPECT_EQ(Call("bvl_Script_via_local", {text}), "string \"kept\"") << round;
        EXPECT_EQ(Call("bvl_Script_then_read", {text}), unset) << round;
        EXPECT_EQ(s->refCount, 1) << round;
    }
    ScriptString_Release(s);
}

// The Locals object of a call is a slot array of the local ids its bytecode names, taken from a free list that
// keeps the array: reused at the same address, with nothing of the last call left in it.
TEST_F(CallsMethodLocalsTest, LocalsAreASlotArrayReusedFromTheFreeList) {
    CodeBlock* code = Code("bvl_Script_via_local");
    ASSERT_NE(code, nullptr);
    VM_Predecode(code->bytecode);
    const int32_t f = Variable_FindId("f");
    ASSERT_GE(f, 100000);
    const LocalsLayout* own = code->bytecode->localLayout;
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(own->count, 1u);
    EXPECT_EQ(own->ids[0], f);
    EXPECT_EQ(Call("bvl_Script_via_local", {RValue_Real(5)}), "number 5");

    const int32_t three[] = {f + 2, f, f + 1, f};  // order and repeats do not matter
    const LocalsLayout* layout = Locals_Layout(three, 4);
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->count, 3u);
    const int32_t same[] = {f, f + 1, f + 2};
    EXPECT_EQ(Locals_Layout(same, 3), layout);  // one layout per set of ids
    ScriptObject* locals = Locals_CreateSlots(layout);
    ASSERT_NE(locals, nullptr);
    EXPECT_STREQ(locals->className, "Locals");
    EXPECT_GE(locals->tableIndex, 0);
    EXPECT_EQ(locals->FindOwnById(f + 1), &locals->slots[layout->Find(f + 1)]);
    EXPECT_TRUE(RValue_IsUnset(locals->FindOwnById(f + 2)));
    EXPECT_EQ(locals->FindOwnById(f - 1), nullptr);
    // A string in a fixed slot and one in the map (an id outside the layout) are both released by the free.
    ScriptString* s = ScriptString_Create("held", 4);
    RValue text;
    text.str = s;
    text.flags = 0;
    text.kind = RVK_String;
    RValue_Assign(locals->SlotForId(f + 1), &text);
    RValue_Assign(locals->SlotForId(f + 40), &text);
    EXPECT_NE(locals->properties, nullptr);
    EXPECT_EQ(s->refCount, 3);
    const int32_t index = locals->tableIndex;
    Locals_Free(locals);
    EXPECT_EQ(s->refCount, 1);
    // It waits parked in the collector's table and comes back live at the same index.
    EXPECT_EQ(locals->tableIndex, index);
    EXPECT_FALSE(GC_IsLive(locals));
    ScriptObject* again = Locals_CreateSlots(layout);
    EXPECT_EQ(again, locals);
    EXPECT_TRUE(GC_IsLive(again));
    EXPECT_EQ(again->tableIndex, index);
    EXPECT_TRUE(RValue_IsUnset(again->FindOwnById(f + 1)));
    EXPECT_TRUE(RValue_IsUnset(again->FindOwnById(f + 2)));
    EXPECT_EQ(again->FindOwnById(f + 40), nullptr);
    // Each layout has a pool of its own: another layout's object is another one, of its own span.
    const int32_t two[] = {f, f + 1};
    ScriptObject* other = Locals_CreateSlots(Locals_Layout(two, 2));
    EXPECT_NE(other, again);
    EXPECT_TRUE(RValue_IsUnset(other->FindOwnById(f + 1)));
    EXPECT_EQ(other->FindOwnById(f + 2), nullptr);  // past its span
    Locals_Free(other);
    Locals_Free(again);
    EXPECT_EQ(Locals_CreateSlots(nullptr), nullptr);
    const int32_t none[] = {-1};
    EXPECT_EQ(Locals_Layout(none, 1), nullptr);
    ScriptString_Release(s);
}

// Calls nested deeper than a layout's pool holds: each level has a Locals object of its own, the pool keeps as many
// as it may and the rest are freed; the next run takes them from the pool and nests as deep again.
TEST_F(CallsMethodLocalsTest, RecursionDeeperThanThePoolKeepsEachLevelsLocals) {
    CodeBlock* code = Code("bvl_Script_deep");
    ASSERT_NE(code, nullptr);
    // The script's calls take Locals objects: its locals held outside them are switched off once its first call
    // has checked it (see Calls_HeldLocals_test.cpp for the held ones).
    EXPECT_EQ(Call("bvl_Script_deep", {RValue_Real(1)}), "number 1");
    CodeBlock* called = g_Scripts[Script_Find("bvl_Script_deep")]->code;
    ASSERT_NE(called, nullptr);
    called->heldLocals = false;
    called->quickLocals = VMQuickLocals::Pooled;
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(Call("bvl_Script_deep", {RValue_Real(200)}), "number 20100") << round;
        const LocalsLayout* layout = code->bytecode->localLayout;
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->pooled, kLocalsKeptPerLayout) << round;
        EXPECT_LE(g_LocalsPooledCount, kLocalsKept) << round;
        int32_t waiting = 0;
        for (ScriptObject* o = layout->pool; o; o = o->recycleNext) {
            EXPECT_FALSE(GC_IsLive(o));
            EXPECT_TRUE(RValue_IsUnset(&o->slots[0]));
            waiting++;
        }
        EXPECT_EQ(waiting, layout->pooled) << round;
    }
    EXPECT_EQ(Call("bvl_Script_deep", {RValue_Real(3)}), "number 6");
}

// A local of the slot array that the call has not assigned reads as one never assigned, with or without an index.
TEST_F(CallsMethodLocalsTest, AnUnassignedSlotOfTheLocalsReadsAsNeverAssigned) {
    for (const char* name : {"read_element", "read_scalar"}) {
        CodeBlock* code = Code(name);
        ASSERT_NE(code, nullptr);
        VM_Predecode(code->bytecode);
        const LocalsLayout* layout = code->bytecode->localLayout;
        ASSERT_NE(layout, nullptr) << name;
        EXPECT_EQ(layout->count, 2u) << name;
        EXPECT_GE(layout->Find(Variable_FindId("z")), 0) << name;
        EXPECT_GE(layout->Find(Variable_FindId("w")), 0) << name;
        const std::string text = Call(name, {});
        EXPECT_NE(text.find("not set before reading it"), std::string::npos) << name << ": " << text;
    }
}

namespace {

// Local ids are shared by name across a game, so that one code's locals can lie far apart: near is named first,
// then the pad code names many instance variables, then far. The code with both gives each a slot.
std::string FarProgram() {
    std::string text = R"(
.code far_first locals=1
    push.i.e 1
    conv.i.v
    pop.v.v local.near
    push.l.v local.near
    ret.v
.code far_pad
)";
    for (int i = 0; i < 300; i++) text += "    push.v self.pad" + std::to_string(i) + "\n    popz.v\n";
    text += R"(    push.i.e 0
    conv.i.v
    ret.v
.code far_read locals=2
    push.i.e 2
    conv.i.v
    pop.v.v local.near
    push.v local.far
    ret.v
.code far_both args=1 locals=2
    push.v argscope.#0
    pop.v.v local.near
    push.i.e 5
    conv.i.v
    pop.v.v local.far
    push.l.v local.near
    push.l.v local.far
    add.v.v
    ret.v
)";
    return text;
}

}  // namespace

class CallsFarLocalsTest : public CallsMethodLocalsTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        ASSERT_TRUE(VMTest::Load(FarProgram()));
        Script_PrepareAll();
    }
};

TEST_F(CallsFarLocalsTest, LocalsFarApartEachGetASlotOfTheLayout) {
    const int32_t near = Variable_FindId("near"), far = Variable_FindId("far");
    ASSERT_GE(near, 0);
    ASSERT_GT(far - near, 200);
    CodeBlock* code = Code("far_both");
    ASSERT_NE(code, nullptr);
    VM_Predecode(code->bytecode);
    const LocalsLayout* layout = code->bytecode->localLayout;
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(layout->count, 2u);
    EXPECT_NE(layout->Find(near), layout->Find(far));
    EXPECT_GE(layout->Find(near), 0);
    EXPECT_GE(layout->Find(far), 0);
    EXPECT_EQ(layout->Find(far + 1), -1);
    // Both locals hold their values through the call; the next call of code with the same locals finds them
    // unset again.
    for (int round = 0; round < 3; round++) {
        EXPECT_EQ(Call("far_both", {RValue_Real(3)}), "number 8") << round;
        std::string text = Call("far_read", {});
        EXPECT_NE(text.find("not set before reading it"), std::string::npos) << text;
    }
    ScriptObject* locals = Locals_CreateSlots(layout);
    ASSERT_NE(locals, nullptr);
    EXPECT_EQ(locals->slotCount, 2u);
    RValue* a = locals->FindOwnById(near);
    RValue* b = locals->FindOwnById(far);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(locals->SlotForId(far), b);
    EXPECT_EQ(locals->FindOwnById(far - 1), nullptr);
    Locals_Free(locals);
}

// Ids that share their low bits at every table size still each find their own slot, and a missing one is
// reported missing (the search stops at an empty bucket).
TEST_F(CallsFarLocalsTest, LocalsWhoseIdsShareTheirBucketAreFoundBySearch) {
    const int32_t ids[] = {4096, 8192, 12288, 16384 + 3};
    const LocalsLayout* layout = Locals_Layout(ids, 4);
    ASSERT_NE(layout, nullptr);
    EXPECT_GT(layout->mask + 1, layout->count);
    std::vector<int32_t> slots;
    for (int32_t id : ids) {
        int32_t slot = layout->Find(id);
        ASSERT_GE(slot, 0) << id;
        EXPECT_EQ(layout->ids[slot], id);
        slots.push_back(slot);
    }
    std::sort(slots.begin(), slots.end());
    EXPECT_EQ(std::unique(slots.begin(), slots.end()), slots.end());
    EXPECT_EQ(layout->Find(20480), -1);
    EXPECT_EQ(layout->Find(-1), -1);  // popv's id names no variable
    EXPECT_EQ(layout->Find(4097), -1);
    ScriptObject* locals = Locals_CreateSlots(layout);
    ASSERT_NE(locals, nullptr);
    for (int32_t id : ids) EXPECT_EQ(locals->FindOwnById(id), &locals->slots[layout->Find(id)]) << id;
    Locals_Free(locals);
}
