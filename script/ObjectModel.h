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
class ScriptObject;
// The object's default value for a hint (a value kind): "toString" then "valueOf" for the string kind (and for
// objects of class "Date" under other hints), else "valueOf" then "toString"; each one found along the chain that
// is a method is called with the object as self, and the first result that is not a struct is the answer.
// Status: 0 done, 1 neither gave a primitive (result unchanged), 2 an exception is pending.
int Object_DefaultValue(ScriptObject* obj, RValue* result, uint32_t hint);
// True for a struct holding a method object; other kinds below 16 are not callable.
bool JS_IsCallable(const RValue* value);
