/*
 * Sets both epsilon variables together, so that their readers agree.
 */
#include "builtins/MathEpsilon.h"

#include "script/vm/VMHandlers.h"

double g_MathEpsilon = 0.00001;

void MathEpsilon_Set(double epsilon) {
    g_MathEpsilon = epsilon;
    g_VMEpsilon = epsilon;
}
