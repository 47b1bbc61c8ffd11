/*
 * Checks how script values turn into text, numbers, booleans, pointers and hashes, and what comes
 * back when a value has the wrong kind. A failed conversion still returns a fallback, so the tests
 * that expect an error hold an ErrorCapture, check the fallback and then read the message through
 * Take(). Two expected errors need a Take() between them, because an error marks the game as
 * ending and later ones would stay silent. Values that hold strings or arrays are released by
 * hand. The last tests cover the locals object and raw memory allocation.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/MemoryManager.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"
#include "script/ScriptString.h"
#include "script/TextParse.h"
#include "tests/script/ErrorCapture.h"

namespace {

// The returned value owns a reference to its string, so the caller has to release it with
// RValue_Free.
RValue Str(const char* text) {
    RValue v = RValue_Undefined();
    RValue_SetString(&v, text);
    return v;
}

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// A whole real prints without decimals and another finite one with exactly two, so 5.0 gives "5"
// and 2.5 gives "2.50". Negative zero loses its sign, and a null pointer prints a word while the
// null value prints nothing.
TEST(Conversions, TextForms) {
    struct {
        RValue v;
        const char* text;
    } cases[] = {
        {RValue_Real(5.0), "5"},       {RValue_Real(2.5), "2.50"},     {RValue_Real(-0.0), "0"},
        {RValue_Real(NAN), "NaN"},     {RValue_Real(INFINITY), "inf"}, {RValue_Real(-INFINITY), "-inf"},
        {RValue_Bool(true), "1"},      {RValue_Bool(false), "0"},      {RValue_Undefined(), "undefined"},
        {RValue_Ptr(nullptr), "null"}, {RValue_Int32(-5), "-5"},       {RValue_Int64(-9000000000ll), "-9000000000"},
        {RValue_Ref(RefHandle_Make(REF_DsList, 3)), "ref ds_list 3"},
        {RValue_NullValue(), ""},
    };
    for (auto& c : cases) EXPECT_EQ(RValue_ToTextString(&c.v), c.text) << c.text;
    // 1e300 is beyond the int64 range: "%.2f" writes every digit, then ".00".
    RValue big = RValue_Real(1e300);
    std::string t = RValue_ToTextString(&big);
    // 1e300 is a 1 followed by 300 zeros, hence 301 digits, and the point with two decimals adds 3
    // more characters.
    EXPECT_EQ(t.size(), 301u + 3u);
    EXPECT_EQ(t.substr(t.size() - 3), ".00");
    RValue s = Str("plain");
    EXPECT_EQ(RValue_ToTextString(&s), "plain");  // unquoted outside containers
    RValue_Free(&s);
}

TEST(Conversions, ArrayTextNestsAndQuotes) {
    RValue inner = RValue_Undefined();
    RValue_SetArray(&inner, ScriptArray_Create());
    RValue two = Str("b");
    Array_PushValue(inner.arr, &two);
    // The array holds on to the string itself: "b" still appears in the text below after this
    // release.
    RValue_Free(&two);

    RValue outer = RValue_Undefined();
    RValue_SetArray(&outer, ScriptArray_Create());
    RValue one = RValue_Real(1);
    RValue a = Str("a");
    Array_PushValue(outer.arr, &one);
    Array_PushValue(outer.arr, &a);
    Array_PushValue(outer.arr, &inner);
    RValue_Free(&a);
    EXPECT_EQ(RValue_ToTextString(&outer), "[ 1,\"a\",[ \"b\" ] ]");
    // The nesting level is a global shared by all conversions. It has to be back at 0 after each
    // outermost call, including one that stopped at a recursive array, or the next conversion
    // would start as if inside a container.
    EXPECT_EQ(g_TextNestingLevel, 0);

    RValue empty = RValue_Undefined();
    RValue_SetArray(&empty, ScriptArray_Create());
    EXPECT_EQ(RValue_ToTextString(&empty), "[  ]");

    // An array that contains itself shows the warning in place of the inner occurrence.
    Array_PushValue(inner.arr, &inner);
    EXPECT_EQ(RValue_ToTextString(&inner), "[ \"b\",\"Warning: recursive array found\" ]");
    EXPECT_EQ(g_TextNestingLevel, 0);
    RValue missing = RValue_Undefined();
    missing.kind = RVK_Array;
    missing.arr = nullptr;
    // A null array pointer takes the same path as a recursive array, and the warning keeps its
    // quotes even at the top level.
    EXPECT_EQ(RValue_ToTextString(&missing), "\"Warning: recursive array found\"");
    RValue_Free(&inner);
    RValue_Free(&outer);
    RValue_Free(&empty);
}

TEST(Conversions, StructText) {
    Variable_InitNames(0, 8);  // binds names, which makes errors throw: the capture below shows them instead
    ErrorCapture errors;
    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    RValue s = RValue_Undefined();
    RValue_SetObject(&s, obj);
    EXPECT_EQ(RValue_ToTextString(&s), "");  // no "toString" member: nothing
    obj->SetReal("toString", 5);
    EXPECT_EQ(RValue_ToTextString(&s), "");  // a member that is not a method: nothing
    EXPECT_EQ(errors.Take(), "");
    int target = 0;
    RValue pointer = RValue_Ptr(&target);
    obj->SetValue("toString", &pointer, kRValueFlagsDefault);
    // A pointer gets further than the real number did: it reaches the callable check, which raises
    // an error, yet the text is still empty.
    EXPECT_EQ(RValue_ToTextString(&s), "");
    EXPECT_NE(errors.Take().find("unhandled type for JS_IsCallable 3"), std::string::npos);
    // Adding the object by hand imitates an outer conversion that is still in progress. It must be
    // removed again, or later conversions of this object would keep answering with the warning.
    VisitedSet_Add(obj);  // already being converted: the cycle guard answers
    EXPECT_EQ(RValue_ToTextString(&s), "\"Warning: recursive struct found\"");
    VisitedSet_Remove(obj);
    EXPECT_EQ(g_TextNestingLevel, 0);
    RValue none = RValue_Undefined();
    none.kind = RVK_Struct;
    none.obj = nullptr;
    // Unlike a null array, a null struct pointer gives plain "null" without a warning.
    EXPECT_EQ(RValue_ToTextString(&none), "null");
    RValue_Free(&s);
}

TEST(Conversions, UnsetTextRaises) {
    ErrorCapture errors;
    RValue unset = RValue_Unset();
    EXPECT_EQ(RValue_ToTextString(&unset), "");
    EXPECT_TRUE(Contains(errors.Take(), "STRING argument is unset"));
}

// Reals are cut toward zero, so 3.75 gives 3 and -3.75 gives -3. Infinities stop at the int64
// limits and NaN becomes 0. No ErrorCapture is needed because none of these inputs counts as an
// error.
TEST(Conversions, NumbersAndIntegers) {
    RValue v = RValue_Real(3.75);
    EXPECT_EQ(RValue_ToInt32(&v), 3);
    v = RValue_Real(-3.75);
    EXPECT_EQ(RValue_ToInt32(&v), -3);
    v = RValue_Real(3e10);
    // 3e10 is above the int32 maximum of 2147483647. The answer is INT32_MIN, not the low 32 bits
    // of the number.
    EXPECT_EQ(RValue_ToInt32(&v), INT32_MIN);
    v = RValue_Real(INFINITY);
    EXPECT_EQ(RValue_ToInt64(&v), INT64_MAX);
    v = RValue_Real(-INFINITY);
    EXPECT_EQ(RValue_ToInt64(&v), INT64_MIN);
    v = RValue_Real(NAN);
    EXPECT_EQ(RValue_ToInt64(&v), 0);
    v = RValue_Real(0.5);
    // A real is true only above one half: 0.5 itself is still false, while 0.51 is true.
    EXPECT_FALSE(RValue_ToBool(&v));
    v = RValue_Real(0.51);
    EXPECT_TRUE(RValue_ToBool(&v));
    v = RValue_Int32(-7);
    EXPECT_EQ(RValue_ToInt64(&v), -7);
    EXPECT_EQ(RValue_ToReal(&v), -7.0);
    EXPECT_EQ(RValue_ToPtr(&v), -7);
    v = RValue_Ref(RefHandle_Make(REF_Sprite, 12));
    // A reference converts to its index alone; the resource type in it does not show in the
    // number.
    EXPECT_EQ(RValue_ToReal(&v), 12.0);
    EXPECT_TRUE(RValue_ToBool(&v));
    v = RValue_Int64(1ll << 40);
    // An int64 does keep just its low 32 bits, and 1 << 40 has none of them set. The truth test
    // below looks at the whole value and so answers true.
    EXPECT_EQ(RValue_ToInt32(&v), 0);
    EXPECT_TRUE(RValue_ToBool(&v));
    int dummy = 0;
    v = RValue_Ptr(&dummy);
    EXPECT_TRUE(RValue_ToBool(&v));
    EXPECT_EQ(RValue_ToPtr(&v), (int64_t)(intptr_t)&dummy);
    RValue u = RValue_Undefined();
    EXPECT_FALSE(RValue_ToBool(&u));  // no error for undefined
}

TEST(Conversions, StringsParse) {
    ErrorCapture errors;
    RValue s = Str("0x1F_A0");
    // The underscore is skipped as a digit separator: 0x1FA0 is 4096 + 3840 + 160 = 8096.
    EXPECT_EQ(RValue_ToReal(&s), 8096.0);
    EXPECT_EQ(RValue_ToInt64(&s), 8096);
    EXPECT_EQ(RValue_ToInt32(&s), 8096);
    RValue_SetString(&s, "TRUE");
    EXPECT_TRUE(RValue_ToBool(&s));
    RValue_SetString(&s, "ff");
    EXPECT_EQ(RValue_ToPtr(&s), 255);  // base 16, never an error
    EXPECT_EQ(errors.Take(), "");
    RValue_SetString(&s, "12abc");
    // The numeric prefix of "12abc" survives as the result although the conversion also raises an
    // error, so a result other than 0 does not prove that the text was valid.
    EXPECT_EQ(RValue_ToReal(&s), 12.0);  // the value the parser left
    EXPECT_TRUE(Contains(errors.Take(), "unable to convert string \"12abc\" to number"));
    RValue_ToInt32(&s);
    EXPECT_TRUE(Contains(errors.Take(), "unable to convert string \"12abc\" to integer"));
    RValue_ToInt64(&s);
    EXPECT_TRUE(Contains(errors.Take(), "unable to convert string \"12abc\" to int64"));
    RValue_ToBool(&s);
    EXPECT_TRUE(Contains(errors.Take(), "unable to convert string \"12abc\" to bool"));
    RValue_Free(&s);
    RValue nullString = RValue_Undefined();
    nullString.kind = RVK_String;
    nullString.str = nullptr;
    // A null string pointer counts as 0 and raises nothing, in contrast to text that cannot be
    // parsed.
    EXPECT_EQ(RValue_ToReal(&nullString), 0.0);
    EXPECT_EQ(errors.Take(), "");
}

TEST(Conversions, WrongKindMessages) {
    ErrorCapture errors;
    RValue arr = RValue_Undefined();
    RValue_SetArray(&arr, ScriptArray_Create());
    RValue undef = RValue_Undefined();
    RValue unset = RValue_Unset();
    RValue vec = RValue_Undefined();
    // Only the kind is set, because the converters reject this value by its kind before a payload
    // matters. The real converter names the kind as "vec3" while the others print its number, 4.
    vec.kind = RVK_Vec3;
    struct {
        const RValue* v;
        // Selects the converter that the loop below calls. Undefined has no row for bool, since it
        // converts to false without an error.
        int which;  // 0 real, 1 int32, 2 int64, 3 bool, 4 ptr
        const char* message;
    } cases[] = {
        {&arr, 0, "REAL argument incorrect type array"},  {&undef, 0, "REAL argument incorrect type undefined"},
        {&unset, 0, "REAL argument is unset"},            {&vec, 0, "REAL argument incorrect type vec3"},
        {&arr, 1, "I32 argument is array"},               {&undef, 1, "I32 argument is undefined"},
        {&unset, 1, "I32 argument is unset"},             {&vec, 1, "I32 argument incorrect type 4"},
        {&arr, 2, "INT64 argument is array"},             {&undef, 2, "I64 argument is undefined"},
        {&unset, 2, "I64 argument is unset"},             {&vec, 2, "I64 argument incorrect type 4"},
        {&arr, 3, "bool argument is array"},              {&unset, 3, "bool argument is unset"},
        {&vec, 3, "bool argument incorrect type 4"},      {&undef, 4, "PTR argument is undefined"},
        {&unset, 4, "PTR argument is unset"},             {&vec, 4, "PTR argument incorrect type 4"},
    };
    for (const auto& c : cases) {
        switch (c.which) {
            case 0: EXPECT_EQ(RValue_ToReal(c.v), 0.0); break;
            case 1: EXPECT_EQ(RValue_ToInt32(c.v), 0); break;
            case 2: EXPECT_EQ(RValue_ToInt64(c.v), 0); break;
            case 3: EXPECT_FALSE(RValue_ToBool(c.v)); break;
            case 4: EXPECT_EQ(RValue_ToPtr(c.v), 0); break;
        }
        // Reading the message in every round also rearms error display, so each row sees its own
        // error and not the one before it.
        EXPECT_TRUE(Contains(errors.Take(), c.message)) << c.message;
    }
    RValue_Free(&arr);
}

// The string hash is a CRC-32 without the final inversion, so an empty string leaves the starting
// value 0xFFFFFFFF. A null string gives 0 instead, which keeps the two apart.
TEST(Conversions, Hashes) {
    RValue empty = Str("");
    EXPECT_EQ(RValue_Hash(&empty), 0xFFFFFFFFu);
    EXPECT_EQ(RValue_Hash32(&empty), 0xFFFFFFFFu);
    RValue s = Str("123456789");
    // The complement is taken in 32 bits and then widened, so the upper half of the expected hash
    // is zero: 0x340BC6D9.
    EXPECT_EQ(RValue_Hash(&s), (uint64_t)(~0xCBF43926u));  // complement of the standard CRC-32
    RValue u = RValue_Undefined();
    EXPECT_EQ(RValue_Hash(&u), 1u);
    EXPECT_EQ(RValue_Hash32(&u), 1u);
    RValue i = RValue_Int32(-2);
    // An integer hashes to its own value, sign-extended to 64 bits; a real is first cut to an
    // integer, so 7.9 gives 7.
    EXPECT_EQ(RValue_Hash(&i), (uint64_t)-2);
    RValue n = RValue_Real(7.9);
    EXPECT_EQ(RValue_Hash32(&n), 7u);
    RValue none = RValue_Undefined();
    none.kind = RVK_String;
    none.str = nullptr;
    EXPECT_EQ(RValue_Hash(&none), 0u);
    RValue_Free(&empty);
    RValue_Free(&s);
}

}  // namespace

namespace {

TEST(Conversions, LocalsObject) {
    // A count of zero or less creates no object at all, so a caller has to be ready for null.
    EXPECT_EQ(Locals_Create(0), nullptr);
    EXPECT_EQ(Locals_Create(-3), nullptr);
    ScriptObject* locals = Locals_Create(4);
    ASSERT_NE(locals, nullptr);
    EXPECT_STREQ(locals->className, "Locals");
    EXPECT_EQ(locals->objectKind, (uint32_t)kObjectKind_Struct);
    EXPECT_EQ(locals->recyclePrev, nullptr);
}

}  // namespace

namespace {

TEST(Conversions, AllocRaw32) {
    EXPECT_EQ(MemoryManager::AllocRaw32(0), nullptr);
    void* p = MemoryManager::AllocRaw32(24);
    ASSERT_NE(p, nullptr);
    // Writing all 24 bytes shows that the whole requested size is usable before the block is
    // freed.
    memset(p, 0xAB, 24);
    MemoryManager::Free(p);
    ErrorCapture errors;
    EXPECT_EQ(MemoryManager::AllocRaw32(-1), nullptr);  // sign-extended: no block is that large
    EXPECT_NE(errors.Take().find("Memory allocation failed: Attempting to allocate 18446744073709551615 bytes"),
              std::string::npos);
}

}  // namespace
