#include "instances/Instance.h"

#include "instances/RollbackFlags.h"

#include <unordered_set>
#include <vector>

#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "instances/InstanceHooks.h"
#include "instances/Object.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ScriptArray.h"
#include "script/ScriptMethod.h"
#include "script/VariableAccess.h"
#include "script/Variable.h"

ChainedMap<CInstance> g_InstanceIdTable(512);
int32_t g_DestroyedInstanceCount = 0;

void Instance_IdHashAdd(CInstance* instance) { g_InstanceIdTable.Add(instance->id, instance); }

// An instance leaves by its own node: should two instances share an id (a damaged saved game or room record), the
// one that stays keeps its entry and the table never holds an instance that is gone.
void Instance_IdHashRemove(CInstance* instance) { g_InstanceIdTable.RemoveEntry(instance->id, instance); }

bool Instance_IdHashHolds(const CInstance* instance) { return g_InstanceIdTable.Holds(instance->id, instance); }

CInstance* Instance_FindById(int32_t id) { return id < 0 ? nullptr : g_InstanceIdTable.Find(id); }

void Instance_DeleteAll() {
    // The table's instances leave the object types' lists in one walk of each list first: one by one, each
    // removal would search its lists from the head, a time that grows with the square of the count.
    std::unordered_set<const CInstance*> listed;
    listed.reserve(static_cast<size_t>(g_InstanceIdTable.count));
    g_InstanceIdTable.ForEach([&](int32_t, CInstance* inst) { listed.insert(inst); });
    const auto inTable = [&](const CInstance* inst) { return listed.count(inst) != 0; };
    for (int32_t i = 0; i < Object_Count(); ++i)
        if (CObject* object = Object_FindByIndex(i)) {
            ObjectList_RemoveWhere(&object->instances, inTable);
            ObjectList_RemoveWhere(&object->familyInstances, inTable);
        }
    for (int32_t b = 0; b <= g_InstanceIdTable.mask; ++b) {
        while (ChainedMap<CInstance>::Node* n = g_InstanceIdTable.buckets[b].first) {
            CInstance* inst = n->object;
            g_InstanceIdTable.RemoveNode(n);
            if (inst == nullptr) continue;
            if (g_GCRootHolder && GCRoots_Contains(inst)) GCRoots_Remove(inst);  // the root set must not keep it
            inst->Delete(1);
        }
    }
}

namespace {

ScriptObject* BoundSelf(ScriptMethod* m) {
    return RValue_GetKind(&m->boundSelf) == RVK_Struct ? m->boundSelf.obj : nullptr;
}

// Binds the method to the instance (through the write barrier).
void Rebind(ScriptMethod* m, CInstance* inst) {
    GCContainerScope container(m);
    RValue_SetObject(&m->boundSelf, inst);
}

// A new method with the same function, bound to the instance.
ScriptMethod* CopyBoundTo(ScriptMethod* m, CInstance* inst) {
    auto* copy = new ScriptMethod();
    copy->nativeFunction = m->nativeFunction;
    copy->nativeArgCount = m->nativeArgCount;
    copy->hasInstance = m->hasInstance;
    copy->flags = m->flags;
    {
        GCContainerScope container(copy);
        RValue_Assign(&copy->function, &m->function);
        copy->keptObject = m->keptObject;
        if (m->keptObject) GC_WriteBarrier(copy, m->keptObject);
    }
    Rebind(copy, inst);
    return copy;
}

// Pre-create, the struct's variables, flag 0x4, Create. With stopWhenRefused the instance is left as it is
// when the Pre-create event is refused.
void RunCreation(CInstance* inst, ScriptObject* owner, ScriptObject* variables, bool stopWhenRefused) {
    if (owner) {
        inst->instanceFlags |= kInstanceFlags_Owned;
        inst->owner = owner;
        GC_WriteBarrier(inst, owner);
    }
    const bool ran = Event_Perform(inst, inst, EVENT_PRECREATE, 0);
    if (!ran && stopWhenRefused) return;
    Instance_CreateCommon(inst, variables);
    inst->instanceFlags |= kInstanceFlag_Created;
    Event_Perform(inst, inst, EVENT_CREATE, 0);
}

}  // namespace

// A managed instance made while rollback play forbids changes to managed objects (draw, destroy, before the
// start) is refused with the lock's reason; with errors suppressed its creation goes on.
void Instance_CheckManagedCreation(CInstance* inst) {
    if ((inst->instanceFlags & kInstanceFlag_Managed) && g_RollbackManagedLock)
        Error_Raise("Unable to create managed object during draw or destroy event and before the rollback start event. %s",
                    Rollback_LastError());
}

