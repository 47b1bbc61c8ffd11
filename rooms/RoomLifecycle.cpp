/*
 * Fills run-time rooms from their assets and takes the game out of one room and into the next.
 * Room_End runs the closing events, gathers the instances that leave into CarriedInstances, and
 * then keeps the room in KeptRooms or deletes it. Room_Start reuses the kept room or fills a new
 * one with Room_CopyFrom, brings the carried instances in, and runs the opening events. Room_End
 * must come first on a switch, because Room_Start reads the carried list and empties it. The two
 * also share g_PendingRoom, which handlers set to ask for a room change or a game end.
 */
#include "rooms/RoomLifecycle.h"

#include <cmath>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "datafile/GEN8.h"
#include "instances/PendingRoom.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "instances/CollisionHooks.h"
#include "instances/CollisionLists.h"
#include "instances/WorldPhysicsHooks.h"
#include "rooms/CRoom.h"
#include "rooms/RoomHooks.h"
#include "rooms/RoomParticles.h"
#include "rooms/RoomInstances.h"
#include "rooms/RoomDraw.h"
#include "rooms/cameras/CCamera.h"
#include "rooms/layers/LayerBuild.h"
#include "rooms/layers/LayerOperations.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/ScriptObject.h"
#include "script/TextParse.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"

// Raised at the end of Room_CopyFrom's record loop and lowered by Room_ResetRunState. While it is
// false, the first room takes its creation order from the asset's list instead of from the records
// as they are placed.
bool FirstRoomEntered = false;
// `count` is the number of entries in use, while the arrays' own lengths are the slots allocated.
// Entries below `count` can be null, so loops over the list have to test each one.
CarriedInstanceList CarriedInstances;

