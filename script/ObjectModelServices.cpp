#include "script/ObjectModelServices.h"

#include "script/RValue.h"

ScriptObject* Object_CreatePrototype() { return nullptr; }

ScriptObject* Function_CreateObject(BuiltinFunction*, int32_t) { return nullptr; }

void Struct_ToText(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}

ScriptObject* Method_GetPrototype() { return nullptr; }

bool ScriptFunction_Call(ScriptObject*, ScriptObject*, RValue*, ScriptMethod*, int32_t, RValue*) { return false; }
