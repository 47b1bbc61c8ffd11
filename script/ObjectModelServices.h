#pragma once
// Entries of the object model and of the function-call layer that values, objects and the collector call.
// Until the object model and the interpreter's call layer exist these answer "not available" (null, false);
// the issues that build them give these functions their bodies.
#include <cstdint>

#include "script/Function.h"

class ScriptObject;
class ScriptMethod;
struct RValue;

// The root "Object" prototype (made on first need), or null when the object model is not available.
ScriptObject* Object_CreatePrototype();
// A function object over a native routine with the given "length", or null when not available.
ScriptObject* Function_CreateObject(BuiltinFunction* routine, int32_t length);
// The "toString" of plain structs.
void Struct_ToText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The shared "[[Method]]" prototype of method values, or null when not available.
ScriptObject* Method_GetPrototype();
// Runs a script method's function with self, other and the arguments into result; false when it could not run.
bool ScriptFunction_Call(ScriptObject* self, ScriptObject* other, RValue* result, ScriptMethod* method,
                         int32_t argc, RValue* args);
