// Base64 with the standard alphabet (A-Z a-z 0-9 + /) and '=' padding, no line breaks.
#pragma once

#include <cstdint>

// Encodes length bytes into output as a NUL-terminated text of 4 x ceil(length / 3) characters.
// An output of fewer than that plus one bytes raises "base64_encode:: error too small a buffer
// ..." and receives only the empty text; nothing is ever written at or beyond output + size.
void base64_encode(const void* data, int32_t length, char* output, int32_t outputSize);
// Decodes from the start of the text up to its end, its first '=' or its first character outside
// the alphabet. A final group of k < 4 characters gives k - 1 bytes. With terminate set a NUL
// follows the bytes (the bytes are then limited to outputSize - 1). Nothing is written at or
// beyond output + outputSize.
void base64_decode(const char* text, uint8_t* output, int32_t outputSize, bool terminate);
// The number of bytes base64_decode produces for a well-formed text.
uint32_t Base64_DecodedLength(const char* text);
