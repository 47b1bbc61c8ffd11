#pragma once
// The life of instances: the id table, creation, object change and destruction with their events.
//
//   CInstance* inst = Instance_CreateDepth(objectIndex, x, y, depth, nullptr, nullptr);  // Pre-create, Create
//   Instance_Destroy(inst);                                   // Destroy, Clean Up; removed after the frame
//   Instance_FindById(100001);                                // null when absent
#include <cstdint>

#include "core/ChainedMap.h"

class CInstance;
class ScriptObject;

// The instance id table: 512 buckets by id & 511, fixed; within a bucket, entries in the order they were added.
extern ChainedMap<CInstance> g_InstanceIdTable;

// Adds an entry for the instance's id at the end of its bucket (no test for an existing entry).
void Instance_IdHashAdd(CInstance* instance);
// Removes the instance's own entry (another instance of the same id keeps its one).
void Instance_IdHashRemove(CInstance* instance);
// Whether the instance has its entry in the id table.
bool Instance_IdHashHolds(const CInstance* instance);
// The instance of the first entry with that id; null for a negative or absent id.
CInstance* Instance_FindById(int32_t id);
// Deletes every instance in the id table and empties it.
void Instance_DeleteAll();

// Counted when an instance is destroyed; the room frees destroyed instances after the frame.
extern int32_t g_DestroyedInstanceCount;

// Creates an instance in the current room at the depth: Pre-create, the struct's variables, flag 0x4, Create.
// Null with no current room or an object index that names no object (raised).
CInstance* Instance_CreateDepth(int32_t objectIndex, float x, float y, int32_t depth, ScriptObject* owner,
                                ScriptObject* variables);
// The same with an id already issued (an instance record's) at the object type's depth.
CInstance* Instance_CreateWithId(int32_t objectIndex, float x, float y, int32_t id);
// The same on the layer with that id of the current room ("instance_create_layer :: specified layer (%d) does
// not exist" when none).
CInstance* Instance_CreateLayer(int32_t objectIndex, float x, float y, int32_t layerId, ScriptObject* owner,
                                ScriptObject* variables);
// Raises "Unable to create managed object ..." for a new managed instance while rollback play forbids changes to
// managed objects; with errors suppressed the creation goes on.
void Instance_CheckManagedCreation(CInstance* instance);
// Copies the struct's variables onto the instance (methods bound to the struct are rebound to the instance).
void Instance_CreateCommon(CInstance* instance, ScriptObject* variables);
// Destroy and Clean Up events once, then marked destroyed.
void Instance_Destroy(ScriptObject* instance);
// The core of instance_change.
void Instance_Change(ScriptObject* instance, int32_t objectIndex, bool performEvents);