namespace {

// Null stays null, so a room without a caption or creation code is still told apart from one with
// an empty text. The room that receives the copy owns it and frees it before taking another.
char* Copy(const char* t) { return t ? MemoryManager::StrDup(t) : nullptr; }

// An index outside the table, such as -1, gives null, which RunCode takes as nothing to run.
CodeBlock* CodeFromTable(int32_t index) {
    return index >= 0 && index < g_CodeTableCount ? g_CodeTable[index] : nullptr;
}

// Lets Room_CopyFrom pass over a record whose id belongs to an instance about to arrive from the
// previous room, which would otherwise exist twice.
bool IsCarried(int32_t id) {
    for (int32_t i = 0; i < CarriedInstances.count; i++) {
        auto* inst = static_cast<CInstance*>(CarriedInstances.instances.Get(static_cast<uint64_t>(i)));
        if (inst && inst->id == id) return true;
    }
    return false;
}

// Room start and end run outside any script (from the end of the tick, the game start and the game end): the
// creation codes and events they run report their errors as the step's events do, through the event layer's
// guarded dispatch.
void RunCode(CodeBlock* code, CInstance* self, CInstance* other) {
    if (!code) return;
    Exception_Guard([&] {
        RValue result = RValue_Undefined();
        bool ok = Code_Execute(self, other, code, &result);
        RValue_Free(&result);
        if (!ok) {
            // The error text is passed as an argument and not as the format, so a percent sign in
            // it is not read as a conversion.
            Error_Raise("%s", g_ErrorLast && g_ErrorLast->text ? g_ErrorLast->text : "");
            g_ErrorOccurred = false;
        }
    });
}

// Events of room start and end: every active instance gets the event; once a room change is pending (set by
// a handler during the loop) only persistent instances do, or all of them in a persistent room (unless forced, with
// the pending room held at -1). Instances that the pass's own handlers create join the list's tail and receive
// nothing from it, so a handler that creates an instance of its own object cannot keep the pass going for ever.
// With `persistentOnly`, only persistent instances get it (Clean Up at the end of the game).
void PerformForActive(CRoom* room, int32_t type, int32_t number, bool force = false, bool persistentOnly = false) {
    // The pass takes the counter's old value and leaves it one higher. With the counter at 7 the
    // pass has stamp 7, and an instance stamped 8 fails the `<=` test.
    const int64_t stamp = g_EventPassCounter++;
    for (CInstance* inst = room->activeInstances.head; inst;) {
        // Read before the event runs, so the walk does not need this instance's own link once its
        // handler has changed the lists.
        CInstance* next = inst->roomNext;
        const uint32_t f = inst->instanceFlags;
        if (!(f & kInstanceFlags_Inactive) && inst->creationStamp <= stamp &&
            (!persistentOnly || (f & kInstanceFlag_Persistent)))
            Event_Perform(inst, inst, type, number, force);
        inst = next;
    }
}

// Brings the active lists up to date before removing the dead, and is called between the phases of
// room start and end so that instances destroyed in one phase are gone before the next. It works
// on the current room, so g_CurrentRoomIndex must already point at it.
void UpdateAndRemoveDead(bool roomEndMode) {
    if (g_RoomHooks.updateActiveLists) g_RoomHooks.updateActiveLists();
    Room_RemoveDeadInstances(roomEndMode);
}

// Tries the given layer first, then a layer at the instance's depth, and finally makes a dynamic
// one, so the instance always ends up with a layer to go on. An id of -1, or one the room does not
// have, leads to the depth search.
void PlaceOnLayerOrDynamic(CRoom* room, CInstance* inst, int32_t layerId) {
    inst->layer = layerId;
    CLayer* layer = layerId != -1 ? Room_FindLayer(room, layerId) : nullptr;
    if (!layer) {
        int32_t depth = Double_Trunc32(inst->depth);
        layer = Room_FindLayerAtDepth(room, depth, true);
        if (!layer) layer = Room_CreateDynamicLayer(room, depth);
    }
    Layer_AddInstance(room, layer, inst, 0);
    // The layer decides the depth: the instance gives up its own value, including any fraction
    // lost in the search above.
    inst->depth = static_cast<float>(layer->depth);
}

// Has two outcomes. If the room already holds another instance with the same id, that one takes
// over p's state and p itself is not linked in; otherwise p joins the room's lists. Either way the
// result is flagged as carried, so that Room_Start does not run its creation events again.
void BringCarriedIn(CRoom* room, CInstance* p, const char* layerName) {
    // Stays at -1 when no layer name came along, which makes PlaceOnLayerOrDynamic go by depth.
    int32_t L = -1;
    if (layerName) {
        CLayer* named = nullptr;
        for (CLayer* l = room->layers.head; l; l = l->next)
            if (l->name && std::strcmp(l->name, layerName) == 0) {
                named = l;
                break;
            }
        // A named layer that this room lacks is made at the instance's depth, so the name survives
        // and later instances from the same layer find it.
        if (!named) named = Room_CreateLayer(room, Double_Trunc32(p->depth), layerName, kLayerType_Room);
        L = named->id;
    }
    CInstance* q = nullptr;
    for (CInstance* i = room->activeInstances.head; i; i = i->roomNext)
        if (i != p && i->id == p->id) {
            q = i;
            break;
        }
    if (q) {
        q->depth = p->depth;
        // The room's own instance leaves its present layer before the copy and before being placed
        // again below; otherwise it could stay listed on the old layer as well.
        auto* e = IntHashMap_FindPtr<CLayerInstanceElement>(&room->instanceElementMap, static_cast<uint32_t>(q->id));
        if (e && e->instance && (e->instance->instanceFlags & 0x400)) Room_RemoveInstanceFromLayer(room, e->instance);
        Instance_Copy(q, p, false);
        if (q->object && q->object->usesPhysics) Instance_RefreshPhysics(q);
        q->instanceFlags &= ~kInstanceFlags_LayerBits;
        q->instanceFlags |= kInstanceFlag_CarriedIntoRoom;
        PlaceOnLayerOrDynamic(room, q, L);
        q->instanceFlags &= ~kInstanceFlag_InCollisionTree;
        return;
    }
    // The object pointer is still valid here because Room_ReleaseCarried puts it back after taking
    // the instance out of its old room.
    if (p->object) p->object->AddInstance(p);
    p->instanceFlags |= kInstanceFlag_BBoxDirty;
    Collision_MarkMoved(p);
    if (!(p->instanceFlags & kInstanceFlag_OnUILayer)) {
        // The room may hold a layer element for this id although its record was passed over. If
        // that element sits on a layer other than L it is dropped, so the instance is not claimed
        // by two layers.
        auto* e = IntHashMap_FindPtr<CLayerInstanceElement>(&room->instanceElementMap, static_cast<uint32_t>(p->id));
        if (e && e->layer && e->layer->id != L) Room_RemoveElement(room, e->id, false, false);
    }
    if (p->object && p->object->usesPhysics) Instance_CreatePhysicsBody(p, room);
    // Room_CopyFrom appends to the tail, but carried instances go to the head, so they come before
    // the room's own in every walk of the list. Carrying A and then B gives the order B, A, and
    // then the room's instances.
    RoomInstanceList_PushHead(&room->activeInstances, p);
    Instance_IdHashAdd(p);
    if (!(p->instanceFlags & kInstanceFlag_OnUILayer)) {
        p->instanceFlags &= ~0x400u;
        PlaceOnLayerOrDynamic(room, p, L);
    }
    p->instanceFlags &= ~kInstanceFlag_InCollisionTree;
    p->instanceFlags |= kInstanceFlag_CarriedIntoRoom;
    Room_UpdateInheritedCollisionFlag(p);
}

// Forgets the instances without unrooting or freeing them, but releases the layer names, which the
// list owns. With 0 slots the loop does nothing.
void ResetCarriedArrays(uint64_t slots) {
    CarriedInstances.count = 0;
    CarriedInstances.instances.SetLength(slots);
    CarriedInstances.layerNames.SetLength(slots);
    for (uint64_t i = 0; i < slots; i++) {
        CarriedInstances.instances.items[i] = nullptr;
        CarriedInstances.layerNames.ReleaseElement(i);
    }
}

}  // namespace

