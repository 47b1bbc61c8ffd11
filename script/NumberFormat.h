#pragma once
// Numbers as text and text as numbers by the script language's own rules (ECMAScript 5.1 ToString and ToNumber,
// with the system's differences: fixed notation reaches k + 20 digits, so 1.5e21 is written out in full).
#include <cstdint>

struct RValue;

constexpr int kNumberTextSize = 256;

// Lays out the digits [digits, end) with the decimal point after position n (n <= 0: before leading zeros) into
// out (kNumberTextSize bytes). Returns out, or null when the text does not fit.
char* Number_FormatDigits(char* out, const char* digits, const char* end, int32_t n, bool negative);
// The script text of a double ("NaN", "Infinity", "-Infinity", "0" for either zero, else the shortest digits that
// read back to the same double). out holds kNumberTextSize bytes; returns the length.
int Number_ToText(double x, char* out);

// ToNumber of a UTF-8 text. Returns true when the result is an int64 (a hexadecimal text outside the int32 range,
// or any hexadecimal text with keep64 set), stored in *i64; otherwise the number is stored in *d.
bool Number_ParseText(const char* text, bool keep64, double* d, int64_t* i64);

// Status of the script conversions.
enum JSStatus : int { JS_Done = 0, JS_PrimitiveFailed = 1, JS_ExceptionPending = 2 };

// result becomes a new string of the value's script text.
int JS_ToString(RValue* result, RValue* value);
// result becomes a number (or an int64 for a large hexadecimal text); kinds without a number leave it unchanged.
int JS_ToNumber(RValue* result, RValue* value, bool keep64);
