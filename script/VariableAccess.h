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

// Instance flags the lookups test (the instance layer owns them).
constexpr uint32_t kInstanceUnusableFlags = 0x1 | 0x2 | 0x100000;  // destroyed, deactivated, deferred destroy
constexpr uint32_t kInstanceManagedFlag = 0x200000;
constexpr uint32_t kObjectManagedFlag = 0x80;

// Where the lookups by object index take their instances from.
enum class InstanceSource : int32_t {
    Room,           // the current room's instance list (the object index is not used)
    Object,         // the object type's list of its own and its descendants' instances
    ObjectChanges,  // instances waiting for their object change that match the object index
    Activations,    // the pending activation set, those matching the object index
};

// What the variable layer needs of the instance layer, which fills the record when it sets up its object
// tables. A null entry finds nothing.
struct VariableInstanceHooks {
    // The instance of that id in the instance id table (whatever its flags), or null.
    CInstance* (*findById)(int32_t id);
    // Calls visit for the instances of a source in order until it returns false; false when the source does
    // not exist (no current room, no object type of that index). Instances created by a visit may or may not
    // be reached; none is freed during the walk.
    bool (*forEach)(InstanceSource source, int32_t objectIndex, bool (*visit)(CInstance*, void*), void* context);
    // The first instance a script target (-1 self, -2 other, -3 all, an instance id, an object index) names,
    // in the order of a with statement, whose flags have none of the excluded bits; null when none.
    CInstance* (*firstOfTarget)(int32_t target, CInstance* self, CInstance* other, uint32_t excludedFlags);
    uint32_t (*instanceFlags)(const CInstance* instance);
    // An instance's object type: its index (-1 without), its flags (0 without).
    int32_t (*objectIndexOf)(const CInstance* instance);
    uint32_t (*objectFlagsOf)(const CInstance* instance);
    // The name of the object type of that index; null when there is none.
    const char* (*objectName)(int32_t objectIndex);
};
extern VariableInstanceHooks g_VariableInstanceHooks;

// The guard on writes to managed objects while rollback multiplayer runs: off until that runs.
struct ManagedObjectGuard {
    bool active = false;        // managed objects are active
    int32_t lockDepth = 0;      // writes to managed objects are refused while above 0
    const char* reason = "No error";
};
extern ManagedObjectGuard g_ManagedObjects;

// The error text of the last refused write of the variable layer, or null; the pop handler words its
// failure with it. Cleared by Variable_ClearPendingError.
const char* Variable_PendingError();
void Variable_ClearPendingError();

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
// The first instance a script target names whose flags have none of the excluded bits, or null (the
// resolution of a number to an instance for reads through a value).
CInstance* Variable_FirstInstanceOf(int32_t target, CInstance* self, CInstance* other, uint32_t excludedFlags);
// The first usable instance of the current room's instance list (the read of scope -3), or null.
CInstance* Variable_FirstInstanceOfRoom();
// The name an error gives the object type of an index: its name, or "(null)" when there is none.
const char* Variable_ObjectNameOrNull(int32_t objectIndex);
// A display name for a callable or struct value ("function", "accessor", the class name ...).
const char* Variable_GetCallableName(const RValue* value);
