#pragma once
// The maths epsilon (math_set_epsilon): the tolerance of the interpreter's number comparisons, of the range
// tests of sqrt and the arc functions, and of the collision tests.

extern double g_MathEpsilon; // 0.00001 unless a script changes it
// Sets the epsilon here and in the interpreter's comparisons.
void MathEpsilon_Set(double epsilon);
