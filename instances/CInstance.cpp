/*
 * Creates, binds, changes, copies and destroys the instances of object types, and keeps the shared
 * lists that point at them in step. Instance_SetObjectIndex binds a type at once, while
 * Instance_ChangeObject switches the type and queues the instance for later list work. Activation
 * likewise flags the instance and notes it in a change set. These queues hold plain pointers, so
 * Detach must take an instance out of them before its memory goes. In a collector sweep
 * ClearWeakRefs does that ahead of the destructor; otherwise the destructor does it itself. Path
 * and timeline values live in a separate record made on first write.
 */
#include "instances/CInstance.h"

#include <cmath>
#include <cstddef>
#include <unordered_map>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "instances/CObject.h"
#include "instances/CollisionHooks.h"
#include "instances/CollisionLists.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "instances/InstanceHooks.h"
#include "instances/InstancePool.h"
#include "instances/WorldPhysicsHooks.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/Script.h"
#include "script/WeakRef.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// The walked line: the object kind at its start (where the instance pool places it), the flags in the padding
// after it, the position pair at its end.
static_assert(offsetof(CInstance, instanceFlags) == offsetof(CInstance, objectKind) + sizeof(uint32_t),
              "the flags follow the object kind");
// Adding or moving a field between objectKind and yprevious changes this span and stops the build
// here.
static_assert(offsetof(CInstance, yprevious) + sizeof(float) - offsetof(CInstance, objectKind) == kInstanceWalkBytes,
              "the span the instance walks fetch ahead");
static_assert(kInstanceWalkBytes == SlotPool::kLine, "the walked fields fill one cache line");
#pragma GCC diagnostic pop

int64_t g_EventPassCounter = 0;
// Atomic because the destructor, which counts down, can run on the collector's free thread while
// Record counts up elsewhere.
std::atomic<int32_t> g_PathRecordCount{0};
uint32_t g_InstanceDrawInputs = 0;
const CRoom* g_MotionStillRoom = nullptr;
int32_t g_LastInstanceId = 100000 - 1;
ScriptObject* g_InstancePrototype = nullptr;

// Instances whose type was changed, in the order of their first change. The count is the part in
// use and the capacity the part allocated; PendingChange_Add grows the array.
CInstance** g_ObjectChangePending = nullptr;
int32_t g_ObjectChangePendingCount = 0;
int32_t g_ObjectChangePendingCapacity = 0;

// Raised together by Instance_Activate and Instance_Deactivate, and just when the instance's flags
// really changed.
bool g_ActiveListsChanged = false;
bool g_DeactivatedListsChanged = false;

