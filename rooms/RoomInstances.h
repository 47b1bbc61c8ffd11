#pragma once
// Instances in the current room: placing new or existing instances, taking instances out of a room, removing
// destroyed instances and moving instances between the active and deactivated lists.
#include <cstdint>

class CInstance;
class CRoom;
struct CLayer;
struct InstanceHooks;

// Fills the instances' hook entries for the current room, its instance lists and placing instances in it.
void Room_FillInstanceHooks(InstanceHooks* hooks);

CInstance* Room_CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex);
// Null when the layer is null.
CInstance* Room_CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex);
// An instance with an id already issued (an instance record's), at its object type's depth.
CInstance* Room_CreateInstanceWithId(float x, float y, int32_t id, int32_t objectIndex);
void Room_AddInstance(CInstance* instance);
// An instance of the internal object type with the next id, for a rollback restore to fill.
CInstance* Room_CreateInstanceForRollback(float x, float y);
// Removes every managed active instance of the current room (their persistent flag cleared first).
void Room_RemoveInstancesForRollback();
void Room_RemoveInstance(CRoom* room, CInstance* instance, bool unroot, bool offLayer, bool onlyIfListed);
void Room_RemoveInstances(CRoom* room);
void Room_RemoveDeactivatedInstances(CRoom* room);
// Removes the instances flagged destroyed from the current room.
void Room_RemoveDeadInstances(bool roomEndMode);
void Room_ApplyActivation();
// Unlinks an instance from the current room's lists and drops it from the collector's roots.
void Room_FreeInstance(CInstance* instance);
// An object type with neither flag 0x08 nor 0x20, one of whose ancestors has one of them, gains 0x20.
void Room_UpdateInheritedCollisionFlag(CInstance* instance);
// Destroys the instance's physics body in the room's world (or on its own without one) and frees it.
void Room_DropPhysicsBody(CRoom* room, CInstance* instance);
// Clean Up events of the room's own instances before the room is destroyed (flag 0x80 set first).
void Room_CleanUpInstances(CRoom* room);
