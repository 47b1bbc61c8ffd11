#include "instances/Variable_BuiltIn.h"

// No built-in variables exist yet: nothing is registered.
void Variable_BuiltIn_InitInstance() {}
void Variable_BuiltIn_Init() {}
