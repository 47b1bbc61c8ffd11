/*
 * Implements the script-visible variables of an instance as getter and setter pairs and registers
 * them by name. Each pair starts from an untyped self, checks that it is an instance where it
 * needs one, converts the script value, and then either touches the field or calls the instance,
 * collision, layer or physics helper that keeps dependent state in step. A return of false means
 * the access was not carried out; a read with nothing to give can still return true with
 * undefined. Variable_BuiltIn_InitInstance adds the table first and then marks the float fields
 * that the register form may reach by offset.
 */
#include "builtins/InstanceVariables.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/GameClock.h"
#include "graphics/AppSurfaceState.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "physics/InstanceGeometry.h"
#include "builtins/Variable_BuiltIn.h"
#include "physics/CPhysicsWorld.h"
#include "physics/Collision.h"
#include "physics/PhysicsBody.h"
#include "instances/PendingRoom.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "rooms/layers/LayerOperations.h"
#include "script/Conversions.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"
#include "sprites/CSprite.h"

namespace {

constexpr float kPi = 3.1415927f;

// Getters and setters run only on instances; any other self reads nothing and takes no write.
inline CInstance* Inst(CInstance* self) {
    // The kind is read through a ScriptObject view because self may be a plain script struct
    // rather than an instance. The null test comes first, so a missing self ends up as nullptr
    // too.
    const ScriptObject* o = reinterpret_cast<const ScriptObject*>(self);
    return o && o->objectKind == kObjectKind_Instance ? self : nullptr;
}

// Flags passed here become 0 or 1, and f32 fields widen to double without any change of value.
inline void Number(RValue* r, double d) { *r = RValue_Real(d); }
// The cast to unsigned keeps the bit pattern, so an index of -1 is packed as 0xFFFFFFFF and still
// reads as -1 when taken back as int32.
inline void Ref(RValue* r, uint32_t type, int32_t n) {
    *r = RValue_Ref(RefHandle_Make(type, static_cast<uint32_t>(n)));
}
inline void Undefined(RValue* r) { RValue_Clear(r); }

// The value as a double: numbers directly, other kinds through the real conversion (which raises its errors).
inline double Real(const RValue* v) { return RValue_GetKind(v) == RVK_Number ? v->real : RValue_ToReal(v); }
// Fields are single precision, so a script that stores 0.1 reads back about 0.100000001. Setters
// that compare with the old value do so after this narrowing.
inline float F32(const RValue* v) { return static_cast<float>(Real(v)); }
// Rounded to the nearest integer, ties to even.
inline double Rounded(const RValue* v) { return std::nearbyint(Real(v)); }
// The value passes through f32 before rounding, so 16777217 becomes 16777216, and ties go to even:
// 2.5 gives 2 and 3.5 gives 4. NaN and values outside the int32 range give INT32_MIN, since
// casting them directly would be undefined behaviour.
inline int32_t RoundedI32(const RValue* v) {
    const double r = std::nearbyint(static_cast<double>(F32(v)));
    return (std::isnan(r) || r < INT32_MIN || r > INT32_MAX) ? INT32_MIN : static_cast<int32_t>(r);
}
inline bool Flag(const CInstance* i, uint32_t bit) { return (i->instanceFlags & bit) != 0; }
inline void SetFlag(CInstance* i, uint32_t bit, bool on) {
    if (on)
        i->instanceFlags |= bit;
    else
        i->instanceFlags &= ~bit;
}

// GETTER and SETTER fix the parameter names self, index and r or v, which the other macros and the
// bodies rely on.
#define GETTER(name) bool name(CInstance* self, int32_t index, RValue* r)
#define SETTER(name) bool name(CInstance* self, int32_t index, RValue* v)
// This declares i in the scope of the function that uses it, so it cannot be wrapped in a block of
// its own. It must be the first statement, before anything reads i.
#define SELF_OR_FAIL                  \
    CInstance* i = Inst(self);        \
    if (i == nullptr) return false;   \
    (void)index

// Plain f32 fields (the register form also reads and writes them in place: see Variable_BuiltIn_InitInstance).
#define PLAIN_F32_FIELDS(X) \
    X(xprevious) X(yprevious) X(xstart) X(ystart) X(gravity_direction) X(image_speed)
// For fields that nothing else is derived from: the write needs no notification, recompute or
// dirty flag. A field that gains such a dependency has to leave the list and get a setter of its
// own.
#define F32_FIELD(field)                                                      \
    GETTER(Get_##field) {                                                     \
        SELF_OR_FAIL;                                                         \
        Number(r, i->field);                                                  \
        return true;                                                          \
    }                                                                         \
    SETTER(Set_##field) {                                                     \
        SELF_OR_FAIL;                                                         \
        i->field = F32(v);                                                    \
        return true;                                                          \
    }
// The same list is expanded again in Variable_BuiltIn_InitInstance, so a field added to it is also
// opened to direct writes.
PLAIN_F32_FIELDS(F32_FIELD)
#undef F32_FIELD

// ---- position and motion ----

GETTER(Get_x) { SELF_OR_FAIL; Number(r, i->x); return true; }
GETTER(Get_y) { SELF_OR_FAIL; Number(r, i->y); return true; }
// What Set_x and Set_y do with a number (the register form stores through these too).
void StoreX(CInstance* i, float f) { Instance_SetPosition(i, f, i->y); }
// The other axis is passed unchanged, so a move on one axis still goes through the same position
// helper as a move on both.
void StoreY(CInstance* i, float f) { Instance_SetPosition(i, i->x, f); }
SETTER(Set_x) { SELF_OR_FAIL; StoreX(i, F32(v)); return true; }
SETTER(Set_y) { SELF_OR_FAIL; StoreY(i, F32(v)); return true; }
// What Set_friction and Set_gravity do with a number (the register form stores through these too).
void StoreFriction(CInstance* i, float f) {
    // The field is written before the notification, so whatever reacts to the motion change
    // already sees the new value. StoreGravity keeps the same order.
    i->friction = f;
    Instance_MotionChanged();
}
void StoreGravity(CInstance* i, float f) {
    i->gravity = f;
    Instance_MotionChanged();
}
GETTER(Get_friction) { SELF_OR_FAIL; Number(r, i->friction); return true; }
GETTER(Get_gravity) { SELF_OR_FAIL; Number(r, i->gravity); return true; }
SETTER(Set_friction) { SELF_OR_FAIL; StoreFriction(i, F32(v)); return true; }
SETTER(Set_gravity) { SELF_OR_FAIL; StoreGravity(i, F32(v)); return true; }

GETTER(Get_hspeed) { SELF_OR_FAIL; Number(r, i->hspeed); return true; }
GETTER(Get_vspeed) { SELF_OR_FAIL; Number(r, i->vspeed); return true; }
SETTER(Set_hspeed) {
    SELF_OR_FAIL;
    const float f = F32(v);
    // An equal value leaves direction and speed as they are. The comparison is between f32 values,
    // so a double that narrows to the stored speed also counts as no change.
    if (f == i->hspeed) return true;
    i->hspeed = f;
    // hspeed and vspeed describe the same motion as direction and speed. After one component is
    // stored, the other form has to be recomputed, or Get_speed and Get_direction would go on
    // reporting the old motion.
    Instance_ComputeDirectionSpeed(i);
    return true;
}
SETTER(Set_vspeed) {
    SELF_OR_FAIL;
    const float f = F32(v);
    if (f == i->vspeed) return true;
    i->vspeed = f;
    Instance_ComputeDirectionSpeed(i);
    return true;
}
GETTER(Get_direction) { SELF_OR_FAIL; Number(r, i->direction); return true; }
SETTER(Set_direction) { SELF_OR_FAIL; Instance_SetDirection(i, F32(v)); return true; }
GETTER(Get_speed) { SELF_OR_FAIL; Number(r, i->speed); return true; }
SETTER(Set_speed) {
    SELF_OR_FAIL;
    const float f = F32(v);
    // The mirror case of Set_hspeed: here the polar value is stored and the components are
    // recomputed from it, again only on a real change.
    if (f == i->speed) return true;
    i->speed = f;
    Instance_ComputeHVSpeed(i);
    return true;
}

// ---- identity and state ----

GETTER(Get_in_collision_tree) { SELF_OR_FAIL; Number(r, Flag(i, kInstanceFlag_InCollisionTree)); return true; }
GETTER(Get_object_index) { SELF_OR_FAIL; Ref(r, REF_Object, i->object_index); return true; }
// This one does not use SELF_OR_FAIL at the top, because a self whose class name is "Object" also
// has an answer and would be turned away by the instance check.
GETTER(Get_id) {
    (void)index;
    const ScriptObject* o = reinterpret_cast<const ScriptObject*>(self);
    if (o && o->className && std::strcmp(o->className, "Object") == 0) {
        // A plain number -1, not an instance reference, so the two kinds of result differ in type
        // as well as in value.
        Number(r, -1);
        return true;
    }
    CInstance* i = Inst(self);
    if (i == nullptr) return false;
    Ref(r, REF_Instance, i->id);
    return true;
}
GETTER(Get_managed) { SELF_OR_FAIL; Number(r, Flag(i, kInstanceFlag_Managed)); return true; }

// Alarms 0-11; any other index (compared unsigned) addresses alarm 0.
inline int32_t AlarmSlot(int32_t index) { return static_cast<uint32_t>(index) < 12 ? index : 0; }
GETTER(Get_alarm) {
    CInstance* i = Inst(self);
    if (i == nullptr) return false;
    // With the unsigned comparison in AlarmSlot, index 11 reads alarm 11, while 12 and -1
    // (4294967295 unsigned) both read alarm 0.
    Number(r, i->alarm[AlarmSlot(index)]);
    return true;
}
SETTER(Set_alarm) {
    CInstance* i = Inst(self);
    if (i == nullptr) return false;
    // Alarms are integers, so the value goes through the int32 conversion and not through F32. The
    // slot mapping is the same as in the getter, so a write and a read with the same index meet in
    // the same alarm.
    i->alarm[AlarmSlot(index)] = RValue_ToInt32(v);
    return true;
}

// solid, visible and persistent: the value as f32 rounded to an integer; on when not zero.
inline bool RoundedFlag(const RValue* v) { return std::nearbyint(F32(v)) != 0; }
GETTER(Get_solid) { SELF_OR_FAIL; Number(r, Flag(i, kInstanceFlag_Solid)); return true; }
// RoundedFlag decides by the rounded value: 0.5 ties to 0 and is off, 0.6 rounds to 1 and is on,
// and -1 is on because only zero means off.
SETTER(Set_solid) {
    SELF_OR_FAIL;
    if (RoundedFlag(v)) {
        // Turning solid on marks the box dirty and reports the instance as moved even if it was
        // solid already, so the collision side takes another look at it.
        i->instanceFlags |= kInstanceFlag_Solid | kInstanceFlag_BBoxDirty;
        Collision_MarkMoved(i);
        return true;
    }
    i->instanceFlags &= ~kInstanceFlag_Solid;
    // An instance without an object counts as having no object flags, so nothing on that side
    // holds it in the collision structures.
    const uint32_t objectFlags = i->object ? i->object->flags : 0;
    // Losing solid is not enough reason to leave the collision structures. The instance stays when
    // everything is tracked, or when its object is flagged as kept in the tree or as having
    // collision events, since those need it found whether solid or not.
    if (!g_CollisionLists.trackAll && !(objectFlags & (kObjectFlag_KeptInTree | kObjectFlag_CollisionEvents)))
        Collision_RemoveInstance(i);
    return true;
}
GETTER(Get_visible) { SELF_OR_FAIL; Number(r, Flag(i, kInstanceFlag_Visible)); return true; }
SETTER(Set_visible) { SELF_OR_FAIL; SetFlag(i, kInstanceFlag_Visible, RoundedFlag(v)); return true; }
GETTER(Get_persistent) { SELF_OR_FAIL; Number(r, Flag(i, kInstanceFlag_Persistent)); return true; }
SETTER(Set_persistent) { SELF_OR_FAIL; SetFlag(i, kInstanceFlag_Persistent, RoundedFlag(v)); return true; }

GETTER(Get_depth) { SELF_OR_FAIL; Number(r, i->depth); return true; }
SETTER(Set_depth) {
    SELF_OR_FAIL;
    if (Flag(i, kInstanceFlag_OnUILayer)) {
        Error_Raise("Can't set depth on instance on ui layers");
        // With errors suppressed the raise does not end the call, and the depth is then stored and
        // queued as for any other instance.
        if (!g_ErrorSuppress) return false;
    }
    const float f = F32(v);
    // Only a real change is queued. The new depth is stored first, so the queued work can read it
    // from the instance.
    if (f != i->depth) {
        i->depth = f;
        Layer_QueueDepthChange(i);
    }
    return true;
}

// ---- bounding box ----

#define BBOX_GETTER(name, field)                                                        \
    GETTER(Get_##name) {                                                                \
        SELF_OR_FAIL;                                                                   \
        if (i->instanceFlags & kInstanceFlag_BBoxDirty) Compute_BoundingBox(i, true);   \
        Number(r, i->field);                                                            \
        return true;                                                                    \
    }
// The box is computed on demand: setters such as Set_solid and Set_mask_index only raise the dirty
// flag, and the next read of an edge pays for the recompute. Code that reads the bbox fields
// directly must make the same check first.
BBOX_GETTER(bbox_left, bboxLeft)
BBOX_GETTER(bbox_right, bboxRight)
BBOX_GETTER(bbox_top, bboxTop)
BBOX_GETTER(bbox_bottom, bboxBottom)
#undef BBOX_GETTER

// ---- sprite and image ----

GETTER(Get_sprite_index) { SELF_OR_FAIL; Ref(r, REF_Sprite, i->sprite_index); return true; }
SETTER(Set_sprite_index) {
    SELF_OR_FAIL;
    const int64_t h = Arg_GetRef(v, 0, REF_Sprite);
    // The assignment is left to the helper without comparing here, unlike Set_mask_index, which
    // does its own comparison and dirty marking.
    Instance_SetSpriteIndex(i, static_cast<int32_t>(h));
    return true;
}
GETTER(Get_image_index) { SELF_OR_FAIL; Number(r, Instance_GetImageIndex(i)); return true; }
SETTER(Set_image_index) {
    SELF_OR_FAIL;
    i->image_index = F32(v);
    // The pending offset belongs to the frame being replaced, so it is cleared with it; otherwise
    // the index just set could be shifted by it.
    i->pendingFrameOffset = 0;
    return true;
}
// The variable combines two fields: a stopped animation reports its frame, and any other speed
// reports -1. The frame comes straight from the field here, not through Instance_GetImageIndex.
GETTER(Get_image_single) { SELF_OR_FAIL; Number(r, i->image_speed == 0 ? i->image_index : -1.0f); return true; }
SETTER(Set_image_single) {
    SELF_OR_FAIL;
    const double d = Real(v);
    // A negative value means "animate": speed becomes 1 and the current frame is kept, so writing
    // -1 reads back as -1. Writing 2 stores frame 2 with speed 0 and reads back as 2.
    if (d < 0) {
        i->image_speed = 1;
        return true;
    }
    i->image_index = static_cast<float>(d);
    i->pendingFrameOffset = 0;
    i->image_speed = 0;
    return true;
}
GETTER(Get_image_number) { SELF_OR_FAIL; Number(r, Instance_GetImageNumber(i)); return true; }

// The expression is evaluated only when the sprite exists, so it may use s freely; without a
// sprite the result is 0. Sizes and offsets carry the sign of the scale: a sprite 32 wide at
// image_xscale -2 reports -64.
#define SPRITE_GETTER(name, expr)                           \
    GETTER(Get_##name) {                                    \
        SELF_OR_FAIL;                                       \
        const CSprite* s = Sprite_Data(i->sprite_index);    \
        Number(r, s ? (expr) : 0.0f);                       \
        return true;                                        \
    }
SPRITE_GETTER(sprite_width, static_cast<float>(s->width) * i->image_xscale)
SPRITE_GETTER(sprite_height, static_cast<float>(s->height) * i->image_yscale)
SPRITE_GETTER(sprite_xoffset, static_cast<float>(s->originX) * i->image_xscale)
SPRITE_GETTER(sprite_yoffset, static_cast<float>(s->originY) * i->image_yscale)
#undef SPRITE_GETTER

GETTER(Get_image_xscale) { SELF_OR_FAIL; Number(r, i->image_xscale); return true; }
// Scale and angle go through helpers instead of plain stores, so any work tied to a change of
// shape has a single place, shared by every caller of the helper.
SETTER(Set_image_xscale) { SELF_OR_FAIL; Instance_SetImageXScale(i, F32(v)); return true; }
GETTER(Get_image_yscale) { SELF_OR_FAIL; Number(r, i->image_yscale); return true; }
SETTER(Set_image_yscale) { SELF_OR_FAIL; Instance_SetImageYScale(i, F32(v)); return true; }
GETTER(Get_image_angle) { SELF_OR_FAIL; Number(r, i->image_angle); return true; }
SETTER(Set_image_angle) { SELF_OR_FAIL; Instance_SetImageAngle(i, F32(v)); return true; }
GETTER(Get_image_alpha) { SELF_OR_FAIL; Number(r, i->image_alpha); return true; }
SETTER(Set_image_alpha) {
    SELF_OR_FAIL;
    i->image_alpha = F32(v);
    // Runs after the store because the flag is derived from the instance's current state.
    // Set_image_blend ends the same way.
    Instance_UpdateSimpleDrawFlag(i);
    return true;
}
GETTER(Get_image_blend) { SELF_OR_FAIL; Number(r, i->image_blend); return true; }
SETTER(Set_image_blend) {
    SELF_OR_FAIL;
    // The colour is taken as an unsigned 32-bit integer. Going through F32 would lose low bits,
    // since a float holds only 24 significant bits.
    i->image_blend = Arg_GetUInt32(v, 0);
    Instance_UpdateSimpleDrawFlag(i);
    return true;
}
GETTER(Get_mask_index) { SELF_OR_FAIL; Ref(r, REF_Sprite, i->mask_index); return true; }
SETTER(Set_mask_index) {
    SELF_OR_FAIL;
    const int32_t m = static_cast<int32_t>(Arg_GetRef(v, 0, REF_Sprite));
    // The same mask again costs nothing. On a change, the dirty flag and the new mask are both in
    // place before the instance is reported as moved, so a box computed from then on uses the new
    // mask.
    if (m != i->mask_index) {
        i->instanceFlags |= kInstanceFlag_BBoxDirty;
        i->mask_index = m;
        Collision_MarkMoved(i);
    }
    return true;
}

// ---- path and timeline ----

GETTER(Get_path_index) {
    SELF_OR_FAIL;
    // Instances without a path record report path -1. The variable is registered without a setter,
    // so scripts can only read it.
    Ref(r, REF_Path, i->pathRecord ? i->pathRecord->pathIndex : -1);
    return true;
}
// Path and timeline state share one optional record. Reads without it give the stated default and
// do not create it. Writes hand the instance, not the record, to the helper, so the missing record
// is the helper's concern.
#define RECORD_F32(name, field, absent, setter)                                  \
    GETTER(Get_##name) {                                                         \
        SELF_OR_FAIL;                                                            \
        Number(r, i->pathRecord ? i->pathRecord->field : (absent));              \
        return true;                                                             \
    }                                                                            \
    SETTER(Set_##name) {                                                         \
        SELF_OR_FAIL;                                                            \
        setter(i, F32(v));                                                       \
        return true;                                                             \
    }
// The defaults differ by meaning of the field: scale reads 1, the timeline values read -1 and the
// rest read 0 while there is no record.
RECORD_F32(path_position, pathPosition, 0.0f, Instance_SetPathPosition)
RECORD_F32(path_positionprevious, pathPositionPrevious, 0.0f, Instance_SetPathPositionPrevious)
RECORD_F32(path_speed, pathSpeed, 0.0f, Instance_SetPathSpeed)
RECORD_F32(path_scale, pathScale, 1.0f, Instance_SetPathScale)
RECORD_F32(path_orientation, pathOrientation, 0.0f, Instance_SetPathOrientation)
RECORD_F32(timeline_position, timelinePosition, -1.0f, Instance_SetTimelinePosition)
RECORD_F32(timeline_speed, timelineSpeed, -1.0f, Instance_SetTimelineSpeed)
#undef RECORD_F32
GETTER(Get_path_endaction) {
    SELF_OR_FAIL;
    Number(r, i->pathRecord ? i->pathRecord->pathEndAction : 0);
    return true;
}
// Because of RoundedI32 the helper can receive INT32_MIN for NaN or an out-of-range number.
SETTER(Set_path_endaction) { SELF_OR_FAIL; Instance_SetPathEndAction(i, RoundedI32(v)); return true; }
GETTER(Get_timeline_index) {
    SELF_OR_FAIL;
    // Given as a plain number, unlike path_index and sprite_index, which are typed references.
    Number(r, i->pathRecord ? i->pathRecord->timelineIndex : -1);
    return true;
}
SETTER(Set_timeline_index) { SELF_OR_FAIL; Instance_SetTimelineIndex(i, RoundedI32(v)); return true; }
GETTER(Get_timeline_running) { SELF_OR_FAIL; Number(r, Flag(i, kInstanceFlag_TimelineRunning)); return true; }
// Rounding followed by the test against 0.5 means 0.5 is off, 0.6 is on and -1 is off. This
// differs from solid, visible and persistent, where -1 is on.
SETTER(Set_timeline_running) { SELF_OR_FAIL; SetFlag(i, kInstanceFlag_TimelineRunning, Rounded(v) > 0.5); return true; }
GETTER(Get_timeline_loop) { SELF_OR_FAIL; Number(r, Flag(i, kInstanceFlag_TimelineLoops)); return true; }
SETTER(Set_timeline_loop) { SELF_OR_FAIL; SetFlag(i, kInstanceFlag_TimelineLoops, Rounded(v) > 0.5); return true; }

// ---- asynchronous data ----

GETTER(Get_async_load) { (void)self; (void)index; Ref(r, REF_DsMap, g_AsyncLoad); return true; }
// The map handle is global, so self is ignored and the read succeeds even when self is not an
// instance.
GETTER(Get_event_data) { (void)self; (void)index; Ref(r, REF_DsMap, g_EventDataMap); return true; }

// ---- physics ----

inline float ToDegrees(float radians) { return radians * 180.0f / kPi; }
// Box2D angles are in radians while the script side uses degrees; 180 becomes kPi here, and
// ToDegrees turns it back.
inline float ToRadians(float degrees) { return degrees * kPi / 180.0f; }

// Null covers both no current room and a room without physics. Getters treat the two alike, but
// the setters tell them apart through CheckWorld.
CPhysicsWorld* RoomWorld() {
    CRoom* room = Room_Current();
    return room ? room->physicsWorldObject : nullptr;
}

// Getters of the first group: the body alone.
#define PHY_BODY_GETTER(name, expr)                                    \
    GETTER(Get_##name) {                                               \
        SELF_OR_FAIL;                                                  \
        b2Body* b = CPhysicsObject_Body(i->physicsBody);               \
        if (b == nullptr) {                                            \
            Undefined(r);                                              \
            return true;                                               \
        }                                                              \
        Number(r, (expr));                                             \
        return true;                                                   \
    }
// Without a body these read as undefined and still return true, whereas the matching setters raise
// an error. None of them needs the room's world, because no length is converted.
PHY_BODY_GETTER(phy_mass, b->GetMass())
PHY_BODY_GETTER(phy_inertia, b->GetInertia())
PHY_BODY_GETTER(phy_angular_velocity, ToDegrees(b->GetAngularVelocity()))
PHY_BODY_GETTER(phy_rotation, ToDegrees(b->GetAngle()))
PHY_BODY_GETTER(phy_angular_damping, b->GetAngularDamping())
PHY_BODY_GETTER(phy_linear_damping, b->GetLinearDamping())
PHY_BODY_GETTER(phy_dynamic, b->GetType() == b2_dynamicBody ? 1 : 0)
PHY_BODY_GETTER(phy_kinematic, b->GetType() == b2_kinematicBody ? 1 : 0)
PHY_BODY_GETTER(phy_bullet, b->IsBullet() ? 1 : 0)
PHY_BODY_GETTER(phy_fixed_rotation, b->IsFixedRotation() ? 1 : 0)
PHY_BODY_GETTER(phy_active, b->IsEnabled() ? 1 : 0)
PHY_BODY_GETTER(phy_sleeping, b->IsAwake() ? 0 : 1)
#undef PHY_BODY_GETTER

// Getters of the second group: the body and the current room's world with its scale s.
#define PHY_WORLD_GETTER(name, expr)                                   \
    GETTER(Get_##name) {                                               \
        SELF_OR_FAIL;                                                  \
        b2Body* b = CPhysicsObject_Body(i->physicsBody);               \
        CPhysicsWorld* w = RoomWorld();                                \
        if (b == nullptr || w == nullptr) {                            \
            Undefined(r);                                              \
            return true;                                               \
        }                                                              \
        const float s = w->pixelToMetre;                               \
        (void)s;                                                       \
        Number(r, (expr));                                             \
        return true;                                                   \
    }
PHY_WORLD_GETTER(phy_position_x, b->GetPosition().x / s)
PHY_WORLD_GETTER(phy_position_y, b->GetPosition().y / s)
PHY_WORLD_GETTER(phy_linear_velocity_x, b->GetLinearVelocity().x / s)
PHY_WORLD_GETTER(phy_linear_velocity_y, b->GetLinearVelocity().y / s)
PHY_WORLD_GETTER(phy_speed_x, double(b->GetLinearVelocity().x / s) / GameSpeed_Get())
PHY_WORLD_GETTER(phy_speed_y, double(b->GetLinearVelocity().y / s) / GameSpeed_Get())
PHY_WORLD_GETTER(phy_speed, std::sqrt(std::pow(double(b->GetLinearVelocity().x / s) / GameSpeed_Get(), 2) +
                                      std::pow(double(b->GetLinearVelocity().y / s) / GameSpeed_Get(), 2)))
PHY_WORLD_GETTER(phy_com_x, b->GetWorldCenter().x / s)
PHY_WORLD_GETTER(phy_com_y, b->GetWorldCenter().y / s)
PHY_WORLD_GETTER(phy_position_xprevious, i->physicsBody->xPrevious / s)
PHY_WORLD_GETTER(phy_position_yprevious, i->physicsBody->yPrevious / s)
PHY_WORLD_GETTER(phy_collision_points, CPhysicsWorld_GetCollisionPointCount(w, i))
#undef PHY_WORLD_GETTER

// Contact points and normals: a negative index raises; a query that finds nothing leaves the result unwritten.
bool ContactGetter(CInstance* self, int32_t index, RValue* r, const char* name, bool normal, bool wantY) {
    CInstance* i = Inst(self);
    if (i == nullptr) return false;
    CPhysicsWorld* w = RoomWorld();
    // Only the missing body or world gives undefined. This is checked before the index, so a bad
    // index on an instance without physics raises nothing.
    if (CPhysicsObject_Body(i->physicsBody) == nullptr || w == nullptr) {
        Undefined(r);
        return true;
    }
    // An access without an index means the first contact. The sentinel is replaced before the
    // range test, so it cannot be taken for a negative index.
    const int32_t n = index == kArrayNoIndex ? 0 : index;
    if (n < 0) {
        Error_Raise("Invalid index passed to %s %d", name, n);
        return false;
    }
    // Left uninitialised on purpose of the query: they hold values only when it returns true, and
    // are read only under that condition.
    float x, y;
    const bool found = normal ? CPhysicsWorld_GetCollisionNormal(w, i, n, &x, &y)
                              : CPhysicsWorld_GetCollisionPoint(w, i, n, &x, &y);
    if (found) Number(r, wantY ? y : x);
    return true;
}
// The two flags choose normal over point and y over x. Each variable runs its own query, so
// reading both coordinates queries twice.
GETTER(Get_phy_collision_x) { return ContactGetter(self, index, r, "phy_collision_x", false, false); }
GETTER(Get_phy_collision_y) { return ContactGetter(self, index, r, "phy_collision_y", false, true); }
GETTER(Get_phy_col_normal_x) { return ContactGetter(self, index, r, "phy_col_normal_x", true, false); }
GETTER(Get_phy_col_normal_y) { return ContactGetter(self, index, r, "phy_col_normal_y", true, true); }

// The body for a physics setter; raises the "not enabled" message without one.
b2Body* SetterBody(CInstance* i) {
    b2Body* b = CPhysicsObject_Body(i->physicsBody);
    if (b == nullptr) {
        // An instance may have no object, or an object no name; the empty text keeps a null
        // pointer out of the %s in the message.
        const char* name = i->object && i->object->name ? i->object->name : "";
        Error_Raise("Can not set the physics property for object \"%s\", as physics have not been enabled for this "
                    "object.",
                    name);
    }
    // Null comes back after the error has been raised, so callers only have to return false and
    // must not report it again.
    return b;
}

// The position and velocity setters first need a room with a physics world: with no room they do nothing.
enum class WorldCheck { Proceed, NoRoom, Refused };
// SetAxis turns the outcomes into its result: NoRoom returns true with nothing written, Refused
// returns false after the raised error, and Proceed goes on to the body.
WorldCheck CheckWorld() {
    CRoom* room = Room_Current();
    if (room == nullptr) return WorldCheck::NoRoom;
    if (room->physicsWorldObject == nullptr) {
        Error_Raise("Can not set any physics properties as physics has not been in this room.");
        return WorldCheck::Refused;
    }
    return WorldCheck::Proceed;
}

// Position and velocity by axis: value x scale (x game speed for the per-step forms) on one axis, the current
// value on the other.
bool SetAxis(CInstance* self, const RValue* v, bool velocity, bool perStep, bool yAxis) {
    CInstance* i = Inst(self);
    if (i == nullptr) return false;
    // The world check comes before the body check. It also guarantees that RoomWorld() is not null
    // at the scaling step below, which dereferences it without a test.
    const WorldCheck wc = CheckWorld();
    if (wc == WorldCheck::NoRoom) return true;
    if (wc == WorldCheck::Refused) return false;
    b2Body* b = SetterBody(i);
    if (b == nullptr) return false;
    // Script lengths are in pixels and Box2D's in metres. With a scale of 0.1, writing 50 stores
    // 5, and the getter's division by the same scale gives 50 again.
    float value = F32(v) * RoomWorld()->pixelToMetre;
    // Per-step speeds become per-second ones. At scale 0.1 and game speed 60, writing 2 gives 0.2
    // and then 12 metres per second; the phy_speed getters undo it as 12 / 0.1 / 60 = 2.
    if (perStep) value = static_cast<float>(value * GameSpeed_Get());
    // The physics helpers take both axes at once, so the untouched axis is filled from the body's
    // current value, already in metres and not scaled again.
    const b2Vec2 cur = velocity ? b->GetLinearVelocity() : b->GetPosition();
    const float x = yAxis ? cur.x : value, y = yAxis ? value : cur.y;
    if (velocity)
        CPhysicsObject_SetLinearVelocity(i->physicsBody, x, y);
    else
        CPhysicsObject_SetPosition(i->physicsBody, x, y);
    return true;
}
// The flags are velocity, perStep and yAxis, in that order. SetAxis does the instance check
// itself, which is why SELF_OR_FAIL is absent here.
SETTER(Set_phy_position_x) { (void)index; return SetAxis(self, v, false, false, false); }
SETTER(Set_phy_position_y) { (void)index; return SetAxis(self, v, false, false, true); }
SETTER(Set_phy_linear_velocity_x) { (void)index; return SetAxis(self, v, true, false, false); }
SETTER(Set_phy_linear_velocity_y) { (void)index; return SetAxis(self, v, true, false, true); }
SETTER(Set_phy_speed_x) { (void)index; return SetAxis(self, v, true, true, false); }
SETTER(Set_phy_speed_y) { (void)index; return SetAxis(self, v, true, true, true); }

// The body argument may contain commas only inside parentheses. Braces do not protect them from
// the preprocessor, so a declaration like "float a, b;" would split the argument.
#define PHY_SETTER(name, body)                  \
    SETTER(Set_##name) {                        \
        SELF_OR_FAIL;                           \
        b2Body* b = SetterBody(i);              \
        if (b == nullptr) return false;         \
        body;                                   \
        return true;                            \
    }
// Rotation replaces the whole transform, so the current position is passed back in. A sleeping
// body is then woken so that the simulation takes up its new angle.
PHY_SETTER(phy_rotation, {
    b->SetTransform(b->GetPosition(), ToRadians(F32(v)));
    if (!b->IsAwake()) b->SetAwake(true);
})
PHY_SETTER(phy_angular_velocity, {
    const float w = ToRadians(F32(v));
    if (b->GetType() != b2_staticBody) {
        // Static bodies are left out because they do not turn; for them the value is dropped
        // without an error.
        if (w * w > 0) b->SetAwake(true);
        b->SetAngularVelocity(w);
    }
    b->SetAwake(true);
})
PHY_SETTER(phy_angular_damping, b->SetAngularDamping(F32(v)))
PHY_SETTER(phy_linear_damping, b->SetLinearDamping(F32(v)))
PHY_SETTER(phy_bullet, b->SetBullet(Real(v) > 0.5))
PHY_SETTER(phy_fixed_rotation, b->SetFixedRotation(Real(v) > 0.5))
PHY_SETTER(phy_active, b->SetEnabled(Real(v) > 0.5))
#undef PHY_SETTER

// ---- other entries ----

GETTER(Get_display_aa) { (void)self; (void)index; Number(r, g_SupportedMultisampleMask); return true; }
GETTER(Get_delta_time) { (void)self; (void)index; Number(r, static_cast<double>(g_DeltaTime)); return true; }
// A constant: the variable reads 1 whatever self is.
GETTER(Get_webgl_enabled) { (void)self; (void)index; Number(r, 1); return true; }

GETTER(Get_layer) {
    SELF_OR_FAIL;
    // The result stays -1 in three cases: the instance is not on a layer, its layer is not found
    // in the current room, or that layer is dynamic. Dynamic layers are thus hidden from scripts,
    // although i->layer still holds their id.
    int32_t id = -1;
    if (Flag(i, kInstanceFlag_OnLayer)) {
        CLayer* layer = Room_FindLayer(Room_Current(), i->layer);
        if (layer && !layer->dynamic) id = i->layer;
    }
    Ref(r, REF_Layer, id);
    return true;
}
SETTER(Set_layer) {
    SELF_OR_FAIL;
    // The argument is converted before the instance leaves its old layer, so the target id is
    // known when the removal needs it.
    const int32_t id = static_cast<int32_t>(Arg_GetRef(v, 0, REF_Layer));
    CRoom* room = Room_Current();
    if (Flag(i, kInstanceFlag_OnLayer)) {
        // The layer named is kept through the removal, also a dynamic layer that the instance was alone on.
        if (CLayer* old = Room_FindLayer(room, i->layer))
            Layer_RemoveInstance(room, old, i, Room_FindLayer(room, id));
        else
            i->instanceFlags &= ~kInstanceFlags_LayerBits;
    }
    // The id is written after the removal, which looks up the old layer through this field. It is
    // stored even if the room has no such layer; the instance is then not added anywhere.
    i->layer = id;
    if (CLayer* layer = Room_FindLayer(room, id)) Layer_AddInstance(room, layer, i, 0);
    return true;
}
GETTER(Get_on_ui_layer) {
    SELF_OR_FAIL;
    bool ui = false;
    if (Flag(i, kInstanceFlag_OnLayer)) {
        CLayer* layer = Room_FindLayer(Room_Current(), i->layer);
        // Decided from the type of the layer the instance is on now, not from the OnUILayer flag
        // that Set_depth tests.
        ui = layer && (layer->type == kLayerType_UIViewport || layer->type == kLayerType_UIGui);
    }
    Number(r, ui);
    return true;
}
GETTER(Get_in_sequence) { SELF_OR_FAIL; Number(r, Flag(i, kInstanceFlag_InSequence)); return true; }
GETTER(Get_sequence_instance) {
    SELF_OR_FAIL;
    // A null sequence becomes undefined here, so RValue_SetObject is only given a real object.
    if (i->sequenceInstance == nullptr) {
        Undefined(r);
        return true;
    }
    RValue_SetObject(r, i->sequenceInstance);
    return true;
}
GETTER(Get_drawn_by_sequence) { SELF_OR_FAIL; Number(r, Flag(i, kInstanceFlag_DrawnBySequence)); return true; }
// Uses the boolean argument conversion, not the rounding of visible and persistent, so the same
// number need not give the same answer in both.
SETTER(Set_drawn_by_sequence) { SELF_OR_FAIL; SetFlag(i, kInstanceFlag_DrawnBySequence, Arg_GetBool(v, 0)); return true; }

#undef GETTER
#undef SETTER
#undef SELF_OR_FAIL

// One row of the registration table. The strings are literals produced by the macros, so they live
// as long as the program.
struct Entry {
    const char* name;
    BuiltinVariableGetter getter;
    // Null marks a read-only variable.
    BuiltinVariableSetter setter;
};

// One token supplies the script name and both function names, so they cannot drift apart. A new
// variable needs a Get_ function, a Set_ function if it is writable, and a row in kEntries.
#define RW(n) {#n, Get_##n, Set_##n}
#define RO(n) {#n, Get_##n, nullptr}
const Entry kEntries[] = {
    RW(x), RW(y), RW(xprevious), RW(yprevious), RW(xstart), RW(ystart), RW(hspeed), RW(vspeed), RW(direction),
    RW(speed), RW(friction), RW(gravity), RW(gravity_direction), RO(in_collision_tree), RO(object_index), RO(id),
    RW(alarm), RW(solid), RW(visible), RO(managed), RW(persistent), RW(depth), RO(bbox_left), RO(bbox_right),
    RO(bbox_top), RO(bbox_bottom), RW(sprite_index), RW(image_index), RW(image_single), RO(image_number),
    RO(sprite_width), RO(sprite_height), RO(sprite_xoffset), RO(sprite_yoffset), RW(image_xscale),
    RW(image_yscale), RW(image_angle), RW(image_alpha), RW(image_blend), RW(image_speed), RW(mask_index),
    RO(path_index), RW(path_position), RW(path_positionprevious), RW(path_speed), RW(path_scale),
    RW(path_orientation), RW(path_endaction), RW(timeline_index), RW(timeline_position), RW(timeline_speed),
    RW(timeline_running), RW(timeline_loop), RO(async_load), RO(event_data), RW(phy_rotation), RW(phy_position_x),
    RW(phy_position_y), RW(phy_angular_velocity), RW(phy_linear_velocity_x), RW(phy_linear_velocity_y),
    RW(phy_speed_x), RW(phy_speed_y), RW(phy_angular_damping), RW(phy_linear_damping), RW(phy_bullet),
    RW(phy_fixed_rotation), RW(phy_active), RO(phy_mass), RO(phy_inertia), RO(phy_com_x), RO(phy_com_y),
    RO(phy_speed), RO(phy_dynamic), RO(phy_kinematic), RO(phy_sleeping), RO(phy_position_xprevious),
    RO(phy_position_yprevious), RO(phy_collision_points), RO(phy_collision_x), RO(phy_collision_y),
    RO(phy_col_normal_x), RO(phy_col_normal_y), RO(display_aa), RO(delta_time), RO(webgl_enabled), RW(layer),
    RO(on_ui_layer), RO(in_sequence), RO(sequence_instance), RW(drawn_by_sequence),
};
#undef RW
#undef RO
// Stops the build when a row is added or removed without changing kInstanceVariableCount to match.
static_assert(sizeof(kEntries) / sizeof(kEntries[0]) == kInstanceVariableCount, "91 instance variables");

}  // namespace

