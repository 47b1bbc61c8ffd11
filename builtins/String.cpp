#include "builtins/String.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <new>

#include "core/MemoryManager.h"
#include "builtins/ArrayRange.h"
#include "core/UTF8.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"

uint32_t String_MaxLength = 0x7FFFFFFE;

void String_RefuseLength(uint64_t bytes) {
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    Error_Raise("Memory allocation failed: Attempting to allocate %llu bytes\n", (unsigned long long)bytes);
}

// ---- StringBuffer ----

// The buffer's block begins with room for the string record, so that Finish hands the block over whole: the
// text of the new string lies right after its record (ScriptString_New's layout).
namespace {
constexpr uint64_t kRecordRoom = sizeof(ScriptString);
}

StringBuffer::StringBuffer(uint32_t reserve) {
    if (reserve)
        Reserve(reserve);
}

StringBuffer::~StringBuffer() {
    if (data_)
        MemoryManager::Free(data_ - kRecordRoom);
}

bool StringBuffer::Grow(uint64_t n) {
    if (failed_)
        return false;
    const uint64_t needed = uint64_t(length_) + n + 1; // one byte is kept for the terminator
    if (needed <= capacity_)
        return true;
    if (needed - 1 > String_MaxLength) {
        failed_ = true;
        String_RefuseLength(needed);
        return false;
    }
    uint64_t grown = std::max<uint64_t>(uint64_t(capacity_) * 2, needed);
    grown = std::min<uint64_t>(grown, uint64_t(String_MaxLength) + 1);
    void* block = data_ ? MemoryManager::Realloc(data_ - kRecordRoom, kRecordRoom + grown)
                        : MemoryManager::Alloc(kRecordRoom + grown, __FILE__, __LINE__, false);
    if (!block) {
        failed_ = true;
        // Neither reports on its own; the size reported is the text's.
        if (data_)
            String_RefuseLength(grown);
        else
            MemoryManager::RaiseFailure(grown);
        return false;
    }
    data_ = static_cast<char*>(block) + kRecordRoom;
    capacity_ = uint32_t(grown);
    return true;
}

bool StringBuffer::ReserveHint(uint64_t n) {
    return Reserve(std::min<uint64_t>(n, length_ < String_MaxLength ? String_MaxLength - length_ : 0));
}

bool StringBuffer::Append(const char* bytes, size_t n) {
    if (n == 0)
        return !failed_;
    if (!Reserve(n))
        return false;
    std::memcpy(data_ + length_, bytes, n);
    length_ += uint32_t(n);
    return true;
}

bool StringBuffer::AppendValue(const RValue* value) {
    if (!data_ && !ReserveHint(256))
        return false;
    if (failed_)
        return false;
    // The text buffer grows through the memory manager, so the whole block (record room included) is handed
    // over, with the cursor at the end of the text; the fields are read back even when the conversion raises.
    char* block = data_ - kRecordRoom;
    uint32_t blockBytes = capacity_ + uint32_t(kRecordRoom);
    char* cursor = data_ + length_;
    struct TakeBack {
        StringBuffer* buffer;
        char** block;
        uint32_t* blockBytes;
        char** cursor;
        ~TakeBack() {
            buffer->data_ = *block + kRecordRoom;
            buffer->capacity_ = *blockBytes - uint32_t(kRecordRoom);
            buffer->length_ = uint32_t(*cursor - buffer->data_);
        }
    };
    {
        TakeBack back{this, &block, &blockBytes, &cursor};
        RValue_ToText(&cursor, &block, &blockBytes, value);
    }
    if (length_ > String_MaxLength) {
        failed_ = true;
        String_RefuseLength(uint64_t(length_) + 1);
        return false;
    }
    return true;
}

void StringBuffer::Finish(RValue* result) {
    if (failed_)
        return;
    if (!data_) {
        RValue_SetStringN(result, "", 0);
        return;
    }
    data_[length_] = 0;
    char* block = data_ - kRecordRoom;
    // Small slack is kept: the memory manager rounds small blocks up to their size class anyway.
    if (capacity_ - length_ > 32)
        if (void* cut = MemoryManager::Realloc(block, kRecordRoom + length_ + 1))
            block = static_cast<char*>(cut);
    data_ = nullptr;
    capacity_ = 0;
    const uint32_t length = length_;
    length_ = 0;
    auto* record = reinterpret_cast<ScriptString*>(block);
    record->text = block + kRecordRoom;
    new (&record->refCount) std::atomic<uint32_t>(1);
    record->length = int32_t(length);
    RValue_Free(result);
    result->str = record;
    result->flags = 0;
    result->kind = RVK_String;
}

