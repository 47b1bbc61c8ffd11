/*
 * Finds, tests, creates, copies, changes and destroys instances for scripts. Where the code sorts
 * out a target number itself, -1 is self, -2 is other, -3 is the whole room, 0 to 99999 is an
 * object with its family, and other numbers are looked up as instance ids. Searches work on the
 * current room's active list, on object family lists, or through the collision and iterator
 * modules. Creating and destroying run events that can lengthen the lists being walked, so the
 * destroying and changing walks are bounded by a creation stamp or by the tail the list had at the
 * start.
 */
#include "builtins/InstanceBuiltins.h"

#include <algorithm>
#include <cfloat>
#include <vector>

#include "ds/DSList.h"
#include "datafile/OPTN.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "physics/CollisionTargets.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "physics/InstanceGeometry.h"
#include "instances/InstanceIterator.h"
#include "instances/Object.h"
#include "physics/TilemapPlace.h"
#include "instances/RollbackFlags.h"
#include "physics/CollisionQuery.h"
#include "instances/PendingRoom.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "rooms/layers/LayerOperations.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/vm/VMFrame.h"

namespace {

// This index lies outside the targets -1 to -3 and outside the instance ids, and Ref_IsValid
// accepts it for an instance handle.
constexpr int32_t kNoInstance = -4;

RValue NoInstanceRef() { return RValue_Ref(RefHandle_Make(REF_Instance, static_cast<uint32_t>(kNoInstance))); }

// Self and other can be plain structs, so this test must pass before instance fields are read or a
// script object is cast to CInstance.
bool IsInstance(const ScriptObject* o) { return o != nullptr && o->objectKind == kObjectKind_Instance; }

// A single set bit of the mask is enough to make an instance inactive.
bool IsActive(const CInstance* inst) { return (inst->instanceFlags & kInstanceFlags_Inactive) == 0; }

// An active instance among the iterator's candidates, or null.
CInstance* ActiveCandidate(ScriptObject* c) {
    // The kind is tested first, as the cast is valid only for a real instance.
    return IsInstance(c) && IsActive(static_cast<CInstance*>(c)) ? static_cast<CInstance*>(c) : nullptr;
}

// The nearest or furthest active instance of -3 (the room's active list) or an object (its family list).
CInstance* ScanDistance(float x, float y, int32_t target, bool furthest) {
    CRoom* room = Room_Current();
    if (room == nullptr) return nullptr;
    CInstance* best = nullptr;
    // No squared distance is below 0, so starting at -1 lets the furthest search accept an
    // instance exactly at the point. The nearest search starts at the largest float for the same
    // kind of reason.
    float bestDistance = furthest ? -1.0f : FLT_MAX;
    auto consider = [&](CInstance* inst) {
        if (!IsActive(inst)) return;
        const float dx = inst->x - x, dy = inst->y - y;
        // Squared distances sort the same way as real ones, so no root is taken. An offset of 3
        // and 4 compares as 25, not 5.
        const float d = dx * dx + dy * dy;
        // Both comparisons are strict, so among equally distant instances the one earliest in the
        // list wins.
        if (furthest ? d > bestDistance : d < bestDistance) {
            bestDistance = d;
            best = inst;
        }
    };
    // Other targets, such as -1 or an instance id, match neither branch and give null.
    if (target == -3) {
        for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext) consider(inst);
    } else if (target >= 0 && target < 100000) {
        CObject* o = Object_FindByIndex(target);
        for (ObjectListNode* n = o ? o->familyInstances.head : nullptr; n && n->instance; n = n->next)
            consider(n->instance);
    }
    return best;
}

// position_meeting's test of one target: self and other by id, every active instance of the room, of an object's
// family, or the instance with an id; all precise point tests, whatever the collision domain.
bool MeetsTarget(CInstance* self, CInstance* other, float x, float y, int32_t target) {
    if (target == -1) {
        if (!IsInstance(self)) return false;
        // Self and other are reduced to an id here and then take the id lookup at the end, which
        // relies on instance ids being 100000 or more.
        target = self->id;
    } else if (target == -2) {
        if (!IsInstance(other)) return false;
        target = other->id;
    }
    CRoom* room = Room_Current();
    if (room == nullptr) return false;
    if (target == -3) {
        // The first hit ends the walk, as the answer is only yes or no.
        for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext)
            if (IsActive(inst) && Instance_CollisionPoint(inst, x, y, true)) return true;
        return false;
    }
    if (target >= 0 && target < 100000) {
        CObject* o = Object_FindByIndex(target);
        for (ObjectListNode* n = o ? o->familyInstances.head : nullptr; n; n = n->next)
            if (n->instance && IsActive(n->instance) && Instance_CollisionPoint(n->instance, x, y, true)) return true;
        return false;
    }
    // What is left are ids from 100000 up and negative numbers below -3; a number that finds no
    // instance gives false.
    CInstance* inst = Instance_FindById(target);
    return inst && IsActive(inst) && Instance_CollisionPoint(inst, x, y, true);
}

