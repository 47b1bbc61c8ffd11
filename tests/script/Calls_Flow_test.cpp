// try/catch across script calls, uncaught throws, with over structs and break, callv of bound methods, and
// instanceof with script constructors.
#include "VM_Harness.h"

#include <unistd.h>

#include "script/Conversions.h"
#include "script/Script.h"
#include "script/ScriptMethod.h"
#include "script/vm/VMCall.h"

namespace {

// Byte offsets below count instructions: 8 bytes for push.i and call.i, 4 for the rest.
const char* kFlow = R"(
.code bvl_Script_thrower
.script bvl_Script_thrower
    push.i 5
    conv.i.v
    call.i @@throw@@ 1
    ret.v
.code bvl_Script_catcher
    push.i -1
    conv.i.v
    push.i 64
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    call.i bvl_Script_thrower 0
    popz.v
    push.i 1
    conv.i.v
    ret.v
caught:
    call.i @@finish_catch@@ 0
    popz.v
    call.i vmtest_record 1
    ret.v
.code bvl_Script_uncaught
    call.i bvl_Script_thrower 0
    ret.v
.code bvl_Script_with_struct
    call.i vmtest_struct 0
    pushenv struct wend
wbody:
    call.i @@Other@@ 0
    call.i @@This@@ 0
    call.i vmtest_record 2
    popz.v
wend:
    popenv wbody
    call.i @@Other@@ 0
    call.i @@This@@ 0
    call.i vmtest_record 2
    ret.v
.code bvl_Script_with_break
    call.i vmtest_struct 0
    pushenv struct bend
bbody:
    popenv break
    b after
bend:
    popenv bbody
after:
    call.i @@Other@@ 0
    call.i @@This@@ 0
    call.i vmtest_record 2
    ret.v
.code bvl_Script_callv_bound
    push.i 7
    conv.i.v
    call.i vmtest_undefined 0
    call.i callstest_method 0
    callv.v 1
    ret.v
.code bvl_Script_point
.script bvl_Script_point
    exit.i
.code bvl_Script_instanceof
    push.i 100001
    conv.i.v
    call.i @@NewBVLObject@@ 1
    push.v global.point
    call.i @@instanceof@@ 2
    ret.v
.code bvl_Script_instanceof_other
    push.i 100001
    conv.i.v
    call.i @@NewBVLObject@@ 1
    popz.v
    call.i vmtest_struct 0
    push.v global.point
    call.i @@instanceof@@ 2
    ret.v
.code bvl_Script_by_first_argument
    push.i 20
    conv.i.v
    push.i 10
    conv.i.v
    push.i 100002
    conv.i.v
    call.i #499999 3
    ret.v
.code bvl_Script_sub args=2
.script bvl_Script_sub
    push.v argscope.#0
    push.v argscope.#1
    sub.v.v
    ret.v
.code bvl_Script_with_none
    push.i -4
    pushenv nend
nbody:
    call.i vmtest_record 0
    popz.v
nend:
    popenv nbody
    push.i 1
    conv.i.v
    ret.v
.code bvl_Script_with_global
    push.i -5
    pushenv gend
gbody:
gend:
    popenv gbody
    exit.i
.code bvl_Script_with_local
    push.i -7
    pushenv lend
lbody:
lend:
    popenv lbody
    exit.i
.code bvl_Script_with_self
    push.i -1
    pushenv send
sbody:
    call.i @@Other@@ 0
    call.i @@This@@ 0
    call.i vmtest_record 2
    popz.v
send:
    popenv sbody
    exit.i
)";

// The method that the bytecode fetches through callstest_method. A test fills it in before running
// its script; it is undefined otherwise.
RValue g_Method = RValue_Undefined();
ScriptObject* g_SeenSelf = nullptr;
ScriptObject* g_SeenOther = nullptr;

