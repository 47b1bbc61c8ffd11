#pragma once
// Operations on UTF-8 texts that the string built-ins are made of: searches, character ranges, case mapping,
// trimming, replacing, and the growable buffer that new string texts are built in. Positions that scripts see
// count characters from 1 (see core/UTF8.h for what a character is); matching is byte for byte and a match
// counts only where a character begins: where a forward walk from the start of the text begins one, or, for the
// searches from the end, at a byte that is not a continuation byte.
//
//   TextView text{"abcb", 4}, b{"b", 1};
//   String_Pos(b, text);          // 2
//   String_LastPos(b, text);      // 4
//
// Texts are NUL-terminated at text[bytes]. A long string's text is known to be ASCII or aligned once its
// record's counts are kept (ScriptString_Counts), and positions in it are then found without a walk.
// Nothing here raises errors except StringBuffer, which reports a text longer than String_MaxLength as a
// failed allocation before it allocates.
#include <cstddef>
#include <cstdint>
#include <vector>

struct RValue;
struct ScriptString;
struct ScriptArray;

struct TextView {
    const char* text; // NUL-terminated at text[bytes]
    uint32_t bytes;
    bool ascii = false;                   // known to begin a character at every byte: positions are byte offsets
    bool aligned = false;                 // known to be aligned (UTF8_IsAligned): positions are counts of the
                                          // bytes that are not continuation bytes
    const ScriptString* record = nullptr; // the string it is the text of, when there is one
};

// The byte offset n characters on from the boundary `from` (stopping at the end), and the characters walked;
// over text known to be ASCII without looking at it.
inline size_t String_Advance(TextView t, size_t from, uint32_t n, uint32_t* walked);
// The number of characters a walk from the boundary `from` begins before `to`.
inline uint32_t String_CountChars(TextView t, size_t from, size_t to);
// The length in code points of the whole text: its bytes that are not continuation bytes (kept with a long
// string's record once counted). Inline: string_length's count of a short text is the register form's hot path.
inline uint32_t String_Length(TextView t);

// The longest text a string may hold (its length field is a signed 32-bit count). Test tooling may lower it so
// that arbitrary inputs cannot ask for gigabytes.
extern uint32_t String_MaxLength;
// Raises the failed-allocation error for a text of that many bytes (after the memory report); a request above
// String_MaxLength is refused this way before anything is allocated.
void String_RefuseLength(uint64_t bytes);

// A text built in a block of the memory manager, handed to a new string record at the end.
class StringBuffer {
  public:
    explicit StringBuffer(uint32_t reserve = 0);
    ~StringBuffer();
    StringBuffer(const StringBuffer&) = delete;
    StringBuffer& operator=(const StringBuffer&) = delete;

    // Makes room for n more bytes (growing to twice the capacity, or to what is needed); false, after the
    // failed-allocation error, when the text would pass String_MaxLength or the memory manager refuses.
    bool Reserve(uint64_t n) { return (uint64_t(length_) + n < capacity_ && !failed_) || Grow(n); }
    // Reserve for a size hint: at most what String_MaxLength still allows, so that a hint never refuses.
    bool ReserveHint(uint64_t n);
    bool Append(const char* bytes, size_t n);
    bool Append(TextView t) { return Append(t.text, t.bytes); }
    // Appends the value's text form (RValue_ToText), which may run a "toString" method; the buffer stays whole
    // when that raises.
    bool AppendValue(const RValue* value);
    bool Push(char c) { return (length_ + 1 < capacity_ || Reserve(1)) ? (data_[length_++] = c, true) : false; }
    // Drops the last byte (nothing when empty).
    void Pop() {
        if (length_)
            --length_;
    }
    bool Failed() const { return failed_; }
    uint32_t Length() const { return length_; }
    char* Data() { return data_; }
    // Writes n bytes at the end (after Reserve(n)); the caller fills them.
    // Writing through a pointer: End() is where the text ends, Limit() the last byte that may be written before
    // the kept terminator byte, and SetEnd(p) takes the text as ending at p (Reserve moves both).
    char* End() { return data_ + length_; }
    char* Limit() { return data_ ? data_ + capacity_ - 1 : nullptr; }
    void SetEnd(char* p) { length_ = uint32_t(p - data_); }
    char* Extend(uint32_t n) {
        char* at = data_ + length_;
        length_ += n;
        return at;
    }

    // Makes result a new string holding the text (cut to size); the buffer is empty afterwards. A buffer that
    // failed leaves the result as it is.
    void Finish(RValue* result);

  private:
    bool Grow(uint64_t n);

    char* data_ = nullptr;
    uint32_t length_ = 0;
    uint32_t capacity_ = 0;
    bool failed_ = false;
};

constexpr size_t kTextNone = ~size_t(0);

// The first byte offset at or after `from` where sub (not empty) matches and a character begins; kTextNone.
size_t String_FindAtStart(TextView text, TextView sub, size_t from);
// The last such byte offset at or before `last`; kTextNone.
size_t String_FindLastAtStart(TextView text, TextView sub, size_t last);

