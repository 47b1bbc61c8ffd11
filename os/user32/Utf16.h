// Text conversions between the player's UTF-8 and the UTF-16 of the wide-character window calls.
// Malformed input (a bad UTF-8 sequence, an unpaired surrogate) becomes U+FFFD.
#pragma once

#include <string>

std::u16string Utf16_FromUtf8(const char* text);
std::string Utf16_ToUtf8(const char16_t* text);
