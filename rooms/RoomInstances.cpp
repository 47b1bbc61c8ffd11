#include "rooms/RoomInstances.h"

#include "instances/RollbackFlags.h"

#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "instances/CollisionHooks.h"
#include "instances/InstanceHooks.h"
#include "instances/CollisionLists.h"
#include "instances/WorldPhysicsHooks.h"
#include "rooms/CRoom.h"
#include "rooms/RoomHooks.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerOperations.h"
#include "script/GC.h"

void Room_DropPhysicsBody(CRoom* room, CInstance* inst) {
    if (inst->physicsBody && g_WorldPhysicsHooks.dropBody) g_WorldPhysicsHooks.dropBody(inst, room);
}

namespace {

// Above this many destroyed instances in one pass the trees are rebuilt rather than updated per instance.
constexpr int32_t kBulkFreeRebuild = 250;

// Takes the instance off its layer in the room, or clears its layer flags when the layer is gone.
void OffLayer(CRoom* room, CInstance* inst) {
    if (!(inst->instanceFlags & 0x400)) return;
    CLayer* layer = Room_FindLayer(room, inst->layer);
    if (layer) {
        Layer_RemoveInstance(room, layer, inst);
    } else {
        inst->layer = -1;
        inst->instanceFlags &= ~kInstanceFlags_LayerBits;
    }
}

void RemoveFromObjectLists(CInstance* inst) {
    if (inst->object) inst->object->RemoveInstance(inst);
}

// The shared part of every removal: id table, pending lists, collision, object type lists.
void Detach(CInstance* inst) {
    Instance_IdHashRemove(inst);
    Instance_RemoveFromPendingLists(inst);
    Layer_RemoveFromDepthChangeQueue(inst);
    CollisionTrees_Remove(inst);
    RemoveFromObjectLists(inst);
    inst->object = nullptr;
}

void JoinRoom(CRoom* room, CInstance* inst) {
    GCRoots_Add(inst);
    RoomInstanceList_Append(&room->activeInstances, inst);
    Instance_IdHashAdd(inst);
}

// The new instance's box is computed now, with its tree entry, so that an instance its type keeps in the trees
// is in them (in_collision_tree) as soon as it exists rather than at the next search.
void Finish(CInstance* inst) {
    Room_UpdateInheritedCollisionFlag(inst);
    inst->instanceFlags |= kInstanceFlag_BBoxDirty;
    if (g_RoomHooks.computeBoundingBox) g_RoomHooks.computeBoundingBox(inst);
    Collision_MarkEventCandidate(inst);
}

// Unlinks the instance when it is still on the list (a pending-list removal may have unlinked it already).
void UnlinkIfLinked(RoomInstanceList* list, CInstance* inst) {
    if (list->head == inst || inst->roomPrev) RoomInstanceList_Unlink(list, inst);
}

// Takes one instance out of a list of the room for good: layer, tables, physics body, roots, link.
void RemoveForGood(CRoom* room, RoomInstanceList* list, CInstance* inst) {
    OffLayer(room, inst);
    Detach(inst);
    Room_DropPhysicsBody(room, inst);
    ScriptObject_Unroot(inst);
    UnlinkIfLinked(list, inst);
}

void RemoveList(CRoom* room, RoomInstanceList* list) {
    while (CInstance* inst = list->head) RemoveForGood(room, list, inst);
    list->count = 0;
}

}  // namespace

void Room_UpdateInheritedCollisionFlag(CInstance* instance) {
    CObject* type = instance ? instance->object : nullptr;
    if (!type || (type->flags & (kObjectFlag_CollisionEvents | kObjectFlag_KeptInTree))) return;
    // A parent chain of the game data may loop without passing the type itself: the walk is bounded by the
    // number of types, as the other walks of the chain are.
    int32_t steps = Object_Count() + 1;
    for (CObject* p = Object_FindByIndex(type->parentIndex); p && steps-- > 0; p = Object_FindByIndex(p->parentIndex)) {
        if (p->flags & (kObjectFlag_CollisionEvents | kObjectFlag_KeptInTree)) {
            type->flags |= kObjectFlag_KeptInTree;
            return;
        }
        if (p == type) return;
    }
}

// A new instance joins the current room: physics body, roots, active list, id table, then the given layer
// (or the layer its id or depth names), then its collision marks.
static CInstance* Admit(CInstance* inst, CLayer* layer) {
    if (CRoom* room = Room_Current()) {
        Instance_CreatePhysicsBody(inst, room);
        JoinRoom(room, inst);
        if (layer) Layer_AddInstance(room, layer, inst, 0);
        else Layer_PlaceInstance(room, inst);
    }
    Finish(inst);
    return inst;
}

