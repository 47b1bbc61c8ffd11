// The physics_particle_* built-ins: particles and particle groups of the current room's physics world, their
// flags, data, statistics and drawing, and the particle system's settings.
#include <cmath>
#include <string>

#include "ds/DSList.h"
#include "io/Buffer.h"
#include "io/BufferTable.h"
#include "physics/CPhysicsWorld.h"
#include "physics/CollisionTargets.h"
#include "physics/PhysicsFunctions.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "sprites/SpriteTable.h"

namespace {

// Single precision to match the float arguments; 180 / kPi and kPi / 180 convert between the
// degrees scripts use and the radians kept here.
constexpr float kPi = 3.1415927f;

// The current room's world, or null after "<name>() The current room does not have a physics world
// representation".
CPhysicsWorld* World(const char* name) {
    CPhysicsWorld* w = PhysicsWorld_Current();
    // Callers still have to test for null after the error is raised, as each handler here does
    // before it touches the world.
    if (w == nullptr) Error_Raise("%s() The current room does not have a physics world representation", name);
    return w;
}

// Box2D locks its world while a step is running, contact callbacks included, and bodies and
// fixtures must not be created or destroyed then. The handlers here hold particle and group
// creation, shape removal and joining to the same rule.
bool Locked(CPhysicsWorld* w) { return w->World()->IsLocked(); }

// Unpacks a script colour with red in the lowest byte: 0xFF8000 gives r = 0, g = 128, b = 255. Any
// bits above the low 24 are ignored, as alpha comes in separately.
ParticleKitColour Colour(int32_t colour, float alpha) {
    ParticleKitColour c;
    c.r = uint8_t(colour & 0xFF);
    c.g = uint8_t((colour >> 8) & 0xFF);
    c.b = uint8_t((colour >> 16) & 0xFF);
    // Alpha is truncated, not rounded, so 0.5 becomes 127. The clamp comes before the cast because
    // converting an out-of-range float to uint8_t is undefined; a NaN fails both comparisons and
    // ends up as 0.
    const float a = std::trunc(alpha * 255);
    c.a = uint8_t(a >= 255 ? 255 : a > 0 ? a : 0);
    return c;
}

// A particle position or velocity handed to the solver must be finite (a broken one would reach the bodies it
// touches).
bool Finite(const char* name, std::initializer_list<float> values) {
    // Stops at the first bad value, so one call raises at most one error. The caller must return
    // on false without using the values.
    for (float v : values) {
        if (!std::isfinite(v)) {
            Error_Raise("%s() positions, velocities and angles must be finite numbers", name);
            return false;
        }
    }
    return true;
}

// The group of a script's group index, or null.
ParticleKitGroup* GroupAt(CPhysicsWorld* w, int32_t index) {
    // Indices come straight from scripts, so both ends are checked. An index in range can still
    // give null, since freed and not yet used slots hold null.
    if (index < 0 || index >= int32_t(w->groupSlots.size())) return nullptr;
    return w->groupSlots[size_t(index)];
}

// Resolves a buffer argument afresh on each call. Handlers call it a second time after reading
// arguments that may run script, because the earlier pointer may no longer be valid.
Buffer* BufferArg(RValue* args, int32_t index) {
    const int32_t id = int32_t(Arg_GetRef(args, index, REF_Buffer));
    Buffer* b = Buffer_Get(id);
    if (b == nullptr) Error_Raise("Illegal Buffer Index %d", id);
    return b;
}

// ---- particles ----

void F_Create(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    // The result is set before any check, so each early return leaves -1 for the script.
    result = RValue_Real(-1);
    CPhysicsWorld* w = World("physics_particle_create");
    if (w == nullptr) return;
    // Scripts work in pixels and the solver in metres. With pixelToMetre at 0.1, a position of 50
    // pixels is stored as 5 metres, and velocities scale the same way.
    const float s = w->pixelToMetre;
    ParticleKitParticleDef d;
    d.flags = Arg_GetUInt32(args, 0);
    d.position.Set(Arg_GetFloat(args, 1) * s, Arg_GetFloat(args, 2) * s);
    d.velocity.Set(Arg_GetFloat(args, 3) * s, Arg_GetFloat(args, 4) * s);
    d.colour = Colour(Arg_GetInt32(args, 5), Arg_GetFloat(args, 6));
    d.userData = Arg_GetInt32(args, 7);
    // The check runs on the scaled values, so a finite pixel value that overflows in the
    // multiplication is caught too.
    if (!Finite("physics_particle_create", {d.position.x, d.position.y, d.velocity.x, d.velocity.y})) return;
    // Nothing is created while the world is locked; the script then gets 0.
    result = RValue_Real(Locked(w) ? 0 : w->Particles()->CreateParticle(d));
}

// Only marks the particle. The arrays are not shifted here, so the indices of other particles stay
// as they are when this returns, and an index out of range is ignored.
void F_Delete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_delete");
    if (w == nullptr) return;
    const int32_t index = Arg_GetInt32(args, 0);
    // Any particle may be removed, the first one included.
    if (index >= 0 && index < w->Particles()->Count()) w->Particles()->flags[size_t(index)] |= kParticle_Zombie;
}

