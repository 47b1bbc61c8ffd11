/*
 * Switches instances off and on for scripts, by object, by id, by region or all at once. Most
 * paths first gather a snapshot of the room's active or deactivated instances, then test each one
 * and pass it to Instance_Activate or Instance_Deactivate. A switch changes flags before the room
 * has moved the instance to its other list, so membership of a set is decided by State and not by
 * the list alone. The snapshots live in static vectors that the next gathering call clears.
 */
#include "builtins/ActivationBuiltins.h"

#include <vector>

#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "physics/InstanceGeometry.h"
#include "instances/InstanceIterator.h"
#include "instances/InstanceHooks.h"
#include "instances/PendingRoom.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "rooms/layers/LayerOperations.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

constexpr uint32_t kDeactivatedState = kInstanceFlag_Deactivated;  // flags & 0x100003 of a deactivated instance

// Keeps only the bits that make an instance inactive. Zero means active; equality with
// kDeactivatedState means deactivated with none of the other inactive bits set.
uint32_t State(const CInstance* inst) { return inst->instanceFlags & kInstanceFlags_Inactive; }

// Accepts null, and tells instances from other script objects that arrive as self or other. It has
// to come before IsLive, which reads the flags without a null check.
bool IsInstance(const CInstance* inst) {
    return inst != nullptr && static_cast<const ScriptObject*>(inst)->objectKind == kObjectKind_Instance;
}

// Neither destroyed nor waiting for a deferred destroy.
bool IsLive(const CInstance* inst) {
    return (inst->instanceFlags & (kInstanceFlag_Destroyed | kInstanceFlag_DeferredDestroy)) == 0;
}

// The active set: the active list's active instances, then, while activations are pending, the deactivated
// list's instances being activated. The deactivated set: while changes are pending, the active list's instances
// being deactivated, then the deactivated list's deactivated instances. Both are gathered into reused lists so
// that switching instances while acting on a set cannot disturb the walk.
std::vector<CInstance*>& ActiveSet(CRoom* room) {
    // Shared by all calls: the returned reference is good only until the next ActiveSet call, so a
    // loop over it must not lead to another one.
    static std::vector<CInstance*> set;
    set.clear();
    if (room == nullptr) return set;
    for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext)
        if (State(inst) == 0) set.push_back(inst);
    // With no change pending, the deactivated list holds nothing that has become active, so its
    // walk is skipped.
    if (DeactivatedInstances::Size() > 0)
        for (CInstance* inst = room->deactivatedInstances.head; inst; inst = inst->roomNext)
            if (State(inst) == 0) set.push_back(inst);
    return set;
}

std::vector<CInstance*>& DeactivatedSet(CRoom* room) {
    static std::vector<CInstance*> set;
    set.clear();
    if (room == nullptr) return set;
    if (DeactivatedInstances::Size() > 0)
        for (CInstance* inst = room->activeInstances.head; inst; inst = inst->roomNext)
            if (State(inst) == kDeactivatedState) set.push_back(inst);
    for (CInstance* inst = room->deactivatedInstances.head; inst; inst = inst->roomNext)
        if (State(inst) == kDeactivatedState) set.push_back(inst);
    return set;
}

// The edges are absolute room positions. With inside false, the region selects what lies outside
// it.
struct Region {
    float left, top, right, bottom;
    bool inside;
};

Region ReadRegion(RValue* args) {
    Region r;
    r.left = Arg_GetFloat(args, 0);
    r.top = Arg_GetFloat(args, 1);
    // The script passes a width and a height: left 10 with width 32 gives right 42.
    r.right = r.left + Arg_GetFloat(args, 2);
    r.bottom = r.top + Arg_GetFloat(args, 3);
    r.inside = Arg_GetBool(args, 4);
    return r;
}