// The script searches: 1-based positions of the first, first-from, last and last-before occurrence; 0 when
// none. An empty substring matches where the search begins.
int32_t String_Pos(TextView sub, TextView text);
int32_t String_PosExt(TextView sub, TextView text, int32_t start);
int32_t String_LastPos(TextView sub, TextView text);
int32_t String_LastPosExt(TextView sub, TextView text, int32_t start);
// Occurrences at character starts, overlapping ones included; an empty substring counts every character.
int32_t String_Count(TextView sub, TextView text);

// Byte range of `count` characters from 1-based position index (index below 1 means 1; count below 0 means
// 0): [*begin, *end). False when the text ends before the position is reached.
bool String_CharRange(TextView text, int32_t index, int32_t count, size_t* begin, size_t* end);
// string_delete's range: the characters to take out, as a byte range, for index and count as scripts give them
// (index 0 and 1 the first character, negative from the end; negative counts end at the index).
void String_DeleteRange(TextView text, int32_t index, int32_t count, size_t* begin, size_t* end);

// Case mapping into the buffer; characters whose code point does not change keep their bytes.
bool String_Lower(TextView text, StringBuffer* out);
bool String_Upper(TextView text, StringBuffer* out);

// The text with the first (or every) occurrence of sub replaced, leftmost first and without overlap; an empty
// sub gives a copy.
bool String_Replace(TextView text, TextView sub, TextView replacement, bool all, StringBuffer* out);

// The byte offset after the leading white space, and the byte length without the trailing white space (not
// below from).
size_t String_TrimStartWhite(TextView text);
size_t String_TrimEndWhite(TextView text, size_t from);
// The byte offset after the leading (or the byte length without the trailing) occurrences of the array's
// strings, tried in array order and again from the start after each one removed; end bounds the start rule
// and from the end rule. Empty strings never match. -1 when an element is not a string.
int64_t String_TrimStartSet(TextView text, const ScriptArray* set, size_t end);
int64_t String_TrimEndSet(TextView text, const ScriptArray* set, size_t from);

// The shared offset and length rule of the range-taking built-ins over n elements: the first element, the
// count and the step (+1 or -1). False when nothing is selected.
bool String_SelectRange(int64_t n, double offset, double length, int64_t* first, int64_t* count, int32_t* step);

// Array elements whose texts are to be made. The text of a struct, or of an array that may hold one, runs its
// "toString", which may change the array: move its elements, shrink it, or free the strings whose texts were
// read before. When the range holds such a value the elements are read from copies, in the range's order,
// that hold references of their own until the texts are used.
class StringHeldRange {
  public:
    StringHeldRange() = default;
    ~StringHeldRange();
    StringHeldRange(const StringHeldRange&) = delete;
    StringHeldRange& operator=(const StringHeldRange&) = delete;
    // The values to read for the elements [first, first + count * step) of the array: its own items, or the
    // copies (then *first becomes 0 and *step 1).
    RValue* Hold(const ScriptArray* array, int64_t* first, int64_t count, int32_t* step);

  private:
    std::vector<RValue> copies_;
};

#include "core/UTF8.h"
#include "script/RValue.h"
#include "script/ScriptString.h"

inline size_t String_Advance(TextView t, size_t from, uint32_t n, uint32_t* walked) {
    if (t.ascii) {
        const size_t to = n < t.bytes - from ? from + n : t.bytes;
        if (walked)
            *walked = uint32_t(to - from);
        return to;
    }
    if (t.aligned)
        return UTF8_AdvanceStarts(t.text, t.bytes, from, n, walked);
    return UTF8_Advance(t.text, t.bytes, from, n, walked);
}

inline uint32_t String_Length(TextView t) {
    if (t.ascii)
        return t.bytes;
    return t.record && t.bytes >= uint32_t(kScriptStringCountedLength) ? ScriptString_CodePoints(t.record)
                                                                       : UTF8_LengthN(t.text, t.bytes);
}

inline uint32_t String_CountChars(TextView t, size_t from, size_t to) {
    if (t.ascii)
        return uint32_t(to - from);
    if (t.aligned)
        return UTF8_LengthN(t.text + from, to - from);
    uint32_t walked = 0;
    UTF8_Advance(t.text, to, from, ~0u, &walked);
    return walked;
}

// The text of built-in argument `index` as Arg_GetString reads it (a string's own text, else the text form in
// the temporary-string arena), with its byte length. Inline for the common case of a string with its text.
TextView String_ArgTextOther(RValue* args, int32_t index);
inline TextView String_ArgText(RValue* args, int32_t index) {
    const RValue* v = &args[index];
    const ScriptString* s = v->str;
    if (RValue_GetKind(v) == RVK_String && s && s->text && s->length >= 0) {
        TextView t{s->text, uint32_t(s->length)};
        t.record = s;
        return t;
    }
    return String_ArgTextOther(args, index);
}
// As String_ArgText, for a text that positions are taken in: a long string's text is also told whether it is
// ASCII or aligned (from its record's kept counts).
TextView String_ArgTextIndexed(RValue* args, int32_t index);
