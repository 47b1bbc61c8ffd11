#pragma once
// Method values: method() and its cache of unbound methods, method_get_index, method_get_self and method_call,
// and the lookups from a method or a function number to what it calls. Registered in the "Math.." group.
//
// A function number names a function: below the count of built-ins a built-in's index, from 100000 on
// 100000 + a script's index, in between a code index looked up among the scripts. Bit 24 set names nothing.
#include <cstdint>

struct RValue;
class CInstance;
class ScriptObject;
class ScriptMethod;
class ScriptRecord;

// The function number the method calls: a built-in's index for a built-in's function object, 100000 + the
// script's index for a script (by its record or its native routine); -1 when none is found.
int32_t Method_GetFunctionIndex(const ScriptMethod* method);
// The script record a method calls (by its function number, else by its native routine), or null.
ScriptRecord* Method_GetScript(const ScriptMethod* method);
// The script record of a function number from 100000 on (or a code index below that), or null.
ScriptRecord* Function_ScriptOfNumber(int32_t number);
// The first object a script target names (-1 self, -2 other, -3 the room's instances, -5 the global object,
// an instance id or an object index), as the instance iterator yields it: an instance destroyed in the frame is
// still there until it is removed; null when none.
ScriptObject* ScriptTarget_First(int32_t target, CInstance* self, CInstance* other);
// The index of a record in the script table, or -1.
int32_t Script_IndexOf(const ScriptRecord* record);

void MethodFunctions_Register();
