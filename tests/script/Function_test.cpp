/*
 * Checks the table of built-in functions, the accessors a built-in uses to read its arguments, and
 * the call path that pads missing arguments. Table tests start from an emptied table, fill it with
 * Function_Add and look names up with Function_Find. Accessor tests read a hand-made value at some
 * index, then take the captured error text and compare both. Call tests pass small recording
 * functions to Function_Call and inspect what reached them through globals. CurrentBuiltin, the
 * script table and those globals are shared state, so tests set them up before use and put back
 * what would otherwise point at dead locals or affect later calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "script/Error.h"
#include "script/Function.h"
#include "script/ObjectModelServices.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "tests/script/EmptyFunctionTable.h"
#include "tests/script/ErrorCapture.h"

namespace {

// Nop and Other share the built-in signature but are separate functions, so a table entry can be
// told apart by its function pointer.
void Nop(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void Other(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

// The returned value carries one count on a new string, so the caller has to pass it to
// RValue_Free.
RValue Str(const char* text) {
    RValue v = RValue_Undefined();
    RValue_SetString(&v, text);
    return v;
}

// Names the built-in in messages for the duration of a test.
struct Current {
    // CurrentBuiltin points into this object, so the name is valid just as long as the object
    // lives. The destructor sets null instead of restoring an earlier value, so two of these must
    // not be nested.
    BuiltinFunctionEntry entry{"test_fn", Nop, 1};
    Current() { CurrentBuiltin = &entry; }
    ~Current() { CurrentBuiltin = nullptr; }
};

TEST(FunctionTable, AddGrowsByFiveHundredAndFinds) {
    EmptyFunctionTable empty;
    static char names[1001][16];
    for (int i = 0; i < 500; ++i) {
        // The longest name, "fn_499", fits the 16 bytes with its terminator. The declared counts
        // cycle through -1, 0 and 1, so entry 499 gets 499 % 3 - 1 = 0.
        snprintf(names[i], sizeof names[i], "fn_%d", i);
        Function_Add(names[i], Nop, i % 3 - 1);
    }
    // Exactly full: 500 entries fit the first block, and the next add is the one that has to grow
    // it.
    EXPECT_EQ(BuiltinFunctionCapacity, 500);
    BuiltinFunctionEntry* before = &BuiltinFunctionTable[0];
    (void)before;
    // Lands at index 500 and forces the growth to 1000. The checks on fn_0 and fn_499 below then
    // prove that the old entries survived the move with their indices and counts intact.
    Function_Add("draw_set_colour", Other, 1);
    Function_Add("draw_set_color", Other, 1);  // an alias: a separate entry sharing the function
    EXPECT_EQ(BuiltinFunctionCapacity, 1000);
    EXPECT_EQ(BuiltinFunctionCount, 502);
    int32_t id = 0;
    ASSERT_TRUE(Function_Find("fn_0", &id));
    EXPECT_EQ(id, 0);
    ASSERT_TRUE(Function_Find("fn_499", &id));
    EXPECT_EQ(id, 499);
    EXPECT_EQ(BuiltinFunctionTable[499].argCount, 499 % 3 - 1);
    ASSERT_TRUE(Function_Find("draw_set_color", &id));
    EXPECT_EQ(id, 501);
    EXPECT_EQ(BuiltinFunctionTable[500].function, BuiltinFunctionTable[501].function);
    EXPECT_FALSE(Function_Find("Draw_set_color", &id));  // case-sensitive
    // A failed lookup overwrites the output with -1, so the 501 from the previous hit does not
    // linger.
    EXPECT_EQ(id, -1);
    EXPECT_FALSE(Function_Find("", &id));
    EXPECT_FALSE(Function_Find(nullptr, &id));
    // Shutdown resets the capacity as well as the count, and a lookup on the emptied table must
    // fail cleanly instead of reading the old entries.
    Function_Shutdown();
    EXPECT_EQ(BuiltinFunctionCount, 0);
    EXPECT_EQ(BuiltinFunctionCapacity, 0);
    EXPECT_FALSE(Function_Find("fn_0", &id));
}

TEST(FunctionTable, ScriptsComeFirst) {
    EmptyFunctionTable empty;
    Function_Add("scr_both", Nop, 0);
    Function_Add("only_builtin", Nop, 0);
    ScriptRecord script;
    script.name = "scr_both";
    // Slot 0 is null, so the lookup has to cope with an empty slot to reach the script at index 1,
    // whose id is 100001.
    ScriptRecord* table[2] = {nullptr, &script};
    ScriptRecord** savedScripts = g_Scripts;
    int32_t savedCount = g_ScriptCount;
    g_Scripts = table;
    g_ScriptCount = 2;
    int32_t id = 0;
    EXPECT_TRUE(Function_Find("scr_both", &id));
    EXPECT_EQ(id, 100001);  // the script's id, not the built-in's index
    EXPECT_TRUE(Function_Find("only_builtin", &id));
    // Without a script of that name the result is the plain table index: scr_both took 0, so this
    // one is 1.
    EXPECT_EQ(id, 1);
    // The globals point at locals of this test, so they are restored before those go out of scope.
    // The checks above are EXPECT, not ASSERT, so a failing one still gets here.
    g_Scripts = savedScripts;
    g_ScriptCount = savedCount;
    // The name is a string literal, so it is detached before the record is destroyed.
    script.name = nullptr;
}

TEST(ArgAccessors, UnknownFunctionWhenNoneIsCurrent) {
    ErrorCapture errors;
    CurrentBuiltin = nullptr;
    RValue u = RValue_Undefined();
    // Index 0 is reported as "argument 1": type errors count arguments from one.
    EXPECT_EQ(Arg_GetInt32(&u, 0), 0);
    EXPECT_NE(errors.Take().find("Unknown Function argument 1 incorrect type (undefined) expecting a Number (ZQGI32)"),
              std::string::npos);
}

enum Accessor { kBool, kI32, kU32, kI64, kReal, kFloat, kPtrNum };

// Widens each result to double so that one table can hold the expectations of accessors with
// different return types. The 64-bit values used in the table are small enough for a double to
// hold exactly.
double Read(Accessor a, RValue* v) {
    switch (a) {
        case kBool: return Arg_GetBool(v, 0) ? 1 : 0;
        case kI32: return Arg_GetInt32(v, 0);
        case kU32: return Arg_GetUInt32(v, 0);
        case kI64: return (double)Arg_GetInt64(v, 0);
        case kReal: return Arg_GetReal(v, 0);
        case kFloat: return Arg_GetFloat(v, 0);
        case kPtrNum: return (double)Arg_GetPtrOrNumber(v, 0);
    }
    return 0;
}

TEST(ArgAccessors, NumberTable) {
    ErrorCapture errors;
    Current current;
    RValue vec = RValue_Undefined();
    // Just the kind is changed. That is enough here, because the expected outcome is a refusal
    // that names the kind.
    vec.kind = RVK_Vec4;
    // Numbers are cut toward zero and then wrapped to the width read: 4294967301 is 2^32 + 5, so
    // the 32-bit reader gives 5, and -1 read unsigned gives 4294967295. Booleans need more than
    // one half, so 0.5 and -1 are false while 0.51 is true. The readers disagree on strings: "-5"
    // is an error for the 32-bit integer reader but -5 for the float reader.
    struct Case {
        Accessor a;
        RValue v;
        const char* text;  // a string argument instead of v when set
        double expected;
        const char* message;  // null: accepted without error
    } cases[] = {
        {kI32, RValue_Real(3.9), nullptr, 3, nullptr},
        {kI32, RValue_Real(-3.9), nullptr, -3, nullptr},
        {kI32, RValue_Real(4294967301.0), nullptr, 5, nullptr},  // truncated to 64 bits, low 32 kept
        {kI32, RValue_Int64(0x100000007ll), nullptr, 7, nullptr},
        {kI32, RValue_Ref(RefHandle_Make(REF_DsMap, 4)), nullptr, 4, nullptr},
        {kI32, {}, "42", 42, nullptr},
        {kI32, {}, "12abc", 0, nullptr},  // NaN truncates to 0 in the low 32 bits, no error
        {kI32, {}, "-5", 0, "test_fn argument 1 incorrect type (string) expecting a Number (ZQGI32)"},
        {kI32, RValue_Undefined(), nullptr, 0, "test_fn argument 1 incorrect type (undefined) expecting a Number (ZQGI32)"},
        {kU32, RValue_Real(-1), nullptr, 4294967295.0, nullptr},
        {kU32, RValue_Real(4294967296.0), nullptr, 0, nullptr},
        {kU32, RValue_NullValue(), nullptr, 0, "test_fn argument 1 incorrect type (null) expecting a Number (ZQGU32)"},
        {kI64, RValue_Real(-2.5), nullptr, -2, nullptr},
        {kI64, RValue_Int32(-9), nullptr, -9, nullptr},
        {kI64, {}, "0x10", 16, nullptr},
        {kI64, RValue_Undefined(), nullptr, 0, "test_fn argument 1 incorrect type (undefined) expecting a Number"},
        {kReal, RValue_Bool(true), nullptr, 1, nullptr},
        {kReal, RValue_Int64(1ll << 40), nullptr, 1099511627776.0, nullptr},
        {kReal, {}, "2.5", 2.5, nullptr},
        {kReal, {}, "x", 0, "test_fn argument 1 incorrect type (string) expecting a Number (ZQGR)"},
        {kReal, vec, nullptr, 0, "test_fn argument 1 incorrect type (vec4) expecting a Number (ZQGR)"},
        {kFloat, {}, "-5", -5, nullptr},  // the float reader also takes a minus sign before a digit
        {kFloat, {}, "-", 0, "test_fn argument 1 incorrect type (string) expecting a Number (ZQGF)"},
        {kFloat, RValue_Real(0.1), nullptr, (double)0.1f, nullptr},
        {kBool, RValue_Real(0.5), nullptr, 0, nullptr},
        {kBool, RValue_Real(0.51), nullptr, 1, nullptr},
        {kBool, RValue_Bool(true), nullptr, 1, nullptr},
        {kBool, RValue_Int32(-1), nullptr, 0, nullptr},
        {kBool, RValue_Int64(2), nullptr, 1, nullptr},
        {kBool, RValue_Undefined(), nullptr, 0, nullptr},
        {kBool, {}, "true", 0, "test_fn argument 1 incorrect type (string) expecting a Boolean (ZQGB)"},
        {kPtrNum, RValue_Real(7.9), nullptr, 7, nullptr},
        {kPtrNum, RValue_Int32(-2), nullptr, -2, nullptr},
        {kPtrNum, RValue_Undefined(), nullptr, -1, "test_fn argument 1 incorrect type (undefined) expecting a Number or Pointer"},
    };
    for (auto& c : cases) {
        // Works on a copy, so a string made for this row can be freed at the end of the pass
        // without touching the table.
        RValue v = c.v;
        if (c.text) v = Str(c.text);
        double got = Read(c.a, &v);
        EXPECT_EQ(got, c.expected) << "accessor " << c.a << " " << (c.text ? c.text : "");
        // Take also empties the capture. It runs for accepted rows too, so an unexpected message
        // fails its own row and does not spill into the next.
        std::string raised = errors.Take();
        if (c.message)
            EXPECT_NE(raised.find(c.message), std::string::npos) << c.message << " / got: " << raised;
        else
            EXPECT_EQ(raised, "") << "accessor " << c.a;
        RValue_Free(&v);
    }
}

TEST(ArgAccessors, PointersArraysStructsRefs) {
    ErrorCapture errors;
    Current current;
    int target = 0;
    RValue p = RValue_Ptr(&target);
    EXPECT_EQ(Arg_GetPtr(&p, 0), &target);
    RValue n = RValue_Real(1);
    // A number is not reinterpreted as an address: the result is null and an error is raised.
    EXPECT_EQ(Arg_GetPtr(&n, 0), nullptr);
    EXPECT_NE(errors.Take().find("test_fn argument 1 incorrect type (number) expecting a Pointer"), std::string::npos);

    RValue arr = RValue_Undefined();
    RValue_SetArray(&arr, ScriptArray_Create());
    EXPECT_EQ(Arg_GetArray(&arr, 0, true), arr.arr);
    // The third argument asks for an array that may be written to. The flag therefore blocks the
    // call with true, while the call with false still returns the same array.
    arr.arr->flags |= kArrayFlag_Immutable;
    EXPECT_EQ(Arg_GetArray(&arr, 0, false), arr.arr);
    EXPECT_EQ(errors.Take(), "");
    EXPECT_EQ(Arg_GetArray(&arr, 0, true), nullptr);
    // Messages with "::" number the argument from zero, unlike the "argument 1" of the type errors
    // for the same slot.
    EXPECT_NE(errors.Take().find("test_fn :: argument 0 cannot be an immutable array"), std::string::npos);
    RValue args[2] = {RValue_Real(0), RValue_Real(1)};
    EXPECT_EQ(Arg_GetArray(args, 1), nullptr);
    EXPECT_NE(errors.Take().find("test_fn :: argument 1 is not an array"), std::string::npos);

    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    RValue s = RValue_Undefined();
    RValue_SetObject(&s, obj);
    EXPECT_EQ(Arg_GetStruct(&s, 0), obj);
    EXPECT_EQ(errors.Take(), "");
    // The value and the object stay the same; changing the object's kind alone is enough to have
    // it refused as a struct.
    obj->objectKind = kObjectKind_Instance;
    EXPECT_EQ(Arg_GetStruct(&s, 0), nullptr);
    EXPECT_NE(errors.Take().find("test_fn argument 1 cannot be an instance"), std::string::npos);
    // Put back so that the object is later released as the kind it was allocated as.
    obj->objectKind = kObjectKind_Struct;
    EXPECT_EQ(Arg_GetStruct(&n, 0), nullptr);
    EXPECT_NE(errors.Take().find("test_fn argument 1 incorrect type (number) needs to be a struct"),
              std::string::npos);

    RValue list = RValue_Ref(RefHandle_Make(REF_DsList, 5));
    // A matching reference comes back whole, type and index together, whereas a plain number such
    // as the 3 below comes back unchanged. Callers must be ready for either form.
    EXPECT_EQ(Arg_GetRef(&list, 0, REF_DsList), (int64_t)RefHandle_Make(REF_DsList, 5));
    EXPECT_EQ(Arg_GetRef(&list, 0, REF_DsMap), -1);
    EXPECT_NE(errors.Take().find("test_fn argument 1 incorrect type (ds_list) expecting a ds_map"), std::string::npos);
    // The last argument silences the message but not the failure: the result is still -1.
    EXPECT_EQ(Arg_GetRef(&list, 0, REF_DsMap, true), -1);
    EXPECT_EQ(errors.Take(), "");  // quiet
    RValue three = RValue_Real(3);
    EXPECT_EQ(Arg_GetRef(&three, 0, REF_DsMap), 3);
    RValue u = RValue_Undefined();
    EXPECT_EQ(Arg_GetRef(&u, 0, REF_DsMap), -1);
    EXPECT_NE(errors.Take().find("test_fn argument 1 incorrect type (undefined) expecting a ds_map"),
              std::string::npos);
    // A type code without a known name still gives a normal error, with "unknown" in place of the
    // name.
    EXPECT_EQ(Arg_GetRef(&s, 0, 0x12345678), -1);
    EXPECT_NE(errors.Take().find("incorrect type (struct) expecting a unknown"), std::string::npos);
    RValue_Free(&s);
    RValue_Free(&arr);
}

TEST(ArgAccessors, Strings) {
    ErrorCapture errors;
    Current current;
    RValue s = Str("hello");
    EXPECT_STREQ(Arg_GetString(&s, 0), "hello");
    RValue_Free(&s);
    RValue nullString = RValue_Undefined();
    nullString.kind = RVK_String;
    // A string value without a payload reads as empty text, not as a null pointer, and counts as
    // no error.
    nullString.str = nullptr;
    EXPECT_STREQ(Arg_GetString(&nullString, 0), "");
    RValue b = RValue_Bool(true);
    EXPECT_STREQ(Arg_GetString(&b, 0), "1");
    RValue n = RValue_Real(2.5);
    // Numbers with a fraction are printed with two decimals, so 2.5 becomes "2.50".
    EXPECT_STREQ(Arg_GetString(&n, 0), "2.50");
    RValue u = RValue_Undefined();
    EXPECT_STREQ(Arg_GetString(&u, 0), "undefined");
    RValue arr = RValue_Undefined();
    RValue_SetArray(&arr, ScriptArray_Create());
    RValue a = Str("long enough to grow the sixteen-byte buffer");
    Array_PushValue(arr.arr, &a);
    // The array keeps its own count on the string, so dropping this one leaves the item readable
    // below.
    RValue_Free(&a);
    EXPECT_STREQ(Arg_GetString(&arr, 0), "[ \"long enough to grow the sixteen-byte buffer\" ]");
    EXPECT_EQ(errors.Take(), "");
    RValue null = RValue_NullValue();
    // Undefined converts to text quietly, but null is refused: it raises an error and still yields
    // an empty string that the caller can use.
    EXPECT_STREQ(Arg_GetString(&null, 0), "");
    EXPECT_NE(errors.Take().find("test_fn argument 1 incorrect type (null) expecting a String (ZQGS)"),
              std::string::npos);
    RValue_Free(&arr);
}

TEST(ArgAccessors, Methods) {
    // With the table emptied, index 1 names nothing in the first check, and the one function added
    // later is certain to get index 0.
    EmptyFunctionTable empty;
    ErrorCapture errors;
    Current current;
    RValue n = RValue_Real(1);
    EXPECT_EQ(Arg_GetMethod(&n, 0, nullptr, nullptr), nullptr);  // no built-in 1 and no script
    EXPECT_NE(errors.Take().find("test_fn :: argument 0 is neither a method or a function"), std::string::npos);
    RValue m = RValue_Undefined();
    RValue_NewMethod(&m);
    EXPECT_EQ(Arg_GetMethod(&m, 0, nullptr, nullptr), &m);  // a method value is returned as it is
    EXPECT_EQ(errors.Take(), "");
    Function_Add("only", Nop, 0);
    RValue zero = RValue_Real(0);
    RValue* made = Arg_GetMethod(&zero, 0, nullptr, nullptr);  // a built-in index becomes a method value
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(RValue_GetKind(made), (uint32_t)RVK_Struct);
    EXPECT_EQ(made->obj->objectKind, (uint32_t)kObjectKind_Method);
    RValue_Free(&m);
}

// A built-in that reads three arguments: records the count and the slots it was given and the kinds it reads.
struct Seen {
    // No case passes -2, so a function that was not called shows up as a wrong count.
    int32_t argc = -2;
    RValue* args = nullptr;
    uint32_t kinds[3] = {};
};
Seen g_Seen;
void ReadsThree(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    g_Seen.argc = argc;
    g_Seen.args = args;
    // Reads three slots whatever argc says, so whoever calls it must supply three readable values.
    // That is the situation the padding exists for.
    for (int32_t i = 0; i < 3; ++i) g_Seen.kinds[i] = RValue_GetKind(&args[i]);
    result = RValue_Real(argc);
}

TEST(FunctionCall, ABuiltinGivenFewerArgumentsThanItDeclaresReadsUndefinedInTheRest) {
    // Padding happens when fewer arguments are given than declared. With 3 declared and 1 given,
    // the function sees argc 1 and the kinds number, undefined, undefined. A declared count of -1
    // or a surplus of arguments brings no padding.
    struct Case {
        int32_t declared, argc;
        bool padded;
    } cases[] = {{3, 1, true}, {3, 0, true}, {3, 2, true}, {3, 3, false}, {2, 3, false}, {-1, 1, false},
                 {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.declared) + " declared, " + std::to_string(c.argc) + " given");
        // Holds three values even when fewer are announced, so the unpadded cases stay within
        // bounds when the function reads past argc.
        RValue given[3] = {RValue_Real(10), RValue_Real(11), RValue_Real(12)};
        RValue result = RValue_Undefined();
        g_Seen = Seen{};
        Function_Call(ReadsThree, c.declared, result, nullptr, nullptr, c.argc, given);
        EXPECT_EQ(g_Seen.argc, c.argc);  // the count given, not the declared one
        EXPECT_EQ(result.real, double(c.argc));
        // A padded call works on a separate array; otherwise the caller's own array is passed
        // straight through.
        EXPECT_EQ(g_Seen.args == given, !c.padded);
        // Without padding the slots past argc are still the caller's numbers: for -1 declared and
        // 1 given, all three kinds are numbers.
        for (int32_t i = 0; i < 3; ++i)
            EXPECT_EQ(g_Seen.kinds[i], uint32_t(i < c.argc || !c.padded ? RVK_Number : RVK_Undefined)) << i;
    }
    // No arguments at all (a null array) reads undefined too.
    RValue result = RValue_Undefined();
    // The record is not reset here, but the last case left three number kinds in it, so undefined
    // can only come from this call.
    Function_Call(ReadsThree, 3, result, nullptr, nullptr, 0, nullptr);
    for (uint32_t kind : g_Seen.kinds) EXPECT_EQ(kind, uint32_t(RVK_Undefined));
}

// Declared with three: replaces its first argument, leaves a counted string in its third slot, and throws
// when asked to.
RValue g_Held;
bool g_Throw = false;
void WritesSlots(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // With one argument given, slot 0 stands for the caller's value while slot 2 is padding that
    // the caller cannot see or free.
    RValue_SetString(&args[0], "written");
    RValue_Assign(&args[2], &g_Held);
    // Throws after both writes, so the unwinding has to deal with a changed argument and a count
    // held by the padding.
    if (g_Throw) throw std::string("raised");
}

TEST(FunctionCall, WritesReachTheCallersSlotsAndThePaddingIsReleased) {
    g_Held = Str("held");
    // Returning and throwing must leave the same state behind, so both runs share the checks after
    // the catch.
    for (bool raise : {false, true}) {
        SCOPED_TRACE(raise ? "throwing" : "returning");
        g_Throw = raise;
        RValue given[1] = {Str("given")};
        RValue result = RValue_Undefined();
        try {
            Function_Call(WritesSlots, 3, result, nullptr, nullptr, 1, given);
            EXPECT_FALSE(raise);
        } catch (const std::string&) {
            EXPECT_TRUE(raise);
        }
        // An ASSERT, because the next line follows the string pointer. The padded call used
        // another array, so the new string must have been carried back to this slot even after a
        // throw.
        ASSERT_EQ(RValue_GetKind(&given[0]), uint32_t(RVK_String));
        EXPECT_STREQ(given[0].str->text, "written");
        // Slot 2 raised the count to 2 during the call. A remaining 1 means just g_Held's own
        // count is left.
        EXPECT_EQ(g_Held.str->refCount.load(), 1u);  // the padding's reference was dropped
        RValue_Free(&given[0]);
    }
    // The loop ends with the flag set, so it is cleared for later users of WritesSlots.
    g_Throw = false;
    RValue_Free(&g_Held);
}

TEST(FunctionCall, AFunctionObjectOfABuiltinReadsUndefinedPastItsArguments) {
    // Through the object model's call (the path of the array and other callbacks, with an array of the caller's)
    // and through a method's call without arguments.
    ScriptMethod* m = static_cast<ScriptMethod*>(Function_CreateObject(ReadsThree, 3));
    RValue held = RValue_Undefined();
    // The value holds the method object while the calls below use the raw pointer, and it is freed
    // after the last of them.
    RValue_SetObject(&held, m);
    RValue one[1] = {RValue_Real(1)};
    RValue result = RValue_Undefined();
    g_Seen = Seen{};
    EXPECT_EQ(ScriptFunction_Call(nullptr, nullptr, &result, m, 1, one), 0);
    EXPECT_EQ(g_Seen.argc, 1);
    const uint32_t oneGiven[3] = {RVK_Number, RVK_Undefined, RVK_Undefined};
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(g_Seen.kinds[i], oneGiven[i]) << i;
    // Cleared so that the second call is judged by its own record and not by what the first one
    // left.
    g_Seen = Seen{};
    // No arguments are passed on this path, so argc is 0 and the three declared slots must all be
    // padding.
    Method_Invoke(m, nullptr, nullptr);
    EXPECT_EQ(g_Seen.argc, 0);
    for (uint32_t kind : g_Seen.kinds) EXPECT_EQ(kind, uint32_t(RVK_Undefined));
    RValue_Free(&held);
}

}  // namespace