// Shared end of the circle and box removals. The shape is built around the origin and the
// transform moves it to x, y, which must already be in metres. Does nothing while the world is
// locked.
void RemoveInShape(CPhysicsWorld* w, const ParticleKitShape& shape, float x, float y) {
    if (Locked(w)) return;
    b2Transform xf;
    xf.Set(b2Vec2(x, y), 0);
    w->Particles()->RemoveInShape(shape, xf);
}

// Arguments are x, y and radius in pixels; the radius goes into the shape and the centre into the
// transform.
void F_DeleteRegionCircle(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_delete_region_circle");
    if (w == nullptr) return;
    const float s = w->pixelToMetre;
    RemoveInShape(w, ParticleKitShape::Circle(b2Vec2(0, 0), Arg_GetFloat(args, 2) * s), Arg_GetFloat(args, 0) * s,
                  Arg_GetFloat(args, 1) * s);
}

// Arguments 0 and 1 place the box and 2 and 3 size it. The transform built by RemoveInShape has
// angle 0, so the box is axis aligned.
void F_DeleteRegionBox(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_delete_region_box");
    if (w == nullptr) return;
    const float s = w->pixelToMetre;
    RemoveInShape(w, ParticleKitShape::Box(Arg_GetFloat(args, 2) * s, Arg_GetFloat(args, 3) * s, b2Vec2(0, 0)),
                  Arg_GetFloat(args, 0) * s, Arg_GetFloat(args, 1) * s);
}

// Takes a list of alternating x and y values. Unlike the circle and box handlers it passes pixels
// on, because DeleteParticlesInPolygon does the scaling itself; scaling here as well would shrink
// the polygon twice.
void F_DeleteRegionPoly(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_delete_region_poly");
    if (w == nullptr) return;
    DSList* list = collision_targets::ListArgument(args, 0);
    if (list == nullptr) return;
    // An odd trailing value is dropped: seven entries make three points.
    const int32_t pairs = list->Count() / 2;
    if (pairs == 0) return;
    std::vector<float> xy(size_t(pairs) * 2);
    // The values are copied into a flat float array, x at 2 * i and y at 2 * i + 1, which is the
    // layout DeleteParticlesInPolygon reads.
    for (int32_t i = 0; i < pairs * 2; ++i) xy[size_t(i)] = float(RValue_GetReal(list->At(i)));
    w->DeleteParticlesInPolygon(xy.data(), pairs);
}

// Replaces the whole flag word instead of adding to it, so bits not in the argument are cleared, a
// pending kParticle_Zombie mark among them.
void F_SetFlags(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_set_flags");
    if (w == nullptr) return;
    const int32_t index = Arg_GetInt32(args, 0);
    const uint32_t flags = Arg_GetUInt32(args, 1);
    if (index >= 0 && index < w->Particles()->Count()) w->Particles()->flags[size_t(index)] = flags;
}

// Category is compared with each particle's userData, the value given at creation. Category 0
// matches every particle, so particles whose userData is 0 can't be picked out on their own.
void F_SetCategoryFlags(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_set_category_flags");
    if (w == nullptr) return;
    const int32_t category = Arg_GetInt32(args, 0);
    const uint32_t flags = Arg_GetUInt32(args, 1);
    // The arguments are converted before the loop, so no script runs while the particle arrays are
    // being walked.
    ParticleKit* kit = w->Particles();
    for (int32_t i = 0; i < kit->Count(); ++i)
        if (category == 0 || kit->userData[size_t(i)] == category) kit->flags[size_t(i)] = flags;
}

