#pragma once
// The comparison epsilon of the maths built-ins (math_set_epsilon), read by the collision tests.

extern double g_MathEpsilon;  // 0.00001 unless a script changes it
