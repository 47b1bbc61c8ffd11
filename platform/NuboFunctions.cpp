#include "platform/NuboFunctions.h"

// No built-ins of this group exist yet: nothing is registered.
void InitNuboFunctions() {}
void InitWin8Functions() {}
