// Malformed code that once crashed the interpreter: each program must end with an error or a result.
#include "VM_Harness.h"
#include "script/Script.h"
#include "script/ScriptString.h"
#include "script/vm/VMFrame.h"
#include "script/vm/VMHandlers.h"

namespace {

class VMFuzzFindingsTest : public VMTest {
protected:
    bool Load(const std::string& text) {
        if (!VMTest::Load(text)) return false;
        Script_PrepareAll();
        return true;
    }
    // Runs code NAME with a string argument made for it: the result described, and *count the argument's reference
    // count once the run is over (1: every reference the run took was released).
    std::string RunWithString(const std::string& name, std::string* error, uint32_t* count) {
        RValue text = RValue_Undefined();
        RValue_InitString(&text, "argument");
        ScriptString* record = text.str;
        RValue r = Run(name, error, {text});
        std::string described = VMTest_Describe(r);
        RValue_Free(&r);
        *count = record->refCount.load();
        RValue_Free(&text);
        return described;
    }
};

// A try whose catch offset lies inside an instruction (the operand of push.i at 48): the throw finds the try
// but no instruction to resume at, so the activation ends instead of running a handler from outside the table.
TEST_F(VMFuzzFindingsTest, CatchOffsetInsideAnInstructionEndsTheActivation) {
    ASSERT_TRUE(Load(R"(
.code bvl_Script_thrower
.script bvl_Script_thrower
    push.i 5
    conv.i.v
    call.i @@throw@@ 1
    ret.v
.code inside
    push.i -1
    conv.i.v
    push.i 52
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
    ret.v
)"));
    std::string error;
    RValue r = Run("inside", &error);
    EXPECT_EQ(VMTest_Describe(r), "unset");
}

// A throw at an instruction that leaves a string slot under it, caught by a try whose catch (or finally) lies past
// the end of the code: the activation ends, the string is released once, and the end does not release the slots by
// the thrower's shape again (the stack no longer has it: that read the thrown value as a string).
TEST_F(VMFuzzFindingsTest, CatchPastTheEndReleasesTheThrowersSlotsOnce) {
    for (const char* positions : {"push.i -1\n    conv.i.v\n    push.i 200", "push.i 200\n    conv.i.v\n    push.i -1"}) {
        ASSERT_TRUE(Load(std::string(R"(
.code pastend args=1
    )") + positions + R"(
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    push.v argscope.#0
    conv.v.s
    .word 0xc0060000
    .word 0x05020005
    popz.s
    popz.s
    push.i 1
    conv.i.v
    ret.v
)"));
        std::string error;
        uint32_t count = 0;
        EXPECT_EQ(RunWithString("pastend", &error, &count), "unset") << positions;
        EXPECT_EQ(count, 1u) << positions;
        TearDown();
        SetUp();
    }
}

// A catch block that fails before it unhooks its try: the error goes outward instead of entering the same catch
// block again and again.
TEST_F(VMFuzzFindingsTest, ErrorInsideTheCatchBlockGoesOutward) {
    ASSERT_TRUE(Load(R"(
.code failingcatch
    push.i -1
    conv.i.v
    push.i 76
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    push.i 5
    conv.i.v
    call.i @@throw@@ 1
    popz.v
    push.i 1
    conv.i.v
    ret.v
caught:
    .word 0x20000
    ret.v
)"));
    std::string error;
    Run("failingcatch", &error);
    EXPECT_NE(error, "");
}

// An operator whose pair of types has no result fails, but it releases the strings its operand slots hold first:
// code whose slots do not hold those types is refused before it runs.
TEST_F(VMFuzzFindingsTest, OperandsOfAnOperatorWithoutResultAreChecked) {
    ASSERT_TRUE(Load(R"(
.code empty
    or.s.l
    exit.i
.code numbers
    push.l 5
    push.d 1.5
    or.s.l
    exit.i
)"));
    for (const char* name : {"empty", "numbers"}) {
        std::string error;
        Run(name, &error);
        EXPECT_NE(error.find("is malformed at offset"), std::string::npos) << name << ": " << error;
    }
}

// A nested array write whose outer index cannot be grown to (the largest index, or past a lowered length limit)
// fails with the index error instead of writing past the items.
TEST_F(VMFuzzFindingsTest, NestedWriteBeyondWhatTheArrayCanGrowToFails) {
    ASSERT_TRUE(Load(R"(
.code nested locals=1 args=1
    call.i vmtest_array 0
    pop.v.v local.a
    push.d 42.0
    conv.d.v
    push.v local.a
    push.v argscope.#0
    conv.v.i
    pushac.e
    push.i 3
    popaf.e
    push.i 0
    ret.i
)"));
    const int32_t savedLimit = g_ScriptArrayMaxLength;
    g_ScriptArrayMaxLength = 8;
    for (double index : {2147483647.0, 100.0}) {
        std::string error;
        Run("nested", &error, {RValue_Real(index)});
        EXPECT_NE(error.find("out of range [0]"), std::string::npos) << index << ": " << error;
    }
    g_ScriptArrayMaxLength = savedLimit;
}

// popv into the local scope names no variable (id -1, the mark of an empty entry of the frame's local-slot cache):
// the store fails with the pop error instead of writing through the cache's empty slot.
TEST_F(VMFuzzFindingsTest, PopvIntoTheLocalScopeFails) {
    ASSERT_TRUE(Load(R"(
.code popvlocal locals=1
    push.i 5
    conv.i.v
    pop.v.v local.a
    push.i 6
    conv.i.v
    popv.v.v local
    push.l.v local.a
    ret.v
)"));
    std::string error;
    Run("popvlocal", &error);
    EXPECT_NE(error, "");
}

// A catch block that reads below the thrown value (the stack under the try belongs to no one it knows) is no
// handler: the throw goes on as uncaught, also an error of an instruction (which asks again whether a handler is
// active). The same try with a sound catch block catches.
TEST_F(VMFuzzFindingsTest, CatchBlockMustReadOnlyTheThrownValue) {
    const char* const unsound = "popz.v\n    popz.v\n    push.i 7\n    conv.i.v\n    ret.v";
    const struct {
        const char* raise;  // 8 bytes
        const char* block;
        const char* expected;  // the result, or (null) an uncaught error
    } cases[] = {
        {"call.i @@throw@@ 1", "ret.v", "number 5"},
        {"call.i @@throw@@ 1", unsound, nullptr},
        {".word 0x20000\n    .word 0x20000", unsound, nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(Load(std::string(R"(
.code catcher
    push.i -1
    conv.i.v
    push.i 72
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    push.i 5
    conv.i.v
    )") + c.raise + R"(
    push.i 1
    conv.i.v
    ret.v
caught:
    )" + c.block + "\n"));
        std::string error;
        RValue r = Run("catcher", &error);
        if (c.expected)
            EXPECT_EQ(VMTest_Describe(r), c.expected) << error;
        else
            EXPECT_NE(error, "") << c.raise;
        TearDown();
        SetUp();
    }
}

// A built-in whose error is raised as an exception.
void VMFind_Raise(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Undefined();
    Error_Raise("raised by a built-in");
}

// A string argument handed to a built-in that throws (@@throw@@ inside a called script, or a built-in whose
// error is raised) and caught by a try of the caller: the built-in's argument slots are dropped with the stack,
// and the references they held are released, so the string ends with the count it began with.
TEST_F(VMFuzzFindingsTest, ArgumentsOfAThrowingBuiltinAreReleased) {
    int32_t id;
    if (!Function_Find("vmfind_raise", &id)) Function_Add("vmfind_raise", VMFind_Raise, 1);
    for (const char* call : {"call.i bvl_Script_thrower 1", "call.i vmfind_raise 1"}) {
        // Byte offsets: caught is at 72.
        ASSERT_TRUE(Load(std::string(R"(
.code bvl_Script_thrower args=1
.script bvl_Script_thrower
    push.v argscope.#0
    call.i @@throw@@ 1
    ret.v
.code catcher args=1
    push.i -1
    conv.i.v
    push.i 72
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    push.v argscope.#0
    )") + call + R"(
    popz.v
    push.i 1
    conv.i.v
    ret.v
caught:
    call.i @@finish_catch@@ 0
    popz.v
    ret.v
)"));
        std::string error;
        uint32_t count = 0;
        EXPECT_NE(RunWithString("catcher", &error, &count), "int32 1") << call << ": the catch ran";
        EXPECT_EQ(error, "") << call;
        EXPECT_EQ(count, 1u) << call;
        TearDown();
        SetUp();
    }
}

}  // namespace

namespace {

// popv's id -1 is also the id of a cleared entry of the frame's local-slot cache. Once a Locals object without a
// layout for the id has filled the cache, the id must still find no slot, not the cleared entry's unset pointer.
TEST(VMLocalSlotCache, ANegativeIdFindsNoSlotInAFilledCache) {
    VMFrame frame{};
    alignas(ScriptObject) unsigned char locals[sizeof(ScriptObject)] = {};  // never read: no id reaches it
    frame.locals = reinterpret_cast<ScriptObject*>(locals);
    frame.localsSupplied = 1;
    VMFrame_ViewLocals(&frame, nullptr);
    VMFrame_FlushLocals(&frame);
    frame.cachedLocals = frame.locals;
    RValue unset;
    for (RValue*& slot : frame.localSlots) slot = &unset;  // what a cleared entry may point at
    EXPECT_EQ(VM_LocalSlot(&frame, -1, true), nullptr);
    EXPECT_EQ(VM_LocalSlot(&frame, -1, false), nullptr);
}

}  // namespace
