#include "script/InternalBuiltins.h"

// The internal built-ins are not built yet: nothing is registered.
void Internal_RegisterBuiltins() {}
