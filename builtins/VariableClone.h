#pragma once
// variable_clone's deep copy: arrays and structs are copied to a depth, values shared by two places stay shared
// in the copy and cycles close on the copies; afterwards methods bound to a struct that was copied are bound to
// its copy.
#include <cstdint>

struct RValue;
class ScriptObject;
template <typename K, typename V> class PtrMap;

// Source object (a struct, a method, an array's owner) to its copy, for one variable_clone call.
using CloneRebindTable = PtrMap<ScriptObject*, ScriptObject*>;

// One step of the copy into result: the copy made before for the same array or struct, the source itself below
// depth 0, else a copy by kind (children with depth - 1). Raises for an unset source, a null object and a
// static struct; other kinds of objects (instances among them) are shared after a line on the debug console.
void VariableClone_Copy(RValue* result, const RValue* source, int32_t depth, CloneRebindTable* rebind);
// The rebinding pass over the copied containers (depth above 0): a method whose bound self was copied is bound
// to the copy. visited holds the containers walked.
void Fixup_Scriptrefs(RValue* value, int32_t depth, CloneRebindTable* rebind, CloneRebindTable* visited);
// The whole copy: VariableClone_Copy, then Fixup_Scriptrefs, with the tables of one call.
void VariableClone(RValue* result, const RValue* source, int32_t depth);