namespace {

// The activation-change set: members in insertion order, with their positions for constant-time tests.
std::vector<CInstance*> s_activationMembers;
// For each member this holds its index in s_activationMembers. The two containers must change
// together, or Remove would erase the wrong entry.
std::unordered_map<CInstance*, size_t> s_activationPositions;

// Made on first use and then shared, since the constructor gives this same object to each
// instance.
ScriptObject* InstancePrototype() {
    if (g_InstancePrototype == nullptr) {
        g_InstancePrototype = Method_Create();
        g_InstancePrototype->className = "[[Instance]]";
        // The collector's shut-down frees it with every object: the next instance then makes a new one.
        ScriptObject_TrackPrototypeHolder(&g_InstancePrototype);
    }
    return g_InstancePrototype;
}

void PendingChange_Add(CInstance* instance) {
    // Keeps an instance listed once even if its type changes several times before the list is
    // handled. Instance_RemoveFromPendingLists relies on that and stops at the first match.
    for (int32_t i = 0; i < g_ObjectChangePendingCount; ++i)
        if (g_ObjectChangePending[i] == instance) return;
    if (g_ObjectChangePendingCount >= g_ObjectChangePendingCapacity) {
        // Starts at 16 and doubles: 16, 32, 64.
        const int32_t cap = g_ObjectChangePendingCapacity ? g_ObjectChangePendingCapacity * 2 : 16;
        g_ObjectChangePending = static_cast<CInstance**>(
            MemoryManager::Realloc(g_ObjectChangePending, sizeof(CInstance*) * static_cast<uint64_t>(cap)));
        g_ObjectChangePendingCapacity = cap;
    }
    g_ObjectChangePending[g_ObjectChangePendingCount++] = instance;
}

// Step 5 of the object binding: the collision lists follow the new type's solid and collision settings.
// linkDirectly: link the moved and event-candidate lists here (binding) rather than through MarkMoved (change).
void ApplySolid(CInstance* inst, CObject* type, bool linkDirectly) {
    if (type->flags & kObjectFlag_Solid) {
        inst->instanceFlags |= kInstanceFlag_Solid | kInstanceFlag_BBoxDirty;
        if (linkDirectly) {
            CollisionList_PushHead(g_CollisionLists.moved, &inst->movedLink);
            if (type->flags & kObjectFlag_CollisionEvents)
                CollisionList_PushHead(g_CollisionLists.eventCandidates, &inst->eventCandidateLink);
        } else {
            Collision_MarkMoved(inst);
        }
    } else {
        inst->instanceFlags &= ~kInstanceFlag_Solid;
        // An instance that is no longer solid stays in the trees while something else needs it
        // there: tracking of everything, a type kept in the tree, or collision events.
        if (!g_CollisionLists.trackAll && !(type->flags & (kObjectFlag_KeptInTree | kObjectFlag_CollisionEvents)))
            CollisionTrees_Remove(inst);
    }
}

// Callers pass masked type flags, which convert to true for any non-zero value, so the bit's
// position in the type doesn't matter.
void SetFlag(CInstance* inst, uint32_t bit, bool on) {
    if (on)
        inst->instanceFlags |= bit;
    else
        inst->instanceFlags &= ~bit;
}

// Destroys the instance's physics body. The body is destroyed in the room's world only when the room has
// one; the physics object itself is released either way.
void DropPhysicsBody(CInstance* inst) {
    if (inst->physicsBody == nullptr || g_WorldPhysicsHooks.dropBody == nullptr) return;
    g_WorldPhysicsHooks.dropBody(inst, Instance_CurrentRoom());
}

// Makes the record on the first write, so instances without a path or timeline don't pay for one.
// Code that merely reads must test pathRecord for null, as Instance_Copy does.
PathTimelineRecord* Record(CInstance* inst) {
    if (inst->pathRecord == nullptr) {
        inst->pathRecord = new PathTimelineRecord;
        // Relaxed order is enough for a bare count that orders no other data.
        g_PathRecordCount.fetch_add(1, std::memory_order_relaxed);
    }
    return inst->pathRecord;
}

float Clamp01(float v) {
    // Written so that NaN fails the compare and becomes 0; -0.2 gives 0 and 1.5 gives 1.
    v = v > 0 ? v : 0;
    return v < 1 ? v : 1;
}

}  // namespace

// ---- the activation-change set ----

void DeactivatedInstances::Insert(CInstance* instance) {
    // A second insert is ignored, so a member keeps its first place in the order.
    if (s_activationPositions.count(instance)) return;
    // The size before the push is the index the new member is about to get.
    s_activationPositions[instance] = s_activationMembers.size();
    s_activationMembers.push_back(instance);
}

void DeactivatedInstances::Remove(CInstance* instance) {
    auto it = s_activationPositions.find(instance);
    if (it == s_activationPositions.end()) return;
    const size_t at = it->second;
    s_activationPositions.erase(it);
    // Erased in place, not swapped with the last member, because the insertion order is kept. The
    // cost grows with the number of members behind it.
    s_activationMembers.erase(s_activationMembers.begin() + static_cast<std::ptrdiff_t>(at));
    // Members behind the gap moved down by one: after removing B from A, B, C, the position of C
    // goes from 2 to 1.
    for (size_t i = at; i < s_activationMembers.size(); ++i) s_activationPositions[s_activationMembers[i]] = i;
}

