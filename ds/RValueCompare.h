#pragma once
// The three-way comparison of script values that the data structures search and sort with, and that the array
// built-ins share.
//
//   RValue_Compare(&a, &b, g_DSPrecision)   // -1 a before b, 0 equal, 1 a after b, -2 unordered
//
// Different kinds have no consistent order (a number against an unparsable string gives 1 in both orders);
// callers that sort treat -2 like -1, callers that search treat every non-zero result as a mismatch.
#include <cstdint>

#include "script/RValue.h"

constexpr int32_t kCompareUnordered = -2;

// Compares the low 24 bits of the kind words (marks and flags take no part); numbers are equal within epsilon.
// An unset value against a number, array, struct, int32, int64, bool, ref or unset value raises "Cannot compare
// unset variables" and gives 0.
int32_t RValue_Compare(const RValue* a, const RValue* b, double epsilon);
