/*
 * Walks the instances a target names, one candidate at a time, as a small state machine kept
 * wholly in the iterator struct. Init picks the starting phase from the target; self, other, the
 * global object and ids give a single candidate, -3 gives the room list. An object index passes
 * through four lists in order: family, pending object changes, pending activations, deactivated.
 * Current does the filtering and moves from an exhausted late list to the next, while Advance
 * takes one step, so the two are called in turn.
 */
#include "instances/InstanceIterator.h"

#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Instance.h"
#include "instances/InstanceHooks.h"
#include "instances/Object.h"
#include "script/Variable.h"

namespace {

// Whether the object type is the object index or descends from it.
bool TypeMatches(const CObject* type, int32_t objectIndex) {
    // A chain without a loop holds at most g_ObjectCount types, so the extra step never cuts a
    // valid one short.
    int32_t steps = g_ObjectCount + 1;  // a parent chain that loops back ends the walk
    for (const CObject* o = type; o && steps-- > 0; o = o->parent)
        if (o->index == objectIndex) return true;
    return false;
}

// Whether an instance waits in the pending object-change list.
bool InPendingChanges(const CInstance* instance) {
    for (int32_t i = 0; i < g_ObjectChangePendingCount; ++i)
        if (g_ObjectChangePending[i] == instance) return true;
    return false;
}

// Whether the walk of the family list already yielded an instance of the pending changes: until the lists are
// updated, a changed instance stays in the lists of its former object (unless it sits in the deactivated list),
// so a target that the former object descends from has it in its family list.
bool InFamilyList(const CInstance* instance, int32_t objectIndex) {
    return instance->previousObject != nullptr && !(instance->instanceFlags & kInstanceFlag_InDeactivatedList) &&
           TypeMatches(instance->previousObject, objectIndex);
}

}  // namespace

// An instance whose object is null matches nothing, since the walk up the parents then has no
// first type.
bool Instance_MatchesObject(const CInstance* instance, int32_t objectIndex) {
    return TypeMatches(instance->object, objectIndex);
}

void InstanceIterator_Init(InstanceIterator* it, int32_t target, ScriptObject* self, ScriptObject* other,
                           bool includeDeactivated) {
    it->familyCursor = nullptr;
    it->roomCursor = nullptr;
    it->deactivatedCursor = nullptr;
    it->targetObject = nullptr;
    it->single = nullptr;
    it->target = target;
    it->position = 0;
    it->includeDeactivated = includeDeactivated ? 1 : 0;
    // The default matters for -3 as well: without a current room the phase stays Single with a
    // null candidate, and the walk ends at once.
    it->phase = kIteratorPhase_Single;
    switch (target) {
    case -1: it->single = self; return;
    case -2: it->single = other; return;
    case -3:
        if (CRoom* room = Instance_CurrentRoom()) {
            it->phase = kIteratorPhase_Room;
            it->roomCursor = g_InstanceHooks.roomFirstInstance(room, false);
        }
        return;
    case -5: it->single = g_GlobalObject; return;
    default: break;
    }
    if (target >= 100000) {
        it->single = Instance_FindById(target);
        return;
    }
    // Negative targets without a case above, such as -4, also arrive here and end as Done when the
    // table holds no such index.
    it->targetObject = Object_FindByIndex(target);
    if (it->targetObject == nullptr) {
        it->phase = kIteratorPhase_Done;  // an index without object yields nothing at all
        return;
    }
    it->phase = kIteratorPhase_Family;
    it->familyCursor = it->targetObject->familyInstances.head;
    // An empty family list has to be skipped here, because Current returns null for a null family
    // cursor and the caller would stop before the pending lists.
    if (it->familyCursor == nullptr) it->phase = kIteratorPhase_ObjectChanges;
}

