// Variable_BuiltIn_InitInstance is defined with the per-instance variables (InstanceVariables.cpp) and
// Variable_BuiltIn_Init with the global ones (GlobalVariables.cpp).
#include "builtins/Variable_BuiltIn.h"