int32_t DeactivatedInstances::Size() { return static_cast<int32_t>(s_activationMembers.size()); }

CInstance* DeactivatedInstances::At(int32_t n) {
    // An index outside the set gives null, so a walk whose set shrinks meanwhile doesn't read past
    // the end.
    return n >= 0 && static_cast<size_t>(n) < s_activationMembers.size() ? s_activationMembers[n] : nullptr;
}

void DeactivatedInstances::Clear() {
    s_activationMembers.clear();
    s_activationPositions.clear();
}

// ---- construction and destruction ----

namespace {

// Keys of the collision trees' flat leaf tables; a freed key serves the next instance made. Never destroyed, so
// that instances freed at exit can still give theirs back.
std::vector<int32_t>& FreeCollisionKeys() {
    static auto* keys = new std::vector<int32_t>;
    return *keys;
}
int32_t g_NextCollisionKey = 0;

int32_t AcquireCollisionKey() {
    std::vector<int32_t>& free = FreeCollisionKeys();
    // A new number is drawn only when no freed key is left, so the keys stay below the largest
    // number of instances that held one at the same time. That keeps the tables indexed by them
    // small.
    if (free.empty()) return g_NextCollisionKey++;
    const int32_t key = free.back();
    free.pop_back();
    return key;
}

}  // namespace

CInstance::CInstance(float px, float py, int32_t instanceId, int32_t objectIndex, bool join) {
    creationStamp = g_EventPassCounter;
    // Plain assignment, so it has to come before the binding, which sets and clears further bits
    // in the same word.
    instanceFlags = kInstanceFlag_DrawnBySequence;
    for (int32_t& a : alarm) a = -1;
    // Binds the type before the position and id are filled in, so code called from the binding
    // must not rely on them yet. With join false the instance takes the type's settings but isn't
    // added to its list.
    Instance_SetObjectIndex(this, objectIndex, join);
    x = px;
    y = py;
    id = instanceId;
    // Start and previous positions begin equal to the position, so the instance doesn't appear to
    // have moved on its first step.
    xstart = xprevious = px;
    ystart = yprevious = py;
    ScriptObject_Register(this);
    objectKind = kObjectKind_Instance;
    prototype = InstancePrototype();
    collisionKey = AcquireCollisionKey();
}

// Removes what the rest of the program holds on this instance. It changes shared lists without a
// lock, so it belongs on the main thread.
void CInstance::Detach() {
    // Both ClearWeakRefs and the destructor come here. The first call does the work and the second
    // returns at once, and setting the flag first also stops a nested call.
    if (detached) return;
    detached = true;
    Instance_RemoveFromPendingLists(this);
    // A queued depth change would otherwise keep a pointer to the freed instance.
    if (g_InstanceHooks.leaveDepthChangeQueue) g_InstanceHooks.leaveDepthChangeQueue(this);
    DropPhysicsBody(this);
    CollisionTrees_Remove(this);
    if (object) {
        // Goes through the type pointer, so the type's list must be left before that pointer is
        // cleared.
        object->RemoveInstance(this);
        object = nullptr;
    }
    Instance_FreeSkeletons(this);
    CollisionTrees_Remove(this);
    // Deleted outside the collector's sweep (every instance at the end of a game): a remembered set must not keep
    // the address for the next collection.
    GC_Forget(this);
    // Handing the key back and setting -1 belong together: a key returned twice would later be
    // given to two live instances.
    if (collisionKey >= 0) FreeCollisionKeys().push_back(collisionKey);
    collisionKey = -1;
}

void* CInstance::operator new(std::size_t size) {
    (void)size;  // always sizeof(CInstance): the class is final
    // Memory comes from the instance pool and goes back to it through operator delete, also for
    // the delete this in the Free functions.
    return InstancePool_Alloc();
}