// Counts particles already marked for deletion as well, until the kit has removed them.
void F_Count(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(-1);
    if (CPhysicsWorld* w = World("physics_particle_count")) result = RValue_Real(w->Particles()->Count());
}

// ---- drawing ----

void F_Draw(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particles_draw");
    if (w == nullptr) return;
    int32_t id;
    CSprite* sprite = Sprite_FromArg(args, 2, &id);
    if (sprite == nullptr) return;
    // The remaining arguments are read into locals before the sprite is looked up for the last
    // time, so their conversion can't invalidate the pointer that is drawn with.
    const uint32_t flags = Arg_GetUInt32(args, 0);
    const int32_t category = Arg_GetInt32(args, 1), frame = Arg_GetInt32(args, 3);
    // A struct's valueOf may have deleted the sprite.
    if (Arg_MayRunScript(args, 0, 4) && (sprite = Sprite_FromArg(args, 2, &id)) == nullptr) return;
    w->DrawParticles(flags, category, sprite, frame);
}

// Same argument order as F_Draw, followed by scale, angle in degrees, colour and alpha. The colour
// and alpha apply to every particle drawn, in place of the particles' own.
void F_DrawExt(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particles_draw");
    if (w == nullptr) return;
    int32_t id;
    CSprite* sprite = Sprite_FromArg(args, 2, &id);
    if (sprite == nullptr) return;
    const uint32_t flags = Arg_GetUInt32(args, 0);
    const int32_t category = Arg_GetInt32(args, 1), frame = Arg_GetInt32(args, 3);
    const float xScale = Arg_GetFloat(args, 4), yScale = Arg_GetFloat(args, 5), angle = Arg_GetFloat(args, 6);
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 7));
    const float alpha = Arg_GetFloat(args, 8);
    // A struct's valueOf may have deleted the sprite.
    if (Arg_MayRunScript(args, 0, 9) && (sprite = Sprite_FromArg(args, 2, &id)) == nullptr) return;
    // The angle is turned into radians here, since DrawParticlesExt hands it straight to sin and
    // cos: 90 becomes about 1.5708.
    w->DrawParticlesExt(flags, category, sprite, frame, xScale, yScale, angle * kPi / 180, colour, alpha);
}

// ---- data ----

void F_GetData(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_data");
    if (w == nullptr) return;
    Buffer* b = BufferArg(args, 0);
    if (b == nullptr) return;
    // A bit mask choosing which values are written for each particle; GetParticleData defines the
    // bits and their order.
    const uint32_t fields = Arg_GetUInt32(args, 1);
    // A struct's valueOf may have deleted the buffer.
    if (Arg_MayRunScript(args, 1, 2) && (b = BufferArg(args, 0)) == nullptr) return;
    // Count is read last, after any script run by the arguments, so the range fits the arrays as
    // they are now.
    w->GetParticleData(b, fields, 0, w->Particles()->Count());
}

void F_GetDataParticle(RValue&, CInstance*, CInstance*, int32_t argc, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_get_data_particle");
    if (w == nullptr) return;
    // Kept as a plain index and checked against Count only at the end, after the other arguments
    // have been converted.
    const int32_t index = Arg_GetInt32(args, 0);
    Buffer* b = BufferArg(args, 1);
    if (b == nullptr) return;
    // The field mask is the third argument; a call that gives only two has none, and nothing is written.
    const uint32_t fields = argc >= 3 ? Arg_GetUInt32(args, 2) : 0;
    // A struct's valueOf may have deleted the buffer.
    if (argc >= 3 && Arg_MayRunScript(args, 2, 3) && (b = BufferArg(args, 1)) == nullptr) return;
    if (index >= 0 && index < w->Particles()->Count()) w->GetParticleData(b, fields, index, index + 1);
}