// The layers are built before the instances because each instance finds its layer through the
// element map of `dst`. The instances from the records come first, followed by copies of those
// that `src` itself holds. Does nothing if either room is null.
void Room_CopyFrom(CRoom* dst, const CRoom* src, bool createInstances) {
    if (!dst || !src) return;
    MemoryManager::Free(dst->caption);
    dst->caption = Copy(src->caption);
    dst->width = src->width;
    dst->height = src->height;
    dst->speed = src->speed;
    dst->persistent = src->persistent;
    MemoryManager::Free(dst->creationCodeText);
    dst->creationCodeText = Copy(src->creationCodeText);
    dst->creationCode = src->creationCode;
    dst->physicsWorld = src->physicsWorld;
    dst->physicsGravityX = src->physicsGravityX;
    dst->physicsGravityY = src->physicsGravityY;
    dst->physicsPixToMeters = src->physicsPixToMeters;
    dst->enableViews = src->enableViews;
    dst->clearViewportBackground = src->clearViewportBackground;
    dst->clearDisplayBuffer = src->clearDisplayBuffer;
    MemoryManager::Free(dst->name);
    dst->name = Copy(src->name);
    for (int k = 0; k < 8; k++) {
        CView* d = dst->views[k];
        const CView* s = src->views[k];
        // The whole view is overwritten by the assignment, so the surface of `dst` is set aside
        // and put back. The camera is duplicated, so that moving it at run time leaves the asset's
        // camera alone; without one the id becomes -1.
        int32_t surface = d->surfaceId;
        *d = *s;
        d->surfaceId = surface;
        CCamera* cam = Camera_Find(s->cameraID);
        CCamera* copy = cam ? Camera_CreateCopy(cam) : nullptr;
        d->cameraID = copy ? Camera_GetId(copy) : -1;
    }
    if (src->physicsWorldObject && !dst->physicsWorldObject) {
        dst->physicsWorldObject = PhysicsWorld_Copy(src->physicsWorldObject);
    }
    Room_BuildLayers(dst, src);
    // A room that owns its data gets its own from the source's records; any other shares the
    // source's pointers, so a change made through one shows in both.
    if (dst->ownsRoomData) {
        Room_GiveOwnRoomData(dst, src->instanceRecords);
    } else {
        dst->roomData = src->roomData;
        dst->instanceRecords = src->instanceRecords;
    }
    // The creation order has two sources that exclude each other: this copy, for the first room
    // before it has been entered, and the append in the record loop in every other case. The two
    // tests are opposites, so no id is listed by both.
    bool srcIsFirst = Room_IsFirstRoom(src);
    if (src->creationOrder.count > 0 && !FirstRoomEntered && srcIsFirst)
        for (int32_t i = 0; i < src->creationOrder.count; i++)
            RoomIdArray_Append(&dst->creationOrder, src->creationOrder.items[i], 256);
    if (createInstances && src->roomData && src->instanceRecords) {
        const RoomInstanceRecords* recs = src->instanceRecords;
        for (int32_t i = 0; i < recs->count; i++) {
            const RoomInstanceRecord* r = recs->records[i];
            if (!r || r->objectIndex < 0 || IsCarried(r->id)) continue;
            auto* inst = new CInstance(static_cast<float>(r->x), static_cast<float>(r->y), r->id, r->objectIndex, true);
            inst->nodeCode[0] = CodeFromTable(r->creationCode);
            inst->nodeCode[1] = CodeFromTable(r->preCreationCode);
            inst->image_xscale = r->xscale;
            inst->image_yscale = r->yscale;
            inst->image_speed = r->imageSpeed;
            inst->image_index = static_cast<float>(r->imageIndex);
            inst->image_blend = r->colour & 0xFFFFFF;
            // The top byte of the colour is the alpha and the lower three are the blend.
            // 0x40FFFFFF gives a blend of 0xFFFFFF and an alpha of 64 / 255, about 0.25, so the
            // instance does not count as simple below.
            inst->image_alpha = static_cast<float>(r->colour >> 24) / 255.0f;
            // A NaN angle is reported and not stored, so the angle keeps the value the constructor
            // gave it.
            if (std::isnan(r->angle)) Error_Raise("Attempting to set image angle to NaN");
            else inst->image_angle = r->angle;
            // Evaluated after all the drawing fields are set. One value that differs from neutral,
            // such as an x scale of 2, is enough to clear the flag.
            bool simple = inst->image_xscale == 1 && inst->image_yscale == 1 && inst->image_angle == 0 &&
                          inst->image_blend == 0xFFFFFF && inst->image_alpha == 1;
            if (simple) inst->instanceFlags |= kInstanceFlag_SimpleDraw;
            else inst->instanceFlags &= ~kInstanceFlag_SimpleDraw;
            inst->instanceFlags |= kInstanceFlag_BBoxDirty;
            g_EventObject = inst->object_index;
            Instance_CreatePhysicsBody(inst, dst);
            auto* e =
                IntHashMap_FindPtr<CLayerInstanceElement>(&dst->instanceElementMap, static_cast<uint32_t>(inst->id));
            if (e && e->layer) {
                if (CLayer* layer = Room_FindLayer(dst, e->layer->id)) Layer_AddInstance(dst, layer, inst, 0);
            }
            GCRoots_Add(inst);
            RoomInstanceList_Append(&dst->activeInstances, inst);
            Instance_IdHashAdd(inst);
            Collision_MarkEventCandidate(inst);
            if (FirstRoomEntered || !srcIsFirst) RoomIdArray_Append(&dst->creationOrder, inst->id, 256);
        }
    }
    // Must follow the record loop, whose creation-order test needs the flag as it was before this
    // room. The first room is recognised by its shared data pointer and not by its index.
    if (!g_RoomOrder.empty()) {
        const CRoom* first = RoomList.At(g_RoomOrder[0]);
        if (first && dst->roomData && dst->roomData == first->roomData) FirstRoomEntered = true;
    }
    // Each copy starts as a blank instance with id 0 and is filled by Instance_Copy, so it may
    // enter the id table only afterwards.
    for (CInstance* s = src->activeInstances.head; s; s = s->roomNext) {
        auto* c = new CInstance(0, 0, 0, g_InternalObjectIndex, false);
        Instance_Copy(c, s, true);
        GCRoots_Add(c);
        RoomInstanceList_Append(&dst->activeInstances, c);
        Instance_IdHashAdd(c);
    }
    for (CInstance* s = src->deactivatedInstances.head; s; s = s->roomNext) {
        auto* c = new CInstance(0, 0, 0, g_InternalObjectIndex, false);
        Instance_Copy(c, s, false);
        GCRoots_Add(c);
        c->instanceFlags |= kInstanceFlag_InDeactivatedList;
        RoomInstanceList_Append(&dst->deactivatedInstances, c);
        Instance_IdHashAdd(c);
    }
}

