#include "script/VariableNames.h"

int32_t Variable_FindId(const char*) { return -1; }

int32_t Variable_GetId(const char*) { return -1; }