// ---- searches ----

namespace {

// Texts up to this long are searched by their first byte and a compare (no set-up); longer ones with memmem.
constexpr size_t kShortSearch = 256;

// Whether n bytes at a and b are the same: a short run byte by byte (a candidate usually differs at once),
// a longer one by memcmp.
inline bool SameBytes(const char* a, const char* b, size_t n) {
    if (n > 8)
        return std::memcmp(a, b, n) == 0;
    for (size_t k = 0; k < n; ++k)
        if (a[k] != b[k])
            return false;
    return true;
}

// The first byte offset at or after from where sub's bytes are.
const char* FindBytes(TextView t, TextView sub, size_t from) {
    const size_t room = t.bytes - from;
    if (room > kShortSearch)
        return static_cast<const char*>(memmem(t.text + from, room, sub.text, sub.bytes));
    const char* p = t.text + from;
    const char* last = t.text + t.bytes - sub.bytes; // the last place where sub fits
    const char b0 = sub.text[0], b1 = sub.bytes > 1 ? sub.text[1] : 0;
    if (static_cast<unsigned char>(b0) < 0x80 || sub.bytes == 1) {
        // An ASCII first byte: memchr from candidate to candidate.
        for (; p <= last; ++p) {
            p = static_cast<const char*>(std::memchr(p, b0, size_t(last - p) + 1));
            if (!p)
                return nullptr;
            if (SameBytes(p + 1, sub.text + 1, sub.bytes - 1))
                return p;
        }
        return nullptr;
    }
    // A lead byte is shared by a whole alphabet and matches too often for a call per candidate: a plain loop
    // over the first two bytes instead.
    for (; p <= last; ++p)
        if (p[0] == b0 && p[1] == b1 && SameBytes(p + 2, sub.text + 2, sub.bytes - 2))
            return p;
    return nullptr;
}

} // namespace

size_t String_FindAtStart(TextView t, TextView sub, size_t from) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(t.text);
    // In an aligned text the walk from a byte that is not a continuation byte begins its characters at exactly
    // such bytes; elsewhere a walk from `from` tells the character starts.
    const bool local = t.ascii || (t.aligned && (from >= t.bytes || !UTF8_IsContinuation(s[from])));
    size_t walk = from;
    while (from + sub.bytes <= t.bytes) {
        const char* hit = FindBytes(t, sub, from);
        if (!hit)
            return kTextNone;
        const size_t at = size_t(hit - t.text);
        if (local ? t.ascii || !UTF8_IsContinuation(s[at]) : (walk = UTF8_WalkTo(t.text, walk, at)) == at)
            return at;
        from = at + 1;
    }
    return kTextNone;
}

size_t String_FindLastAtStart(TextView t, TextView sub, size_t last) {
    if (sub.bytes > t.bytes)
        return kTextNone;
    const unsigned char* s = reinterpret_cast<const unsigned char*>(t.text);
    size_t hi = std::min(last, size_t(t.bytes - sub.bytes));
    for (;;) {
        const void* hit = memrchr(t.text, static_cast<unsigned char>(sub.text[0]), hi + 1);
        if (!hit)
            return kTextNone;
        const size_t at = size_t(static_cast<const char*>(hit) - t.text);
        // The backward steps stop at the bytes that are not continuation bytes.
        if (SameBytes(t.text + at, sub.text, sub.bytes) && (t.ascii || !UTF8_IsContinuation(s[at])))
            return at;
        if (at == 0)
            return kTextNone;
        hi = at - 1;
    }
}

namespace {

// The 1-based position of the character at byte offset `at`, counting on from the boundary `base` whose
// position is basePosition.
int32_t PositionOf(TextView t, size_t base, int32_t basePosition, size_t at) {
    return basePosition + int32_t(String_CountChars(t, base, at));
}

// The 1-based position of the byte offset `at` as the searches from the end count it: the bytes before it that
// are not continuation bytes, plus one.
int32_t PositionFromEnd(TextView t, size_t at) {
    return 1 + int32_t(t.ascii ? at : UTF8_LengthN(t.text, at));
}

} // namespace

int32_t String_Pos(TextView sub, TextView t) {
    if (t.bytes < sub.bytes)
        return 0;
    if (sub.bytes == 0)
        return 1;
    const size_t at = String_FindAtStart(t, sub, 0);
    return at == kTextNone ? 0 : PositionOf(t, 0, 1, at);
}

