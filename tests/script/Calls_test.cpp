// Script calls through call records, returns, callv, with, and the internal built-ins of compiled code.
#include "VM_Harness.h"

#include "core/ConsoleOutput.h"
#include "script/Conversions.h"
#include "script/ProfileHooks.h"
#include "script/Script.h"
#include "script/ScriptMethod.h"
#include "script/vm/VM.h"
#include "script/vm/VMCall.h"

namespace {

const char* kProgram = R"(
.code bvl_Script_fib args=1
.script bvl_Script_fib
    push.v argscope.#0
    push.i 2
    set.i.v lt
    bf rec
    push.v argscope.#0
    ret.v
rec:
    push.v argscope.#0
    push.i 1
    sub.i.v
    call.i bvl_Script_fib 1
    push.v argscope.#0
    push.i 2
    sub.i.v
    call.i bvl_Script_fib 1
    add.v.v
    ret.v
.code bvl_Script_four args=4
.script bvl_Script_four
    push.v argscope.#2
    push.v argscope.#3
    call.i vmtest_record 2
    popz.v
    push.i 7
    ret.i
.code bvl_Script_calls_four
    push.i 2
    conv.i.v
    push.i 1
    conv.i.v
    call.i bvl_Script_four 2
    ret.v
.code bvl_Script_falls_off
.script bvl_Script_falls_off
    push.i 3
    popz.i
.code bvl_Script_exits
.script bvl_Script_exits
    exit.i
.code bvl_Script_ends
    call.i bvl_Script_falls_off 0
    call.i bvl_Script_exits 0
    call.i vmtest_record 2
    ret.v
.code bvl_Script_ctor
.script bvl_Script_ctor
    push.i 5
    conv.i.v
    pop.v.v self.x
    exit.i
.code bvl_Script_direct_ctor
    call.i bvl_Script_ctor 0
    ret.v
.code bvl_Script_new_ctor
    push.i 100004
    conv.i.v
    call.i @@NewBVLObject@@ 1
    ret.v
.code bvl_Script_print
    push.s "hello from print"
    conv.s.v
    call.i $PRINT 1
    ret.v
.code bvl_Script_typeof_arr
    call.i vmtest_array 0
    call.i @@typeof@@ 1
    ret.v
.code bvl_Script_literal
    push.i 2
    conv.i.v
    push.s "a"
    conv.s.v
    push.i 1
    conv.i.v
    push.s "a"
    conv.s.v
    call.i @@NewObject@@ 4
    ret.v

.code bvl_Script_fib3
    push.i 3
    conv.i.v
    call.i bvl_Script_fib 1
    ret.v

.code bvl_Script_own_locals locals=1
.script bvl_Script_own_locals
    push.i 9
    conv.i.v
    pop.v.v local.y
    push.l.v local.y
    ret.v
.code bvl_Script_keeps_locals locals=2
    push.i 3
    conv.i.v
    pop.v.v local.x
    call.i bvl_Script_own_locals 0
    pop.v.v local.z
    call.i bvl_Script_own_locals 0
    popz.v
    push.l.v local.z
    push.l.v local.x
    call.i vmtest_record 2
    ret.v
)";

}  // namespace

class CallsTest : public VMTest {
protected:
    bool Load(const std::string& text) {
        if (!VMTest::Load(text)) return false;
        Script_PrepareAll();
        return true;
    }
};

TEST_F(CallsTest, RecursiveFibByScriptNumber) {
    ASSERT_TRUE(Load(kProgram));
    RValue r = Run("bvl_Script_fib", nullptr, {RValue_Real(20)});
    EXPECT_EQ(VMTest_Describe(r), "number 6765");
}

TEST_F(CallsTest, MissingArgumentsAreUndefinedAndRawReturnsAreWidened) {
    ASSERT_TRUE(Load(kProgram));
    RValue r = Run("bvl_Script_calls_four");
    // ret.i of the callee reaches the caller as a whole int32 value.
    EXPECT_EQ(VMTest_Describe(r), "int32 7");
    ASSERT_EQ(VMTest_Recorded().size(), 2u);
    EXPECT_EQ(VMTest_Describe(VMTest_Recorded()[0]), "undefined");
    EXPECT_EQ(VMTest_Describe(VMTest_Recorded()[1]), "undefined");
}

