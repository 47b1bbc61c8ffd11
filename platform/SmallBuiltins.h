#pragma once
// Small built-ins of the platform services: base64, digests, cloud and analytics names that do nothing here,
// device values that are constant on this platform, the release-mode switch and get_timer.
#include <cstdint>
#include <string>

#include "script/Function.h"

// The 16-bit units of a UTF-8 text: each code point's low 16 bits, and for a code point above U+FFFF a second
// unit with the code point shifted right by 16 (not a surrogate pair). Characters are read by their first byte
// (core/UTF8.h); the first zero code point, the end of the text among them, ends the units.
std::u16string Utf8_ToUnits(const char* text);

// Lower-case hexadecimal digests of bytes.
std::string Digest_MD5Hex(const void* data, size_t size);
std::string Digest_SHA1Hex(const void* data, size_t size);

BuiltinFunction F_CloudFileSave, F_CloudStringSave, F_CloudSynchronise, F_ShopLeaveRating, F_GetTimer,
    F_DeviceIsKeypadOpen, F_DeviceMouseRawX, F_DeviceMouseRawY, F_DeviceGetTilt, F_Base64Encode, F_Base64Decode,
    F_MD5StringUnicode, F_MD5StringUTF8, F_MD5File, F_SHA1StringUnicode, F_SHA1StringUTF8, F_SHA1File,
    F_AnalyticsEvent, F_AnalyticsEventExt, F_ReleaseMode;
