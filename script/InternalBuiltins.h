#pragma once
// The internal built-ins of compiled code ("@@NewBVLObject@@", "@@try_hook@@", "$PRINT", "$FAIL", ...).
#include <cstdint>

#include "script/Function.h"
#include "script/GC.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"

// The struct and array literals, "@@NewObject@@" (name 0, value 0, name 1, value 1, ...) and "@@NewBVLArray@@"
// (value 0, ..., value n-1). The register form makes literals through the same steps:
//
//   ScriptObject* o = Literal_BeginStruct(&result);   // pushed as the collector's container
//   Literal_SetMember(o, Variable_FindOrAddName(name), &value);   // for each pair, in order
//   Literal_EndStruct();
//
//   uint64_t stamp;
//   ScriptArray* a = Literal_BeginArray(&result, n, &stamp);   // null when no array could be made
//   for (i = n - 1; i >= 0; i--) RValue_Assign(&a->items[i], &value[i]);
//   Literal_EndArray(a, stamp);
void F_NewObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_NewArray(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// result = a new plain struct of class "Object" with the Object prototype, pushed on the container stack.
ScriptObject* Literal_BeginStruct(RValue* result);
// The struct's slot of variable id (none for an id below 0, or where the struct takes no slot) = value, flags 7.
inline void Literal_SetMember(ScriptObject* o, int32_t id, const RValue* value) {
    if (id < 0) return;
    RValue* slot = o->SlotForId(id);
    if (!slot) return;
    RValue_Assign(slot, value);
    slot->flags = 7;
}
inline void Literal_EndStruct() { GC_PopContainer(); }
// result = a new array of n items, its copy-on-write stamp cleared (kept in savedStamp) and its owner pushed on
// the container stack, so that storing its items, last to first, sizes it once and copies none of them.
ScriptArray* Literal_BeginArray(RValue* result, int32_t n, uint64_t* savedStamp);
void Literal_EndArray(ScriptArray* a, uint64_t savedStamp);

// Appends the internal built-ins to the built-in function table (called within the "Nubo.." group).
void Internal_RegisterBuiltins();