int32_t String_PosExt(TextView sub, TextView t, int32_t start) {
    if (start < 0 || t.bytes < sub.bytes)
        return 0;
    uint32_t walked = 0;
    const size_t from = String_Advance(t, 0, uint32_t(std::max(start, 1) - 1), &walked);
    const int32_t position = int32_t(walked) + 1;
    if (sub.bytes == 0)
        return position;
    const size_t at = String_FindAtStart(t, sub, from);
    return at == kTextNone ? 0 : PositionOf(t, from, position, at);
}

int32_t String_LastPos(TextView sub, TextView t) {
    if (t.bytes < sub.bytes || t.bytes == 0)
        return 0;
    if (sub.bytes == 0)
        return int32_t(String_Length(t));
    const size_t at = String_FindLastAtStart(t, sub, t.bytes);
    return at == kTextNone ? 0 : PositionFromEnd(t, at);
}

int32_t String_LastPosExt(TextView sub, TextView t, int32_t start) {
    if (start < 0 || t.bytes < sub.bytes)
        return 0;
    // Position start cut to 1 .. L + 1 (L + 1 is the end of the text), counted as the steps from the end count.
    const uint32_t skip = uint32_t(std::max(start, 1) - 1);
    uint32_t walked = uint32_t(std::min<size_t>(skip, t.bytes));
    const size_t last = t.ascii ? walked : UTF8_AdvanceStarts(t.text, t.bytes, 0, skip, &walked);
    if (sub.bytes == 0)
        return int32_t(walked) + 1;
    const size_t at = String_FindLastAtStart(t, sub, last);
    return at == kTextNone ? 0 : PositionFromEnd(t, at);
}

int32_t String_Count(TextView sub, TextView t) {
    if (t.bytes == 0)
        return 0;
    if (sub.bytes == 0)
        return int32_t(String_CountChars(t, 0, t.bytes));
    int32_t count = 0;
    for (size_t at = String_FindAtStart(t, sub, 0); at != kTextNone;
         at = String_FindAtStart(t, sub, at + size_t(UTF8_CharLength(t.text + at))))
        ++count;
    return count;
}

// ---- character ranges ----

bool String_CharRange(TextView t, int32_t index, int32_t count, size_t* begin, size_t* end) {
    const int64_t skip = std::max<int64_t>(int64_t(index) - 1, 0);
    uint32_t walked = 0;
    const size_t from = String_Advance(t, 0, uint32_t(skip), &walked);
    if (walked < skip)
        return false;
    *begin = from;
    *end = count > 0 ? String_Advance(t, from, uint32_t(count), nullptr) : from;
    return true;
}

void String_DeleteRange(TextView t, int32_t index, int32_t count, size_t* begin, size_t* end) {
    *begin = *end = 0;
    if (t.bytes == 0)
        return;
    const int64_t length = String_Length(t);
    const int64_t i = index > 0 ? int64_t(index) - 1 : int64_t(index);
    int64_t s = i >= 0 ? std::min(i, length - 1) : std::max(i + length, int64_t(0));
    int64_t k;
    if (count >= 0) {
        k = std::min<int64_t>(count, length - s);
    } else {
        k = std::min<int64_t>(-int64_t(count), s + 1);
        s = s + 1 - k;
    }
    *begin = String_Advance(t, 0, uint32_t(s), nullptr);
    *end = String_Advance(t, *begin, uint32_t(k), nullptr);
}

// ---- case ----

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHigh = 0x8080808080808080ull;

// Eight ASCII bytes with the letters first..first+25 moved by 0x20 (the other case). Every byte is below 0x80,
// so the sums below never carry into the next byte.
inline uint64_t FlipLetters(uint64_t w, unsigned char first) {
    const uint64_t aboveLast = w + (0x7F - (first + 25)) * kOnes;
    const uint64_t atOrAboveFirst = w + (0x80 - first) * kOnes;
    const uint64_t letters = atOrAboveFirst & ~aboveLast & kHigh;
    return w ^ (letters >> 2);
}

// A two-byte character at p that maps to a two-byte character, the common case of non-Latin alphabets: its
// mapping written at o (two bytes). False for any other character (nothing written).
inline bool MapTwoBytes(const uint32_t* table, const unsigned char* p, char* o) {
    const unsigned char c = p[0];
    if (c < 0xC2 || c > 0xDF || !UTF8_IsContinuation(p[1]))
        return false;
    const uint32_t mapped = table[((c & 0x1F) << 6) | (p[1] & 0x3F)];
    if (mapped < 0x80 || mapped >= 0x800)
        return false;
    o[0] = char(0xC0 | (mapped >> 6));
    o[1] = char(0x80 | (mapped & 0x3F));
    return true;
}

