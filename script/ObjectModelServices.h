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
// A function object ("Function") over a native routine with the given "length", which is also the count the
// routine is called with at least (undefined in the missing arguments).
ScriptObject* Function_CreateObject(BuiltinFunction* routine, int32_t length);
// The "toString" of plain structs: "{ name : value, ... }" over the own properties and then the properties of
// script-visible classes on the prototype chain (read through their getters).
void Struct_ToText(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// A new JSON object of the struct's properties, own ones first and then each prototype's, a name taken once;
// unset values, methods and the statics mark are left out, accessor properties read through their getters. Each
// value becomes JSON through the caller's writer (the JSON built-ins').
typedef json_object* (*JsonValueWriter)(const char* key, RValue* value);
json_object* Struct_ToJson(ScriptObject* object, JsonValueWriter writeValue);
// The shared "[[Method]]" prototype of method values (made on first need), whose "toString" gives "function"
// and the function's name.
ScriptObject* Method_GetPrototype();
// The cache of unbound methods by function number, through which method(undefined, n) answers one object per
// n: the cached method or null, and storing one (it becomes a collector root). Emptied with the prototypes.
ScriptObject* MethodCache_Find(uint32_t functionNumber);
void MethodCache_Store(uint32_t functionNumber, ScriptObject* method);
// Runs a function object with self, other and the arguments (argc values, the caller keeps them) into result:
// script code in the interpreter with a "Locals" object of its own (the function's bound struct as its outer
// link, an arguments object in its slot 0 when the code asks for one, the arguments padded with undefined to
// the function's "length"), else its native or built-in routine. 2 when an exception is pending afterwards,
// else 0.
int ScriptFunction_Call(ScriptObject* self, ScriptObject* other, RValue* result, ScriptMethod* method,
                        int32_t argc, RValue* args);
// Whether ScriptFunction_Call has something to run for the method (script code or a native routine).
bool ScriptFunction_IsRunnable(const ScriptMethod* method);
// Calls the method a value holds: self = its bound struct (else the caller's self), other = the caller's self.
// 1 when the value holds no method, else ScriptFunction_Call's status.
int Method_Call(ScriptObject* self, ScriptObject* other, RValue* result, int32_t argc, RValue* args,
                const RValue* method);
// As Method_Call, except that a method without a bound struct keeps the caller's other.
int Function_CallValue(ScriptObject* self, ScriptObject* other, RValue* result, const RValue* function,
                       int32_t argc, RValue* args);
// The instance or struct a value designates: a struct's object; a number, int32, int64, bool, or an object or
// instance ref, as an instance id; null otherwise.
ScriptObject* Value_GetInstance(const RValue* value);
// Forgets the Object and method prototypes (the collector's globals are released or reset).
void ObjectModel_ForgetPrototypes();
// Unroots and forgets them when the variable names they are keyed by are dropped (the next use makes new ones).
void ObjectModel_ResetPrototypes();
