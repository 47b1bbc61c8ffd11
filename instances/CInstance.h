#pragma once
// Game instances: script objects of object kind 1 with a position, sprite and image state, motion values,
// alarms, a bounding box, an object type and their memberships in the object, room and collision lists.
//
//   CInstance* inst = new CInstance(x, y, id, objectIndex, true);   // joins its object type's lists, from the pool
//   Instance_IdHashAdd(inst);                                       // findable by id
//   if ((inst->instanceFlags & kInstanceFlags_Inactive) == 0) ...   // active
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/IntrusiveInstanceList.h"
#include "script/ScriptObject.h"

class CObject;
class CodeBlock;
class CPhysicsObject;
class CSkeletonInstance;
class CRoom;

// Instance flags.
enum : uint32_t {
    kInstanceFlag_Destroyed = 0x1,
    kInstanceFlag_Deactivated = 0x2,
    kInstanceFlag_Created = 0x4,        // set between the Pre-create and the Create event
    kInstanceFlag_BBoxDirty = 0x8,
    kInstanceFlag_Visible = 0x10,
    kInstanceFlag_Solid = 0x20,
    kInstanceFlag_Persistent = 0x40,
    kInstanceFlag_DestroyStarted = 0x80,
    kInstanceFlag_CarriedIntoRoom = 0x100,
    kInstanceFlag_PreciseMask = 0x200,
    kInstanceFlag_OnLayer = 0x400,
    kInstanceFlag_TimelineRunning = 0x800,
    kInstanceFlag_TimelineLoops = 0x1000,
    kInstanceFlag_OutsideRoom = 0x2000,
    kInstanceFlag_SimpleDraw = 0x4000,
    kInstanceFlag_InCollisionTree = 0x8000,
    kInstanceFlag_OwnerMark1 = 0x10000,
    kInstanceFlag_InSequence = 0x20000,
    kInstanceFlag_ObjectChangePending = 0x40000,
    kInstanceFlag_InDeactivatedList = 0x80000,
    kInstanceFlag_DeferredDestroy = 0x100000,
    kInstanceFlag_Managed = 0x200000,
    kInstanceFlag_DeferredDestroyEvents = 0x400000,
    kInstanceFlag_OwnerMark2 = 0x800000,
    kInstanceFlag_DrawnBySequence = 0x1000000,
    kInstanceFlag_OnUILayer = 0x2000000,
    kInstanceFlag_LayerMark = 0x4000000,
};
// An instance is active when none of these is set.
constexpr uint32_t kInstanceFlags_Inactive = 0x100003;
// The owner marks set on instances created for an owner.
constexpr uint32_t kInstanceFlags_Owned = 0x10000 | 0x20000 | 0x800000;

// Path and timeline state, made on the first setter an instance receives.
struct PathTimelineRecord {
    int32_t pathIndex = -1;
    float pathPosition = 0;
    float pathPositionPrevious = 0;
    float pathSpeed = 0;
    float pathScale = 0;
    float pathOrientation = 0;
    int32_t pathEndAction = 0;
    float pathOriginX = 0;
    float pathOriginY = 0;
    int32_t timelineIndex = -1;
    float timelinePositionPrevious = 0;
    float timelinePosition = 0;
    float timelineSpeed = 1.0f;
};

// How many instances hold a path-and-timeline record (the destructor that frees one may run on the collector's free
// thread). While none does, a walk over every instance need not read their record pointers.
extern std::atomic<int32_t> g_PathRecordCount;
inline bool PathRecord_AnyHeld() { return g_PathRecordCount.load(std::memory_order_relaxed) != 0; }