// The optional fifth argument of the create built-ins: a struct of initial variables.
ScriptObject* VariablesArgument(int32_t argc, RValue* args) {
    // Null stands for an absent argument as well as for a rejected one, but only the second raises
    // an error.
    if (argc <= 4) return nullptr;
    if (RValue_GetKind(&args[4]) != RVK_Struct || args[4].obj == nullptr) {
        Error_Raise("argument 5 needs to be a struct");
        return nullptr;
    }
    return args[4].obj;
}

// Tests the flag of the object, not the flag of the same meaning on the instance;
// Instance_DestroyWithRules uses both for different decisions.
bool ObjectIsManaged(const CInstance* inst) {
    return inst->object != nullptr && (inst->object->flags & kObjectFlag_Managed) != 0;
}

}  // namespace

// ---- queries ----

void F_InstanceFind(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t target = Arg_GetInt32(args, 0);
    const int32_t n = Arg_GetInt32(args, 1);
    // Stored before the search, so a negative position or one past the last match gives the
    // no-instance ref.
    result = NoInstanceRef();
    if (n < 0) return;
    int32_t seen = 0;
    InstanceIterator it;
    InstanceIterator_Init(&it, target, self, other, false);
    for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;) {
        CInstance* inst = ActiveCandidate(c);
        if (inst == nullptr) continue;
        // Only active instances advance the position, counted from 0. With A active, B inactive
        // and C active, position 1 gives C.
        if (seen++ == n) {
            result = Instance_MakeRef(inst);
            return;
        }
    }
}

void F_InstanceExists(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(0);
    const uint32_t kind = RValue_GetKind(&args[0]);
    // These kinds answer 0 at once, before Arg_GetInt32 is asked to read them as a target number.
    if (kind == RVK_Undefined || kind == RVK_Array || IsForeignRef(&args[0])) return;
    InstanceIterator it;
    InstanceIterator_Init(&it, Arg_GetInt32(args, 0), self, other, false);
    for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;)
        if (ActiveCandidate(c)) {
            result = RValue_Real(1);
            return;
        }
}

void F_InstanceNumber(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const int32_t target = Arg_GetInt32(args, 0);
    int32_t count;
    if (target == -1 || target == -2) {
        // Self and other are single instances, so the count is 1 or 0, and 0 when the caller is a
        // struct or inactive.
        CInstance* one = target == -1 ? self : other;
        count = IsInstance(one) && IsActive(one) ? 1 : 0;
    } else {
        count = Instance_CountObject(target);
    }
    result = RValue_Real(count);
}

void F_InstanceNearest(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    // A search without a match passes null on to Instance_MakeRef.
    result = Instance_MakeRef(ScanDistance(x, y, Arg_GetInt32(args, 2), false));
}

void F_InstanceFurthest(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    result = Instance_MakeRef(ScanDistance(x, y, Arg_GetInt32(args, 2), true));
}

void F_InstanceIdGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    const int32_t n = Arg_GetInt32(args, 0);
    result = NoInstanceRef();
    CRoom* room = Room_Current();
    // With 3 instances in the list, positions 0 to 2 pass.
    if (room == nullptr || n < 0 || n >= room->activeInstances.count) return;
    CInstance* inst = room->activeInstances.head;
    // The list has no random access, so each call walks from the head. A script that loops over
    // 1000 positions causes 499500 steps in total.
    for (int32_t i = 0; inst && i < n; ++i) inst = inst->roomNext;
    if (inst) result = Instance_MakeRef(inst);
}