void Room_CarryInstance(CInstance* instance) {
    int32_t n = CarriedInstances.count + 1;
    // Grows with five slots to spare. Room_End leaves 10 slots, so the eleventh instance makes it
    // 16. If growing fails, the count stays as it was and the instance is not carried.
    if (static_cast<uint64_t>(n) > CarriedInstances.instances.count) {
        if (!CarriedInstances.instances.SetLength(static_cast<uint64_t>(n) + 5) ||
            !CarriedInstances.layerNames.SetLength(static_cast<uint64_t>(n) + 5))
            return;
    }
    CarriedInstances.count = n;
    CarriedInstances.instances.items[n - 1] = instance;
    CRoom* room = Room_Current();
    CLayer* layer = room ? Room_FindLayer(room, instance->layer) : nullptr;
    CarriedInstances.layerNames.ReleaseElement(static_cast<uint64_t>(n - 1));
    // Instances on dynamic or unnamed layers carry no name, and the next room places them by
    // depth.
    if (layer && !layer->dynamic && layer->name) CarriedInstances.layerNames.items[n - 1] = MemoryManager::StrDup(layer->name);
}

// Here `unroot` is false, so the collector keeps the instances alive while they belong to no room.
// Those on the UI layer are not taken off it.
void Room_ReleaseCarried(CRoom* room) {
    for (int32_t i = 0; i < CarriedInstances.count; i++) {
        auto* inst = static_cast<CInstance*>(CarriedInstances.instances.Get(static_cast<uint64_t>(i)));
        if (!inst) continue;
        CObject* object = inst->object;
        bool offLayer = !(inst->instanceFlags & kInstanceFlag_OnUILayer);
        Room_RemoveInstance(room, inst, false, offLayer, true);
        // Puts back the object type held before the removal, since BringCarriedIn needs it to
        // register the instance again.
        inst->object = object;
        Instance_DrawInputsChanged();
    }
}

