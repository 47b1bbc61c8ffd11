// Script calls whose locals live in the held-locals stack rather than a Locals object: recursion (past the
// stack's room too), errors and their stack traces, a collection asked for while a held local holds the only
// reference to an array, code without Locals of its own called from such a call, the Locals object the debugger reads,
// and another thread than the one that holds the stack.
#include "VM_Harness.h"
#include "VM_Snippets.h"

#include <string>
#include <thread>

#include "script/CodeBlock.h"
#include "script/Conversions.h"
#include "script/LocalsPool.h"
#include "script/Script.h"
#include "script/Variable.h"
#include "script/vm/VMFrame.h"
#include "script/vm/VMHandlers.h"

namespace {

const std::string kProgram = "\n" + kDeepScript + R"(.code bvl_Script_fails args=1 locals=2
.script bvl_Script_fails
    push.v argscope.#0
    pop.v.v local.y
    push.l.v local.never
    ret.v
.code bvl_Script_calls_fails args=1 locals=1
.script bvl_Script_calls_fails
    push.v argscope.#0
    pop.v.v local.k
    push.l.v local.k
    call.i bvl_Script_fails 1
    ret.v
.code bvl_Script_holds_array args=1 locals=1
.script bvl_Script_holds_array
    push.v argscope.#0
    call.i vmtest_array 1
    pop.v.v local.a
    call.i gc_collect 0
    popz.v
    call.i heldtest_probe 0
    popz.v
    push.l.v local.a
    call.i vmtest_record 1
    popz.v
    push.l.v local.a
    call.i array_length 1
    ret.v
.code bvl_Script_shares
.script bvl_Script_shares
    push.l.v local.y
    push.i.e 1
    add.i.v
    pop.v.v local.z
    push.l.v local.z
    ret.v
.code bvl_Script_shares_read
.script bvl_Script_shares_read
    push.l.v local.z
    ret.v
.code bvl_Script_sharer args=1 locals=1
.script bvl_Script_sharer
    push.v argscope.#0
    pop.v.v local.y
    call.i bvl_Script_shares 0
    call.i bvl_Script_shares_read 0
    add.v.v
    push.l.v local.y
    add.v.v
    ret.v
.code bvl_Script_indexed args=1 locals=1
.script bvl_Script_indexed
    push.v argscope.#0
    pop.v.v local.y
    push.i.e 0
    push.v local.y[]
    ret.v
.code bvl_Script_held_thrower args=1 locals=1
.script bvl_Script_held_thrower
    push.v argscope.#0
    pop.v.v local.t
    push.l.v local.t
    call.i @@throw@@ 1
    ret.v
.code bvl_Script_held_catcher args=1 locals=1
.script bvl_Script_held_catcher
    push.v argscope.#0
    pop.v.v local.k
    push.i -1
    conv.i.v
    push.i 88
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    push.i 3
    conv.i.v
    call.i bvl_Script_held_thrower 1
    popz.v
    push.l.v local.k
    ret.v
caught:
    call.i @@finish_catch@@ 0
    popz.v
    push.l.v local.k
    add.v.v
    ret.v
.code run_held_catcher
    push.i 10
    conv.i.v
    call.i bvl_Script_held_catcher 1
    ret.v
.code run_deep args=1
    push.v argscope.#0
    call.i bvl_Script_deep 1
    ret.v
.code run_calls_fails
    push.i.e 4
    conv.i.v
    call.i bvl_Script_calls_fails 1
    ret.v
.code run_holds_array
    push.i.e 9
    conv.i.v
    call.i bvl_Script_holds_array 1
    ret.v
.code bvl_Script_returns_past_array args=1 locals=1
.script bvl_Script_returns_past_array
    push.v argscope.#0
    call.i vmtest_array 1
    pop.v.v local.a
    push.l.v local.a
    call.i vmtest_record 1
    popz.v
    push.v argscope.#0
    ret.v
.code run_returns_past_array
    push.i.e 4
    conv.i.v
    call.i bvl_Script_returns_past_array 1
    ret.v
.code bvl_Script_exits_past_array args=1 locals=1
.script bvl_Script_exits_past_array
    push.v argscope.#0
    call.i vmtest_array 1
    pop.v.v local.a
    push.l.v local.a
    call.i vmtest_record 1
    popz.v
    exit.i
.code run_exits_past_array
    push.i.e 4
    conv.i.v
    call.i bvl_Script_exits_past_array 1
    ret.v
.code bvl_Script_probes args=1 locals=1
.script bvl_Script_probes
    push.v argscope.#0
    pop.v.v local.a
    call.i heldtest_probe 0
    popz.v
    push.l.v local.a
    ret.v
.code run_probes
    push.i.e 4
    conv.i.v
    call.i bvl_Script_probes 1
    ret.v
.code run_sharer
    push.i.e 5
    conv.i.v
    call.i bvl_Script_sharer 1
    ret.v
)";