void F_InstancePosition(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    result = NoInstanceRef();
    // The collision domain comes from the caller and is worked out once for all targets.
    const int32_t domain = CallerDomain(self);
    // Tilemap refs go to the first visitor and numeric targets to the second. Returning true ends
    // the walk, so the first target with a hit decides the result.
    WalkTargets(
        &args[2], "instance_position",
        [&](uint64_t ref) {
            if (!Tilemap_PointPlace(x, y, ref, nullptr)) return false;
            // A tilemap hit returns the tilemap's own ref, so the script may receive something
            // other than an instance.
            result = RValue_Ref(ref);
            return true;
        },
        [&](int32_t target) {
            CInstance* hit = Collision_InstancePosition(x, y, domain, target, nullptr);
            if (hit) result = Instance_MakeRef(hit);
            return hit != nullptr;
        });
}

void F_InstancePositionList(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    DSList* list = ListArgument(args, 3);
    // Without a usable list the search is not run and the result is not written.
    if (list == nullptr) return;
    const bool ordered = argc > 4 && Arg_GetBool(args, 4);
    const int32_t domain = CallerDomain(self);
    // Hits from all targets are gathered here first, so FillList receives them together with the
    // point and the ordering flag instead of one target at a time.
    DSList collected;
    WalkTargets(
        &args[2], "instance_position_list",
        [&](uint64_t ref) {
            Tilemap_PointPlace(x, y, ref, &collected);
            return false;  // every hit is collected
        },
        [&](int32_t target) {
            Collision_InstancePosition(x, y, domain, target, &collected);
            return false;  // every hit is collected
        });
    result = RValue_Real(FillList(list, collected, x, y, ordered));
}

void F_InstancePlace(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    // The walk over the targets happens inside Collision_PlaceTarget, which returns a finished
    // ref, so no default is stored here.
    result = RValue_Ref(Collision_PlaceTarget(self, x, y, &args[2]));
}

void F_InstancePlaceList(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    DSList* list = ListArgument(args, 3);
    if (list == nullptr) return;
    const bool ordered = argc > 4 && Arg_GetBool(args, 4);
    DSList collected;
    // A self that is a struct becomes null, so the placement tests below never treat it as an
    // instance.
    CInstance* placed = IsInstance(self) ? self : nullptr;
    WalkTargets(
        &args[2], "instance_place_list",
        [&](uint64_t ref) {
            Tilemap_InstancePlace(placed, x, y, ref, &collected);
            return false;  // every hit is collected
        },
        [&](int32_t target) {
            Collision_InstancePlace(placed, x, y, target, &collected);
            return false;  // every hit is collected
        });
    result = RValue_Real(FillList(list, collected, x, y, ordered));
}

void F_PositionEmpty(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    // The point counts as empty from the start, which is also the answer when there is no current
    // room.
    result = RValue_Real(1);
    CRoom* room = Room_Current();
    if (room == nullptr) return;
    const int32_t domain = CallerDomain(self);
    for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext)
        if (IsActive(inst) && Instance_CollisionDomain(inst) == domain && Instance_CollisionPoint(inst, x, y, true)) {
            result = RValue_Real(0);
            return;
        }
}

void F_PositionMeeting(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    bool hit = false;
    WalkTargets(
        &args[2], "position_meeting", [&](uint64_t ref) { return hit = Tilemap_PointPlace(x, y, ref, nullptr); },
        [&](int32_t target) { return hit = MeetsTarget(self, other, x, y, target); });
    result = RValue_Real(hit ? 1 : 0);
}

// ---- creation, copy, change, destruction ----

void F_InstanceCreateDepth(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    // Checked before the other arguments are read, so a wrong fifth argument is reported first.
    ScriptObject* variables = VariablesArgument(argc, args);
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t depth = Arg_GetInt32(args, 2);
    const int32_t object = Arg_GetInt32(args, 3);
    result = Instance_MakeRef(Instance_CreateDepth(object, x, y, depth, nullptr, variables));
}

