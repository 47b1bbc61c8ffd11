#include "platform/Extension.h"

bool Extension_CallFunction(CInstance*, CInstance*, int32_t, int32_t, RValue*, RValue*) { return false; }