TEST_F(CallsTest, RunningOffTheEndGivesZeroAndExitGivesUndefined) {
    ASSERT_TRUE(Load(kProgram));
    RValue r = Run("bvl_Script_ends");
    RValue_Free(&r);
    ASSERT_EQ(VMTest_Recorded().size(), 2u);
    // Arguments are pushed so that argument 0 is the last call's result.
    EXPECT_EQ(VMTest_Describe(VMTest_Recorded()[0]), "undefined");
    EXPECT_EQ(VMTest_Describe(VMTest_Recorded()[1]), "number 0");
}

TEST_F(CallsTest, ConstructorNeedsNew) {
    ASSERT_TRUE(Load(kProgram));
    ASSERT_GE(Script_Find("bvl_Script_ctor"), 0);
    ScriptRecord* rec = g_Scripts[Script_Find("bvl_Script_ctor")];
    ASSERT_NE(rec->code, nullptr);
    rec->code->flags |= kCodeFlag_Constructor;
    EXPECT_EQ(RunError("bvl_Script_direct_ctor"),
              "calling a constructor directly - constructors should only be called using new");
    RValue r = Run("bvl_Script_new_ctor");
    ASSERT_EQ(RValue_GetKind(&r), RVK_Struct);
    ASSERT_NE(r.obj, nullptr);
    RValue* x = r.obj->FindProperty("x");
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(RValue_ToReal(x), 5);
    ASSERT_NE(r.obj->prototype, nullptr);
    EXPECT_STREQ(r.obj->className, "bvl_Script_ctor");
    RValue_Free(&r);
}

TEST_F(CallsTest, NewOnANonConstructorRaises) {
    ASSERT_TRUE(Load(kProgram));
    EXPECT_EQ(RunError("bvl_Script_new_ctor"), "target function for 'new' must be a constructor");
}

TEST_F(CallsTest, InternalBuiltins) {
    ASSERT_TRUE(Load(kProgram));
    RValue t = Run("bvl_Script_typeof_arr");
    EXPECT_EQ(VMTest_Describe(t), "string \"[[unknown]]\"");
    RValue_Free(&t);
    RValue lit = Run("bvl_Script_literal");
    ASSERT_EQ(RValue_GetKind(&lit), RVK_Struct);
    RValue* a = lit.obj->FindProperty("a");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(RValue_ToReal(a), 2);  // the same name twice keeps the last value
    EXPECT_EQ(a->flags, 7u);
    RValue_Free(&lit);
}

TEST_F(CallsTest, PrintWritesTheTextOnTheDebugConsole) {
    ASSERT_TRUE(Load(kProgram));
    testing::internal::CaptureStdout();
    RValue r = Run("bvl_Script_print");
    std::string out = testing::internal::GetCapturedStdout();
    RValue_Free(&r);
    EXPECT_NE(out.find("hello from print"), std::string::npos);
}

std::vector<std::string> g_ProfileMarks;
TEST_F(CallsTest, TheProfilerSwitchedOnBetweenRunsSeesEveryScriptCall) {
    // The calls of a first run take the quick way; switched on after it, the profiler marks each call of the
    // second (fib(3): the outer one and four inside), and switched off again it marks none.
    ASSERT_TRUE(Load(kProgram));
    const ProfileHooks saved = g_ProfileHooks;
    g_ProfileMarks.clear();
    g_ProfileHooks.begin = [](int32_t kind, int32_t) { g_ProfileMarks.push_back("begin " + std::to_string(kind)); };
    g_ProfileHooks.end = [] { g_ProfileMarks.push_back("end"); };
    RValue r = Run("bvl_Script_fib3");
    EXPECT_EQ(VMTest_Describe(r), "number 2");
    EXPECT_TRUE(g_ProfileMarks.empty());
    g_ProfileActive = true;
    r = Run("bvl_Script_fib3");
    g_ProfileActive = false;
    EXPECT_EQ(VMTest_Describe(r), "number 2");
    size_t begins = 0, ends = 0;
    for (const std::string& m : g_ProfileMarks) {
        begins += m == "begin " + std::to_string(kProfileKind_Code);
        ends += m == "end";
    }
    EXPECT_EQ(begins, 5u);
    EXPECT_EQ(ends, begins);
    g_ProfileMarks.clear();
    r = Run("bvl_Script_fib3");
    EXPECT_EQ(VMTest_Describe(r), "number 2");
    EXPECT_TRUE(g_ProfileMarks.empty());
    g_ProfileHooks = saved;
}