// What heldtest_probe saw of the running call: whether its locals were held, the Locals object (null when held)
// and the value of its local "a" as a debugger view or a handler reads it.
struct Probe {
    bool held = false;
    ScriptObject* locals = nullptr;
    std::string a;
    int32_t arrayRefs = 0;
};
Probe g_Probe;

void HeldTest_Probe(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    VMFrame* f = g_VMCurrentFrame;
    g_Probe.held = VMFrame_LocalsHeld(f);
    g_Probe.locals = f->locals;
    const int32_t id = Variable_FindId("a");
    const RValue* a = f->locals ? f->locals->FindOwnById(id) : VM_LocalSlot(f, id, false);
    g_Probe.a = a ? VMTest_Describe(*a) : "none";
    g_Probe.arrayRefs = a && RValue_GetKind(a) == RVK_Array ? a->arr->refCount : -1;
    result = RValue_Undefined();
}

bool ServerExists() { return true; }

}  // namespace

class CallsHeldLocalsTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        int32_t id;
        if (!Function_Find("heldtest_probe", &id)) Function_Add("heldtest_probe", HeldTest_Probe, 0);
        ASSERT_TRUE(VMTest::Load(kProgram));
        Script_PrepareAll();
        g_Probe = Probe{};
        Locals_MakeHeldStack();
        top_ = g_HeldLocalsTop;
    }
    void TearDown() override {
        // Every call gave its held slots back, whatever ended it.
        EXPECT_EQ(g_HeldLocalsTop, top_);
        g_VMDebug = {};
        VMTest::TearDown();
    }
    static CodeBlock* Called(const char* name) { return g_Scripts[Script_Find(name)]->code; }
    RValue* top_ = nullptr;
};

// Which code keeps its locals held: local reads and writes of whole slots only; an indexed local, a code with
// no locals and code without Locals of its own take the old ways.
TEST_F(CallsHeldLocalsTest, HeldOnlyForCodeWhoseLocalsNoInstructionReachesAsAnObject) {
    EXPECT_EQ(Call("run_deep", {RValue_Real(2)}), "number 3");
    EXPECT_TRUE(Called("bvl_Script_deep")->heldLocals);
    Called("bvl_Script_shares")->flags |= kCodeFlag_NoLocals;
    Called("bvl_Script_shares_read")->flags |= kCodeFlag_NoLocals;
    EXPECT_EQ(Call("run_sharer"), "number 17");
    EXPECT_TRUE(Called("bvl_Script_sharer")->heldLocals);
    EXPECT_FALSE(Called("bvl_Script_shares")->heldLocals);
    CodeBlock* indexed = Code("bvl_Script_indexed");
    VM_Predecode(indexed->bytecode);
    EXPECT_FALSE(indexed->bytecode->localsHeldable);
    VM_Predecode(Code("bvl_Script_fails")->bytecode);
    EXPECT_TRUE(Code("bvl_Script_fails")->bytecode->localsHeldable);
}

