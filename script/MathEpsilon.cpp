/*
 * Keeps one shared tolerance, which the setter replaces as given.
 */
#include "script/MathEpsilon.h"

double g_VMEpsilon = 0.00001;

void MathEpsilon_Set(double epsilon) { g_VMEpsilon = epsilon; }
