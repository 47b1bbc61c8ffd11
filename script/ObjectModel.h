#pragma once
// The script object model's conversions that the value conversions call.
#include <cstdint>

#include "script/RValue.h"

// Hints of F_JS_ToPrimitive are value kinds.
constexpr uint32_t kPrimitiveHint_String = RVK_String;
constexpr uint32_t kPrimitiveHint_Number = RVK_Number;

// Copies a primitive value into result; a struct goes through its default value. Status: 0 done, 1 failed,
// 2 an exception is pending.
int F_JS_ToPrimitive(RValue* result, RValue* value, uint32_t hint);
// True for a struct holding a method object; other kinds below 16 are not callable.
bool JS_IsCallable(const RValue* value);