CInstance* Room_CreateInstanceAtDepth(float x, float y, int32_t depth, int32_t objectIndex) {
    CInstance* inst = new CInstance(x, y, ++g_LastInstanceId, objectIndex, true);
    inst->depth = static_cast<float>(depth);
    return Admit(inst, nullptr);
}

CInstance* Room_CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex) {
    if (!layer) return nullptr;
    CInstance* inst = new CInstance(x, y, ++g_LastInstanceId, objectIndex, true);
    inst->depth = static_cast<float>(layer->depth);
    return Admit(inst, layer);
}

CInstance* Room_CreateInstanceWithId(float x, float y, int32_t id, int32_t objectIndex) {
    return Admit(new CInstance(x, y, id, objectIndex, true), nullptr);
}

void Room_AddInstance(CInstance* instance) {
    CRoom* room = Room_Current();
    if (!instance || !room) return;
    JoinRoom(room, instance);
    Layer_PlaceInstance(room, instance);
    Finish(instance);
}

CInstance* Room_CreateInstanceForRollback(float x, float y) {
    return Admit(new CInstance(x, y, ++g_LastInstanceId, g_InternalObjectIndex, true), nullptr);
}

void Room_RemoveInstancesForRollback() {
    CRoom* room = Room_Current();
    if (!room) return;
    for (CInstance* inst = room->activeInstances.head; inst;) {
        CInstance* next = inst->roomNext;
        if (inst->instanceFlags & kInstanceFlag_Managed) {
            inst->instanceFlags &= ~kInstanceFlag_Persistent;
            RemoveForGood(room, &room->activeInstances, inst);
        }
        inst = next;
    }
}

void Room_RemoveInstance(CRoom* room, CInstance* instance, bool unroot, bool offLayer, bool onlyIfListed) {
    if (!room || !instance) return;
    if (unroot || offLayer) OffLayer(room, instance);
    Detach(instance);
    if (unroot) ScriptObject_Unroot(instance);
    RoomInstanceList* list =
        (instance->instanceFlags & kInstanceFlag_Deactivated) ? &room->deactivatedInstances : &room->activeInstances;
    // An instance is unlinked only while it is still on the list, so it is never counted out twice.
    if (RoomInstanceList_Contains(list, instance)) RoomInstanceList_Unlink(list, instance);
    else if (!onlyIfListed) {
        RoomInstanceList* other = list == &room->activeInstances ? &room->deactivatedInstances : &room->activeInstances;
        if (RoomInstanceList_Contains(other, instance)) RoomInstanceList_Unlink(other, instance);
    }
}

void Room_RemoveInstances(CRoom* room) {
    if (room) RemoveList(room, &room->activeInstances);
}

void Room_RemoveDeactivatedInstances(CRoom* room) {
    if (room) RemoveList(room, &room->deactivatedInstances);
}

// Finishes the destruction of managed instances that rollback play deferred, once their frame can no longer be
// rolled back to: below the confirmed frame, or below the next frame at room end.
static void FinishDeferredDestroys(CRoom* room, bool roomEndMode) {
    if (!room || g_RollbackDeferredDestroyCount <= 0) return;
    const int64_t threshold = roomEndMode ? g_RollbackCurrentFrame + 1 : g_RollbackConfirmedFrame;
    for (CInstance* inst = room->activeInstances.head; inst && g_RollbackDeferredDestroyCount > 0;) {
        CInstance* next = inst->roomNext;
        if ((inst->instanceFlags & kInstanceFlag_DeferredDestroy) && inst->deferredDestroyFrame < threshold) {
            inst->instanceFlags &= ~kInstanceFlag_DeferredDestroy;
            if (!(inst->instanceFlags & kInstanceFlag_DeferredDestroyEvents)) {
                Perform_Event_Checked(inst, inst, inst->object_index, 12, 0, true);
                if (!(inst->instanceFlags & kInstanceFlag_Destroyed)) {
                    inst->instanceFlags |= kInstanceFlag_Destroyed;
                    ++g_DestroyedInstanceCount;
                }
            } else {
                Instance_Destroy(inst);
            }
            --g_RollbackDeferredDestroyCount;
        }
        inst = next;
    }
}

