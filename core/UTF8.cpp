#include "core/UTF8.h"

#include <atomic>
#include <cstdlib>
#include <cwctype>
#include <mutex>

namespace {

constexpr uint64_t kHighBits = 0x8080808080808080ull;
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word walks read the first byte as the lowest");

inline uint64_t Load8(const char* p) {
    uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}

} // namespace

uint32_t UTF8_DecodeMulti(const unsigned char* s, int32_t* length) {
    const uint32_t c = s[0];
    const int32_t n = UTF8_LeadLength(uint8_t(c));
    // The bytes after the first are read up to the terminating 0 byte; those it cuts off read as 0.
    uint32_t b[3] = {0, 0, 0};
    int32_t taken = 1;
    while (taken < n && s[taken] != 0) {
        b[taken - 1] = s[taken] & 0x3Fu;
        ++taken;
    }
    *length = taken;
    if (n == 2)
        return ((c & 0x1F) << 6) | b[0];
    if (n == 3)
        return ((c & 0x0F) << 12) | (b[0] << 6) | b[1];
    return ((c & 0x07) << 18) | (b[0] << 12) | (b[1] << 6) | b[2];
}

int32_t UTF8_Encode(char* out, uint32_t c) {
    unsigned char* o = reinterpret_cast<unsigned char*>(out);
    if (c < 0x80) {
        o[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        o[0] = uint8_t(0xC0 + ((c >> 6) & 0x1F));
        o[1] = uint8_t(0x80 + (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        o[0] = uint8_t(0xE0 + ((c >> 12) & 0x0F));
        o[1] = uint8_t(0x80 + ((c >> 6) & 0x3F));
        o[2] = uint8_t(0x80 + (c & 0x3F));
        return 3;
    }
    o[0] = uint8_t(0xF0 + ((c >> 18) & 0x07));
    o[1] = uint8_t(0x80 + ((c >> 12) & 0x3F));
    o[2] = uint8_t(0x80 + ((c >> 6) & 0x3F));
    o[3] = uint8_t(0x80 + (c & 0x3F));
    return 4;
}

bool UTF8_IsASCII(const char* text, size_t bytes) {
    size_t i = 0;
    for (; i + 8 <= bytes; i += 8)
        if (Load8(text + i) & kHighBits)
            return false;
    for (; i < bytes; ++i)
        if (static_cast<unsigned char>(text[i]) >= 0x80)
            return false;
    return true;
}

size_t UTF8_Advance(const char* text, size_t bytes, size_t from, uint32_t n, uint32_t* walked) {
    size_t i = from;
    uint32_t done = 0;
    while (done < n && i < bytes) {
        while (n - done >= 8 && i + 8 <= bytes && !(Load8(text + i) & kHighBits)) {
            i += 8;
            done += 8;
        }
        if (done >= n || i >= bytes)
            break;
        i += size_t(UTF8_CharLength(text + i));
        ++done;
    }
    if (walked)
        *walked = done;
    return i < bytes ? i : bytes;
}

size_t UTF8_WalkTo(const char* text, size_t from, size_t target) {
    size_t i = from;
    while (i < target) {
        while (i + 8 <= target && !(Load8(text + i) & kHighBits))
            i += 8;
        if (i < target)
            i += size_t(UTF8_CharLength(text + i));
    }
    return i;
}

bool UTF8_IsAligned(const char* text, size_t bytes) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t i = 0;
    while (i < bytes) {
        if (i + 8 <= bytes && !(Load8(text + i) & kHighBits)) {
            i += 8;
            continue;
        }
        if (UTF8_IsContinuation(s[i]))
            return false;
        const int32_t n = UTF8_LeadLength(s[i]);
        // A character cut short by the end of the text still begins where a non-continuation byte stands.
        for (int32_t k = 1; k < n && i + size_t(k) < bytes; ++k)
            if (!UTF8_IsContinuation(s[i + size_t(k)]))
                return false;
        i += size_t(n);
    }
    return true;
}

namespace {

// The number of continuation bytes (10xxxxxx) among the eight bytes of w.
inline uint32_t Continuations(uint64_t w) {
    // A one in the lowest bit of each continuation byte, summed into the top byte by the multiply (the baseline
    // instruction set has no population count, and the library's takes a call).
    return uint32_t((((w & ~(w << 1) & kHighBits) >> 7) * 0x0101010101010101ull) >> 56);
}

} // namespace

uint32_t UTF8_LengthN(const char* text, size_t bytes) {
    size_t i = 0;
    uint32_t n = 0;
    for (; i + 8 <= bytes; i += 8)
        n += 8 - Continuations(Load8(text + i));
    if (i < bytes) {
        // The last bytes: the word that ends with them, the bytes counted already shifted out (the first byte is
        // the lowest on this little-endian platform), or in a word of zeros (no continuation bytes) when the text
        // is shorter than a word.
        const size_t rest = bytes - i;
        uint64_t w = 0;
        if (bytes >= 8)
            w = Load8(text + bytes - 8) >> (8 * (8 - rest));
        else
            for (size_t k = i; k < bytes; ++k)
                w = w << 8 | static_cast<unsigned char>(text[k]);
        n += uint32_t(rest) - Continuations(w);
    }
    return n;
}

size_t UTF8_AdvanceStarts(const char* text, size_t bytes, size_t from, uint32_t n, uint32_t* walked) {
    size_t i = from;
    uint32_t done = 0;
    // Whole words while all their starts are among the n to pass (the stop is the start after them).
    while (i + 8 <= bytes) {
        const uint32_t starts = 8 - Continuations(Load8(text + i));
        if (done + starts > n)
            break;
        done += starts;
        i += 8;
    }
    for (; i < bytes; ++i) {
        if (UTF8_IsContinuation(static_cast<unsigned char>(text[i])))
            continue;
        if (done == n)
            break;
        ++done;
    }
    if (walked)
        *walked = done;
    return i;
}

size_t UTF8_Prev(const char* text, size_t pos) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    size_t q = pos - 1;
    while (q > 0 && UTF8_IsContinuation(s[q]))
        --q;
    return q;
}

const char* UTF8_ReverseFind(const char* text, char a, char b) {
    // A backward walk stops at every ASCII byte; only the bytes themselves are matched.
    for (const char* p = text + std::strlen(text); p != text;) {
        --p;
        if (*p == a || *p == b)
            return p;
    }
    return nullptr;
}

namespace {

// The mappings of the code points below 0x800 (one or two bytes), looked up instead of asked of the standard
// library each time. They are made for the character-type locale in force (told apart by its longest
// multi-byte character, which start-up's UTF-8 locale changes) and made again when that changes.
constexpr uint32_t kCaseTableSize = kUTF8CaseTableSize;
struct CaseTables {
    std::atomic<size_t> madeFor{0};
    std::mutex making;
    uint32_t lower[kCaseTableSize];
    uint32_t upper[kCaseTableSize];
};
CaseTables g_Case;

uint32_t LibraryLower(uint32_t c) {
    return std::iswupper(wint_t(c)) ? uint32_t(std::towlower(wint_t(c))) : c;
}
uint32_t LibraryUpper(uint32_t c) {
    return std::iswlower(wint_t(c)) ? uint32_t(std::towupper(wint_t(c))) : c;
}

const CaseTables& Cases() {
    const size_t locale = MB_CUR_MAX;
    if (g_Case.madeFor.load(std::memory_order_acquire) != locale) {
        std::lock_guard<std::mutex> lock(g_Case.making);
        if (g_Case.madeFor.load(std::memory_order_relaxed) != locale) {
            for (uint32_t c = 0; c < kCaseTableSize; ++c) {
                g_Case.lower[c] = c < 0x80 ? (c >= 'A' && c <= 'Z' ? c + 32 : c) : LibraryLower(c);
                g_Case.upper[c] = c < 0x80 ? (c >= 'a' && c <= 'z' ? c - 32 : c) : LibraryUpper(c);
            }
            g_Case.madeFor.store(locale, std::memory_order_release);
        }
    }
    return g_Case;
}

} // namespace

const uint32_t* UTF8_LowerTable() {
    return Cases().lower;
}
const uint32_t* UTF8_UpperTable() {
    return Cases().upper;
}

uint32_t UTF8_ToLower(uint32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c < kCaseTableSize)
        return Cases().lower[c];
    return c > 0xFFFF ? c : LibraryLower(c);
}

uint32_t UTF8_ToUpper(uint32_t c) {
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 32 : c;
    if (c < kCaseTableSize)
        return Cases().upper[c];
    return c > 0xFFFF ? c : LibraryUpper(c);
}

int32_t UTF8_Compare(const char* a, const char* b) {
    uint32_t ca, cb;
    do {
        ca = UTF8_DecodeNext(&a);
        cb = UTF8_DecodeNext(&b);
    } while (ca != 0 && UTF8_ToLower(ca) == UTF8_ToLower(cb));
    return int32_t(ca - cb);
}

int32_t UTF8_CompareN(const char* a, const char* b, int32_t n) {
    uint32_t ca, cb;
    do {
        ca = UTF8_DecodeNext(&a);
        cb = UTF8_DecodeNext(&b);
        --n;
    } while (ca == cb && n > 0 && ca != 0);
    return int32_t(ca - cb);
}

bool UTF8_IsWhitespaceCode(uint32_t c) {
    if (c <= 0x20)
        return c == 0x20 || (c >= 9 && c <= 13);
    if (c < 0x85)
        return false;
    switch (c) {
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x180E:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x2060:
    case 0x3000:
    case 0xFEFF:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200D;
    }
}
