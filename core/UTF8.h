#pragma once
// UTF-8 text: the one decoder and encoder of the player, and the walks, counts, comparisons and tests built on
// them. Texts are byte strings ended by their first 0 byte; nothing validates them beforehand.
//
// A character is one of:
//   - a byte 00-7F;
//   - a lead C2-DF, E0-EF or F0-F7 followed by 1, 2 or 3 continuation bytes (80-BF) in shortest form (after E0
//     the next byte is A0-BF, after F0 it is 90-BF);
//   - any other byte: a stray continuation byte, C0, C1, F8-FF, or a lead whose sequence is broken or cut short
//     (the terminating 0 byte among others). Such a byte is a character on its own that reads as U+FFFD.
// Surrogates and values up to 0x1FFFFF are read as they come, so that everything UTF8_Encode writes (apart from
// code point 0) reads back. Every byte string therefore splits into characters in exactly one way, the same
// walking forward or backward, a byte that is not a continuation byte always begins a character, and no walk
// reads past the terminating 0 byte.
//
//   const char* p = text;
//   while (*p) { uint32_t c = UTF8_DecodeNext(&p); ... }     // one code point per character
//   size_t at = UTF8_Advance(text, bytes, 0, 5, nullptr);     // byte offset of the sixth character
//
// All routines work on caller memory, allocate nothing and keep no state; they may run on any thread.
#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr uint32_t kUTF8Replacement = 0xFFFD;

inline bool UTF8_IsContinuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The character at s that begins with a byte from 0x80 up (out of line: the multi-byte forms and bad bytes).
uint32_t UTF8_DecodeMulti(const unsigned char* s, int32_t* length);

// The code point of the character at text and its byte count (1 to 4) in *length; 0 with length 1 at the
// terminating byte.
inline uint32_t UTF8_DecodeChar(const char* text, int32_t* length) {
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    if (s[0] < 0x80) {
        *length = 1;
        return s[0];
    }
    return UTF8_DecodeMulti(s, length);
}

// The byte count of the character at text (1 at the terminating byte).
inline int32_t UTF8_CharLength(const char* text) {
    int32_t length;
    UTF8_DecodeChar(text, &length);
    return length;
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

// The number of characters in the first `bytes` bytes of the text (bytes should end on a character boundary;
// a character running past it is counted). ASCII runs are counted eight bytes at a time.
uint32_t UTF8_LengthN(const char* text, size_t bytes);
// The number of characters before the terminating byte.
inline uint32_t UTF8_Length(const char* text) {
    return UTF8_LengthN(text, std::strlen(text));
}

// The byte offset reached by walking n characters from the character boundary `from` of a text of `bytes`
// bytes; the walk stops at the end. *walked (when not null) receives the number of characters walked. Over
// ASCII the walk is a check of eight bytes at a time, not a decode.
size_t UTF8_Advance(const char* text, size_t bytes, size_t from, uint32_t n, uint32_t* walked);
// The bytes of the text that are not continuation bytes, counted eight at a time. In a text with no stray
// continuation byte (every one belongs to a character) these bytes are exactly the character starts, so this
// is then its character count, and UTF8_AdvanceStarts walks it without decoding.
uint32_t UTF8_CountStarts(const char* text, size_t bytes);
// As UTF8_Advance for a text with no stray continuation byte: steps over n bytes that are not continuation
// bytes, eight bytes at a time.
size_t UTF8_AdvanceStarts(const char* text, size_t bytes, size_t from, uint32_t n, uint32_t* walked);
// The start of the character that ends at the boundary pos (pos > 0).
size_t UTF8_Prev(const char* text, size_t pos);
// True when byte offset pos (inside the text) begins a character.
bool UTF8_IsCharStart(const char* text, size_t pos);

// The last character of the text that is the ASCII character a or b, or null when there is none.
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