void CInstance::operator delete(void* p) { InstancePool_Free(p); }

CInstance::~CInstance() {
    // Nothing when the collector's sweep has detached the instance already: the record may be freed on the
    // collector's free thread, which must touch nothing but the record itself.
    Detach();
    // Freed here and not in Detach: the record belongs to this instance alone, so the free thread
    // may delete it.
    if (pathRecord) {
        delete pathRecord;
        pathRecord = nullptr;
        g_PathRecordCount.fetch_sub(1, std::memory_order_relaxed);
    }
    sequenceInstance = nullptr;
    // A negative tableIndex means the instance holds no place in the collector's table, so there
    // is nothing to give back.
    if (tableIndex >= 0) GC_ReleaseIndex(this);
}

bool CInstance::Mark(bool forced) {
    // When the base call returns false the sequence isn't marked either, and the caller gets the
    // same answer.
    if (!ScriptObject::Mark(forced)) return false;
    // The base class doesn't know this reference. Without the mark, the sequence could be
    // collected while the instance still points to it.
    if (sequenceInstance) GC_MarkGray(sequenceInstance, forced);
    return true;
}

void CInstance::Free(bool keepSmallMaps) {
    // Names the base version, which bypasses the override below; the detaching is then done by the
    // destructor. The instance is gone when this returns, so callers must not use it again.
    ScriptObject::ClearWeakRefs();
    FreeProperties(keepSmallMaps, nullptr);
    delete this;
}

// Runs on the collector's free thread, after the sweep's ClearWeakRefs on the main thread detached the instance.
void CInstance::FreeWithContext(bool keepSmallMaps, GCFreeContext* context) {
    FreeProperties(keepSmallMaps, context);
    delete this;
}

void CInstance::ClearWeakRefs() {
    // Detaches now, while still on the main thread, so that the destructor finds nothing shared
    // left to do.
    Detach();
    ScriptObject::ClearWeakRefs();
}

// Accepts null and gives -1 for it, so callers can pass a failed lookup straight in.
int32_t CInstance_GetId(const CInstance* instance) { return instance ? instance->id : -1; }

// ---- object binding and change ----

void Instance_SetObjectIndex(CInstance* inst, int32_t objectIndex, bool join) {
    // The stored number turns -1 into 0, while the lookup below still uses the index as passed.
    inst->object_index = objectIndex == -1 ? 0 : objectIndex;
    // The old type's list is left before the new type is looked up. If the lookup finds nothing,
    // the instance ends with no type, and its mask, depth and sprite keep their values.
    if (inst->object) {
        inst->object->RemoveInstance(inst);
        inst->object = nullptr;
    }
    CObject* type = Object_FindByIndex(objectIndex);
    if (type == nullptr) return;
    inst->object = type;
    Instance_DrawInputsChanged();
    if (join) type->AddInstance(inst);
    // From here on the type's settings overwrite the instance's own, so values that should differ
    // from the type must be set after binding.
    inst->mask_index = type->maskIndex;
    inst->depth = static_cast<float>(type->depth);
    ApplySolid(inst, type, true);
    SetFlag(inst, kInstanceFlag_Visible, type->flags & kObjectFlag_Visible);
    SetFlag(inst, kInstanceFlag_Persistent, type->flags & kObjectFlag_Persistent);
    Instance_SetSpriteIndex(inst, type->spriteIndex);
    // A comparison, not a bit test: any flags value at or above kObjectFlag_Managed turns this on.
    SetFlag(inst, kInstanceFlag_Managed, type->flags >= kObjectFlag_Managed);
    // Set here as well, because Instance_SetSpriteIndex returns early when the sprite stays the
    // same and then marks nothing.
    inst->instanceFlags |= kInstanceFlag_BBoxDirty;
    if ((type->flags & (kObjectFlag_CollisionEvents | kObjectFlag_KeptInTree)) ||
        (inst->instanceFlags & kInstanceFlag_Solid)) {
        CollisionList_PushHead(g_CollisionLists.moved, &inst->movedLink);
        if (type->flags & kObjectFlag_CollisionEvents)
            CollisionList_PushHead(g_CollisionLists.eventCandidates, &inst->eventCandidateLink);
    }
}