TEST_F(CallsTest, OnlyAChangeOfASwitchStartsANewQuickCallEpoch) {
    // The main loop stores the profiler's switch every frame: a store of the value it holds must leave every
    // block's stamp good, or each frame's first call of every block would go the full way.
    const uint32_t before = g_QuickCallEpoch;
    g_ProfileActive = false;
    g_VMTrace = false;
    EXPECT_EQ(g_QuickCallEpoch, before);
    g_ProfileActive = true;
    const uint32_t on = g_QuickCallEpoch;
    EXPECT_NE(on, before);
    g_ProfileActive = true;
    EXPECT_EQ(g_QuickCallEpoch, on);
    g_ProfileActive = false;
    EXPECT_NE(g_QuickCallEpoch, on);
}

TEST_F(CallsTest, TracingNamesEveryScriptCall) {
    // fib(3) makes five calls: the outer one and four through the argument-and-call run inside fib. A run before
    // tracing is switched on has let the calls take the quick way, which must not skip the trace after it.
    ASSERT_TRUE(Load(kProgram));
    RValue r = Run("bvl_Script_fib3");
    EXPECT_EQ(VMTest_Describe(r), "number 2");
    RValue_Free(&r);
    testing::internal::CaptureStdout();
    g_VMTrace = true;
    r = Run("bvl_Script_fib3");
    g_VMTrace = false;
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(VMTest_Describe(r), "number 2");
    RValue_Free(&r);
    size_t calls = 0;
    for (size_t at = out.find("script call = bvl_Script_fib\n"); at != std::string::npos;
         at = out.find("script call = bvl_Script_fib\n", at + 1))
        calls++;
    EXPECT_EQ(calls, 5u) << out;
    // Tracing off, the calls run the quick way again and print nothing.
    testing::internal::CaptureStdout();
    r = Run("bvl_Script_fib3");
    EXPECT_EQ(testing::internal::GetCapturedStdout().find("script call"), std::string::npos);
    EXPECT_EQ(VMTest_Describe(r), "number 2");
    RValue_Free(&r);
}

TEST_F(CallsTest, MethodCallValueRunsAScriptFunction) {
    ASSERT_TRUE(Load(kProgram));
    RValue number = RValue_Real(100000 + Script_Find("bvl_Script_fib"));
    EXPECT_TRUE(RValue_IsCallable(&number));
    RValue arg = RValue_Real(10);
    RValue* args[1] = {&arg};
    RValue result = RValue_Undefined();
    Method_CallValue(nullptr, nullptr, &result, 1, &number, args);
    EXPECT_EQ(VMTest_Describe(result), "number 55");
    RValue notCallable = RValue_Real(-5);
    EXPECT_FALSE(RValue_IsCallable(&notCallable));
}

