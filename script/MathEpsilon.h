#pragma once
// The maths epsilon (math_set_epsilon): the tolerance of the interpreter's number comparisons, of the range
// tests of sqrt and the arc functions, and of the collision tests. One value, read by all of them.

extern double g_VMEpsilon; // 0.00001 unless a script changes it
void MathEpsilon_Set(double epsilon);
