#pragma once
// Variable access of the interpreter beyond the instruction handlers.
#include <cstdint>

struct RValue;

// The generic read for scope -3 and object indices (0 and up): clears the no-instance flag, sets it when no
// instance qualifies and returns false then.
bool Variable_GetByScope(int32_t scope, int32_t id, int32_t index, RValue* result, bool arrayWrite, bool flag);
// Set by Variable_GetByScope when no instance qualified.
extern int32_t g_VMReadNoInstance;
