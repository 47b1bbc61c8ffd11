#include "instances/GameFunctions.h"

// No built-ins of this group exist yet: nothing is registered.
void InitGameFunctions() {}
void InitMiscFunctions() {}
