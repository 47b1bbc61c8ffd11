#pragma once
// UTF-8 text: the one decoder and encoder of the player, and the walks, counts, comparisons and tests built on
// them. Texts are byte strings ended by their first 0 byte; nothing validates them.
//
// The first byte of a character alone decides how many bytes it takes; the bytes after it are its continuation
// bytes whatever they hold, and only their low six bits are read:
//   00-7F            1 byte, the byte itself
//   F0-F7            4 bytes, ((b0 & 0x07) << 18) + ((b1 & 0x3F) << 12) + ((b2 & 0x3F) << 6) + (b3 & 0x3F)
//   A0-BF, E0-EF,    3 bytes, ((b0 & 0x0F) << 12) + ((b1 & 0x3F) << 6) + (b2 & 0x3F)
//   F8-FF
//   80-9F, C0-DF     2 bytes, ((b0 & 0x1F) << 6) + (b1 & 0x3F)
// So a stray continuation byte where a character should begin starts a 2- or 3-byte character of its own. A
// character that the terminating 0 byte cuts short ends there: its missing bytes read as 0 and no walk reads or
// steps past the 0 byte.
//
// Forward walks step by these lengths. The length of a text in code points is the number of its bytes that are
// not continuation bytes (80-BF), and a backward step goes back one byte and then over continuation bytes; in a
// text whose walk begins a character at exactly those bytes (UTF8_IsAligned: every well-formed text) all of these
// agree.
//
//   const char* p = text;
//   while (*p) { uint32_t c = UTF8_DecodeNext(&p); ... }     // one code point per character
//   size_t at = UTF8_Advance(text, bytes, 0, 5, nullptr);     // byte offset of the sixth character
//
// All routines work on caller memory, allocate nothing and keep no state; they may run on any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>

// The replacement character, written in place of a value that cannot be a character.
constexpr uint32_t kUTF8Replacement = 0xFFFD;

inline bool UTF8_IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The byte count that a character beginning with b takes (1 to 4), by the table above.
inline int32_t UTF8_LeadLength(unsigned char b) {
    return b < 0x80 ? 1 : (b & 0xF8) == 0xF0 ? 4 : (b & 0x20) ? 3 : 2;
}

// The character at s that begins with a byte from 0x80 up (out of line: the multi-byte forms).
uint32_t UTF8_DecodeMulti(const unsigned char* s, int32_t* length);

// The code point of the character at text and its byte count (1 to 4; fewer when the terminating byte cuts it
// short) in *length; 0 with length 1 at the terminating byte.
inline uint32_t UTF8_DecodeChar(const char* text, int32_t* length) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    if (s[0] < 0x80) {
        *length = 1;
        return s[0];
    }
    return UTF8_DecodeMulti(s, length);
}

// The byte count of the character at text (1 at the terminating byte; fewer than its first byte says when the
// terminating byte cuts it short).
inline int32_t UTF8_CharLength(const char* text) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    const int32_t n = UTF8_LeadLength(s[0]);
    for (int32_t i = 1; i < n; ++i)
        if (s[i] == 0)
            return i;
    return n;
}

// The code point at text; the pointer is not moved.
inline uint32_t UTF8_Decode(const char* text) {
    int32_t length;
    return UTF8_DecodeChar(text, &length);
}

// The code point at *text; the pointer moves past the character (1 to 4 bytes; 1 at the terminating byte).
inline uint32_t UTF8_DecodeNext(const char** text) {
    int32_t length;
    uint32_t c = UTF8_DecodeChar(*text, &length);
    *text += length;
    return c;
}

// Writes the encoding of the code point (1 to 4 bytes, no terminator) and returns the count. Below 0x80 one
// byte, below 0x800 two, below 0x10000 three, else four holding the low 21 bits. Surrogates are written as any
// other value; code point 0 is one 0 byte.
int32_t UTF8_Encode(char* out, uint32_t codePoint);
// As UTF8_Encode, advancing the write pointer past the bytes written.
inline void UTF8_EncodeNext(char** out, uint32_t codePoint) {
    *out += UTF8_Encode(*out, codePoint);
}
// The byte count UTF8_Encode writes for the code point.
inline int32_t UTF8_EncodedLength(uint32_t codePoint) {
    return codePoint < 0x80 ? 1 : codePoint < 0x800 ? 2 : codePoint < 0x10000 ? 3 : 4;
}