class CInstance final : public ScriptObject {
  public:
    // What the frame's walks over every instance read or write: with the object kind before them, one cache line
    // (kInstanceWalkBytes, checked in CInstance.cpp). The event passes' selection and dispatch read the kind, the
    // flags, the stamp, the object type and the position; the pre-pass the room link, the flags, the image state
    // and the positions.
    uint32_t instanceFlags = 0;
    int32_t object_index = 0;
    int32_t sprite_index = 0;
    int64_t creationStamp;  // the event-pass counter when it was made
    CObject* object = nullptr;
    CInstance* roomNext = nullptr;  // the room's instance list
    float image_index = 0;
    float image_speed = 1.0f;
    float x = 0, y = 0;
    float xprevious = 0, yprevious = 0;
    // The next line: what the motion pass reads besides the position (and a store of an unchanged position the
    // skeleton pointer; the pre-pass the record pointer while records exist).
    PathTimelineRecord* pathRecord = nullptr;
    CSkeletonInstance* skeleton = nullptr;
    CInstance* roomPrev = nullptr;
    float speed = 0;
    float friction = 0;
    float gravity = 0;
    float hspeed = 0, vspeed = 0;

    CPhysicsObject* physicsBody = nullptr;
    CSkeletonInstance* maskSkeleton = nullptr;
    ScriptObject* sequenceInstance = nullptr;
    int32_t id = 0;
    float sequenceHeadPosition = 0;
    float sequenceHeadPositionPrevious = 0;
    float sequenceHeadDirection = 1.0f;
    float pendingFrameOffset = 0;
    float image_xscale = 1.0f, image_yscale = 1.0f;
    float image_angle = 0;
    float image_alpha = 1.0f;
    uint32_t image_blend = 0xffffff;
    float xstart = 0, ystart = 0;
    float direction = 0;
    float gravity_direction = 270;
    float bboxLeft = 0, bboxTop = 0, bboxRight = 0, bboxBottom = 0;
    int32_t alarm[12];
    int64_t deferredDestroyFrame = -1;
    CodeBlock* nodeCode[2] = {nullptr, nullptr};
    CObject* previousObject = nullptr;  // remembered by Instance_ChangeObject until the lists move it
    int32_t layer = -1;
    int32_t mask_index = -1;
    IntrusiveInstanceNode eventCandidateLink;
    IntrusiveInstanceNode movedLink;
    IntrusiveInstanceNode withLink;
    float depth = 0;
    float lastImageNumber = -1.0f;
    int32_t collisionStamp = -1;
    // A small number of the instance's own, reused after it is gone, by which the collision trees keep its leaf.
    int32_t collisionKey = -1;
    int32_t collisionTree = 0;  // the tree that holds its entry while it has one (it may change layers meanwhile)
    // The mouse-state word of the Mouse Enter and Leave test: bits 0-1 the state of the last test (1 over, 2 not
    // over), bits 2-3 what that test changed. A new instance starts as not over, whatever id it has.
    uint16_t mouseState = 2;
    ScriptObject* owner = nullptr;  // the owner of an instance created for one

    // Makes the instance, binds it to its object type (joining its lists when join is set) and registers it
    // with the collector. The id is stored, not entered in the id table.
    CInstance(float x, float y, int32_t id, int32_t objectIndex, bool join);
    ~CInstance() override;
    // Instances live in the instance pool (instances/InstancePool.h), in the order they are made.
    static void* operator new(std::size_t size);
    static void operator delete(void* p);

    bool Mark(bool forced) override;
    void Free(bool keepSmallMaps) override;
    void FreeWithContext(bool keepSmallMaps, GCFreeContext* context) override;
    void ClearWeakRefs() override;

  private:
    // Takes the instance out of every list, tree and queue outside its own record and gives its collision key back
    // (once, on the main thread); its collector table slot stays.
    void Detach();
    bool detached = false;
};

// The instance's id (from 100000 up); -1 for a null instance.
int32_t CInstance_GetId(const CInstance* instance);

// Grows whenever something may start to draw on a layer that drew nothing: an instance's sprite or object type
// changes, or a layer element gets an instance or a clip rectangle. A layer's draw walk that found nothing to draw
// is skipped while this and its element list stay the same (rooms/layers/CLayer.h, LayerQuietDraw).
extern uint32_t g_InstanceDrawInputs;
inline void Instance_DrawInputsChanged() { ++g_InstanceDrawInputs; }

