#pragma once
// Text parsers shared by the conversions, the operators and the argument accessors.
#include <cstdint>
#if defined(__x86_64__) && defined(__SSE2__)
#include <emmintrin.h>
#endif

// Strict number text: a text reads as a number only when the number runs to its end (option flags bit 31 clear).
extern bool g_StrictNumberText;

// Doubles become integers by truncation toward zero; NaN and out-of-range values give the most negative integer.
inline int64_t Double_Trunc64(double x) {
#if defined(__x86_64__) && defined(__SSE2__)
    // The processor's truncation gives the most negative integer for NaN and out-of-range values itself.
    return _mm_cvttsd_si64(_mm_set_sd(x));
#else
    if (!(x >= -9223372036854775808.0 && x < 9223372036854775808.0)) return INT64_MIN;
    return (int64_t)x;
#endif
}
inline int32_t Double_Trunc32(double x) {
    if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
    return (int32_t)x;
}

// "0x"/"0b" prefixes, '_' separated digit groups, then a strtod reading, then the "ref " form. The output holds
// the value read even when the call fails.
bool Text_ParseNumber(const char* text, double* out);
// As Text_ParseNumber, base 10 without a prefix, the value kept as an int64; no "ref " form.
bool Text_ParseInt64(const char* text, int64_t* out);
// 32-bit form: the first group clamps to the int32 range, and the whole text must always be read.
bool Text_ParseInt32(const char* text, int32_t* out);
// A number (true when > 0.5), else "true"/"false" in any letter case; otherwise fails and leaves out unchanged.
bool Text_ParseBool(const char* text, bool* out);
// Text_ParseBool's tests; when all fail, failed = true and with raise set "unable to convert string" is raised.
bool Text_ToBoolChecked(const char* text, bool raise, bool* failed);