namespace {

void Hello(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { RValue_SetString(&result, "hello"); }

}  // namespace

TEST_F(CallsTest, StructsConvertThroughTheirToString) {
    ASSERT_TRUE(Load(kProgram));
    // A literal gets the Object prototype, whose "toString" writes the fields; a struct inside itself is
    // written as the recursion warning.
    RValue lit = Run("bvl_Script_literal");
    ASSERT_EQ(RValue_GetKind(&lit), RVK_Struct);
    EXPECT_EQ(RValue_ToTextString(&lit), "{ a : 2 }");
    lit.obj->SetValue("me", &lit, kRValueFlagsDefault);
    std::string text = RValue_ToTextString(&lit);
    EXPECT_NE(text.find("me : \"Warning: recursive struct found\""), std::string::npos) << text;
    // An own "toString" method is called with the struct as self.
    RValue m = RValue_Undefined();
    RValue_NewMethod(&m);
    static_cast<ScriptMethod*>(m.obj)->nativeFunction = Hello;
    lit.obj->SetValue("toString", &m, kRValueFlagsDefault);
    EXPECT_EQ(RValue_ToTextString(&lit), "hello");
    RValue_Free(&m);
    RValue_Free(&lit);
}

TEST_F(CallsTest, CallersKeepTheirLocalsAcrossCallsWithLocalsOfTheirOwn) {
    ASSERT_TRUE(Load(kProgram));
    RValue r = Run("bvl_Script_keeps_locals");
    RValue_Free(&r);
    ASSERT_EQ(VMTest_Recorded().size(), 2u);
    EXPECT_EQ(RValue_ToReal(&VMTest_Recorded()[0]), 3);  // x
    EXPECT_EQ(RValue_ToReal(&VMTest_Recorded()[1]), 9);  // z, the callee's result
}

namespace {

// Calls a registered built-in by name.
RValue CallBuiltin(const char* name, std::vector<RValue> args, CInstance* self = nullptr) {
    int32_t id = -1;
    EXPECT_TRUE(Function_Find(name, &id)) << name;
    RValue result = RValue_Undefined();
    if (id >= 0) BuiltinFunctionTable[id].function(result, self, self, (int32_t)args.size(), args.data());
    return result;
}

}  // namespace

TEST_F(CallsTest, TypeofNullAndAccessorPairs) {
    ASSERT_TRUE(Load(kProgram));
    RValue method = RValue_Undefined();
    RValue_NewMethod(&method);
    RValue none = RValue_Undefined();
    none.kind = RVK_Struct;
    none.obj = nullptr;
    struct Case {
        RValue value;
        const char* type;
    } cases[] = {
        {RValue_Undefined(), "undefined"}, {RValue_Unset(), "undefined"},
        {RValue_Real(1), "number"},        {RValue_Ref((0x1000001ull << 32) | 2), "number"},
        {RValue_Bool(true), "boolean"},    {method, "function"},
        {none, "object"},                  {RValue_NullValue(), "object"},
        {RValue_Ptr(nullptr), "[[unknown]]"},
    };
    for (const Case& c : cases) {
        RValue t = CallBuiltin("@@typeof@@", {c.value});
        EXPECT_EQ(VMTest_Describe(t), std::string("string \"") + c.type + "\"") << VMTest_Describe(c.value);
        RValue_Free(&t);
    }
    RValue n = CallBuiltin("@@Null@@", {});
    EXPECT_EQ(RValue_GetKind(&n), (uint32_t)RVK_Null);
    // "@@NewProperty@@" (setter, getter): slot 0 holds the getter, slot 1 the setter, both of kind accessor.
    RValue getter = RValue_Undefined(), setter = RValue_Undefined();
    RValue_NewMethod(&getter);
    RValue_NewMethod(&setter);
    RValue pair = CallBuiltin("@@NewProperty@@", {setter, getter});
    ASSERT_EQ(RValue_GetKind(&pair), (uint32_t)RVK_Struct);
    ASSERT_NE(pair.obj, nullptr);
    EXPECT_EQ(pair.obj->objectKind, (uint32_t)kObjectKind_AccessorPair);
    ASSERT_GE(pair.obj->slotCount, 2u);
    ASSERT_NE(pair.obj->slots, nullptr);
    EXPECT_EQ(pair.obj->slots[0].obj, getter.obj);
    EXPECT_EQ(pair.obj->slots[1].obj, setter.obj);
    EXPECT_EQ(RValue_GetKind(&pair.obj->slots[0]), (uint32_t)RVK_Accessor);
    RValue_Free(&method);
}

TEST_F(CallsTest, ANewRefusedForItsConstructorValueKeepsNoHoldOnIt) {
    ASSERT_TRUE(Load(kProgram));
    // A text that reads as no number, and one that reads as a number naming no script.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"not a constructor", "unable to convert string \"not a constructor\" to integer"},
        {"7", "Trying to construct something that isn't a function"},
    };
    for (const Case& c : cases) {
        RValue text = RValue_Undefined();
        RValue_SetString(&text, c.text);
        std::string error;
        try {
            RValue made = CallBuiltin("@@NewBVLObject@@", {text});
            RValue_Free(&made);
        } catch (const ZQBVLException& e) {
            error = Message(e);
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(text.str->refCount.load(), 1u) << c.text;
        RValue_Free(&text);
    }
}
