#pragma once
// The walk over the instances a script target names: -1 self, -2 other, -3 every instance of the room,
// -5 the global object, an instance id (100000 and up), or an object index (its instances and those of its
// descendants, then the ones still waiting to join their lists).
//
//   InstanceIterator it;
//   InstanceIterator_Init(&it, target, self, other, false);
//   for (ScriptObject* c; (c = InstanceIterator_Current(&it)) != nullptr; InstanceIterator_Advance(&it)) {
//       // c is a candidate: filter by kind and flags, e.g. objectKind == 1 and (flags & 0x100003) == 0
//   }
//
// Candidates include destroyed, deactivated and deferred-destroy instances (callers filter), and for -1,
// -2 and -5 a struct or the global object may come out. Destroying, deactivating or changing an instance
// during the walk only marks it, so the walk stays valid; instances created during it are reached when the
// walk gets to the tail of their lists.
#include <cstdint>

class CInstance;
class CObject;
class ScriptObject;
struct ObjectListNode;

enum : int32_t {
    kIteratorPhase_Room = -2,
    kIteratorPhase_Single = -1,
    kIteratorPhase_Family = 0,
    kIteratorPhase_ObjectChanges = 1,
    kIteratorPhase_Activations = 2,
    kIteratorPhase_Deactivated = 3,
    kIteratorPhase_Done = 4,
};

struct InstanceIterator {
    ObjectListNode* familyCursor;
    CInstance* roomCursor;
    CInstance* deactivatedCursor;
    CObject* targetObject;
    ScriptObject* single;
    int32_t target;
    int32_t phase;
    int32_t position;
    uint8_t includeDeactivated;
};

void InstanceIterator_Init(InstanceIterator* it, int32_t target, ScriptObject* self, ScriptObject* other,
                           bool includeDeactivated);
// The current candidate, or null when the walk is finished.
ScriptObject* InstanceIterator_Current(InstanceIterator* it);
// One step on.
void InstanceIterator_Advance(InstanceIterator* it);
// Current, then Advance: the next candidate or null.
ScriptObject* InstanceIterator_Next(InstanceIterator* it);
// Whether the instance's object type is the object index or descends from it.
bool Instance_MatchesObject(const CInstance* instance, int32_t objectIndex);