CInstance* Instance_CreateDepth(int32_t objectIndex, float x, float y, int32_t depth, ScriptObject* owner,
                                ScriptObject* variables) {
    if (Instance_CurrentRoom() == nullptr) return nullptr;
    if (Object_FindByIndex(objectIndex) == nullptr) {
        Error_Raise("Creating instance for non-existing object: %d", objectIndex);
        return nullptr;
    }
    CInstance* inst = g_InstanceHooks.createAtDepth(x, y, depth, objectIndex);
    if (inst == nullptr) return nullptr;
    Instance_CheckManagedCreation(inst);
    RunCreation(inst, owner, variables, false);
    return inst;
}

CInstance* Instance_CreateWithId(int32_t objectIndex, float x, float y, int32_t id) {
    if (Instance_CurrentRoom() == nullptr) return nullptr;
    if (Object_FindByIndex(objectIndex) == nullptr) {
        Error_Raise("Creating instance for non-existing object: %d", objectIndex);
        return nullptr;
    }
    CInstance* inst = g_InstanceHooks.createWithId(x, y, id, objectIndex);
    Instance_CheckManagedCreation(inst);
    RunCreation(inst, nullptr, nullptr, false);
    return inst;
}

CInstance* Instance_CreateLayer(int32_t objectIndex, float x, float y, int32_t layerId, ScriptObject* owner,
                                ScriptObject* variables) {
    if (Object_FindByIndex(objectIndex) == nullptr) {
        Error_Raise("Creating instance for non-existing object: %d", objectIndex);
        return nullptr;
    }
    CRoom* room = Instance_CurrentRoom();
    CLayer* layer = room ? g_InstanceHooks.findLayer(room, layerId) : nullptr;
    if (layer == nullptr) {
        Error_Raise("instance_create_layer :: specified layer (%d) does not exist", layerId);
        return nullptr;
    }
    CInstance* inst = g_InstanceHooks.createOnLayer(x, y, layer, objectIndex);
    if (inst == nullptr) return nullptr;
    Instance_CheckManagedCreation(inst);
    RunCreation(inst, owner, variables, true);
    return inst;
}

void Instance_CreateCommon(CInstance* inst, ScriptObject* variables) {
    if (variables == nullptr || variables->properties == nullptr) return;
    // The struct's properties are copied first: storing into the instance may not disturb the walk.
    struct Pending {
        int32_t id;
        RValue* slot;
    };
    PropertyMap* map = variables->properties;
    std::vector<Pending> props;
    map->ForEach([&](const auto& e) { props.push_back(Pending{static_cast<int32_t>(e.key), e.value}); });
    for (const Pending& p : props) {
        if (p.slot == nullptr) continue;
        RValue value = *p.slot;
        if (!Variable_SetValue(inst, p.id, kArrayNoIndex, &value)) continue;
        RValue* held = inst->FindOwnById(p.id);
        if (held == nullptr || RValue_GetKind(held) != RVK_Struct || held->obj == nullptr ||
            held->obj->objectKind != kObjectKind_Method)
            continue;
        auto* method = static_cast<ScriptMethod*>(held->obj);
        if (BoundSelf(method) != variables) continue;
        ScriptMethod* copy = CopyBoundTo(method, inst);
        {
            GCContainerScope container(inst);
            RValue_SetObject(held, copy);
        }
        Rebind(method, inst);
    }
}

void Instance_Destroy(ScriptObject* object) {
    if (object == nullptr || object->objectKind != kObjectKind_Instance) {
        Error_Raise("not an instance");
        return;
    }
    CInstance* inst = static_cast<CInstance*>(object);
    if (inst->instanceFlags & kInstanceFlag_DestroyStarted) return;
    inst->instanceFlags |= kInstanceFlag_DestroyStarted;
    Event_Perform(inst, inst, EVENT_DESTROY, 0);
    Event_Perform(inst, inst, EVENT_CLEANUP, 0);
    inst->instanceFlags |= kInstanceFlag_Destroyed;
    ++g_DestroyedInstanceCount;
    if (inst->instanceFlags & kInstanceFlag_Deactivated)
        g_DeactivatedListsChanged = true;
    else
        g_ActiveListsChanged = true;
}

void Instance_Change(ScriptObject* object, int32_t objectIndex, bool performEvents) {
    if (Object_FindByIndex(objectIndex) == nullptr) {
        Error_Raise("Asking to change into non-existing object: %d", objectIndex);
        return;
    }
    if (object && object->objectKind == kObjectKind_Instance &&
        static_cast<CInstance*>(object)->object_index == objectIndex)
        return;
    if (object == nullptr || object->objectKind != kObjectKind_Instance) {
        Error_Raise("not an instance");
        return;
    }
    CInstance* inst = static_cast<CInstance*>(object);
    if (performEvents && !(inst->instanceFlags & kInstanceFlag_DestroyStarted)) {
        Event_Perform(inst, inst, EVENT_DESTROY, 0);
        Event_Perform(inst, inst, EVENT_CLEANUP, 0);
    }
    Instance_ChangeObject(inst, objectIndex);
    if (performEvents) {
        Event_Perform(inst, inst, EVENT_PRECREATE, 0);
        Event_Perform(inst, inst, EVENT_CREATE, 0);
    }
}