void Room_RemoveDeadInstances(bool roomEndMode) {
    CRoom* room = Room_Current();
    FinishDeferredDestroys(room, roomEndMode);
    if (!room || g_DestroyedInstanceCount <= 0) {
        g_DestroyedInstanceCount = 0;
        return;
    }
    // Many at once: the trees are dropped and rebuilt afterwards instead of removing each entry.
    const bool rebuild = g_DestroyedInstanceCount > kBulkFreeRebuild;
    if (rebuild) CollisionTrees_Drop();
    for (RoomInstanceList* list : {&room->activeInstances, &room->deactivatedInstances}) {
        for (CInstance* inst = list->head; inst && g_DestroyedInstanceCount > 0;) {
            CInstance* next = inst->roomNext;
            if (inst->instanceFlags & kInstanceFlag_Destroyed) {
                OffLayer(room, inst);
                Detach(inst);
                ScriptObject_Unroot(inst);
                UnlinkIfLinked(list, inst);
                g_DestroyedInstanceCount--;
            }
            inst = next;
        }
    }
    if (rebuild) CollisionTrees_Rebuild(false);
    g_DestroyedInstanceCount = 0;
}

void Room_ApplyActivation() {
    CRoom* room = Room_Current();
    if (!room) return;
    for (CInstance* inst = room->deactivatedInstances.head; inst;) {
        CInstance* next = inst->roomNext;
        if (!(inst->instanceFlags & kInstanceFlag_Deactivated)) {
            RoomInstanceList_Unlink(&room->deactivatedInstances, inst);
            RoomInstanceList_Append(&room->activeInstances, inst);
            inst->instanceFlags &= ~kInstanceFlag_InDeactivatedList;
            // With an object change still queued the instance joins its new object type's lists when that change
            // is applied.
            if (inst->object && inst->previousObject == nullptr) inst->object->AddInstance(inst);
            Layer_ReorderInstanceElement(room, inst);
            // A query since the activation may have marked the type for the trees while the instance was not yet
            // in its lists, so that the query's insertion passed it by: marked moved again, it enters them at the
            // next search (nothing happens when its type is not kept there).
            Collision_MarkMoved(inst);
        }
        inst = next;
    }
    // Walk only the instances that were active before this pass.
    CInstance* stop = room->activeInstances.tail;
    for (CInstance* inst = room->activeInstances.head; inst;) {
        CInstance* next = inst->roomNext;
        bool last = inst == stop;
        if (inst->instanceFlags & kInstanceFlag_Deactivated) {
            RoomInstanceList_Unlink(&room->activeInstances, inst);
            RoomInstanceList_Append(&room->deactivatedInstances, inst);
            RemoveFromObjectLists(inst);
            inst->instanceFlags |= kInstanceFlag_InDeactivatedList;
            Layer_ReorderInstanceElement(room, inst);
        }
        if (last) break;
        inst = next;
    }
}

void Room_FreeInstance(CInstance* instance) {
    CRoom* room = Room_Current();
    if (!room || !instance) return;
    for (RoomInstanceList* list : {&room->deactivatedInstances, &room->activeInstances}) {
        if (!RoomInstanceList_Contains(list, instance)) continue;
        Room_DropPhysicsBody(room, instance);
        ScriptObject_Unroot(instance);
        RoomInstanceList_Unlink(list, instance);
    }
}

void Room_CleanUpInstances(CRoom* room) {
    // Instances that the handlers make join the room being cleared and go with it: they receive nothing from this
    // pass, so a Clean Up that makes an instance of its own object cannot keep the pass going for ever.
    const int64_t stamp = g_EventPassCounter++;
    for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext) {
        if ((inst->instanceFlags & 0x2000043) || inst->creationStamp > stamp) continue;
        inst->instanceFlags |= kInstanceFlag_DestroyStarted;
        Event_Perform(inst, inst, 12, 0);
    }
    for (CInstance* inst = room->deactivatedInstances.head; inst; inst = inst->roomNext) {
        if ((inst->instanceFlags & 0x2000041) || inst->creationStamp > stamp) continue;
        inst->instanceFlags |= kInstanceFlag_DestroyStarted;
        Event_Perform(inst, inst, 12, 0);
    }
}

void Room_FillInstanceHooks(InstanceHooks* h) {
    h->currentRoom = Room_Current;
    h->roomFirstInstance = [](CRoom* room, bool deactivated) {
        return deactivated ? room->deactivatedInstances.head : room->activeInstances.head;
    };
    h->roomPersistent = [](const CRoom* room) { return room->persistent != 0; };
    h->createAtDepth = Room_CreateInstanceAtDepth;
    h->createWithId = Room_CreateInstanceWithId;
    h->findLayer = Room_FindLayer;
    h->createOnLayer = Room_CreateInstanceOnLayer;
    h->leaveDepthChangeQueue = Layer_RemoveFromDepthChangeQueue;
}
