#include "builtins/StringFormat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/UTF8.h"
#include "script/BuiltinAdd.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"

namespace {

// The index of a placeholder "{digits}" at p (the index in decimal without sign, blanks or leading zeros) and
// its byte length; -1 when p holds none.
int64_t PlaceholderAt(const char* p, const char* end, size_t* length) {
    const char* q = p + 1;
    if (q >= end || *q < '0' || *q > '9')
        return -1;
    if (*q == '0' && q + 1 < end && q[1] != '}')
        return -1;
    int64_t index = 0;
    for (; q < end && *q >= '0' && *q <= '9'; ++q) {
        index = index * 10 + (*q - '0');
        if (index > INT32_MAX)
            return -1;
    }
    if (q >= end || *q != '}')
        return -1;
    *length = size_t(q + 1 - p);
    return index;
}

constexpr uint64_t kPlaceholderHintLimit = 4096;

} // namespace

bool String_FormatPlaceholders(TextView format, const TextView* values, int32_t n, bool unescape, StringBuffer* out) {
    if (n <= 0)
        return out->Append(format);
    // Room for the format and each value once, the usual text, which then needs neither growth nor a cut at
    // the end; past a few kilobytes the buffer grows as it goes (a large value need not be used at all).
    uint64_t hint = format.bytes;
    for (int32_t i = 0; i < n && hint <= kPlaceholderHintLimit; ++i)
        hint += values[i].bytes;
    if (!out->ReserveHint(hint <= kPlaceholderHintLimit ? hint : std::max<uint32_t>(format.bytes, 128)))
        return false;
    const char* text = format.text;
    const char* end = text + format.bytes;
    const char* pending = text;
    const char* walked = text; // a character start at or before p
    // Jump from brace to brace: nothing else can start a placeholder or an escape.
    for (const char* p = text + std::strcspn(text, "{}"); p < end; p += std::strcspn(p, "{}")) {
        // Only a brace where a character begins counts: one that a character's first byte takes with it (in
        // malformed text) is part of that character, and the scan goes on after it.
        const char* start = text + UTF8_WalkTo(text, size_t(walked - text), size_t(p - text));
        walked = start;
        if (start != p) {
            p = start;
            continue;
        }
        size_t length;
        const int64_t index = *p == '{' ? PlaceholderAt(p, end, &length) : -1;
        if (index >= 0 && index < n) {
            if (!out->Append(pending, size_t(p - pending)) || !out->Append(values[index]))
                return false;
            p += length;
            pending = p;
        } else if (unescape && p + 1 < end && p[1] == p[0]) {
            if (!out->Append(pending, size_t(p - pending)) || !out->Push(*p))
                return false;
            p += 2;
            pending = p;
        } else {
            ++p; // a brace is a one-byte character
        }
        walked = p;
    }
    return out->Append(pending, size_t(end - pending));
}

void String_FromValues(RValue* result, int32_t argc, RValue* args, bool unescape) {
    if (argc >= 2 && RValue_GetKind(&args[0]) == RVK_String) {
        const TextView format = String_ArgText(args, 0);
        constexpr int32_t kInline = 8; // a few values keep their texts on the stack
        TextView inlineValues[kInline];
        std::vector<TextView> heapValues;
        TextView* values = inlineValues;
        if (argc - 1 > kInline) {
            heapValues.resize(size_t(argc - 1));
            values = heapValues.data();
        }
        // Field by field: only the text and its length are read.
        for (int32_t i = 1; i < argc; ++i) {
            const TextView t = String_ArgText(args, i);
            values[i - 1].text = t.text;
            values[i - 1].bytes = t.bytes;
        }
        StringBuffer out;
        if (String_FormatPlaceholders(format, values, argc - 1, unescape, &out))
            out.Finish(result);
        return;
    }
    if (argc < 1) {
        RValue_SetStringN(result, "", 0);
        return;
    }
    if (RValue_GetKind(&args[0]) == RVK_String) {
        const TextView t = String_ArgText(args, 0);
        RValue_SetStringN(result, t.text, t.bytes);
        return;
    }
    StringBuffer out;
    if (out.AppendValue(&args[0]))
        out.Finish(result);
}

bool String_FormatNumber(double value, int32_t digits, int32_t decimals, StringBuffer* out) {
    const int64_t d = std::max(digits, 0), k = std::max(decimals, 0);
    const int64_t width = k > 0 ? d + k + 1 : d;
    // A double's exact decimal expansion ends within 1074 places after the point, so the library prints at most
    // that many and every further decimal is a 0 written here: the library's working memory for a precision of
    // millions would be several times the text's size, and its failure would give no text and no report. A
    // NaN or an infinity has no decimals to extend.
    constexpr int64_t kExactDecimals = 1080;
    const int64_t printed = std::isfinite(value) ? std::min(k, kExactDecimals) : k;
    char body[kExactDecimals + 400]; // sign, up to 309 integer digits, the point and the decimals
    const int written = std::snprintf(body, sizeof body, "%.*f", int(std::min(printed, kExactDecimals)), value);
    if (written < 0 || size_t(written) >= sizeof body)
        return false;
    const int64_t zeros = k - printed;
    const int64_t text = int64_t(written) + zeros;
    const int64_t pad = std::max<int64_t>(width - text, 0);
    if (uint64_t(pad + text) > String_MaxLength) {
        String_RefuseLength(uint64_t(pad + text) + 1);
        return false;
    }
    if (!out->Reserve(uint64_t(pad + text)))
        return false;
    char* at = out->Extend(uint32_t(pad + text));
    std::memset(at, ' ', size_t(pad));
    std::memcpy(at + pad, body, size_t(written));
    std::memset(at + pad + written, '0', size_t(zeros));
    return true;
}

namespace {

void F_String(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    String_FromValues(&result, argc, args, true);
}

void F_StringInternal(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    String_FromValues(&result, argc, args, false);
}

void F_StringExt(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (RValue_GetKind(&args[0]) != RVK_String) {
        Error_Raise("string_ext :: argument 0 is not a string");
        return;
    }
    if (RValue_GetKind(&args[1]) != RVK_Array) {
        Error_Raise("string_ext :: argument 1 is not an array");
        return;
    }
    const TextView format = String_ArgText(args, 0);
    const ScriptArray* array = args[1].arr;
    const int32_t n = array ? array->length : 0;
    std::vector<TextView> values(size_t(std::max(n, 0)));
    StringHeldRange held;
    int64_t first = 0;
    int32_t step = 1;
    RValue* items = n > 0 ? held.Hold(array, &first, n, &step) : nullptr;
    for (int32_t i = 0; i < n; ++i)
        values[size_t(i)] = String_ArgText(items, int32_t(first) + i);
    StringBuffer out;
    if (String_FormatPlaceholders(format, values.data(), n, true, &out))
        out.Finish(&result);
}

void F_StringFormat(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    if (RValue_GetKind(&args[0]) == RVK_String) {
        const TextView t = String_ArgText(args, 0);
        RValue_SetStringN(&result, t.text, t.bytes);
        return;
    }
    const double value = Arg_GetReal(args, 0);
    const int32_t digits = Arg_GetInt32(args, 1), decimals = Arg_GetInt32(args, 2);
    StringBuffer out;
    if (String_FormatNumber(value, digits, decimals, &out))
        out.Finish(&result);
}

} // namespace

void StringFormat_Register() {
    Function_Add("string", F_String, -1);
    Function_Add("@@string@@", F_StringInternal, -1);
    Builtin_Add<F_StringExt, 2>("string_ext");
    Builtin_Add<F_StringFormat, 3>("string_format");
}
