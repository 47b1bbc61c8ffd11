#pragma once
// The user views of the debug overlay: references to script variables (dbgref), and the views, sections and
// controls that game code builds with the dbg_* built-ins and that the overlay draws every frame.
#include <cstdint>

struct RValue;
class ScriptObject;
class WeakRef;

// A reference to a variable: a root names a variable of an object (an instance, a struct or the global object),
// a child an element of its parent's array or a member of its parent's struct.
struct DbgRef {
    DbgRef* parent = nullptr;
    DbgRef* indexRef = nullptr; // the array index is this reference's current value
    WeakRef* target = nullptr;  // roots only
    int32_t variableId = -1;    // -1: an element of the parent's array
    int32_t arrayIndex = INT32_MIN;
    char* name = nullptr;
    int32_t bindings = 0; // live controls that read through this reference
};

constexpr uint32_t kDbgRefType = 0x4000002u;

int32_t DbgRef_Create(const char* name, ScriptObject* target, int32_t variableId, int32_t arrayIndex);
int32_t DbgRef_CreateWithIndexRef(const char* name, ScriptObject* target, int32_t variableId, int32_t indexRef);
int32_t DbgRef_CreateElement(int32_t parent, int32_t arrayIndex);
int32_t DbgRef_CreateMember(int32_t parent, int32_t variableId, int32_t arrayIndex);
int32_t DbgRef_CreateElementByRef(int32_t parent, int32_t indexRef);
// The record of a table index, or null.
DbgRef* DbgRef_Get(int32_t index);
int32_t DbgRef_Count();
int32_t DbgRef_Capacity();
// Reads the referenced value into out (which holds nothing); false when any step fails.
bool DbgRef_GetValue(DbgRef* ref, RValue* out);
// Writes the value through the reference; false when any step fails.
bool DbgRef_SetValue(DbgRef* ref, RValue* value);