// Whether the region selects the instance by its bounding box (touching edges count as inside).
bool SelectsBox(const Region& r, CInstance* inst) {
    float l, t, rt, b;
    Instance_GetBBox(inst, &l, &t, &rt, &b);
    // The box is outside only when it lies wholly beyond one edge. With right = 100, a box
    // starting at 100 still counts as inside, and so does one that overlaps in part; with inside
    // false neither is selected.
    const bool outside = t > r.bottom || r.top > b || l > r.right || r.left > rt;
    return outside != r.inside;
}

// Whether the region selects an instance without sprite and mask, tested as its point.
bool SelectsPoint(const Region& r, const CInstance* inst) {
    const bool outside = r.top > inst->y || inst->x > r.right || r.left > inst->x || inst->y > r.bottom;
    return outside != r.inside;
}

// Does nothing for null, for other script objects, for destroyed instances or for those already
// active, so callers can pass a lookup result or self unchecked.
void ActivateIfSwitchable(CInstance* inst) {
    if (IsInstance(inst) && IsLive(inst) && (inst->instanceFlags & kInstanceFlag_Deactivated)) Instance_Activate(inst);
}

void ActivateAll(CRoom* room) {
    for (CInstance* inst : DeactivatedSet(room))
        if (State(inst) == kDeactivatedState) Instance_Activate(inst);
}

}  // namespace

void F_InstanceDeactivateAll(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    const bool notMe = Arg_GetBool(args, 0);
    for (CInstance* inst : ActiveSet(Room_Current()))
        if (State(inst) == 0) Instance_Deactivate(inst);
    // The caller was switched off with the rest and is switched back on here.
    if (notMe && IsInstance(self) && IsLive(self)) Instance_Activate(self);
}

void F_InstanceDeactivateObject(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args) {
    InstanceIterator it;
    InstanceIterator_Init(&it, Arg_GetInt32(args, 0), self, other, false);
    for (ScriptObject* c; (c = InstanceIterator_Next(&it)) != nullptr;) {
        // The iterator can yield script objects that are not instances; they must be skipped
        // before the cast.
        if (c->objectKind != kObjectKind_Instance) continue;
        auto* inst = static_cast<CInstance*>(c);
        if (State(inst) == 0) Instance_Deactivate(inst);
    }
}

void F_InstanceDeactivateRegion(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    const Region region = ReadRegion(args);
    const bool notMe = Arg_GetBool(args, 5);
    for (CInstance* inst : ActiveSet(Room_Current()))
        if (SelectsBox(region, inst)) Instance_Deactivate(inst);
    // The caller may have been outside the selection and still be active, in which case this does
    // nothing.
    if (notMe) ActivateIfSwitchable(self);
}

void F_InstanceActivateAll(RValue&, CInstance*, CInstance*, int32_t, RValue*) { ActivateAll(Room_Current()); }

void Instance_ActivateObject(CInstance* self, CInstance* other, int32_t target) {
    switch (target) {
    case -1:
    case -2: {
        CInstance* one = target == -1 ? self : other;
        if (IsInstance(one) && IsLive(one)) Instance_Activate(one);
        return;
    }
    case -3: ActivateAll(Room_Current()); return;
    default: break;
    }
    // Ids start at 100000; smaller values left over from the switch are matched as objects.
    if (target >= 100000) {
        ActivateIfSwitchable(Instance_FindById(target));
        return;
    }
    for (CInstance* inst : DeactivatedSet(Room_Current()))
        if (State(inst) == kDeactivatedState && Instance_MatchesObject(inst, target)) Instance_Activate(inst);
}

void F_InstanceActivateObject(RValue&, CInstance* self, CInstance* other, int32_t, RValue* args) {
    Instance_ActivateObject(self, other, Arg_GetInt32(args, 0));
}

void F_InstanceActivateRegion(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    const Region region = ReadRegion(args);
    for (CInstance* inst : DeactivatedSet(Room_Current())) {
        // Only an instance with neither a sprite nor a mask is tested by its position; having
        // either one is enough for the box test.
        const bool point = !Instance_SpriteExists(inst->sprite_index) && !Instance_SpriteExists(inst->mask_index);
        if (point ? SelectsPoint(region, inst) : SelectsBox(region, inst)) ActivateIfSwitchable(inst);
    }
}