void Room_ForgetCarried(bool restart) {
    if (CarriedInstances.count > 0) {
        g_OutputConsole.Output("Doing Persistent Instances\n");
        for (int32_t i = 0; i < CarriedInstances.count; i++) {
            auto* inst = static_cast<CInstance*>(CarriedInstances.instances.Get(static_cast<uint64_t>(i)));
            if (!inst) continue;
            // On a restart only persistent instances are dropped. The count does not change, so
            // their slots stay behind as null gaps.
            if (restart && !(inst->instanceFlags & kInstanceFlag_Persistent)) continue;
            ScriptObject_Unroot(inst);
            CarriedInstances.instances.items[i] = nullptr;
        }
        g_OutputConsole.Output("Done Persistent Instances\n");
    }
    if (!restart) ResetCarriedArrays(0);
}

RoomParticleHooks g_RoomParticleHooks;
CInstance* g_RoomStartDummy = nullptr;

// Expects the previous room to have been ended already. A negative index only runs the first hooks
// and clears the pending room. Creation events and the room's creation code run for a newly built
// room alone, while a kept room has its instances registered again and gets only the later events.
void Room_Start(int32_t r, bool gameStarting) {
    if (g_RoomParticleHooks.roomBegin) g_RoomParticleHooks.roomBegin();
    // Cleared first, so that a value other than -1 further down means that a handler of this start
    // asked for a change.
    g_PendingRoom = -1;
    if (gameStarting && g_RoomHooks.clearInput) g_RoomHooks.clearInput();
    if (r < 0) return;
    // Room 7 needs 8 slots. If growing fails, the current room index is left alone.
    if (KeptRooms.count < static_cast<uint64_t>(r) + 1 && !KeptRooms.SetLength(static_cast<uint64_t>(r) + 1)) return;
    g_CurrentRoomIndex = r;
    CRoom* room = KeptRooms.At(r);
    bool isNew = room == nullptr;
    if (!isNew) {
        for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext) {
            // An instance that the room's end left in its object type's lists and the id table (one of the flags
            // that keep it there) is not added to them a second time.
            const bool registered = Instance_IdHashHolds(inst);
            if (inst->object && !registered) inst->object->AddInstance(inst);
            Room_DropPhysicsBody(room, inst);
            if (inst->object && inst->object->usesPhysics) Instance_CreatePhysicsBody(inst, room);
            if (!registered) Instance_IdHashAdd(inst);
            inst->instanceFlags &= ~kInstanceFlag_InCollisionTree;
            inst->instanceFlags |= kInstanceFlag_BBoxDirty;
            Collision_MarkEventCandidate(inst);
        }
        // Deactivated instances stay in the id table while their room is kept; those a saved game loaded into a
        // room that was not current are not in it yet, and join it (and so their layers) now.
        for (CInstance* inst = room->deactivatedInstances.head; inst; inst = inst->roomNext) {
            Room_DropPhysicsBody(room, inst);
            if (inst->object && inst->object->usesPhysics) Instance_CreatePhysicsBody(inst, room);
            if (!Instance_IdHashHolds(inst)) Instance_IdHashAdd(inst);
            inst->instanceFlags &= ~kInstanceFlag_InCollisionTree;
            // One activated by its id from another room (the id table still holds it) was switched while no
            // list update could reach it: it moves to the active list with this room's first update, and one
            // destroyed since then leaves the room with it.
            if (!(inst->instanceFlags & kInstanceFlag_Deactivated)) DeactivatedInstances::Insert(inst);
            if (inst->instanceFlags & kInstanceFlag_Destroyed) ++g_DestroyedInstanceCount;
        }
    } else {
        room = Room_New();
        // Stored before it is filled, so that the room can already be found in its slot during the
        // copy.
        KeptRooms.items[r] = room;
        Room_CopyFrom(room, RoomList.At(r), true);
    }
    CollisionTrees_Rebuild(true);
    // The instance that camera scripts run with as self: id 0, of the internal object type, in no list.
    if (!g_RoomStartDummy) {
        g_RoomStartDummy = new CInstance(0, 0, 0, g_InternalObjectIndex, false);
        GCRoots_Add(g_RoomStartDummy);
    }
    Camera_RoomStart(g_RoomStartDummy);
    // The display takes the size of the visible ports (the room's with views off).
    Room_SizeDisplayToViews();
    if (g_RoomParticleHooks.roomStart) g_RoomParticleHooks.roomStart();
    Room_ReattachKeptLayers();
    // Runs after the room's own instances exist, so that matching ids can be found, and before the
    // creation loop, which relies on the carried flag set here.
    for (int32_t i = 0; i < CarriedInstances.count; i++) {
        auto* p = static_cast<CInstance*>(CarriedInstances.instances.Get(static_cast<uint64_t>(i)));
        if (!p) continue;
        BringCarriedIn(room, p, static_cast<const char*>(CarriedInstances.layerNames.Get(static_cast<uint64_t>(i))));
        CarriedInstances.instances.items[i] = nullptr;
    }
    ResetCarriedArrays(0);
    Room_AttachInstancesToLayers();
    if (g_RoomHooks.uiRoomStart) g_RoomHooks.uiRoomStart();
    if (isNew) {
        // The list is moved out of the room before it is walked, so ids that handlers add to the
        // room's order cannot resize the array in use. The local copy is freed after the loop.
        RoomIdArray order = room->creationOrder;
        room->creationOrder = RoomIdArray{};
        for (int32_t i = 0; i < order.count; i++) {
            // Looked up by id on each turn because an earlier instance's creation code may have
            // removed this one.
            CInstance* inst = Instance_FindById(order.items[i]);
            if (!inst) continue;
            if (inst->objectKind != kObjectKind_Instance) {
                Error_Raise("Attempt to dispatch event on non-instance object");
                continue;
            }
            // A carried instance was created in an earlier room. The flag serves for this one skip
            // and is then cleared.
            if (inst->instanceFlags & kInstanceFlag_CarriedIntoRoom) {
                inst->instanceFlags &= ~kInstanceFlag_CarriedIntoRoom;
                continue;
            }
            if (inst->instanceFlags & (kInstanceFlag_Destroyed | kInstanceFlag_DeferredDestroy)) continue;
            // The order is fixed: event 14, the record's pre-creation code, the created flag, the
            // Create event and finally the creation code. Code set on a single placed instance can
            // therefore override what its object's Create event did.
            Event_Perform(inst, inst, 14, 0);
            RunCode(inst->nodeCode[1], inst, inst);
            inst->instanceFlags |= kInstanceFlag_Created;
            Event_Perform(inst, inst, 0, 0);
            RunCode(inst->nodeCode[0], inst, inst);
        }
        RoomIdArray_Free(&order);
    }
    UpdateAndRemoveDead(false);
    if (gameStarting && g_PendingRoom == -1) {
        PerformForActive(room, 7, 2);
        UpdateAndRemoveDead(false);
    }
    if (isNew && room->creationCodeText && room->creationCode) {
        // The creation code runs outside any event and with a new empty struct as self, not an
        // instance. The event globals are saved around it and restored. Unlike the events before
        // and after, it runs even if a room change is pending.
        int32_t t = g_EventType, n = g_EventNumber, o = g_EventObject;
        g_EventObject = -1;
        g_EventType = -2;
        g_EventNumber = -1;
        RValue self = RValue_Undefined();
        Struct_Init(&self);
        auto* obj = reinterpret_cast<CInstance*>(self.obj);
        RunCode(room->creationCode, obj, obj);
        RValue_Free(&self);
        g_EventType = t;
        g_EventNumber = n;
        g_EventObject = o;
    }
    // Skipped when a creation event or the creation code has already asked for another room.
    if (g_PendingRoom == -1) PerformForActive(room, 7, 4);
    UpdateAndRemoveDead(false);
    if (g_RoomParticleHooks.fxRoomStarted) g_RoomParticleHooks.fxRoomStarted();
}

