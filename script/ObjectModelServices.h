#pragma once
// Entries of the object model and of the function-call layer that values, objects and the collector call.
#include <cstdint>

#include "script/Function.h"

class ScriptObject;
class ScriptMethod;
struct RValue;
struct json_object;

// The root "Object" prototype (made on first need).
ScriptObject* Object_CreatePrototype();
// A function object ("Function") over a native routine with the given "length".
ScriptObject* Function_CreateObject(BuiltinFunction* routine, int32_t length);
// The "toString" of plain structs: "{ name : value, ... }" over the own properties and then the properties of
// script-visible classes on the prototype chain (read through their getters).
void Struct_ToText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// A new JSON object of the struct's properties, own ones first and then each prototype's, a name taken once;
// unset values, methods and the statics mark are left out, accessor properties read through their getters.
json_object* Struct_ToJson(ScriptObject* object);
// The shared "[[Method]]" prototype of method values (made on first need).
ScriptObject* Method_GetPrototype();
// Runs a method's function (native, built-in or script) with self, other and the arguments into result; false
// when it names nothing that can run.
bool ScriptFunction_Call(ScriptObject* self, ScriptObject* other, RValue* result, ScriptMethod* method,
                         int32_t argc, RValue* args);
// Forgets the Object and method prototypes (the collector's globals are released or reset).
void ObjectModel_ForgetPrototypes();
// Unroots and forgets them when the variable names they are keyed by are dropped (the next use makes new ones).
void ObjectModel_ResetPrototypes();
