#pragma once
// Calls from native code into callable script values.
#include <cstdint>

#include "script/RValue.h"

class CInstance;

// True for a struct holding a method, a script reference, and a number-like value naming an existing built-in
// or script.
bool RValue_IsCallable(const RValue* value);
// Calls any callable value with argc argument pointers; returns result (which the callee writes).
RValue* Method_CallValue(CInstance* self, CInstance* other, RValue* result, int32_t argc, RValue* callable,
                         RValue** args);
