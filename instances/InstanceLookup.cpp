/*
 * Supplies the variable layer with its instance lookups by filling g_VariableInstanceHooks with
 * functions of this unit and Instance_FindById. ForEach visits one source per call and leaves the
 * choice and order of sources to its caller, whereas FirstOfTarget lets InstanceIterator go
 * through them. The rest are small readers that turn a missing object type into a plain default.
 */
#include "instances/InstanceLookup.h"

#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Instance.h"
#include "instances/InstanceHooks.h"
#include "instances/InstanceIterator.h"
#include "instances/Object.h"
#include "script/VariableAccess.h"

namespace {

// Each walk reads the next link after the visit: a visit only marks instances (destroyed, deactivated,
// changed), and the lists drop them after the event pass, so the links stay valid.
bool ForEach(InstanceSource source, int32_t objectIndex, bool (*visit)(CInstance*, void*), void* context) {
    // The result tells whether the source exists, not whether a visit succeeded: false means no
    // current room or no such object. A visit that returns false ends the walk, and the result is
    // still true.
    switch (source) {
    case InstanceSource::Room: {
        CRoom* room = Instance_CurrentRoom();
        if (room == nullptr) return false;
        for (CInstance* i = g_InstanceHooks.roomFirstInstance(room, false); i; i = i->roomNext)
            if (!visit(i, context)) break;
        return true;
    }
    case InstanceSource::Object: {
        CObject* object = Object_FindByIndex(objectIndex);
        if (object == nullptr) return false;
        for (ObjectListNode* n = object->familyInstances.head; n; n = n->next)
            if (n->instance && !visit(n->instance, context)) break;
        return true;
    }
    case InstanceSource::ObjectChanges:
        // By position: a visit that changes an object again may grow the array.
        for (int32_t n = 0; n < g_ObjectChangePendingCount; ++n) {
            // Matched by the new object type, since the pending instance already carries it while
            // its lists do not.
            CInstance* i = g_ObjectChangePending[n];
            if (Instance_MatchesObject(i, objectIndex) && !visit(i, context)) break;
        }
        return true;
    case InstanceSource::Activations:
        for (int32_t n = 0; n < DeactivatedInstances::Size(); ++n) {
            CInstance* i = DeactivatedInstances::At(n);
            if (i && Instance_MatchesObject(i, objectIndex) && !visit(i, context)) break;
        }
        return true;
    }
    return false;
}

CInstance* FirstOfTarget(int32_t target, CInstance* self, CInstance* other, uint32_t excludedFlags) {
    InstanceIterator it;
    InstanceIterator_Init(&it, target, self, other, false);
    for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;) {
        // Self, other or the global object may be something other than an instance, so the kind is
        // checked before the cast.
        if (c->objectKind != kObjectKind_Instance) continue;
        CInstance* inst = static_cast<CInstance*>(c);
        // One shared bit is enough to exclude: with excludedFlags 3, an instance with flags 1 is
        // passed over and one with flags 4 is returned.
        if ((inst->instanceFlags & excludedFlags) == 0) return inst;
    }
    return nullptr;
}

uint32_t InstanceFlags(const CInstance* i) { return i->instanceFlags; }
// The object can be null once Object_FreeAll has detached the instance from its type; -1 then
// stands for no object.
int32_t ObjectIndexOf(const CInstance* i) { return i->object ? i->object->index : -1; }
uint32_t ObjectFlagsOf(const CInstance* i) { return i->object ? i->object->flags : 0; }

// Null both for an index without an object type and for a type without a name.
const char* ObjectName(int32_t objectIndex) {
    CObject* object = objectIndex >= 0 ? Object_FindByIndex(objectIndex) : nullptr;
    return object ? object->name : nullptr;
}

}  // namespace

void InstanceLookup_InstallHooks() {
    VariableInstanceHooks& h = g_VariableInstanceHooks;
    h.findById = Instance_FindById;
    h.forEach = ForEach;
    h.firstOfTarget = FirstOfTarget;
    h.instanceFlags = InstanceFlags;
    h.objectIndexOf = ObjectIndexOf;
    h.objectFlagsOf = ObjectFlagsOf;
    h.objectName = ObjectName;
}