// Gives bytecode a method object that the test built in C++. The result is a copy, so the global
// stays valid for TearDown to free.
void MethodValue(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { RValue_Copy(&result, &g_Method); }

// Native body for the bound method. It notes which self and other it was called with, and doubles
// its first argument so that the result also proves the argument arrived; without arguments it
// gives -1.
void SeeSelf(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    g_SeenSelf = reinterpret_cast<ScriptObject*>(self);
    g_SeenOther = reinterpret_cast<ScriptObject*>(other);
    result = RValue_Real(argc > 0 ? RValue_ToReal(&args[0]) * 2 : -1);
}

// Null for anything but a struct, so that a recorded number or undefined fails a comparison
// instead of having its payload read as a pointer.
ScriptObject* ObjectOf(const RValue& v) { return RValue_GetKind(&v) == RVK_Struct ? v.obj : nullptr; }

}  // namespace

// Loads all the scripts of kFlow for each test. Script numbers in the listing are 100000 plus the
// position of the .script line: thrower is 100000, point 100001, sub 100002. A .script line added
// before one of these shifts the numbers that the listing spells out.
class CallsFlowTest : public VMTest {
protected:
    void SetUp() override {
        VMTest::SetUp();
        int32_t id;
        // Looked up first, so the name is registered once however many tests use this fixture.
        if (!Function_Find("callstest_method", &id)) Function_Add("callstest_method", MethodValue, 0);
        ASSERT_TRUE(VMTest::Load(kFlow));
        Script_PrepareAll();
        ScriptRecord* point = g_Scripts[Script_Find("bvl_Script_point")];
        ASSERT_NE(point->code, nullptr);
        // The listing gives point no flags, so it is marked as a constructor here, before a test
        // creates an object with it.
        point->code->flags |= kCodeFlag_Constructor;
    }
    void TearDown() override {
        RValue_Free(&g_Method);
        // Set back to undefined after the free, so the next TearDown does not free the same method
        // again.
        g_Method = RValue_Undefined();
        // The exception state is global, and a test that throws could otherwise leave a pending
        // exception or a resume point to the next one.
        g_ExceptionResume = {};
        g_ExceptionPending = false;
        VMTest::TearDown();
    }
    ScriptObject* NewSelf() { return NewStruct(); }
};

// The 64 that the catcher hands to @@try_hook@@ is the byte offset of its caught label: the eleven
// instructions before it are five of 8 bytes and six of 4, 40 + 24. Any instruction added or
// removed above the label changes that number.
TEST_F(CallsFlowTest, CatchInTheCallerResumesInTheCallersFrame) {
    RValue r = Run("bvl_Script_catcher");
    // The thrown number reaches the catch block of the calling script; its code runs to its end.
    ASSERT_EQ(VMTest_Recorded().size(), 1u);
    // The path without a throw also returns 1, so the recorded 5 is what shows that the catch
    // block ran. The thrown value is still on the stack after @@finish_catch@@, where
    // vmtest_record takes it as its argument.
    EXPECT_EQ(VMTest_Describe(VMTest_Recorded()[0]), "number 5");
    EXPECT_EQ(VMTest_Describe(r), "number 1");
    // The frames of both scripts must be gone, the one left by the throw included.
    EXPECT_EQ(g_VMCurrentFrame, nullptr);
}

// The script ends the process, so it runs in a death test's child. gtest matches the message
// against stderr only, hence the child's stdout is redirected there first.
TEST_F(CallsFlowTest, AThrowNobodyCatchesEndsWithStatus1) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            Exception_Guard([&] {
                RValue r = RValue_Unset();
                VM_Execute(Code("bvl_Script_uncaught"), nullptr, nullptr, &r, nullptr, 0, nullptr);
            });
        },
        ::testing::ExitedWithCode(1), "Unable to find a handler for exception 5");
}