void Variable_BuiltIn_InitInstance() {
    // The names are added first because the float-field calls below refer to the variables by
    // name.
    for (const Entry& e : kEntries) Variable_BuiltIn_Add(e.name, e.getter, e.setter);
    // The entries whose getter reads a float field and whose setter stores the number as a float, for the
    // interpreter's register form to read and write directly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
#define FLOAT_FIELD(n, store) Variable_BuiltIn_SetFloatField(#n, offsetof(CInstance, n), store)
    // These four pass a store function because a bare write to the field would skip the position
    // helper or the motion notification. It is the same function the normal setter calls, so both
    // forms have the same effect.
    FLOAT_FIELD(x, StoreX);
    FLOAT_FIELD(y, StoreY);
    FLOAT_FIELD(friction, StoreFriction);
    FLOAT_FIELD(gravity, StoreGravity);
// A null store function marks a field with no side effects, to be written in place. The offset is
// taken from the same token as the name, so the script name and the CInstance field must be
// spelled alike, and the field must be a float.
#define PLAIN_FIELD(n) FLOAT_FIELD(n, nullptr);
    PLAIN_F32_FIELDS(PLAIN_FIELD)
#undef PLAIN_FIELD
#undef FLOAT_FIELD
#pragma GCC diagnostic pop
}