void F_GroupGetData(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_group_get_data");
    if (w == nullptr) return;
    // The index is kept beside the pointer so that the group can be found again after the field
    // mask is read.
    const int32_t group = Arg_GetInt32(args, 0);
    ParticleKitGroup* g = GroupAt(w, group);
    Buffer* b = BufferArg(args, 1);
    if (b == nullptr || g == nullptr) return;
    const uint32_t fields = Arg_GetUInt32(args, 2);
    // A struct's valueOf may have deleted the buffer or the group.
    if (Arg_MayRunScript(args, 2, 3) && ((b = BufferArg(args, 1)) == nullptr || (g = GroupAt(w, group)) == nullptr))
        return;
    // A group owns the contiguous particle range from first up to but not including last. An empty
    // group, with first equal to last, writes nothing.
    w->GetParticleData(b, fields, g->first, g->last);
}

// ---- groups ----

void F_GroupBegin(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_group_begin");
    if (w == nullptr) return;
    const float s = w->pixelToMetre;
    ParticleKitGroupDef& d = w->groupDef;
    const float x = Arg_GetFloat(args, 2) * s, y = Arg_GetFloat(args, 3) * s;
    // The sign is flipped for the starting angle only: 90 degrees is stored as about -1.5708
    // radians. The spin below keeps its sign.
    const float angle = -Arg_GetFloat(args, 4) * kPi / 180;
    const float xv = Arg_GetFloat(args, 5) * s, yv = Arg_GetFloat(args, 6) * s;
    const float spin = Arg_GetFloat(args, 7) * kPi / 180;
    // Everything checked is computed first, so a rejected call leaves groupDef exactly as it was.
    if (!Finite("physics_particle_group_begin", {x, y, angle, xv, yv, spin})) return;
    d.flags = Arg_GetUInt32(args, 0);
    d.groupFlags = Arg_GetUInt32(args, 1);
    d.position.Set(x, y);
    d.angle = angle;
    d.linearVelocity.Set(xv, yv);
    d.angularVelocity = spin;
    d.colour = Colour(Arg_GetInt32(args, 8), Arg_GetFloat(args, 9));
    d.strength = Arg_GetFloat(args, 10);
    d.userData = Arg_GetInt32(args, 11);
    // Lets the kit free the group by itself. It is set on each begin because groupDef is reused
    // from one group to the next.
    d.destroyAutomatically = true;
}

// Replaces any earlier shape in groupDef, polygon points included. The circle is centred on the
// group's own position, and a negative radius is taken as its absolute value.
void F_GroupCircle(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_group_circle");
    if (w == nullptr) return;
    w->groupDef.shape = ParticleKitShape::Circle(b2Vec2(0, 0), std::fabs(Arg_GetFloat(args, 0) * w->pixelToMetre));
}

void F_GroupBox(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_group_box");
    if (w == nullptr) return;
    // A size of zero is replaced by one pixel before scaling, so the box doesn't collapse to
    // nothing in that direction. Negative sizes go through as given.
    float hw = Arg_GetFloat(args, 0), hh = Arg_GetFloat(args, 1);
    if (hw == 0) hw = 1;
    if (hh == 0) hh = 1;
    w->groupDef.shape = ParticleKitShape::Box(hw * w->pixelToMetre, hh * w->pixelToMetre, b2Vec2(0, 0));
}

// Starts a polygon with no points, discarding whatever shape was there. It must come before the
// add_point calls, which are ignored for any other kind of shape.
void F_GroupPolygon(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
    CPhysicsWorld* w = World("physics_particle_group_polygon");
    if (w == nullptr) return;
    ParticleKitShape shape;
    shape.kind = ParticleKitShape::kPolygon;
    shape.radius = b2_polygonRadius;
    w->groupDef.shape = shape;
}

// Points are relative to the group's position, in pixels. Calls beyond kMaxVertices, or when the
// current shape is not a polygon, do nothing and raise no error.
void F_GroupAddPoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_group_add_point");
    if (w == nullptr) return;
    ParticleKitShape& shape = w->groupDef.shape;
    if (shape.kind != ParticleKitShape::kPolygon || int32_t(shape.vertices.size()) >= ParticleKitShape::kMaxVertices)
        return;
    shape.vertices.push_back(b2Vec2(Arg_GetFloat(args, 0) * w->pixelToMetre, Arg_GetFloat(args, 1) * w->pixelToMetre));
    // Dropping the normals marks the polygon as unfinished: the sizes then differ, and that is
    // what makes F_GroupEnd complete it.
    shape.normals.clear();
}