// The last value pushed is the first argument, so pushing @@Other@@ and then @@This@@ records self
// first and other second. The break variant leaves through popenv break and jumps past the closing
// popenv, so it checks that this path restores both values too.
TEST_F(CallsFlowTest, WithOverAStructAndBreakRestoreSelfAndOther) {
    for (const char* name : {"bvl_Script_with_struct", "bvl_Script_with_break"}) {
        // Records pile up over the loop's passes, and the checks below count them.
        VMTest_Recorded().clear();
        ScriptObject* self = NewSelf();
        ScriptObject* other = NewSelf();
        RValue result = RValue_Unset();
        // Run directly in the VM so that self and other can be two different objects.
        VM_Execute(Code(name), reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other), &result, nullptr,
                   0, nullptr);
        RValue_Free(&result);
        std::vector<RValue>& rec = VMTest_Recorded();
        if (std::string(name) == "bvl_Script_with_struct") {
            ASSERT_EQ(rec.size(), 4u);
            // Inside: self is the struct, other the old self.
            EXPECT_NE(ObjectOf(rec[0]), self);
            EXPECT_NE(ObjectOf(rec[0]), nullptr);
            EXPECT_EQ(ObjectOf(rec[1]), self);
            // Drops the pair recorded inside the block, so both scripts are judged by the same
            // pair recorded after it.
            rec.erase(rec.begin(), rec.begin() + 2);
        }
        ASSERT_EQ(rec.size(), 2u) << name;
        EXPECT_EQ(ObjectOf(rec[0]), self) << name;
        EXPECT_EQ(ObjectOf(rec[1]), other) << name;
    }
}

// The script passes undefined as the self value of the callv, so the struct seen as self can only
// come from the method's binding. The calling script's own self becomes other, and the argument 7
// comes back doubled as 14.
TEST_F(CallsFlowTest, CallvOfANativeMethodBoundToAStruct) {
    ScriptObject* bound = NewSelf();
    ScriptObject* caller = NewSelf();
    RValue_NewMethod(&g_Method);
    ScriptMethod* m = static_cast<ScriptMethod*>(g_Method.obj);
    m->nativeFunction = SeeSelf;
    m->boundSelf.obj = bound;
    m->boundSelf.flags = 0;
    m->boundSelf.kind = RVK_Struct;
    RValue r = Run("bvl_Script_callv_bound", nullptr, {}, reinterpret_cast<CInstance*>(caller));
    EXPECT_EQ(VMTest_Describe(r), "number 14");
    EXPECT_EQ(g_SeenSelf, bound);
    EXPECT_EQ(g_SeenOther, caller);
    // The binding is emptied before TearDown frees the method, since it was set by plain field
    // writes.
    m->boundSelf = RValue_Unset();
}

// The second script also constructs a point but discards it and tests an unrelated struct, so the
// answer must come from the object given and not from the last construction.
TEST_F(CallsFlowTest, InstanceofWalksThePrototypeChainForTheConstructorsPrototype) {
    RValue yes = Run("bvl_Script_instanceof");
    EXPECT_EQ(VMTest_Describe(yes), "bool 1");
    RValue no = Run("bvl_Script_instanceof_other");
    EXPECT_EQ(VMTest_Describe(no), "bool 0");
}

// The pushes 20, 10, 100002 arrive as arguments 100002, 10, 20. The first is taken off as the
// callee and the rest move down one place, so sub computes 10 - 20 = -10.
TEST_F(CallsFlowTest, CallByFirstArgumentCallsTheScriptItNames) {
    // Script 100002 (sub) with (10, 20): argument 0 of the call named the script.
    EXPECT_EQ(VMTest_Describe(Run("bvl_Script_by_first_argument")), "number -10");
}

// Covers a target that skips the block, two that raise an error, and self, which runs the block
// once.
TEST_F(CallsFlowTest, WithTargetsThatNameNoInstance) {
    EXPECT_EQ(VMTest_Describe(Run("bvl_Script_with_none")), "number 1");
    EXPECT_TRUE(VMTest_Recorded().empty());  // the block is skipped
    EXPECT_EQ(RunError("bvl_Script_with_global"), "Cannot use global in with statement");
    EXPECT_EQ(RunError("bvl_Script_with_local"), "Cannot use local in with statement");
    ScriptObject* self = NewSelf();
    ScriptObject* other = NewSelf();
    RValue result = RValue_Unset();
    // Other starts as a different object from self, or the last check could not tell that the with
    // replaced it.
    VM_Execute(Code("bvl_Script_with_self"), reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(other),
               &result, nullptr, 0, nullptr);
    ASSERT_EQ(VMTest_Recorded().size(), 2u);
    EXPECT_EQ(ObjectOf(VMTest_Recorded()[0]), self);  // self stays
    EXPECT_EQ(ObjectOf(VMTest_Recorded()[1]), self);  // other becomes self
}
