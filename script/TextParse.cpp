/*
 * Turns script text into doubles, integers and booleans. A "0x" or "0b" prefix picks the base, a C
 * library reader takes the first run of characters, and integer readings then join further '_'
 * groups. Accept judges the stopping point: g_StrictNumberText governs the double and int64 forms,
 * while the int32 form must reach the terminator regardless. The boolean readers try a number
 * first and the words after it.
 */
#include "script/TextParse.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "script/Error.h"

bool g_StrictNumberText = true;

namespace {

bool StartsGroup(char c, int base) {
    if (base == 2) return c == '0' || c == '1';
    if (base == 16) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
    return c >= '0' && c <= '9';
}

// Reads the first group at p with strtoull, then every '_'-separated group after it. Returns where reading
// stopped and sets *read when the first group read at least one character.
const char* ReadGroupsU64(const char* p, int base, uint64_t* value, bool* read) {
    char* end = nullptr;
    uint64_t v = strtoull(p, &end, base);
    *read = end != p;
    while (*read && *end == '_') {
        while (*end == '_') ++end;
        // The underscores are already skipped here, so "12_" stops at the terminator and still
        // passes the strict test, while "12_x" stops at the x and fails it.
        if (!StartsGroup(*end, base)) break;
        const char* start = end;
        uint64_t group = strtoull(start, &end, base);
        // The scale follows the number of characters in the group, not a fixed three: "1_000"
        // gives 1 * 1000 + 0 and "1_5" gives 1 * 10 + 5 = 15.
        int64_t scale = Double_Trunc64(std::pow((double)base, (double)(end - start)));
        v = v * (uint64_t)scale + group;
    }
    *value = v;
    return end;
}

int32_t ClampToInt32(long long v) {
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return (int32_t)v;
}

// Only lowercase prefixes count. The second character is read only after a leading '0', so an
// empty text is never read past its terminator.
int PrefixBase(const char* text) {
    if (text[0] == '0' && text[1] == 'x') return 16;
    if (text[0] == '0' && text[1] == 'b') return 2;
    return 0;
}

bool Accept(bool read, const char* end, bool strict) { return read && (!strict || *end == '\0'); }

}  // namespace

bool Text_ParseNumber(const char* text, double* out) {
    if (!text) text = "";
    if (int base = PrefixBase(text)) {
        uint64_t v = 0;
        bool read = false;
        const char* end = ReadGroupsU64(text + 2, base, &v, &read);
        *out = (double)v;
        return Accept(read, end, g_StrictNumberText);
    }
    char* end = nullptr;
    *out = strtod(text, &end);
    if (end != text) return Accept(true, end, g_StrictNumberText);
    // Reached only when strtod read nothing, so "ref 12" gives 12; with no digits after "ref " the
    // output is 0 and the call fails.
    if (strncmp(text, "ref ", 4) == 0) {
        *out = strtod(text + 4, &end);
        return Accept(end != text + 4, end, g_StrictNumberText);
    }
    return false;
}

bool Text_ParseInt64(const char* text, int64_t* out) {
    if (!text) text = "";
    int base = PrefixBase(text);
    const char* start = base ? text + 2 : text;
    uint64_t v = 0;
    bool read = false;
    const char* end = ReadGroupsU64(start, base ? base : 10, &v, &read);
    *out = (int64_t)v;
    return Accept(read, end, g_StrictNumberText);
}

bool Text_ParseInt32(const char* text, int32_t* out) {
    if (!text) text = "";
    int base = PrefixBase(text);
    if (!base) base = 10;
    const char* p = base == 10 ? text : text + 2;
    char* end = nullptr;
    // strtoll saturates at the int64 limits and the clamp narrows that, so 3000000000 becomes
    // 2147483647.
    int32_t v = ClampToInt32(strtoll(p, &end, base));
    bool read = end != p;
    while (read && *end == '_') {
        while (*end == '_') ++end;
        if (!StartsGroup(*end, base)) break;
        const char* start = end;
        int32_t group = ClampToInt32(strtoll(start, &end, base));
        // The product is formed as a double and truncated; one outside the int32 range becomes
        // INT32_MIN. The addition below is unsigned so that it wraps instead of overflowing a
        // signed value.
        int32_t scaled = Double_Trunc32(std::pow((double)base, (double)(end - start)) * (double)v);
        v = (int32_t)((uint32_t)scaled + (uint32_t)group);
    }
    *out = v;
    return Accept(read, end, true);
}

namespace {

// Shared by Text_ParseBool and Text_ToBoolChecked: 1 true, 0 false, -1 not a boolean text.
int ReadBool(const char* text) {
    double d = 0;
    if (Text_ParseNumber(text, &d)) return d > 0.5 ? 1 : 0;
    // The number reader takes null as an empty text, but strcasecmp must not receive null.
    if (!text) return -1;
    if (strcasecmp(text, "true") == 0) return 1;
    if (strcasecmp(text, "false") == 0) return 0;
    return -1;
}

}  // namespace

bool Text_ParseBool(const char* text, bool* out) {
    int r = ReadBool(text);
    if (r < 0) return false;
    *out = r == 1;
    return true;
}

bool Text_ToBoolChecked(const char* text, bool raise, bool* failed) {
    *failed = false;
    int r = ReadBool(text);
    if (r >= 0) return r == 1;
    *failed = true;
    if (raise) Error_Raise("unable to convert string \"%s\" to bool", text ? text : "");
    return false;
}
