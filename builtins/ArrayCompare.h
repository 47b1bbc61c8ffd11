#pragma once
// Deep comparison of two script arrays (array_equals).
#include <cstdint>

struct ScriptArray;

// 0 when equal. Arrays of different lengths give length(b) - length(a); otherwise the elements are compared in
// index order and the first non-zero result is returned: two elements that are both arrays by this same
// comparison, any other pair by RValue_Compare (b's element, a's element, maths epsilon). A pair of arrays met
// again while it is being compared (arrays that hold themselves) counts as equal, and nesting of any depth is
// walked without recursion. A null array counts as an empty one.
int32_t ScriptArray_CompareDeep(const ScriptArray* a, const ScriptArray* b);