ScriptObject* InstanceIterator_Current(InstanceIterator* it) {
    switch (it->phase) {
    case kIteratorPhase_Room: return it->roomCursor;
    case kIteratorPhase_Single: return it->single;
    case kIteratorPhase_Family: return it->familyCursor ? it->familyCursor->instance : nullptr;
    default: break;
    }
    // These are separate tests rather than switch cases so that one call can fall through several
    // exhausted lists until it finds a candidate.
    if (it->phase == kIteratorPhase_ObjectChanges) {
        // The position itself moves past entries that do not qualify, so calling Current again
        // without Advance returns the same candidate.
        for (; it->position < g_ObjectChangePendingCount; ++it->position) {
            CInstance* c = g_ObjectChangePending[it->position];
            // Say objects 4 and 5 both descend from 2, and an instance changes from 4 to 5. A walk
            // over 2 met it in the family list and skips it here; a walk over 5 did not, and
            // yields it here.
            if (Instance_MatchesObject(c, it->target) && !InFamilyList(c, it->target)) return c;
        }
        it->position = 0;
        it->phase = kIteratorPhase_Activations;
    }
    if (it->phase == kIteratorPhase_Activations) {
        for (; it->position < DeactivatedInstances::Size(); ++it->position) {
            CInstance* c = DeactivatedInstances::At(it->position);
            // One that also waits for an object change came out of the pending changes already.
            if ((c->instanceFlags & kInstanceFlag_InDeactivatedList) && Instance_MatchesObject(c, it->target) &&
                !InPendingChanges(c))
                return c;
        }
        it->position = 0;
        // The phase is set before the early return below, so further calls to Current stay in this
        // last phase and keep giving null.
        it->phase = kIteratorPhase_Deactivated;
        CRoom* room = Instance_CurrentRoom();
        if (!it->includeDeactivated || room == nullptr) {
            it->deactivatedCursor = nullptr;
            return nullptr;
        }
        it->deactivatedCursor = g_InstanceHooks.roomFirstInstance(room, true);
    }
    if (it->phase == kIteratorPhase_Deactivated) {
        while (it->deactivatedCursor && !Instance_MatchesObject(it->deactivatedCursor, it->target))
            it->deactivatedCursor = it->deactivatedCursor->roomNext;
        return it->deactivatedCursor;
    }
    return nullptr;
}

// Steps without filtering: the cursor may land on an instance of another type, which the next
// Current passes over.
void InstanceIterator_Advance(InstanceIterator* it) {
    switch (it->phase) {
    case kIteratorPhase_Room:
        if (it->roomCursor) it->roomCursor = it->roomCursor->roomNext;
        break;
    case kIteratorPhase_Single: it->single = nullptr; break;
    case kIteratorPhase_Family:
        if (it->familyCursor) it->familyCursor = it->familyCursor->next;
        // A node without an instance counts as the end of the family list. The position restarts
        // at 0 because the pending changes and the activations share it.
        if (it->familyCursor == nullptr || it->familyCursor->instance == nullptr) {
            it->phase = kIteratorPhase_ObjectChanges;
            it->position = 0;
        }
        break;
    case kIteratorPhase_ObjectChanges:
        if (it->position < g_ObjectChangePendingCount) {
            ++it->position;
        } else {
            it->phase = kIteratorPhase_Activations;
            it->position = 0;
        }
        break;
    case kIteratorPhase_Activations:
        if (it->position < DeactivatedInstances::Size()) {
            ++it->position;
        } else {
            it->phase = kIteratorPhase_Deactivated;
            it->position = 0;
        }
        break;
    case kIteratorPhase_Deactivated:
        if (it->deactivatedCursor) it->deactivatedCursor = it->deactivatedCursor->roomNext;
        break;
    default: break;
    }
}

ScriptObject* InstanceIterator_Next(InstanceIterator* it) {
    ScriptObject* c = InstanceIterator_Current(it);
    // The step is taken before the caller handles the candidate. An instance appended to the
    // family list while the last one is being handled is therefore not reached, as it would be
    // with Current and Advance called around the visit.
    if (c) InstanceIterator_Advance(it);
    return c;
}