// True when the `bytes` bytes at text are all below 0x80 (read eight at a time).
bool UTF8_IsASCII(const char* text, size_t bytes);

// The length in code points of the first `bytes` bytes of the text: the bytes that are not continuation
// bytes, counted eight at a time.
uint32_t UTF8_LengthN(const char* text, size_t bytes);
// The length in code points of the text before the terminating byte.
inline uint32_t UTF8_Length(const char* text) {
    return UTF8_LengthN(text, std::strlen(text));
}

// The byte offset reached by walking n characters forward from the byte offset `from` of a text of `bytes`
// bytes (NUL-terminated at text[bytes]); the walk stops at the end. *walked (when not null) receives the number
// of characters walked. Over ASCII the walk is a check of eight bytes at a time.
size_t UTF8_Advance(const char* text, size_t bytes, size_t from, uint32_t n, uint32_t* walked);
// The first character boundary at or after `target` that a forward walk from the boundary `from` reaches; target
// lies inside the text or at its terminating byte.
size_t UTF8_WalkTo(const char* text, size_t from, size_t target);
// True when the forward walk of the text begins a character at every byte that is not a continuation byte and
// nowhere else: every character is its first byte followed only by continuation bytes. In such a text a
// character's position is the count of the bytes before it that are not continuation bytes, and
// UTF8_AdvanceStarts walks it without looking at the first bytes' lengths.
bool UTF8_IsAligned(const char* text, size_t bytes);
// Steps over n bytes that are not continuation bytes from `from`, eight bytes at a time: UTF8_Advance for an
// aligned text.
size_t UTF8_AdvanceStarts(const char* text, size_t bytes, size_t from, uint32_t n, uint32_t* walked);
// One backward step from pos (pos > 0): back one byte, then over continuation bytes, not below the text's start.
size_t UTF8_Prev(const char* text, size_t pos);

// The last ASCII byte of the text that is a or b, or null when there is none. Only the bytes themselves match:
// an over-long form that decodes to a or b is never taken for a path separator or an extension dot.
const char* UTF8_ReverseFind(const char* text, char a, char b);

// Case mappings of one code point: up to U+FFFF by the standard library's wide-character mappings (towlower,
// towupper) where iswupper or iswlower holds, under the character-type locale that start-up sets; other code
// points are their own case.
uint32_t UTF8_ToLower(uint32_t codePoint);
uint32_t UTF8_ToUpper(uint32_t codePoint);
// The same mappings of every code point below kUTF8CaseTableSize (the one- and two-byte characters) as tables,
// for loops over many characters.
constexpr uint32_t kUTF8CaseTableSize = 0x800;
const uint32_t* UTF8_LowerTable();
const uint32_t* UTF8_UpperTable();

// 0 when the texts are equal ignoring case (UTF8_ToLower of each code point); otherwise the first differing
// code point of a minus that of b, both as they stand in the texts.
int32_t UTF8_Compare(const char* a, const char* b);
// 0 when the first n code points are equal (case counts) or both texts end equal before that; otherwise the
// difference of the first differing code points. At least one code point is compared.
int32_t UTF8_CompareN(const char* a, const char* b, int32_t n);

// True for the 31 white-space code points: U+0009-U+000D, U+0020, U+0085, U+00A0, U+1680, U+180E, U+2000-U+200D,
// U+2028, U+2029, U+202F, U+205F, U+2060, U+3000 and U+FEFF.
bool UTF8_IsWhitespaceCode(uint32_t codePoint);
// Whether the character at text is white space (false at the terminating byte).
inline bool UTF8_IsWhitespace(const char* text) {
    return UTF8_IsWhitespaceCode(UTF8_Decode(text));
}
