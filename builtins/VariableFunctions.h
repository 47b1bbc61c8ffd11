#pragma once
// The variable, struct and static built-ins, variable_clone, and the two alarm built-ins (registered in the
// "Misc.." group): variables reached by name or by variable id on the global scope, instances and structs.
#include <cstdint>

class ScriptObject;

// Whether the object has a value that is not unset for the name (or id): an instance through the variable
// reader (built-in variables through their getters), any other object in its own values and then each
// prototype's. An unknown name and a negative id give false; the id form does not look at fixed slots.
bool Variable_ObjectHasName(ScriptObject* object, const char* name);
bool Variable_ObjectHasId(ScriptObject* object, int32_t id);

// Registers alarm_set ... static_set in their order in the group.
void VariableFunctions_Register();
