#include "builtins/MathEpsilon.h"

double g_MathEpsilon = 0.00001;