void F_InstanceCreateLayer(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    ScriptObject* variables = VariablesArgument(argc, args);
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t object = Arg_GetInt32(args, 3);
    result = NoInstanceRef();
    // A layer that is not given as text is taken as a number and the whole creation is left to
    // Instance_CreateLayer. The rest of the function does the same job for a layer name.
    if (RValue_GetKind(&args[2]) != RVK_String) {
        result = Instance_MakeRef(Instance_CreateLayer(object, x, y, Arg_GetInt32(args, 2), nullptr, variables));
        return;
    }
    const char* name = Arg_GetString(args, 2);
    // Tested before the layer, so a call with both wrong reports the object.
    if (Object_FindByIndex(object) == nullptr) {
        Error_Raise("Creating instance for non-existing object: %d", object);
        return;
    }
    // With no current room there is no layer to find: the same report as for a missing layer.
    CRoom* room = Room_Current();
    CLayer* layer = room ? Room_FindLayerByName(room, name) : nullptr;
    if (layer == nullptr) {
        Error_Raise("instance_create_layer :: specified layer \"%s\" does not exist", name);
        return;
    }
    CInstance* inst = Room_CreateInstanceOnLayer(x, y, layer, object);
    if (inst == nullptr) return;
    Instance_CheckManagedCreation(inst);
    // The variables are handed over after Pre-Create and before Create, and this order decides
    // which values each event sees. When Event_Perform returns false the Create event is skipped
    // as well, yet the new instance is still returned.
    if (Event_Perform(inst, inst, EVENT_PRECREATE, 0)) {
        Instance_CreateCommon(inst, variables);
        // Set before the event, so code run by Create already finds the instance marked as
        // created.
        inst->instanceFlags |= kInstanceFlag_Created;
        Event_Perform(inst, inst, EVENT_CREATE, 0);
    }
    result = Instance_MakeRef(inst);
}

void F_InstanceCopy(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    const bool performEvents = Arg_GetBool(args, 0);
    if (Room_Current() == nullptr) {
        result = RValue_Real(-1);
        return;
    }
    if (!IsInstance(self)) {
        Error_Raise("instance_copy : source is not an instance");
        return;
    }
    // The counter is raised before use, so with a last id of 100010 the copy gets 100011.
    // Ref_IsValid takes the same counter as the upper limit for instance handles.
    const int32_t id = ++g_LastInstanceId;
    auto* copy = new CInstance(self->x, self->y, id, self->object_index, false);
    Instance_Copy(copy, self, true);
    // Set again after the copying so that the new instance cannot end up with the id of self.
    copy->id = id;
    // The copy is on no layer yet, in no spatial tree, goes into the room's active list whichever list self sits
    // in, and is already in its object type's lists, with no object change queued; the room places it.
    copy->instanceFlags &= ~(kInstanceFlag_OnLayer | kInstanceFlag_InCollisionTree | kInstanceFlag_InDeactivatedList |
                             kInstanceFlag_ObjectChangePending);
    Room_AddInstance(copy);
    // A copy of an instance destroyed earlier in its event is destroyed too: it awaits removal with self, as the
    // room removes only as many destroyed instances as were counted.
    if (copy->instanceFlags & kInstanceFlag_Destroyed) ++g_DestroyedInstanceCount;
    if (performEvents) {
        // The answer of Pre-Create is not tested, so Create runs in either case, unlike creation
        // on a named layer. Without events, the created flag stays as Instance_Copy left it.
        Event_Perform(copy, copy, EVENT_PRECREATE, 0);
        copy->instanceFlags |= kInstanceFlag_Created;
        Event_Perform(copy, copy, EVENT_CREATE, 0);
    }
    result = Instance_MakeRef(copy);
}

void F_InstanceChange(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    // With the option off, the call raises its error before reading any argument and changes
    // nothing.
    if (!g_GameOptions.instanceChangeAllowed) {
        Error_Raise("Calling instance_change when it is marked as deprecated");
        return;
    }
    const int32_t object = Arg_GetInt32(args, 0);
    const bool performEvents = Arg_GetBool(args, 1);
    if (self == nullptr) return;
    // The instance test must come first, since ObjectIsManaged reads a field that a struct does
    // not have.
    if (IsInstance(self) && ObjectIsManaged(self) && g_RollbackManagedLock)
        Error_Raise("Unable to change managed object: %s", Rollback_LastError());
    // A self that is no instance (a struct's method) is refused by the change itself.
    Instance_Change(self, object, performEvents);
}