bool MapCase(TextView t, StringBuffer* out, bool upper) {
    const uint32_t* table = upper ? UTF8_UpperTable() : UTF8_LowerTable();
    const unsigned char first = upper ? 'a' : 'A';
    const unsigned char* s = reinterpret_cast<const unsigned char*>(t.text);
    // Room for the text as it is and a word more; only mappings to longer encodings ask for more on the way.
    if (!out->ReserveHint(uint64_t(t.bytes) + 8))
        return false;
    char* o = out->End();
    char* limit = out->Limit();
    size_t i = 0;
    while (i < t.bytes) {
        // An ASCII word writes eight bytes, any other step at most four.
        const ptrdiff_t need = i + 8 <= t.bytes ? 8 : 4;
        if (limit - o < need) {
            out->SetEnd(o);
            // Within four bytes of the longest string a step may be refused that would still have fit.
            if (!out->ReserveHint(uint64_t(t.bytes - i) + 8) ||
                (out->Limit() - out->End() < need && !out->Reserve(uint64_t(need))))
                return false;
            o = out->End();
            limit = out->Limit();
        }
        if (i + 8 <= t.bytes) {
            uint64_t w;
            std::memcpy(&w, s + i, 8);
            if (!(w & kHigh)) {
                w = FlipLetters(w, first);
                std::memcpy(o, &w, 8);
                o += 8;
                i += 8;
                continue;
            }
            // Other characters among the eight bytes: the ASCII ones and the two-byte characters that map to
            // two-byte ones are done in a run of their own, each writing as many bytes as it reads, while the
            // room lasts.
            const size_t stop = i + 8;
            while (i < stop && limit - o >= 2) {
                const unsigned char c = s[i];
                if (c < 0x80) {
                    *o++ = char(c >= first && c <= first + 25 ? c ^ 0x20 : c);
                    ++i;
                } else if (MapTwoBytes(table, s + i, o)) {
                    o += 2;
                    i += 2;
                } else {
                    break;
                }
            }
            if (i >= stop || limit - o < 4)
                continue;
        }
        const unsigned char c = s[i];
        if (c < 0x80) {
            *o++ = char(c >= first && c <= first + 25 ? c ^ 0x20 : c);
            ++i;
            continue;
        }
        if (MapTwoBytes(table, s + i, o)) {
            o += 2;
            i += 2;
            continue;
        }
        int32_t length;
        const uint32_t cp = UTF8_DecodeMulti(s + i, &length);
        const uint32_t mapped = cp < kUTF8CaseTableSize ? table[cp] : upper ? UTF8_ToUpper(cp) : UTF8_ToLower(cp);
        if (mapped == cp) {
            // Unchanged characters keep their bytes (a bad byte stays the byte it was).
            for (int32_t k = 0; k < length; ++k)
                *o++ = char(s[i + size_t(k)]);
        } else {
            o += UTF8_Encode(o, mapped);
        }
        i += size_t(length);
    }
    out->SetEnd(o);
    return true;
}

} // namespace

bool String_Lower(TextView t, StringBuffer* out) {
    return MapCase(t, out, false);
}
bool String_Upper(TextView t, StringBuffer* out) {
    return MapCase(t, out, true);
}

// ---- replace ----

bool String_Replace(TextView t, TextView sub, TextView replacement, bool all, StringBuffer* out) {
    if (!out->ReserveHint(std::max<uint32_t>(t.bytes, 256)))
        return false;
    size_t pending = 0;
    if (sub.bytes > 0) {
        for (size_t at = String_FindAtStart(t, sub, 0); at != kTextNone; at = String_FindAtStart(t, sub, pending)) {
            if (!out->Append(t.text + pending, at - pending) || !out->Append(replacement))
                return false;
            pending = at + sub.bytes;
            if (!all)
                break;
        }
    }
    return out->Append(t.text + pending, t.bytes - pending);
}

// ---- trimming ----

size_t String_TrimStartWhite(TextView t) {
    size_t p = 0;
    while (p < t.bytes) {
        int32_t length;
        const uint32_t c = UTF8_DecodeChar(t.text + p, &length);
        if (!UTF8_IsWhitespaceCode(c))
            break;
        p += size_t(length);
    }
    return p;
}

