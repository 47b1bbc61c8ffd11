/*
 * Converts between script values and text or numbers. Going to text, a double is split into its
 * shortest digits and a decimal exponent, which are then laid out in fixed or exponential
 * notation. Going to a number, white space is skipped, one hexadecimal, infinite or decimal form
 * is read, and anything left over makes the result NaN. The two value conversions choose by kind
 * and send structs through F_JS_ToPrimitive first, converting the primitive by a second call to
 * themselves.
 */
#include "script/NumberFormat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/UTF8.h"
#include "script/ObjectModel.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/ScriptHost.h"
#include "script/Unicode.h"

// The value is 0.DIGITS times 10^n. With digits "15", n = 1 gives "1.5", n = -5 gives "0.0000015",
// n = 22 gives 22 characters ending in zeros, and n = 23 gives "1.5e+22". The length is worked out
// before anything is written, so a null return leaves out untouched.
char* Number_FormatDigits(char* out, const char* digits, const char* end, int32_t n, bool negative) {
    const int k = (int)(end - digits);
    if (k <= 0 || k + 6 > kNumberTextSize) return nullptr;
    const bool fixed = n > -6 && n <= k + 20;
    char exponent[16];
    int exponentLength = 0;
    int length = negative ? 1 : 0;
    if (fixed) {
        // Three shapes: "0." with -n zeros and k digits; k digits and a point; or n characters,
        // zeros filling up after the digits.
        length += n <= 0 ? 2 - n + k : (n < k ? k + 1 : n);
    } else {
        // Only the magnitude of the exponent is written here; its sign follows the 'e' below.
        auto r = std::to_chars(exponent, exponent + sizeof exponent, n - 1 < 0 ? 1 - n : n - 1);
        exponentLength = (int)(r.ptr - exponent);
        length += 1 + (k > 1 ? k : 0) + 2 + exponentLength;
    }
    if (length >= kNumberTextSize) return nullptr;  // the text and its NUL must fit

    char* p = out;
    if (negative) *p++ = '-';
    if (fixed && n <= 0) {
        *p++ = '0';
        *p++ = '.';
        memset(p, '0', (size_t)-n);
        p += -n;
        memcpy(p, digits, (size_t)k);
        p += k;
    } else if (fixed) {
        int before = n < k ? n : k;
        memcpy(p, digits, (size_t)before);
        p += before;
        if (n < k) {
            *p++ = '.';
            memcpy(p, digits + n, (size_t)(k - n));
            p += k - n;
        } else {
            memset(p, '0', (size_t)(n - k));
            p += n - k;
        }
    } else {
        *p++ = digits[0];
        if (k > 1) {
            *p++ = '.';
            memcpy(p, digits + 1, (size_t)(k - 1));
            p += k - 1;
        }
        *p++ = 'e';
        *p++ = n - 1 < 0 ? '-' : '+';
        memcpy(p, exponent, (size_t)exponentLength);
        p += exponentLength;
    }
    *p = '\0';
    return out;
}

int Number_ToText(double x, char* out) {
    const char* fixed = nullptr;
    // NaN, the infinities and zero have no digits to lay out. Negative zero also compares equal to
    // 0, so it loses its sign.
    if (std::isnan(x)) fixed = "NaN";
    else if (std::isinf(x)) fixed = x > 0 ? "Infinity" : "-Infinity";
    else if (x == 0) fixed = "0";
    if (fixed) {
        strcpy(out, fixed);
        return (int)strlen(fixed);
    }
    // Shortest round-trip digits in scientific form: d[.ddd]e(+|-)xx.
    char sci[64];
    // The sign is left out here and handed to Number_FormatDigits separately, so sci starts with a
    // digit.
    auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(x), std::chars_format::scientific);
    *r.ptr = '\0';
    char digits[32];
    int k = 0;
    const char* p = sci;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits[k++] = *p;
    int exponent = 0;
    // from_chars accepts a minus but no plus, so a plus is stepped over. For 123.45 the text is
    // 1.2345e+02: the digits are "12345", the exponent 2, and the point goes after position 2 + 1
    // = 3.
    std::from_chars(p + 1 + (p[1] == '+'), r.ptr, exponent);
    if (!Number_FormatDigits(out, digits, digits + k, exponent + 1, x < 0)) {
        out[0] = '\0';
        return 0;
    }
    return (int)strlen(out);
}