void Instance_ChangeObject(CInstance* inst, int32_t objectIndex) {
    // The instance isn't taken out of its old type's list or added to the new one here; it is
    // queued instead, so a walk over those lists isn't disturbed in the middle.
    PendingChange_Add(inst);
    inst->instanceFlags |= kInstanceFlag_ObjectChangePending;
    inst->object_index = objectIndex;
    // Just the first change is remembered. Going from A to B to C before the queue is handled
    // leaves A here, the type whose list the instance is still in.
    if (inst->previousObject == nullptr) inst->previousObject = inst->object;
    CObject* type = Object_FindByIndex(objectIndex);
    inst->object = type;
    Instance_DrawInputsChanged();
    // With an unknown type the instance stays queued with a null object, and its other settings
    // are left as they were.
    if (type == nullptr) return;
    inst->mask_index = type->maskIndex;
    // Passing false sends a solid instance through Collision_MarkMoved and not straight into the
    // lists as in binding.
    ApplySolid(inst, type, false);
    SetFlag(inst, kInstanceFlag_Visible, type->flags & kObjectFlag_Visible);
    SetFlag(inst, kInstanceFlag_Persistent, type->flags & kObjectFlag_Persistent);
    Instance_SetSpriteIndex(inst, type->spriteIndex);
    // The old body goes first, also when the new type uses no physics; otherwise the instance
    // would keep a body its type didn't ask for.
    DropPhysicsBody(inst);
    if (type->usesPhysics) Instance_CreatePhysicsBody(inst, Instance_CurrentRoom());
    inst->instanceFlags |= kInstanceFlag_BBoxDirty;
    Collision_MarkMoved(inst);
}

void Instance_RemoveFromPendingLists(CInstance* inst) {
    for (int32_t i = 0; i < g_ObjectChangePendingCount; ++i) {
        if (g_ObjectChangePending[i] != inst) continue;
        // Closes the gap by shifting, so the remaining changes keep their order.
        for (int32_t j = i + 1; j < g_ObjectChangePendingCount; ++j) g_ObjectChangePending[j - 1] = g_ObjectChangePending[j];
        --g_ObjectChangePendingCount;
        break;
    }
    DeactivatedInstances::Remove(inst);
}

void Instance_Activate(CInstance* inst) {
    const uint32_t before = inst->instanceFlags;
    // Noted for an instance that sits in the deactivated list and so has to move back. One
    // deactivated and reactivated before the lists were updated isn't inserted here, but
    // Instance_Deactivate has already put it in the set.
    if (before & kInstanceFlag_InDeactivatedList) DeactivatedInstances::Insert(inst);
    // Tested on the flags as they were on entry, so activating an instance that is already active
    // doesn't mark it as moved.
    if (before & kInstanceFlag_Deactivated) Collision_MarkMoved(inst);
    inst->instanceFlags &= ~kInstanceFlag_Deactivated;
    // A repeated call changes no flag, so it doesn't ask for the lists to be updated.
    if (inst->instanceFlags != before) g_ActiveListsChanged = g_DeactivatedListsChanged = true;
}

void Instance_Deactivate(CInstance* inst) {
    const uint32_t before = inst->instanceFlags;
    // Skipped for an instance already in the deactivated list, since its place doesn't have to
    // change.
    if (!(before & kInstanceFlag_InDeactivatedList)) DeactivatedInstances::Insert(inst);
    inst->instanceFlags |= kInstanceFlag_Deactivated;
    if (inst->instanceFlags != before) g_ActiveListsChanged = g_DeactivatedListsChanged = true;
}