void Instance_DestroyWithRules(CInstance* self, CInstance* other, int32_t target, bool performEvents, bool immediate) {
    // The walk reaches the instances that the Destroy events make (they join the lists' ends); they are left alone,
    // so that an object whose Destroy event makes its replacement does not keep the walk going for ever.
    const int64_t stamp = g_EventPassCounter++;
    InstanceIterator it;
    InstanceIterator_Init(&it, target, self, other, false);
    for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;) {
        if (!IsInstance(c)) continue;
        auto* inst = static_cast<CInstance*>(c);
        if (inst->creationStamp > stamp) continue;
        if (ObjectIsManaged(inst) && g_RollbackManagedLock)
            Error_Raise("Unable to destroy managed object during draw or destroy event and before the rollback "
                        "start event.");
        // An instance already marked is left alone, so its events do not run twice and it is
        // counted once in g_DestroyedInstanceCount.
        if (inst->instanceFlags & (kInstanceFlag_Destroyed | kInstanceFlag_Deactivated)) continue;
        // While a rollback game runs, a managed instance is only marked, with the frame noted, and
        // stays alive for now. Passing immediate skips this branch and destroys it in this walk.
        if (!immediate && (inst->instanceFlags & kInstanceFlag_Managed) && g_RollbackGameRunning) {
            // A repeated request changes nothing: the first call's frame and choice of events
            // stand, and the deferred count rises once per instance.
            if (!(inst->instanceFlags & kInstanceFlag_DeferredDestroy)) {
                ++g_RollbackDeferredDestroyCount;
                inst->deferredDestroyFrame = g_RollbackCurrentFrame;
                inst->instanceFlags |= kInstanceFlag_DeferredDestroy;
                // The choice is kept in a flag because the argument is gone once the call ends.
                // The other branch clears the flag so that an old value cannot survive.
                if (performEvents) inst->instanceFlags |= kInstanceFlag_DeferredDestroyEvents;
                else inst->instanceFlags &= ~kInstanceFlag_DeferredDestroyEvents;
            }
            continue;
        }
        if (performEvents) {
            Instance_Destroy(inst);
        } else {
            // Leaving out the events leaves out Destroy but not Clean Up. The instance is then
            // marked and counted, not freed here, so the walk can go on from it.
            Event_Perform(inst, inst, EVENT_CLEANUP, 0);
            inst->instanceFlags |= kInstanceFlag_Destroyed;
            ++g_DestroyedInstanceCount;
            g_ActiveListsChanged = true;
        }
    }
}

void F_InstanceDestroy(RValue&, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    // Called with no arguments, this destroys self with its events. With one argument, the events
    // still run.
    const int32_t target = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    const bool performEvents = argc > 1 ? Arg_GetBool(args, 1) : true;
    Instance_DestroyWithRules(self, other, target, performEvents, false);
}

// The instances of the room's active list as it stands now, each given to visit: instances that the visits' events
// create join the list's end and are not visited, so an event that makes an instance at the point (a Destroy that
// replaces its instance) does not keep the walk going.
namespace {

template <typename Visit>
void ForEachAtStart(CRoom* room, Visit visit) {
    // Read before the first visit, because events run by a visit can move the tail.
    CInstance* last = room->activeInstances.tail;
    for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext) {
        visit(inst);
        // Tested after the visit, so the last instance gets its turn. With A, B and C listed and
        // B's visit adding D, the walk handles A, B and C and stops. It relies on that last
        // instance staying linked; otherwise the walk would run on to the list's new end. An empty
        // list never enters the loop.
        if (inst == last) break;
    }
}

}  // namespace

void F_PositionDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    CRoom* room = Room_Current();
    if (room == nullptr) return;
    ForEachAtStart(room, [x, y](CInstance* inst) {
        // The caller's collision domain plays no part: any instance whose precise shape covers the
        // point is destroyed, whatever its object.
        if (Instance_CollisionPoint(inst, x, y, true)) Instance_Destroy(inst);
    });
}

void F_PositionChange(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1);
    const int32_t object = Arg_GetInt32(args, 2);
    const bool performEvents = Arg_GetBool(args, 3);
    // Tested once before the walk, so a bad object index gives one error however many instances
    // lie at the point, and also when there is no current room.
    if (Object_FindByIndex(object) == nullptr) {
        Error_Raise("Asking to change into non-existing object: %d", object);
        return;
    }
    CRoom* room = Room_Current();
    if (room == nullptr) return;
    // The events of a change can create instances too, so this walk needs the same fixed end as
    // position_destroy.
    ForEachAtStart(room, [x, y, object, performEvents](CInstance* inst) {
        if (Instance_CollisionPoint(inst, x, y, true)) Instance_Change(inst, object, performEvents);
    });
}
