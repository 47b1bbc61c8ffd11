/*
 * Gives a three-way result for two script values by running their kinds through a chain of tests,
 * where the first rule that fits returns. Pairs of numbers and bools come first, then unset
 * values, mixed numeric kinds, strings, arrays, pointers and undefined, with a catch-all at the
 * end. Small helpers hold the arithmetic: reals compare within epsilon, integers by the sign of a
 * wrapping difference. Later tests rely on earlier ones having taken their pairs, so the order of
 * the chain is part of the result.
 */
#include "ds/RValueCompare.h"

#include <cmath>
#include <cstring>

#include "script/Error.h"
#include "script/ScriptString.h"
#include "script/TextParse.h"

namespace {

// Kinds that an unset value may not be compared with.
constexpr uint32_t kUnsetComparable = (1u << RVK_Number) | (1u << RVK_Array) | (1u << RVK_Struct) |
                                      (1u << RVK_Int32) | (1u << RVK_Int64) | (1u << RVK_Bool) | (1u << RVK_Ref);
// Kinds an array compares greater than (and that compare greater than an array), and that undefined is
// unordered with.
constexpr uint32_t kScalarOrStruct = (1u << RVK_Number) | (1u << RVK_Struct) | (1u << RVK_Int32) |
                                     (1u << RVK_Int64) | (1u << RVK_Bool) | (1u << RVK_Ref);

// The range test keeps the shift within the 32-bit mask; a larger kind belongs to no set.
inline bool In(uint32_t kind, uint32_t set) { return kind < 32 && ((set >> kind) & 1); }
inline bool NumberOrBool(uint32_t k) { return k == RVK_Number || k == RVK_Bool; }
// An int32, or a ref taken as its low 32 bits.
inline bool Int32Like(uint32_t k) { return k == RVK_Int32 || k == RVK_Ref; }

inline int32_t Sign(int64_t d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }
// Signs of differences that wrap in 32 and 64 bits.
inline int32_t Diff32(int32_t a, int32_t b) { return Sign(int32_t(uint32_t(a) - uint32_t(b))); }
// The sign follows numeric order only while the true difference fits: INT64_MIN against 1 wraps to
// INT64_MAX and gives 1.
inline int32_t Diff64(int64_t a, int64_t b) { return Sign(int64_t(uint64_t(a) - uint64_t(b))); }

// Infinity minus itself is NaN, so that case becomes a zero difference before the NaN test; only a
// NaN operand ends as unordered.
int32_t RealRule(double a, double b, double epsilon) {
    double d = a - b;
    if (std::isnan(d) && std::isinf(a) && std::isinf(b)) d = 0.0;  // the same infinity twice
    if (std::isnan(d)) return kCompareUnordered;
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// Numbers against 32-bit integers compare in single precision; a NaN difference gives 1.
int32_t FloatRule(float a, float b, double epsilon) {
    float d = a - b;
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

int32_t DoubleRule(double a, double b, double epsilon) {
    double d = a - b;
    if (std::fabs(d) <= epsilon) return 0;
    return d < 0 ? -1 : 1;
}

// The text of a string value, or null when it has none.
inline const char* TextOf(const RValue* v) { return v->str ? v->str->text : nullptr; }

int32_t CompareStrings(const RValue* a, const RValue* b) {
    if (a->str == b->str) return 0;
    const char* ta = TextOf(a);
    const char* tb = TextOf(b);
    // A missing text equals an empty one; against a non-empty text it gives 1 whichever side it is
    // on.
    if (ta == nullptr || tb == nullptr) {
        const char* other = ta ? ta : tb;
        return (other == nullptr || *other == '\0') ? 0 : 1;
    }
    const auto* pa = reinterpret_cast<const unsigned char*>(ta);
    const auto* pb = reinterpret_cast<const unsigned char*>(tb);
    while (*pa == *pb) {
        if (*pa == 0) return 0;
        ++pa;
        ++pb;
    }
    // Bytes compare unsigned, so 0x80 and above sort after ASCII, and a prefix sorts first because
    // its NUL is the smaller byte.
    return *pa < *pb ? -1 : 1;
}

// A string against a non-string; swapped means the string is b. Returns 2 when the pair is not of this family.
int32_t CompareStringWith(const RValue* s, const RValue* other, bool swapped, double epsilon) {
    const char* text = TextOf(s);
    const char* t = text ? text : "";
    const uint32_t k = RValue_GetKind(other);
    if (k == RVK_Number) {
        double parsed;
        if (!Text_ParseNumber(t, &parsed)) return 1;
        // Swapping the operands back keeps the sign relative to the caller's a and b.
        return swapped ? RealRule(other->real, parsed, epsilon) : RealRule(parsed, other->real, epsilon);
    }
    if (Int32Like(k)) {
        int64_t parsed;
        if (!Text_ParseInt64(t, &parsed)) return 1;
        // Only the low 32 bits count: a parsed 4294967297 equals an int32 of 1.
        const int32_t low = int32_t(uint32_t(uint64_t(parsed)));
        return swapped ? Diff32(other->i32, low) : Diff32(low, other->i32);
    }
    if (k == RVK_Int64) {
        int64_t parsed;
        if (!Text_ParseInt64(t, &parsed)) return 1;
        return swapped ? Diff64(other->i64, parsed) : Diff64(parsed, other->i64);
    }
    if (k == RVK_Bool) {
        bool failed = false;
        const int32_t parsed = Text_ToBoolChecked(t, false, &failed) ? 1 : 0;
        if (failed) return 1;
        const int32_t truncated = Double_Trunc32(other->real);
        return swapped ? Diff32(truncated, parsed) : Diff32(parsed, truncated);
    }
    return 2;
}

}  // namespace

int32_t RValue_Compare(const RValue* a, const RValue* b, double epsilon) {
    const uint32_t ka = RValue_GetKind(a);
    const uint32_t kb = RValue_GetKind(b);

    if (NumberOrBool(ka) && NumberOrBool(kb)) return RealRule(a->real, b->real, epsilon);

    // Strings, pointers and undefined are not in the set, so an unset value beside one of them
    // raises nothing and ends at the final return with 1.
    if ((ka == RVK_Unset && (kb == RVK_Unset || In(kb, kUnsetComparable))) ||
        (kb == RVK_Unset && In(ka, kUnsetComparable))) {
        Error_Raise("Cannot compare unset variables");
        return 0;
    }

    if (ka == RVK_Number && Int32Like(kb)) return FloatRule(float(a->real), float(b->i32), epsilon);
    if (Int32Like(ka) && kb == RVK_Number) return FloatRule(float(a->i32), float(b->real), epsilon);
    if (ka == RVK_Number && kb == RVK_Int64) return DoubleRule(a->real, double(b->i64), epsilon);
    if (ka == RVK_Int64 && kb == RVK_Number) return DoubleRule(double(a->i64), b->real, epsilon);

    // Must precede the Int32Like test, which would compare only the low halves of two refs.
    if (ka == RVK_Ref && kb == RVK_Ref) return Diff64(int64_t(a->bits), int64_t(b->bits));
    if (Int32Like(ka) && Int32Like(kb)) return Diff32(a->i32, b->i32);
    // At least one side is an int64 here; the other is sign-extended from its low 32 bits.
    if ((Int32Like(ka) || ka == RVK_Int64) && (Int32Like(kb) || kb == RVK_Int64)) {
        const int64_t x = ka == RVK_Int64 ? a->i64 : int64_t(a->i32);
        const int64_t y = kb == RVK_Int64 ? b->i64 : int64_t(b->i32);
        return Diff64(x, y);
    }
    if (ka == RVK_Bool && Int32Like(kb)) return Diff32(Double_Trunc32(a->real), b->i32);
    if (Int32Like(ka) && kb == RVK_Bool) return Diff32(a->i32, Double_Trunc32(b->real));
    if (ka == RVK_Bool && kb == RVK_Int64) return Diff64(Double_Trunc64(a->real), b->i64);
    if (ka == RVK_Int64 && kb == RVK_Bool) return Diff64(a->i64, Double_Trunc64(b->real));

    if (ka == RVK_String && kb == RVK_String) return CompareStrings(a, b);
    if (ka == RVK_String) {
        int32_t r = CompareStringWith(a, b, false, epsilon);
        if (r != 2) return r;
    } else if (kb == RVK_String) {
        int32_t r = CompareStringWith(b, a, true, epsilon);
        if (r != 2) return r;
    }

    // Arrays compare by identity, not contents: different arrays give 1 in both orders, and so do
    // two null ones.
    if (ka == RVK_Array && kb == RVK_Array) return (a->arr == b->arr && a->arr != nullptr) ? 0 : 1;
    if (ka == RVK_Array && kb == RVK_Undefined) return a->arr != nullptr ? 1 : 0;
    if (ka == RVK_Undefined && kb == RVK_Array) return b->arr != nullptr ? 1 : 0;
    if ((ka == RVK_Array && In(kb, kScalarOrStruct)) || (kb == RVK_Array && In(ka, kScalarOrStruct))) return 1;

    if ((ka == RVK_Ptr && kb == RVK_Ptr) || (ka == RVK_Struct && kb == RVK_Struct)) {
        if (a->ptr == b->ptr) return 0;
        // Addresses order in reverse: 0x1000 against 0x2000 gives 1.
        return reinterpret_cast<uintptr_t>(a->ptr) < reinterpret_cast<uintptr_t>(b->ptr) ? 1 : -1;
    }
    if (ka == RVK_Undefined && kb == RVK_Undefined) return 0;
    if ((ka == RVK_Undefined && In(kb, kScalarOrStruct)) || (kb == RVK_Undefined && In(ka, kScalarOrStruct)))
        return kCompareUnordered;

    // Takes the pairs no rule claimed. A number against a pointer gives -1 and the reverse gives
    // 1, but a string and an array give 1 both ways.
    return ka != RVK_Number ? 1 : -1;
}