// The held stack is the main thread's: another thread finds no room in it and takes no slots.
TEST_F(CallsHeldLocalsTest, AnotherThreadTakesNoHeldSlots) {
    EXPECT_EQ(Call("run_probes"), "number 4");
    EXPECT_TRUE(g_Probe.held);
    EXPECT_TRUE(Locals_HeldRoom());
    bool room = true;
    RValue* slots = top_;
    std::thread([&] {
        room = Locals_HeldRoom();
        slots = Locals_TakeHeld(1);
    }).join();
    EXPECT_FALSE(room);
    EXPECT_EQ(slots, nullptr);
}

// Each level of a recursion has slots of its own, taken and given back in call order; past the stack's room the
// deeper levels take Locals objects, and both kinds mix in one chain of calls.
TEST_F(CallsHeldLocalsTest, RecursionKeepsEachLevelsLocalsBeyondTheHeldStacksRoom) {
    EXPECT_EQ(Call("run_deep", {RValue_Real(1)}), "number 1");
    const LocalsLayout* layout = Called("bvl_Script_deep")->bytecode->localLayout;
    ASSERT_NE(layout, nullptr);
    for (double n : {0.0, 200.0, 70000.0, 30.0}) {
        const int32_t pooled = layout->pooled;
        char expected[64];
        snprintf(expected, sizeof expected, "number %.17g", n * (n + 1) / 2);
        EXPECT_EQ(Call("run_deep", {RValue_Real(n)}), expected) << n;
        EXPECT_EQ(g_HeldLocalsTop, top_) << n;
        // Only levels past the held stack's room take Locals objects (given back to their pool).
        if (n < kHeldLocalsSlots) EXPECT_EQ(layout->pooled, pooled) << n;
        else EXPECT_GT(layout->pooled, 0) << n;
    }
}

// An error inside a call with held locals: the trace names the callee and its caller, the slots of both calls
// are given back, and the next calls run as before.
TEST_F(CallsHeldLocalsTest, AnErrorInsideAHeldCallUnwindsItsSlotsAndTracesItsCallers) {
    for (int round = 0; round < 2; round++) {
        RValue result = RValue_Unset();
        std::string message, trace;
        try {
            VM_Execute(Code("run_calls_fails"), nullptr, nullptr, &result, nullptr, 0, nullptr);
        } catch (const ZQBVLException& e) {
            message = Message(e);
            const RValue& v = e.Value();
            RValue* stack = RValue_GetKind(&v) == RVK_Struct ? v.obj->FindProperty("stacktrace") : nullptr;
            if (stack && RValue_GetKind(stack) == RVK_Array)
                for (int32_t i = 0; i < stack->arr->length; i++)
                    trace += std::string(ScriptString_Text(stack->arr->items[i].str)) + ";";
        }
        RValue_Free(&result);
        EXPECT_NE(message.find("not set before reading it"), std::string::npos) << message;
        // Innermost first: the callee, its caller, the code that called that.
        EXPECT_EQ(trace.rfind("bvl_Script_fails", 0), 0u) << trace;
        EXPECT_NE(trace.find(";bvl_Script_calls_fails"), std::string::npos) << trace;
        EXPECT_NE(trace.find(";run_calls_fails"), std::string::npos) << trace;
        EXPECT_EQ(g_HeldLocalsTop, top_);
        EXPECT_EQ(Call("run_deep", {RValue_Real(3)}), "number 6");
    }
}

// A throw out of a call with held locals caught by its caller, whose locals are held too: the thrower's slots are
// given back on the way and the catch reads the catcher's own (byte 88 is the catch).
TEST_F(CallsHeldLocalsTest, AThrowCaughtByAHeldCallerLeavesItsLocalsAsTheyWere) {
    for (int round = 0; round < 2; round++) {
        EXPECT_EQ(Call("run_held_catcher"), "number 13") << round;
        EXPECT_EQ(g_HeldLocalsTop, top_) << round;
    }
    EXPECT_TRUE(Called("bvl_Script_held_catcher")->heldLocals);
    EXPECT_TRUE(Called("bvl_Script_held_thrower")->heldLocals);
}