// The room whose active instances the motion pass last found all still, or null: none had a speed, friction
// with a speed, gravity, a path, a skeleton or a position that is not a number. The pass skips that room's walk
// while this holds. Every writer of those fields, and every instance joining a room's list, calls
// Instance_MotionChanged.
extern const CRoom* g_MotionStillRoom;
inline void Instance_MotionChanged() { g_MotionStillRoom = nullptr; }
// After a direct store of the position: one that is not a number moves in the motion pass (it never equals
// the position it moves to).
inline void Instance_PositionStored(const CInstance* i) {
    if (!(i->x == i->x && i->y == i->y)) Instance_MotionChanged();
}

// The global event-pass counter: every event pass takes its value as its stamp and increases it; an
// instance whose creation stamp is greater than a pass's stamp was created during it.
extern int64_t g_EventPassCounter;
// The last instance id handed out (the next id is this plus one).
extern int32_t g_LastInstanceId;
// The prototype all instances share ("[[Instance]]"), made on the first construction.
extern ScriptObject* g_InstancePrototype;

// Instances whose object changed and that have not yet moved to their new object's lists (flag 0x40000).
extern CInstance** g_ObjectChangePending;
extern int32_t g_ObjectChangePendingCount;
extern int32_t g_ObjectChangePendingCapacity;

// The set of instances whose activation changed since the room last applied activation.
struct DeactivatedInstances {
    // Records the instance (a repeat changes nothing).
    static void Insert(CInstance* instance);
    static void Remove(CInstance* instance);
    static int32_t Size();
    // The n-th member in the set's own order (null past the end).
    static CInstance* At(int32_t n);
    static void Clear();
};
// Raised when the room's active or deactivated lists must be rebuilt.
extern bool g_ActiveListsChanged;
extern bool g_DeactivatedListsChanged;

// Binds the instance to an object type (joining its lists when join is set).
void Instance_SetObjectIndex(CInstance* instance, int32_t objectIndex, bool join);
// The object change of instance_change: the new type's settings at once, the list move queued.
void Instance_ChangeObject(CInstance* instance, int32_t objectIndex);
// Takes the instance off the pending object-change list and the activation-change set.
void Instance_RemoveFromPendingLists(CInstance* instance);
void Instance_Activate(CInstance* instance);
void Instance_Deactivate(CInstance* instance);
// Builds the physics body from the object type's settings when the room has a physics world.
void Instance_CreatePhysicsBody(CInstance* instance, CRoom* room);
// Drops the body and builds it again in the current room.
void Instance_RefreshPhysics(CInstance* instance);
// Copies src's state onto dst, the id included.
void Instance_Copy(CInstance* dst, const CInstance* src, bool join);
// Skeleton attachments: the pose of a skeleton sprite_index or mask sprite, made on demand.
CSkeletonInstance* Instance_GetSkeleton(CInstance* instance);
// Whether a sprite skeleton remains (a stale one, whose sprite is no longer a skeleton sprite, is dropped).
bool Instance_DropStaleSkeleton(CInstance* instance);
CSkeletonInstance* Instance_GetMaskSkeleton(CInstance* instance);
// The skeleton that collisions use, or null.
CSkeletonInstance* Instance_GetCollisionSkeleton(CInstance* instance);
bool Instance_UsesSkeletonMask(CInstance* instance);
// Sets the sprite, marking the bounding box out of date.
void Instance_SetSpriteIndex(CInstance* instance, int32_t spriteIndex);

// The path-and-timeline record's setters (each makes the record when missing).
void Instance_SetPathIndex(CInstance* instance, int32_t value);
void Instance_SetPathPosition(CInstance* instance, float value);          // clamped to 0..1
void Instance_SetPathPositionPrevious(CInstance* instance, float value);  // clamped to 0..1
void Instance_SetPathSpeed(CInstance* instance, float value);
void Instance_SetPathScale(CInstance* instance, float value);
void Instance_SetPathOrientation(CInstance* instance, float value);
void Instance_SetPathEndAction(CInstance* instance, int32_t value);
void Instance_SetPathOriginX(CInstance* instance, float value);
void Instance_SetPathOriginY(CInstance* instance, float value);
void Instance_SetTimelineIndex(CInstance* instance, int32_t value);
void Instance_SetTimelinePositionPrevious(CInstance* instance, float value);
void Instance_SetTimelinePosition(CInstance* instance, float value);
void Instance_SetTimelineSpeed(CInstance* instance, float value);
