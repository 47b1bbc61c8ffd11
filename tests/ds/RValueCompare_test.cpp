/*
 * Checks the three-way result of RValue_Compare on hand-built value pairs. One table-driven test
 * covers mixed kinds: numbers, bools, integers, refs, strings, undefined and pointers. Two more
 * tests cover arrays and structs, which compare by identity, and unset values, which report an
 * error. Results go beyond -1, 0 and 1: -2 marks pairs without an order, and some unequal pairs
 * give 1 in both directions. The fixture's error text is read after the comparisons to tell a
 * plain result from a failed one.
 */
#include <cmath>
#include <limits>

#include "ds/RValueCompare.h"
#include "tests/ds/DSFixture.h"

namespace {

class CompareTest : public DSTest {};

RValue I32(int32_t i) { return RValue_Int32(i); }
RValue I64(int64_t i) { return RValue_Int64(i); }
RValue B(bool b) { return RValue_Bool(b); }
// The index lands in the handle's low word, which is what the comparison with an int32 looks at;
// the type matters only between two refs.
RValue RefOf(uint32_t type, int32_t i) { return RValue_Ref(RefHandle_Make(type, uint32_t(i))); }
// A value of string kind whose pointer is null, distinct from Str(""): the two compare equal, but
// against "x" this one gives 1 from either side.
RValue NoText() {
    RValue v = RValue_Undefined();
    v.kind = RVK_String;
    v.str = nullptr;
    return v;
}

TEST_F(CompareTest, PairsOfKindsFollowTheirRule) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double e = 1e-08;
    // Each row owns its two values until the loop frees them. Epsilon is per row because it can
    // decide the result: 1 and 1 + 5e-9 differ by less than 1e-8, giving 0, but by more than
    // 1e-10, giving -1.
    struct Case {
        const char* what;
        RValue a, b;
        double epsilon;
        // The sign can surprise: INT32_MIN - 1 wraps to INT32_MAX, which is positive, so the
        // smaller int32 yields 1.
        int32_t expected;
    } cases[] = {
        {"numbers within epsilon", Num(1), Num(1 + 5e-9), e, 0},
        {"the same pair, finer epsilon", Num(1), Num(1 + 5e-9), 1e-10, -1},
        {"number above", Num(3), Num(2), e, 1},
        {"bool with number", B(true), Num(1), e, 0},
        {"+inf with itself", Num(inf), Num(inf), e, 0},
        {"-inf with itself", Num(-inf), Num(-inf), e, 0},
        {"+inf with -inf", Num(inf), Num(-inf), e, 1},
        {"NaN with a number", Num(nan), Num(1), e, -2},
        {"single precision: 16777217 and int32 16777216", Num(16777217), I32(16777216), e, 0},
        {"int32 with number, float NaN gives 1", I32(1), Num(nan), e, 1},
        {"number with int64", Num(5), I64(7), e, -1},
        {"int32 difference wraps", I32(INT32_MIN), I32(1), e, 1},
        {"ref with int32 by low word", RefOf(REF_DsList, 3), I32(3), e, 0},
        {"ref with ref by whole payload", RefOf(REF_DsList, 3), RefOf(REF_DsMap, 3), e, -1},
        {"int32 with int64", I32(-1), I64(int64_t(1) << 40), e, -1},
        {"bool with int32", B(true), I32(2), e, -1},
        {"int64 with bool", I64(1), B(true), e, 0},
        {"strings by unsigned bytes", Str("a\xE9"), Str("az"), e, 1},
        {"equal strings", Str("abc"), Str("abc"), e, 0},
        {"prefix orders first", Str("ab"), Str("abc"), e, -1},
        {"no text with empty", NoText(), Str(""), e, 0},
        {"no text with text", NoText(), Str("x"), e, 1},
        {"text with no text", Str("x"), NoText(), e, 1},
        {"string 10 with number 10", Str("10"), Num(10), e, 0},
        {"unparsable string with number", Str("ten"), Num(10), e, 1},
        {"number with unparsable string", Num(10), Str("ten"), e, 1},
        {"hex string with int32", Str("0x10"), I32(16), e, 0},
        {"string with int64", Str("9"), I64(10), e, -1},
        {"string true with bool true", Str("true"), B(true), e, 0},
        {"string with bool, not a bool", Str("maybe"), B(false), e, 1},
        {"undefined with undefined", Undef(), Undef(), e, 0},
        {"undefined with number", Undef(), Num(5), e, -2},
        {"number with undefined", Num(5), Undef(), e, -2},
        {"other pairs: number first", Num(1), RValue_Ptr(nullptr), e, -1},
        {"other pairs: ptr first", RValue_Ptr(nullptr), Num(1), e, 1},
    };
    for (Case& c : cases) {
        EXPECT_EQ(RValue_Compare(&c.a, &c.b, c.epsilon), c.expected) << c.what;
        RValue_Free(&c.a);
        RValue_Free(&c.b);
    }
    // Even the unparsable strings must leave no error behind.
    EXPECT_EQ(errors.Take(), "");
}

TEST_F(CompareTest, ArraysStructsAndPointersCompareByIdentity) {
    RValue a = RValue_Undefined(), b = RValue_Undefined();
    RValue_SetArray(&a, ScriptArray_Create());
    RValue_SetArray(&b, ScriptArray_Create());
    RValue u = Undef(), n = Num(0);
    EXPECT_EQ(RValue_Compare(&a, &a, 0), 0);
    // Two empty arrays are still different; 1 here means unequal, not greater, as the swapped
    // pairs below also give 1.
    EXPECT_EQ(RValue_Compare(&a, &b, 0), 1);
    EXPECT_EQ(RValue_Compare(&a, &u, 0), 1);
    EXPECT_EQ(RValue_Compare(&u, &a, 0), 1);
    EXPECT_EQ(RValue_Compare(&a, &n, 0), 1);
    EXPECT_EQ(RValue_Compare(&n, &a, 0), 1);

    RValue s = NewStruct(), t = NewStruct();
    EXPECT_EQ(RValue_Compare(&s, &s, 0), 0);
    const int32_t st = RValue_Compare(&s, &t, 0);
    EXPECT_EQ(st, s.ptr < t.ptr ? 1 : -1);  // the lower address gives 1
    EXPECT_EQ(RValue_Compare(&t, &s, 0), -st);
    // Unlike an array, a struct has no order against undefined.
    EXPECT_EQ(RValue_Compare(&u, &s, 0), -2);
    RValue_Free(&a);
    RValue_Free(&b);
}

TEST_F(CompareTest, UnsetValuesCannotBeCompared) {
    RValue unset = RValue_Unset(), n = Num(1), str = Str("x");
    // The 0 does not mean equal here; only the error text shows that the comparison failed.
    EXPECT_EQ(RValue_Compare(&unset, &n, 1e-8), 0);
    EXPECT_NE(errors.Take().find("Cannot compare unset variables"), std::string::npos);
    EXPECT_EQ(RValue_Compare(&n, &unset, 1e-8), 0);
    EXPECT_NE(errors.Take().find("Cannot compare unset variables"), std::string::npos);
    EXPECT_EQ(RValue_Compare(&unset, &unset, 1e-8), 0);
    EXPECT_NE(errors.Take().find("Cannot compare unset variables"), std::string::npos);
    // With a string it is one of the other pairs: no error.
    EXPECT_EQ(RValue_Compare(&str, &unset, 1e-8), 1);
    // Take also clears the text, so the errors read above do not show up here.
    EXPECT_EQ(errors.Take(), "");
    RValue_Free(&str);
}

}  // namespace