namespace {

// Decodes whole UTF-8 characters, as white space may take several bytes. Stops at the terminating
// NUL at the latest.
const char* SkipWhiteSpace(const char* s) {
    while (*s) {
        int32_t len = 0;
        uint32_t cp = UTF8_DecodeChar(s, &len);
        if (!JS_IsWhiteSpace(cp)) break;
        s += len;
    }
    return s;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Length of a decimal number (sign, digits, fraction, exponent) at s; 0 when there is none. Only this form is
// read, so "inf", "nan" and hexadecimal floats are not numbers here.
size_t DecimalLength(const char* s) {
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    size_t digits = 0;
    while (s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (s[i] == '.') {
        ++i;
        while (s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    // Digits on either side of the point count together, so "5." and ".5" are numbers while "."
    // and "+" are not.
    if (digits == 0) return 0;
    if (s[i] == 'e' || s[i] == 'E') {
        // The exponent is taken only when a digit follows. In "1e+" the length stays 1, and the
        // caller then finds "e+" left over and gives NaN.
        size_t j = i + 1;
        if (s[j] == '+' || s[j] == '-') ++j;
        if (s[j] >= '0' && s[j] <= '9') {
            while (s[j] >= '0' && s[j] <= '9') ++j;
            i = j;
        }
    }
    return i;
}

}  // namespace

// Empty or blank text gives 0. A sign before "0x" is not hexadecimal: of "-0x10" the decimal form
// takes "-0", and the remaining "x10" makes it NaN.
bool Number_ParseText(const char* text, bool keep64, double* d, int64_t* i64) {
    *d = 0;
    if (!text || !*text) return false;
    const char* s = SkipWhiteSpace(text);
    if (!*s) return false;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        const char* q = s + 2;
        uint64_t v = 0;
        while (HexDigit(*q) >= 0) v = v * 16 + (uint64_t)HexDigit(*q++);
        // At least one hexadecimal digit is required, and only white space may follow.
        if (q == s + 2 || *SkipWhiteSpace(q)) {
            *d = NAN;
            return false;
        }
        // Without keep64, 0x7FFFFFFF is still stored as a double, while 0x80000000 comes back as
        // the int64 2147483648.
        if (keep64 || v > (uint64_t)INT32_MAX) {
            *i64 = (int64_t)v;
            return true;
        }
        *d = (double)v;
        return false;
    }
    double value = NAN;
    // If no form matches, rest stays at the non-blank start, so the last test yields NaN.
    const char* rest = s;
    if (strncmp(s, "Infinity", 8) == 0) value = INFINITY, rest = s + 8;
    else if (strncmp(s, "+Infinity", 9) == 0) value = INFINITY, rest = s + 9;
    else if (strncmp(s, "-Infinity", 9) == 0) value = -INFINITY, rest = s + 9;
    else if (size_t n = DecimalLength(s)) {
        // strtod sees a copy of exactly n characters, so it cannot read past the form that
        // DecimalLength accepted. Longer numbers use a heap string.
        char buffer[kNumberTextSize];
        if (n < sizeof buffer) {
            memcpy(buffer, s, n);
            buffer[n] = '\0';
            value = strtod(buffer, nullptr);
        } else {
            std::string copy(s, n);
            value = strtod(copy.c_str(), nullptr);
        }
        rest = s + n;
    }
    *d = *SkipWhiteSpace(rest) ? NAN : value;
    return false;
}

// result is released before value is read, so it must already hold a valid RValue and must not be
// the same one as value. After a failure it stays unset.
int JS_ToString(RValue* result, RValue* value) {
    RValue_Free(result);
    *result = RValue_Unset();
    const char* text = nullptr;
    char number[kNumberTextSize];
    switch (RValue_GetKind(value)) {
        case RVK_Number:
            Number_ToText(value->real, number);
            text = number;
            break;
        case RVK_Int32:
        case RVK_Ref:
            Number_ToText((double)value->i32, number);
            text = number;
            break;
        case RVK_Int64:
            // The text is that of the nearest double, so beyond 2^53 it may differ from the
            // integer in its last digits.
            Number_ToText((double)value->i64, number);
            text = number;
            break;
        case RVK_String:
            RValue_Copy(result, value);
            return JS_Done;
        case RVK_Undefined:
            text = "undefined";
            break;
        case RVK_Null:
            text = "null";
            break;
        case RVK_Bool:
            text = value->real != 0.0 ? "true" : "false";
            break;
        case RVK_Struct: {
            RValue primitive = RValue_Unset();
            int status = F_JS_ToPrimitive(&primitive, value, kPrimitiveHint_String);
            if (status == JS_ExceptionPending) {
                RValue_Free(&primitive);
                return status;
            }
            if (status != JS_Done) {
                RValue_Free(&primitive);
                return status;
            }
            // A primitive that is still a struct is refused, which also keeps the recursion to one
            // level.
            status = RValue_GetKind(&primitive) == RVK_Struct ? JS_PrimitiveFailed : JS_ToString(result, &primitive);
            RValue_Free(&primitive);
            return status;
        }
        default:
            text = "[[unknown]]";
            break;
    }
    RValue_InitString(result, text);
    return JS_Done;
}

int JS_ToNumber(RValue* result, RValue* value, bool keep64) {
    switch (RValue_GetKind(value)) {
        case RVK_Number:
        case RVK_Bool:
            RValue_SetReal(result, value->real);
            return JS_Done;
        case RVK_Int32:
        case RVK_Ref:
            RValue_SetReal(result, (double)value->i32);
            return JS_Done;
        case RVK_Int64:
            RValue_SetReal(result, (double)value->i64);
            return JS_Done;
        // Undefined gives 0 here, where ECMAScript has NaN.
        case RVK_Undefined:
        case RVK_Null:
            RValue_SetReal(result, 0);
            return JS_Done;
        case RVK_String: {
            double d = 0;
            int64_t i = 0;
            if (Number_ParseText(ScriptString_Text(value->str), keep64, &d, &i))
                RValue_SetInt64(result, i);
            else
                RValue_SetReal(result, d);
            return JS_Done;
        }
        case RVK_Struct: {
            ScriptObject* obj = value->obj;
            if (!obj) {
                RValue_SetReal(result, 0);
                return JS_Done;
            }
            // Instances convert to their id from the host and never reach F_JS_ToPrimitive;
            // without the host's function the number is -4.
            if (obj->objectKind == kObjectKind_Instance) {
                RValue_SetReal(result, g_ScriptHost.instanceId ? (double)g_ScriptHost.instanceId(obj) : -4.0);
                return JS_Done;
            }
            RValue primitive = RValue_Unset();
            int status = F_JS_ToPrimitive(&primitive, value, kPrimitiveHint_Number);
            if (status == JS_Done)
                status = RValue_GetKind(&primitive) == RVK_Struct ? JS_PrimitiveFailed
                                                                  : JS_ToNumber(result, &primitive, keep64);
            RValue_Free(&primitive);
            return status;
        }
        default:
            // result is not written here, so the caller must have set it beforehand.
            return JS_Done;
    }
}