// Builds the group from the settings gathered since begin and returns the slot index that the
// other group built-ins take.
void F_GroupEnd(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(-1);
    CPhysicsWorld* w = World("physics_particle_group_end");
    if (w == nullptr) return;
    // A reference, so that completing the polygon changes the stored definition that CreateGroup
    // is given.
    ParticleKitShape& shape = w->groupDef.shape;
    // A polygon is completed from its points (hull and normals); one that spans no area gives an empty group.
    if (shape.kind == ParticleKitShape::kPolygon && shape.normals.size() != shape.vertices.size()) shape.Complete();
    ParticleKitGroup* g = Locked(w) ? nullptr : w->Particles()->CreateGroup(w->groupDef);
    // FindFreeGroupSlot may resize groupSlots, so the slot is addressed by index afterwards and no
    // reference into the vector is held across the call.
    const int32_t slot = w->FindFreeGroupSlot();
    w->groupSlots[size_t(slot)] = g;
    result = RValue_Real(slot);
}

// Merges the second group into the first. An invalid index, or the same group given twice, is
// ignored.
void F_GroupJoin(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_group_join");
    if (w == nullptr) return;
    const int32_t to = Arg_GetInt32(args, 0), from = Arg_GetInt32(args, 1);
    ParticleKitGroup* a = GroupAt(w, to);
    ParticleKitGroup* b = GroupAt(w, from);
    if (a == nullptr || b == nullptr || a == b) return;
    if (!Locked(w)) w->Particles()->JoinGroups(a, b);
    // The second index stops naming a group, so GroupAt returns null for it and FindFreeGroupSlot
    // can hand it out again. The first index goes on naming the joined group.
    w->groupSlots[size_t(from)] = nullptr;
}

// Range, empty slot and lock checks are all made by DeleteParticleGroup, so the raw index is
// passed on.
void F_GroupDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPhysicsWorld* w = World("physics_particle_group_delete")) w->DeleteParticleGroup(Arg_GetInt32(args, 0));
}

// An invalid or deleted group counts as 0, while -1 is left for a room without a physics world.
void F_GroupCount(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    CPhysicsWorld* w = World("physics_particle_group_count");
    if (w == nullptr) return;
    ParticleKitGroup* g = GroupAt(w, Arg_GetInt32(args, 0));
    result = RValue_Real(g ? g->Count() : 0);
}

// Replaces all the group's flags. The second argument is read only when the group exists.
void F_SetGroupFlags(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_set_group_flags");
    if (w == nullptr) return;
    if (ParticleKitGroup* g = GroupAt(w, Arg_GetInt32(args, 0))) g->groupFlags = Arg_GetUInt32(args, 1);
}

// Widening to double is exact for a flag word of up to 53 bits, so a script can change bits and
// pass the value back to F_SetGroupFlags.
void F_GetGroupFlags(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    result = RValue_Real(-1);
    CPhysicsWorld* w = World("physics_particle_get_group_flags");
    if (w == nullptr) return;
    ParticleKitGroup* g = GroupAt(w, Arg_GetInt32(args, 0));
    result = RValue_Real(g ? double(g->groupFlags) : 0);
}

