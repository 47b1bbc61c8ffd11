#pragma once
// A growable text buffer of the memory manager: the text conversions of the object model build their results
// in it. The text is NUL-terminated after every append (Reserve keeps one byte for the NUL).
//
//   StringBuilder b;
//   b.Append("{ ").AppendValue(&value).Append(" }");
//   RValue_SetString(&result, b.Text());
#include <cstdint>

struct RValue;

struct StringBuilder {
    char* data = nullptr;
    uint32_t capacity = 0;
    uint32_t length = 0;

    StringBuilder() = default;
    ~StringBuilder();
    StringBuilder(const StringBuilder&) = delete;
    StringBuilder& operator=(const StringBuilder&) = delete;

    // Makes room for n more bytes and the NUL: when fewer than n + 1 bytes are free, the capacity becomes 3/2 of
    // the old one (of n when empty), or 3/2 of length + n when that is more. False when the text would pass the
    // 32-bit size (nothing changes then).
    bool Reserve(uint32_t n);
    // Appends n bytes of text (dropped whole when Reserve refuses).
    StringBuilder& Append(const char* text, uint32_t n);
    StringBuilder& Append(const char* text);
    // Appends the value's text form (the same text as RValue_ToText writes).
    StringBuilder& AppendValue(const RValue* value);
    // The text so far ("" before the first append).
    const char* Text() const { return data ? data : ""; }
};
