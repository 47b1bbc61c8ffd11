#pragma once
// Reading and writing variables of instances and structs by variable id, and the lookups that run them on the
// instances of an object index.
//
//   RValue v = RValue_Unset();
//   Variable_GetValue(obj, id, kArrayNoIndex, &v, false, false);   // own property, else the prototype chain
//   Variable_SetValue(obj, id, kArrayNoIndex, &value);            // own slot, created when absent
#include <cstdint>

struct RValue;
class CInstance;
class ScriptObject;

// Set when a read on the instances of an object index found none.
extern bool g_InstanceNotFound;

bool Variable_GetValue(ScriptObject* object, int32_t id, int32_t index, RValue* result, bool write, bool grow);
// Accessor properties (a struct holding an accessor pair) are read through their getter and written through
// their setter, own or inherited; a write of an accessor pair itself stores it. A new variable gets attributes 7,
// an existing one keeps its attributes.
bool Variable_SetValue(ScriptObject* object, int32_t id, int32_t index, RValue* value);
// Array-style access (obj[key]) on a struct with the key as text: element indexes of "Array" and "Arguments"
// objects reach their element store ("Array" objects grow it), other names are variables as above. Reading an
// unknown name gives undefined; deleting runs the object's delete-property method (true for an unknown name).
bool Variable_GetByName(ScriptObject* object, const char* name, RValue* result);
bool Variable_SetByName(ScriptObject* object, const char* name, RValue* value);
bool Variable_DeleteByName(ScriptObject* object, const char* name, bool strict);
// The variable of the first usable instance of an object index; false (g_InstanceNotFound) when none.
bool Variable_GetOnObjectInstance(int32_t objectIndex, int32_t id, int32_t index, RValue* result, bool write,
                                  bool grow);
// Writes the variable on every instance that the target designates (-3 all, an instance id, an object index).
bool Variable_SetOnObjectInstances(int32_t target, int32_t id, int32_t index, RValue* value);
// One instance for an object index or instance id, or null (after the error).
CInstance* Instance_FindForObjectIndex(int32_t value);
// A display name for a callable or struct value ("function", "accessor", the class name ...).
const char* Variable_GetCallableName(const RValue* value);