void Instance_SetSpriteIndex(CInstance* inst, int32_t spriteIndex) {
    // Setting the same sprite again must not disturb the running animation or rebuild the
    // skeleton.
    if (spriteIndex == inst->sprite_index) return;
    inst->lastImageNumber = -1.0f;
    inst->sprite_index = spriteIndex;
    Instance_DrawInputsChanged();
    // Released before the pointer is cleared and before a new one can be fetched, since the
    // instance holds one skeleton at a time.
    if (inst->skeleton && g_InstanceHooks.skeletonFree) g_InstanceHooks.skeletonFree(inst->skeleton);
    inst->skeleton = nullptr;
    if (g_InstanceHooks.spriteKind && g_InstanceHooks.spriteKind(spriteIndex) >= 0) Instance_GetSkeleton(inst);
    const int32_t n = g_InstanceHooks.spriteFrameCount ? g_InstanceHooks.spriteFrameCount(spriteIndex) : 0;
    // Compares the whole frame number: with 4 frames an index of 3.7 stays, while 4.0 goes back to
    // 0. Without the frame count hook n is 0, so any index from 0 up is reset.
    if (std::trunc(inst->image_index) >= static_cast<float>(n)) inst->image_index = 0;
    inst->pendingFrameOffset = 0;
    inst->instanceFlags |= kInstanceFlag_BBoxDirty;
    Collision_MarkMoved(inst);
}

// ---- physics ----

void Instance_CreatePhysicsBody(CInstance* inst, CRoom* room) {
    if (g_WorldPhysicsHooks.createBody) g_WorldPhysicsHooks.createBody(inst, room);
}

void Instance_RefreshPhysics(CInstance* inst) {
    // Dropping and rebuilding makes the body follow the current settings. An instance without a
    // type, or with a type that uses no physics, ends up with no body.
    DropPhysicsBody(inst);
    if (inst->object && inst->object->usesPhysics) Instance_CreatePhysicsBody(inst, Instance_CurrentRoom());
}

// ---- copy ----

