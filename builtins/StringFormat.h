#pragma once
// Text made from values: string() and its compiled-code twin @@string@@ (a value's text form, or a format whose
// numbered placeholders "{0}", "{1}" ... are replaced by the texts of the values that follow it), string_ext
// (the values from an array) and string_format (a number in a field of fixed width and decimals).
//
//   TextView values[2] = {{"1", 1}, {"b", 1}};
//   String_FormatPlaceholders({"{1}{0}", 6}, values, 2, true, &out);   // "b1"
#include <cstdint>

#include "builtins/String.h"

// Appends the format with every placeholder of an index below n replaced by that value's text, and with
// unescape "{{" and "}}" as single braces. With no values the format is appended unchanged. Anything that is
// no placeholder of a value (an index with no value, a sign, blanks, leading zeros, a lone brace) stays as it
// is; values are never searched for placeholders again.
bool String_FormatPlaceholders(TextView format, const TextView* values, int32_t n, bool unescape, StringBuffer* out);
// The common body of string (unescape) and @@string@@ (no unescape): with a string first and at least one
// more argument the formatted text, otherwise the text form of the first argument alone.
void String_FromValues(RValue* result, int32_t argc, RValue* args, bool unescape);
// string_format's text of a number: printf "%w.kf" with w = digits + decimals + 1 (digits when decimals is 0),
// negative counts taken as 0. False (after the failed-allocation error) when the text could pass the longest
// string.
bool String_FormatNumber(double value, int32_t digits, int32_t decimals, StringBuffer* out);

void StringFormat_Register();
