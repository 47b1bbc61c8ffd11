// Locals objects of callv'd scripts: each call starts with a Locals object of its own, empty, however many calls
// ran before it; what a call kept in its locals is released when it returns; the caller's locals are its own
// again afterwards.
#include "VM_Harness.h"

#include "script/Script.h"
#include "script/Conversions.h"
#include "script/ScriptString.h"
#include "script/Variable.h"

namespace {

// 100000 keep_arg: stores its argument in a local and returns it. 100001 read_first: reads its local before
// setting it. both: keeps its argument in its own local around a call of keep_arg. then_read: keep_arg with
// the argument, then read_first.
const char* kProgram = R"(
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
.code read_element locals=2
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
    std::string Call(const char* name, std::vector<RValue> args) {
        std::string err;
        RValue r = Run(name, &err, args);
        std::string text = err.empty() ? VMTest_Describe(r) : "error: " + err;
        RValue_Free(&r);
        return text;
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
    EXPECT_EQ(code->bytecode->localBase, f);
    EXPECT_EQ(code->bytecode->localSpan, 1);
    EXPECT_EQ(Call("bvl_Script_via_local", {RValue_Real(5)}), "number 5");

    ScriptObject* locals = Locals_CreateSlots(f, 3);
    ASSERT_NE(locals, nullptr);
    EXPECT_STREQ(locals->className, "Locals");
    EXPECT_GE(locals->tableIndex, 0);
    EXPECT_EQ(locals->FindOwnById(f + 1), &locals->slots[1]);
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
    Locals_Free(locals);
    EXPECT_EQ(s->refCount, 1);
    EXPECT_EQ(locals->tableIndex, -1);
    ScriptObject* again = Locals_CreateSlots(f, 2);
    EXPECT_EQ(again, locals);
    EXPECT_TRUE(RValue_IsUnset(again->FindOwnById(f + 1)));
    EXPECT_EQ(again->FindOwnById(f + 40), nullptr);
    EXPECT_EQ(again->FindOwnById(f + 2), nullptr);  // past the new span
    Locals_Free(again);
    EXPECT_EQ(Locals_CreateSlots(f, 0), nullptr);
    ScriptString_Release(s);
}

// A local of the slot array that the call has not assigned reads as one never assigned, with or without an index.
TEST_F(CallsMethodLocalsTest, AnUnassignedSlotOfTheLocalsReadsAsNeverAssigned) {
    for (const char* name : {"read_element", "read_scalar"}) {
        CodeBlock* code = Code(name);
        ASSERT_NE(code, nullptr);
        VM_Predecode(code->bytecode);
        EXPECT_EQ(code->bytecode->localSpan, std::abs(Variable_FindId("z") - Variable_FindId("w")) + 1) << name;
        const std::string text = Call(name, {});
        EXPECT_NE(text.find("not set before reading it"), std::string::npos) << name << ": " << text;
    }
}