void Room_End(bool gameEnding) {
    CRoom* room = Room_Current();
    if (!room) return;
    // The cameras are marked before Camera_RoomEnd runs, according to whether this room will be
    // kept.
    for (CView* v : room->views)
        if (v->cameraID != -1)
            if (CCamera* cam = Camera_Find(v->cameraID)) Camera_SetKeepWithRoom(cam, room->persistent != 0);
    Camera_RoomEnd();
    UpdateAndRemoveDead(true);
    int32_t pending = g_PendingRoom;
    g_PendingRoom = -1;
    if (g_RoomParticleHooks.fxRoomEnding) g_RoomParticleHooks.fxRoomEnding();
    PerformForActive(room, 7, 5, true);
    UpdateAndRemoveDead(true);
    if (gameEnding) {
        PerformForActive(room, 7, 3, true);
        PerformForActive(room, 12, 0, true, true);
        UpdateAndRemoveDead(true);
    }
    // The request that ends the room is restored; a game end that these events asked for during a room change or a
    // restart is kept instead (the change or the restart then ends the game).
    const bool endSaved = pending == kPendingRoom_EndGame || pending == kPendingRoom_ErrorStop;
    // If room 3 was pending and a handler asks for room 5, room 3 is restored. If the handler asks
    // for the game to end, that request stays. An end that was already pending is restored
    // whatever the handlers did.
    if (endSaved || !PendingRoom_GameEnding()) g_PendingRoom = pending;
    if (g_RoomParticleHooks.roomEnd) g_RoomParticleHooks.roomEnd();
    if (g_RoomHooks.clearVirtualKeys) g_RoomHooks.clearVirtualKeys();
    // Pending activations are settled first, so that the two walks below meet each instance in the
    // list it belongs to.
    Room_ApplyActivation();
    DeactivatedInstances::Clear();
    ResetCarriedArrays(10);
    for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext) {
        Room_DropPhysicsBody(room, inst);
        uint32_t f = inst->instanceFlags;
        // UI-layer instances are carried whatever their other flags. A persistent one is carried
        // only if none of the bits in 0x100003 is set.
        if ((f & kInstanceFlag_OnUILayer) || ((f & kInstanceFlag_Persistent) && !(f & 0x100003))) Room_CarryInstance(inst);
    }
    // Being persistent is not enough here: a deactivated instance that is not on the UI layer
    // stays with its room.
    for (CInstance* inst = room->deactivatedInstances.head; inst; inst = inst->roomNext) {
        Room_DropPhysicsBody(room, inst);
        if (inst->instanceFlags & kInstanceFlag_OnUILayer) Room_CarryInstance(inst);
    }
    // A kept room lives on, so it must stop listing the instances that move to the next one.
    if (room->persistent && CarriedInstances.count > 0) Room_ReleaseCarried(room);
    UpdateAndRemoveDead(true);
    g_ActiveListsChanged = g_DeactivatedListsChanged = true;
    if (room->persistent) {
        // The instances of a kept room leave their object types' lists and the id table, so
        // lookups in the next room do not find them. Those with a bit of 0x2100043 stay
        // registered, which is why Room_Start checks the table before adding.
        for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext) {
            if (inst->instanceFlags & 0x2100043) continue;
            if (inst->object) inst->object->RemoveInstance(inst);
            Instance_IdHashRemove(inst);
        }
        Room_UninitElements();
    } else {
        Room_UninitElements();
        // The slot is emptied before the room is deleted, so it never holds a dangling pointer,
        // and the next start of this index builds the room afresh.
        KeptRooms.items[g_CurrentRoomIndex] = nullptr;
        Room_Delete(room);
    }
    CollisionTrees_Reset();
    DeactivatedInstances::Clear();
    // Forgotten: the collector frees it; the next room start makes another.
    if (g_RoomStartDummy) {
        GCRoots_Remove(g_RoomStartDummy);
        g_RoomStartDummy = nullptr;
    }
}

void Room_Switch(int32_t roomIndex) {
    Room_End(false);
    // A game end asked for while the room ended (its Room End or Clean Up events) outlasts the start of the next
    // room, which clears the pending room: the game ends at the end of this tick, from the room it went to.
    const int32_t ending = PendingRoom_GameEnding() ? g_PendingRoom : kPendingRoom_None;
    Room_Start(roomIndex, false);
    if (ending != kPendingRoom_None) g_PendingRoom = ending;
}

void Room_ForgetCarriedWithoutRoots() { ResetCarriedArrays(0); }

// The rooms in KeptRooms are not touched here; only the flag, the current index and the carried
// list are reset.
void Room_ResetRunState() {
    FirstRoomEntered = false;
    g_CurrentRoomIndex = -1;
    ResetCarriedArrays(0);
}