size_t String_TrimEndWhite(TextView t, size_t from) {
    size_t e = t.bytes;
    if (!t.ascii && !t.aligned && !UTF8_IsAligned(t.text + from, t.bytes - from)) {
        // Steps back from the end need not meet the characters of the walk (a stray continuation byte begins
        // one that takes the next byte with it): the walk finds the end of the last one that is not white space.
        size_t kept = from;
        for (size_t p = from; p < t.bytes;) {
            int32_t length;
            const uint32_t c = UTF8_DecodeChar(t.text + p, &length);
            p += size_t(length);
            if (!UTF8_IsWhitespaceCode(c))
                kept = p;
        }
        return kept;
    }
    while (e > from) {
        const size_t q = UTF8_Prev(t.text, e);
        if (!UTF8_IsWhitespace(t.text + q))
            break;
        e = q;
    }
    return e;
}

namespace {

bool AllStrings(const ScriptArray* set) {
    for (int32_t i = 0; i < set->length; ++i)
        if (RValue_GetKind(&set->items[i]) != RVK_String)
            return false;
    return true;
}

TextView ElementText(const ScriptArray* set, int32_t i) {
    const ScriptString* s = set->items[i].str;
    const char* text = ScriptString_Text(s);
    return {text, uint32_t(s && s->length >= 0 && s->text ? uint32_t(s->length) : std::strlen(text))};
}

} // namespace

int64_t String_TrimStartSet(TextView t, const ScriptArray* set, size_t end) {
    if (!set)
        return 0;
    if (!AllStrings(set))
        return -1;
    size_t p = 0;
    for (bool again = true; again;) {
        again = false;
        for (int32_t i = 0; i < set->length; ++i) {
            const TextView e = ElementText(set, i);
            if (e.bytes == 0 || e.bytes > end - p || std::memcmp(t.text + p, e.text, e.bytes) != 0)
                continue;
            p += e.bytes;
            again = true;
            break;
        }
    }
    return int64_t(p);
}

int64_t String_TrimEndSet(TextView t, const ScriptArray* set, size_t from) {
    if (!set)
        return int64_t(t.bytes);
    if (!AllStrings(set))
        return -1;
    size_t e = t.bytes;
    for (bool again = true; again;) {
        again = false;
        for (int32_t i = 0; i < set->length; ++i) {
            const TextView s = ElementText(set, i);
            if (s.bytes == 0 || s.bytes > e - from || std::memcmp(t.text + e - s.bytes, s.text, s.bytes) != 0)
                continue;
            e -= s.bytes;
            again = true;
            break;
        }
    }
    return int64_t(e);
}

// ---- ranges ----

bool String_SelectRange(int64_t n, double offset, double length, int64_t* first, int64_t* count, int32_t* step) {
    const ArrayRange r = ArrayRange_Resolve(offset, length, n);
    if (r.count <= 0)
        return false;
    *first = r.start;
    *count = r.count;
    *step = r.step;
    return true;
}

StringHeldRange::~StringHeldRange() {
    for (RValue& v : copies_)
        RValue_Free(&v);
}

RValue* StringHeldRange::Hold(const ScriptArray* array, int64_t* first, int64_t count, int32_t* step) {
    RValue* items = array->items;
    bool runsCode = false;
    for (int64_t k = 0; k < count && !runsCode; ++k) {
        const uint32_t kind = RValue_GetKind(&items[*first + k * *step]);
        runsCode = kind == RVK_Struct || kind == RVK_Array;
    }
    if (!runsCode)
        return items;
    copies_.resize(size_t(count), RValue_Undefined());
    for (int64_t k = 0; k < count; ++k)
        RValue_Copy(&copies_[size_t(k)], &items[*first + k * *step]);
    *first = 0;
    *step = 1;
    return copies_.data();
}

TextView String_ArgTextOther(RValue* args, int32_t index) {
    const RValue* v = &args[index];
    if (RValue_GetKind(v) == RVK_String) {
        const ScriptString* s = v->str;
        if (!s || !s->text)
            return {"", 0};
        if (s->length < 0)
            return {s->text, uint32_t(std::strlen(s->text))};
        TextView t{s->text, uint32_t(s->length)};
        t.record = s;
        return t;
    }
    const char* text = Arg_GetString(args, index);
    return {text, uint32_t(std::strlen(text))};
}

TextView String_ArgTextIndexed(RValue* args, int32_t index) {
    TextView t = String_ArgText(args, index);
    // Short texts are walked cheaply; a long one is counted once and then known.
    if (t.record && t.bytes >= uint32_t(kScriptStringCountedLength)) {
        const ScriptStringCounts counts = ScriptString_Counts(t.record);
        t.aligned = counts.aligned;
        t.ascii = counts.aligned && counts.length == t.bytes;
    }
    return t;
}