// The group queries: the value of the group's statistics or transform, 0 for an invalid group.
enum GroupValue { kMass, kInertia, kCentreX, kCentreY, kVelX, kVelY, kAngVel, kX, kY, kAngle };
// One body serves all ten queries, with the value picked at compile time. The order of GroupValue
// matters twice: kNames is indexed by it, and the test against kAngVel splits statistics from
// transform values. A new statistic has to go before or at that boundary, with its name at the
// same position.
template <GroupValue kWhat>
void F_GroupGet(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    static constexpr const char* kNames[] = {
        "physics_particle_group_get_mass",   "physics_particle_group_get_inertia", "physics_particle_group_get_centre_x",
        "physics_particle_group_get_centre_y", "physics_particle_group_get_vel_x", "physics_particle_group_get_vel_y",
        "physics_particle_group_get_ang_vel", "physics_particle_group_get_x",     "physics_particle_group_get_y",
        "physics_particle_group_get_angle"};
    result = RValue_Real(-1);
    CPhysicsWorld* w = World(kNames[kWhat]);
    if (w == nullptr) return;
    ParticleKitGroup* g = GroupAt(w, Arg_GetInt32(args, 0));
    if (g == nullptr) {
        result = RValue_Real(0);
        return;
    }
    // Turns metres back into pixels: with pixelToMetre at 0.1, k is 10. Only positions and
    // velocities use it; mass and inertia are returned in the solver's own units.
    const float k = 1.0f / w->pixelToMetre;
    // Mass through angular velocity are refreshed before being read. Position and angle come
    // straight from the transform and skip that work.
    if (kWhat <= kAngVel) w->Particles()->UpdateStatistics(g);
    double v = 0;
    switch (kWhat) {
    case kMass: v = g->mass; break;
    case kInertia: v = g->inertia; break;
    case kCentreX: v = g->centre.x * k; break;
    case kCentreY: v = g->centre.y * k; break;
    case kVelX: v = g->linearVelocity.x * k; break;
    case kVelY: v = g->linearVelocity.y * k; break;
    case kAngVel: v = g->angularVelocity * 180 / kPi; break;
    case kX: v = g->transform.p.x * k; break;
    case kY: v = g->transform.p.y * k; break;
    // The angle is rebuilt from the rotation's sine and cosine, so it lies between -180 and 180
    // and full turns are lost: a group turned by 270 degrees reads as -90.
    case kAngle: v = std::atan2(g->transform.q.s, g->transform.q.c) * 180 / kPi; break;
    }
    result = RValue_Real(v);
}

// ---- settings ----

void F_GetMaxCount(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(-1);
    if (CPhysicsWorld* w = World("physics_particle_max_count")) result = RValue_Real(w->Particles()->maxCount);
}
// The kit stores a diameter in metres, so it is halved and divided by the scale: a diameter of 2
// at 0.1 metres per pixel reads as 10 pixels.
void F_GetRadius(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(-1);
    if (CPhysicsWorld* w = World("physics_particle_radius"))
        result = RValue_Real(w->Particles()->diameter * 0.5f / w->pixelToMetre);
}
void F_GetDensity(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(-1);
    if (CPhysicsWorld* w = World("physics_particle_density")) result = RValue_Real(w->Particles()->density);
}
void F_GetDamping(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(-1);
    if (CPhysicsWorld* w = World("physics_particle_damping")) result = RValue_Real(w->Particles()->damping);
}
void F_GetGravityScale(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(-1);
    if (CPhysicsWorld* w = World("physics_particle_gravity_scale")) result = RValue_Real(w->Particles()->gravityScale);
}

void F_SetMaxCount(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPhysicsWorld* w = World("physics_particle_set_max_count")) w->Particles()->maxCount = Arg_GetInt32(args, 0);
}
void F_SetRadius(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_set_radius");
    if (w == nullptr) return;
    // Scaled to metres before the check, so a radius that overflows or underflows to zero in the
    // multiplication is refused as well.
    const float r = Arg_GetFloat(args, 0) * w->pixelToMetre;
    // The solver divides by the diameter and fills groups on a grid of it.
    if (!std::isfinite(r) || r <= 0) {
        Error_Raise("physics_particle_set_radius() the radius must be a positive number");
        return;
    }
    // Goes through the kit's setter, as the kit keeps a diameter and not the radius.
    w->Particles()->SetRadius(r);
}
void F_SetDensity(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_set_density");
    if (w == nullptr) return;
    const float d = Arg_GetFloat(args, 0);
    // Zero has to be refused because the reciprocal is taken below. NaN needs the isfinite test,
    // since it would pass d <= 0 as false.
    if (!std::isfinite(d) || d <= 0) {
        Error_Raise("physics_particle_set_density() the density must be a positive number");
        return;
    }
    w->Particles()->density = d;
    // Kept in step with density; a change to one without the other would leave the solver with two
    // different densities.
    w->Particles()->inverseDensity = 1 / d;
}
void F_SetDamping(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPhysicsWorld* w = World("physics_particle_set_damping")) w->Particles()->damping = Arg_GetFloat(args, 0);
}
// Zero and negative scales are accepted, unlike radius and density; only infinities and NaN are
// refused.
void F_SetGravityScale(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = World("physics_particle_set_gravity_scale");
    if (w == nullptr) return;
    const float g = Arg_GetFloat(args, 0);
    if (!std::isfinite(g)) {
        Error_Raise("physics_particle_set_gravity_scale() the scale must be a finite number");
        return;
    }
    w->Particles()->gravityScale = g;
}

}  // namespace