// A collection asked for (gc_collect) while a held local holds the only reference to an array: the collector
// runs between steps, never inside a script, so it needs no view of the held slots; the array stays whole, the call
// reads it after, and its reference goes with the slot when the call returns.
TEST_F(CallsHeldLocalsTest, ACollectionAskedForInsideAHeldCallKeepsWhatItsLocalsHold) {
    EXPECT_EQ(Call("run_holds_array"), "number 1");
    EXPECT_TRUE(g_Probe.held);
    EXPECT_EQ(g_Probe.locals, nullptr);
    EXPECT_EQ(g_Probe.a, "array");
    EXPECT_EQ(g_Probe.arrayRefs, 1);
    // The array the local held after the collection, with its element; the slot's reference went with the call.
    ASSERT_EQ(VMTest_Recorded().size(), 1u);
    const RValue& kept = VMTest_Recorded()[0];
    ASSERT_EQ(RValue_GetKind(&kept), (uint32_t)RVK_Array);
    EXPECT_EQ(kept.arr->refCount, 1);
    ASSERT_EQ(kept.arr->length, 1);
    EXPECT_EQ(VMTest_Describe(kept.arr->items[0]), "number 9");
}

// A return of an argument, and an exit, from a call whose one held local holds an array: the slot's reference goes
// with the call.
TEST_F(CallsHeldLocalsTest, ReturningPastTheOneHeldLocalReleasesWhatItHolds) {
    const struct {
        const char* run;
        const char* callee;
        const char* result;
    } cases[] = {
        {"run_returns_past_array", "bvl_Script_returns_past_array", "number 4"},
        {"run_exits_past_array", "bvl_Script_exits_past_array", "undefined"},
    };
    for (const auto& c : cases) {
        const size_t recorded = VMTest_Recorded().size();
        EXPECT_EQ(Call(c.run), c.result) << c.run;
        EXPECT_TRUE(Called(c.callee)->heldLocals) << c.run;
        ASSERT_EQ(VMTest_Recorded().size(), recorded + 1) << c.run;
        const RValue& kept = VMTest_Recorded().back();
        ASSERT_EQ(RValue_GetKind(&kept), (uint32_t)RVK_Array) << c.run;
        EXPECT_EQ(kept.arr->refCount, 1) << c.run;
    }
}

// Code without Locals of its own shares its caller's: called from a call with held locals, those become the
// caller's Locals object, which takes a local the caller's layout lacks and keeps the caller's own.
TEST_F(CallsHeldLocalsTest, CodeSharingItsCallersLocalsTurnsHeldOnesIntoAnObject) {
    Called("bvl_Script_shares")->flags |= kCodeFlag_NoLocals;
    Called("bvl_Script_shares_read")->flags |= kCodeFlag_NoLocals;
    for (int round = 0; round < 3; round++) {
        // shares: y + 1 into z, read back; shares_read: z again; then y: 6 + 6 + 5.
        EXPECT_EQ(Call("run_sharer"), "number 17") << round;
        EXPECT_EQ(g_HeldLocalsTop, top_) << round;
    }
}

// While a debugger server exists, a call's locals are a Locals object, as its views of a frame read them.
TEST_F(CallsHeldLocalsTest, UnderADebuggerServerLocalsAreAnObjectItsViewsRead) {
    EXPECT_EQ(Call("run_holds_array"), "number 1");
    EXPECT_TRUE(g_Probe.held);
    g_VMDebug.serverExists = ServerExists;
    g_Probe = Probe{};
    EXPECT_EQ(Call("run_holds_array"), "number 1");
    EXPECT_FALSE(g_Probe.held);
    ASSERT_NE(g_Probe.locals, nullptr);
    EXPECT_EQ(g_Probe.a, "array");
    g_VMDebug = {};
}