void Instance_Copy(CInstance* dst, const CInstance* src, bool join) {
    // Leaves the old type's list first, because dst->object is overwritten further down and the
    // way back to that list would be lost.
    if (dst->object) {
        dst->object->RemoveInstance(dst);
        dst->object = nullptr;
    }
    dst->lastImageNumber = -1.0f;
    Instance_DrawInputsChanged();
    // The id is copied too, so both instances carry the same one afterwards.
    dst->id = src->id;
    dst->sprite_index = src->sprite_index;
    dst->sequenceHeadPosition = src->sequenceHeadPosition;
    dst->sequenceHeadPositionPrevious = src->sequenceHeadPositionPrevious;
    dst->sequenceHeadDirection = src->sequenceHeadDirection;
    dst->image_index = src->image_index;
    dst->image_speed = src->image_speed;
    dst->pendingFrameOffset = src->pendingFrameOffset;
    dst->image_xscale = src->image_xscale;
    dst->image_yscale = src->image_yscale;
    dst->image_angle = src->image_angle;
    dst->image_alpha = src->image_alpha;
    dst->image_blend = src->image_blend;
    dst->mask_index = src->mask_index;
    Instance_CopySkeletons(dst, src);
    dst->depth = src->depth;
    dst->x = src->x;
    dst->y = src->y;
    dst->xstart = src->xstart;
    dst->ystart = src->ystart;
    dst->xprevious = src->xprevious;
    dst->yprevious = src->yprevious;
    dst->direction = src->direction;
    dst->speed = src->speed;
    dst->friction = src->friction;
    dst->gravity_direction = src->gravity_direction;
    dst->gravity = src->gravity;
    dst->hspeed = src->hspeed;
    dst->vspeed = src->vspeed;
    dst->bboxLeft = src->bboxLeft;
    dst->bboxTop = src->bboxTop;
    dst->bboxRight = src->bboxRight;
    dst->bboxBottom = src->bboxBottom;
    dst->object_index = src->object_index;
    // Assigned directly and not through Instance_SetObjectIndex, which would replace the copied
    // sprite, mask and depth with the type's defaults.
    dst->object = src->object;
    // With join false the copy knows its type but doesn't appear in the type's list.
    if (join && dst->object) dst->object->AddInstance(dst);
    for (int32_t i = 0; i < 12; ++i) dst->alarm[i] = src->alarm[i];
    if (src->properties) {
        GCContainerScope container(dst);
        dst->CopyPropertiesFrom(const_cast<CInstance*>(src), false);
    }
    // Replaces the whole word, so bits changed on dst by the steps above give way to those of the
    // source.
    dst->instanceFlags = src->instanceFlags;
    // The setters make the record for dst when it has none, which is why the direct access to
    // dst->pathRecord below can't meet a null.
    if (const PathTimelineRecord* r = src->pathRecord) {
        Instance_SetPathIndex(dst, r->pathIndex);
        Instance_SetPathPosition(dst, r->pathPosition);
        Instance_SetPathSpeed(dst, r->pathSpeed);
        Instance_SetPathScale(dst, r->pathScale);
        Instance_SetPathOrientation(dst, r->pathOrientation);
        Instance_SetPathEndAction(dst, r->pathEndAction);
        dst->pathRecord->pathPositionPrevious = r->pathPositionPrevious;
        Instance_SetTimelineIndex(dst, r->timelineIndex);
        Instance_SetTimelinePositionPrevious(dst, r->timelinePositionPrevious);
        Instance_SetTimelinePosition(dst, r->timelinePosition);
        Instance_SetTimelineSpeed(dst, r->timelineSpeed);
    }
    dst->nodeCode[0] = src->nodeCode[0];
    dst->nodeCode[1] = src->nodeCode[1];
    dst->layer = src->layer;
    // The motion fields above were written directly, so the change is announced once here.
    Instance_MotionChanged();
}

// ---- the path-and-timeline record ----

void Instance_SetPathIndex(CInstance* i, int32_t v) {
    // Of the setters in this group, this one also reports a motion change; the others just store
    // their value.
    Record(i)->pathIndex = v;
    Instance_MotionChanged();
}
// Path positions are fractions of the path, held within 0..1: 1.25 is stored as 1.
void Instance_SetPathPosition(CInstance* i, float v) { Record(i)->pathPosition = Clamp01(v); }
void Instance_SetPathPositionPrevious(CInstance* i, float v) { Record(i)->pathPositionPrevious = Clamp01(v); }
void Instance_SetPathSpeed(CInstance* i, float v) { Record(i)->pathSpeed = v; }
void Instance_SetPathScale(CInstance* i, float v) { Record(i)->pathScale = v; }
void Instance_SetPathOrientation(CInstance* i, float v) { Record(i)->pathOrientation = v; }
void Instance_SetPathEndAction(CInstance* i, int32_t v) { Record(i)->pathEndAction = v; }
void Instance_SetPathOriginX(CInstance* i, float v) { Record(i)->pathOriginX = v; }
void Instance_SetPathOriginY(CInstance* i, float v) { Record(i)->pathOriginY = v; }
void Instance_SetTimelineIndex(CInstance* i, int32_t v) { Record(i)->timelineIndex = v; }
void Instance_SetTimelinePositionPrevious(CInstance* i, float v) { Record(i)->timelinePositionPrevious = v; }
// Stored as given, without the 0..1 limit that path positions get.
void Instance_SetTimelinePosition(CInstance* i, float v) { Record(i)->timelinePosition = v; }
void Instance_SetTimelineSpeed(CInstance* i, float v) { Record(i)->timelineSpeed = v; }