// Binds the script names to the handlers above, which have internal linkage and are reached only
// through this table.
void InitPhysicsParticleFunctions() {
    // The last number is the argument count: F_Create reads arguments 0 to 7 and is registered
    // with 8.
    Function_Add("physics_particle_create", F_Create, 8);
    Function_Add("physics_particle_delete", F_Delete, 1);
    Function_Add("physics_particle_delete_region_circle", F_DeleteRegionCircle, 3);
    Function_Add("physics_particle_delete_region_box", F_DeleteRegionBox, 4);
    Function_Add("physics_particle_delete_region_poly", F_DeleteRegionPoly, 1);
    Function_Add("physics_particle_set_flags", F_SetFlags, 2);
    Function_Add("physics_particle_set_category_flags", F_SetCategoryFlags, 2);
    Function_Add("physics_particle_draw", F_Draw, 4);
    Function_Add("physics_particle_draw_ext", F_DrawExt, 9);
    Function_Add("physics_particle_count", F_Count, 0);
    Function_Add("physics_particle_get_data", F_GetData, 2);
    Function_Add("physics_particle_get_data_particle", F_GetDataParticle, 2);
    Function_Add("physics_particle_group_begin", F_GroupBegin, 12);
    Function_Add("physics_particle_group_circle", F_GroupCircle, 2);
    Function_Add("physics_particle_group_box", F_GroupBox, 3);
    Function_Add("physics_particle_group_polygon", F_GroupPolygon, 1);
    Function_Add("physics_particle_group_add_point", F_GroupAddPoint, 3);
    Function_Add("physics_particle_group_end", F_GroupEnd, 0);
    Function_Add("physics_particle_group_join", F_GroupJoin, 2);
    Function_Add("physics_particle_group_delete", F_GroupDelete, 1);
    Function_Add("physics_particle_group_count", F_GroupCount, 1);
    Function_Add("physics_particle_group_get_data", F_GroupGetData, 3);
    // Each instantiation of F_GroupGet is a separate function, so the template argument has to
    // agree with the script name beside it.
    Function_Add("physics_particle_group_get_mass", F_GroupGet<kMass>, 1);
    Function_Add("physics_particle_group_get_inertia", F_GroupGet<kInertia>, 1);
    Function_Add("physics_particle_group_get_centre_x", F_GroupGet<kCentreX>, 1);
    Function_Add("physics_particle_group_get_centre_y", F_GroupGet<kCentreY>, 1);
    Function_Add("physics_particle_group_get_vel_x", F_GroupGet<kVelX>, 1);
    Function_Add("physics_particle_group_get_vel_y", F_GroupGet<kVelY>, 1);
    Function_Add("physics_particle_group_get_ang_vel", F_GroupGet<kAngVel>, 1);
    Function_Add("physics_particle_group_get_x", F_GroupGet<kX>, 1);
    Function_Add("physics_particle_group_get_y", F_GroupGet<kY>, 1);
    Function_Add("physics_particle_group_get_angle", F_GroupGet<kAngle>, 1);
    Function_Add("physics_particle_set_group_flags", F_SetGroupFlags, 2);
    Function_Add("physics_particle_get_group_flags", F_GetGroupFlags, 1);
    Function_Add("physics_particle_get_max_count", F_GetMaxCount, 0);
    Function_Add("physics_particle_get_radius", F_GetRadius, 0);
    Function_Add("physics_particle_get_density", F_GetDensity, 0);
    Function_Add("physics_particle_get_damping", F_GetDamping, 0);
    Function_Add("physics_particle_get_gravity_scale", F_GetGravityScale, 0);
    Function_Add("physics_particle_set_max_count", F_SetMaxCount, 1);
    Function_Add("physics_particle_set_radius", F_SetRadius, 1);
    Function_Add("physics_particle_set_density", F_SetDensity, 1);
    Function_Add("physics_particle_set_damping", F_SetDamping, 1);
    Function_Add("physics_particle_set_gravity_scale", F_SetGravityScale, 1);
}
