// The physics built-ins: the current room's world, fixture templates, forces and properties of the calling
// instance's body, overlap tests and debug drawing.
#include "physics/PhysicsFunctions.h"

#include <cmath>

#include "instances/CInstance.h"
#include "instances/InstanceIterator.h"
#include "physics/CPhysicsWorld.h"
#include "physics/CollisionTargets.h"
#include "physics/PhysicsJoint.h"
#include "rooms/CRoom.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"

namespace {

// Used to turn the degrees of a script argument into the radians that Box2D works in.
constexpr float kPi = 3.1415927f;
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoRoom = "No room is available to create a physics world for";
constexpr const char* kNoFixture = "The physics fixture does not exist";
constexpr const char* kNoBody = "The instance does not have an associated physics representation";
constexpr const char* kNoBindWorld = "Cannot bind a fixture if no physics world exists for the current room";
// An instance carrying even one of these flags is passed over by EachLive, so binding, overlap
// tests and fixture removal act on active instances alone. The ray cast walks its targets itself
// and does not use this mask.
constexpr uint32_t kSkipped = kInstanceFlag_Destroyed | kInstanceFlag_Deactivated | kInstanceFlag_DeferredDestroy;

// Raises the given message when there is no current world and then still returns null, so a caller
// has to test the result before using it. The message goes through "%s", so a percent sign in it
// would not be taken as a format.
CPhysicsWorld* WorldOrError(const char* message = kNoWorld) {
    CPhysicsWorld* w = PhysicsWorld_Current();
    if (w == nullptr) Error_Raise("%s", message);
    return w;
}

// The room's world after the two checks of the world built-ins.
CPhysicsWorld* RoomWorld() {
    // The room is checked first because its world is read straight from it. A missing room and a
    // room without a world give different messages, and both end in a null return that the callers
    // test in their if.
    CRoom* room = Room_Current();
    if (room == nullptr) {
        Error_Raise("%s", kNoRoom);
        return nullptr;
    }
    if (room->physicsWorldObject == nullptr) Error_Raise("%s", kNoWorld);
    return room->physicsWorldObject;
}

// Looks up the fixture named by argument 0, which every fixture built-in that uses this helper
// takes first. An unknown id raises the error and gives null, and the callers then return without
// reading their other arguments.
CPhysicsFixture* FixtureArg(RValue* args) {
    CPhysicsFixture* f = PhysicsFixture_Find(Arg_GetInt32(args, 0));
    if (f == nullptr) Error_Raise("%s", kNoFixture);
    return f;
}

// The fixture of id found before arguments from .. to - 1 were read, found again when reading them could run
// script (a struct's valueOf may delete it); null once deleted. Fixture ids are never reused.
CPhysicsFixture* FixtureAgain(CPhysicsFixture* f, int32_t id, RValue* args, int32_t from, int32_t to) {
    // The range is half open: (args, 1, 3) covers arguments 1 and 2. When none of them can run
    // script, f cannot have been deleted meanwhile and the lookup is saved. The id has to be
    // copied out of the fixture before the arguments are read, since f itself may be dangling
    // afterwards.
    return Arg_MayRunScript(args, from, to) ? PhysicsFixture_Find(id) : f;
}

// The scale of the current world for a scaled fixture built-in (after the fixture check); 0 with an error.
float ScaleOrError() {
    // The callers take 0 as "no world, error already raised". That value is free for the purpose
    // because physics_world_create refuses a scale of 0 or less.
    CPhysicsWorld* w = WorldOrError();
    return w ? w->pixelToMetre : 0;
}

b2Body* SelfBody(CInstance* self) {
    // The check that self is an instance object comes first, because physicsBody may be read only
    // from a real instance. A missing physics object and a physics object without a body are
    // reported alike.
    b2Body* b = collision_targets::IsInstanceObject(self) && self->physicsBody ? self->physicsBody->body : nullptr;
    if (b == nullptr) Error_Raise("%s", kNoBody);
    return b;
}

// Self's body b again once arguments from .. to - 1 are read: a struct's valueOf may have changed self's object,
// which drops its body (and may make another). Null when self has none now.
b2Body* SelfBodyAgain(b2Body* b, CInstance* self, RValue* args, int32_t from, int32_t to) {
    // If no argument in the range could run script, b is still valid and is returned as it is.
    // Otherwise the body is read afresh from self and may differ from b, so callers must replace
    // their pointer and repeat checks such as the body type. No error is raised here: a body lost
    // this way makes the built-in do nothing more.
    if (!Arg_MayRunScript(args, from, to)) return b;
    return self->physicsBody ? self->physicsBody->body : nullptr;
}

// Every instance of the target that is live (not destroyed, deactivated or deferred-destroyed).
template <typename Fn>
void EachLive(int32_t target, CInstance* self, CInstance* other, Fn fn) {
    InstanceIterator it;
    InstanceIterator_Init(&it, target, self, other, false);
    for (ScriptObject* o; (o = InstanceIterator_Next(&it)) != nullptr;) {
        // The iterator hands out plain script objects, so this test must come before the cast to
        // CInstance.
        if (!collision_targets::IsInstanceObject(o)) continue;
        auto* inst = static_cast<CInstance*>(o);
        if (inst->instanceFlags & kSkipped) continue;
        fn(inst);
    }
}

// ---- world ----

void F_PhysicsWorldCreate(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CRoom* room = Room_Current();
    if (room == nullptr) {
        Error_Raise("%s", kNoRoom);
        return;
    }
    // The scale is metres per pixel: a script length is multiplied by it to reach the world's
    // units. With 0.1, a length of 32 pixels becomes 3.2 metres. It is checked before anything is
    // stored, so a bad value leaves an existing world as it was.
    const float scale = Arg_GetFloat(args, 0);
    if (!std::isfinite(scale) || scale <= 0) {
        Error_Raise("physics_world_create: the scale must be a positive number");
        return;
    }
    // Without a game speed hook the speed is 60. The cast drops any fraction, so 59.9 gives 59.
    const int32_t speed = static_cast<int32_t>(g_PhysicsHooks.gameSpeed ? g_PhysicsHooks.gameSpeed() : 60.0);
    // A second call for the same room keeps the world object, and whatever it holds, and changes
    // only the scale and the speed. Pointers to the world therefore stay valid across repeated
    // calls.
    if (room->physicsWorldObject) {
        room->physicsWorldObject->pixelToMetre = scale;
        room->physicsWorldObject->updateSpeed = speed;
    } else {
        room->physicsWorldObject = new CPhysicsWorld(scale, speed);
    }
}

void F_PhysicsWorldGravity(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPhysicsWorld* w = RoomWorld()) w->SetGravity(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}
void F_PhysicsWorldUpdateSpeed(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPhysicsWorld* w = RoomWorld()) w->updateSpeed = Arg_GetInt32(args, 0);
}
void F_PhysicsWorldUpdateIterations(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPhysicsWorld* w = RoomWorld()) w->iterations = Arg_GetInt32(args, 0);
}
void F_PhysicsPauseEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPhysicsWorld* w = WorldOrError("physics_pause_enable() The current room does not have a physics world "
                                        "representation"))
        w->paused = Arg_GetBool(args, 0);
}
void F_PhysicsWorldDrawDebug(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPhysicsWorld* w = WorldOrError()) w->DrawDebug(Arg_GetUInt32(args, 0));
}

// ---- fixtures ----

void F_PhysicsFixtureCreate(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(PhysicsFixture_Create()->id);
}
void F_PhysicsFixtureDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    PhysicsFixture_Delete(Arg_GetInt32(args, 0));
}

// Takes no value beyond the fixture id: it only switches the flag on, and no built-in here
// switches it off again.
void F_PhysicsFixtureSetKinematic(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPhysicsFixture* f = FixtureArg(args)) f->kinematic = true;
}
void F_PhysicsFixtureSetPolygonShape(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (CPhysicsFixture* f = FixtureArg(args)) PhysicsFixture_SetPolygonShape(f);
}

// A setter of one value, read after the fixture is found; a fixture deleted by the read is left alone.
#define FIXTURE_SETTER(fn, read, statement)                                   \
    void fn(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {         \
        CPhysicsFixture* f = FixtureArg(args);                                \
        if (f == nullptr) return;                                             \
        const int32_t id = f->id;                                             \
        const auto v = read;                                                  \
        if ((f = FixtureAgain(f, id, args, 1, 2))) { statement; }             \
    }
// The value is read into v between the two lookups, so each statement runs on a fixture known to
// exist. Friction is clamped at 0, so -0.5 is stored as 0, and fmax also turns a NaN into 0. The
// collision group is narrowed to 16 bits, the width of Box2D's group index, so 40000 would be
// stored as -25536.
FIXTURE_SETTER(F_PhysicsFixtureSetAwake, Arg_GetBool(args, 1), f->awake = v)
FIXTURE_SETTER(F_PhysicsFixtureSetDensity, Arg_GetFloat(args, 1), f->density = v)
FIXTURE_SETTER(F_PhysicsFixtureSetRestitution, Arg_GetFloat(args, 1), f->restitution = v)
FIXTURE_SETTER(F_PhysicsFixtureSetFriction, Arg_GetFloat(args, 1), f->friction = std::fmax(0.0f, v))
FIXTURE_SETTER(F_PhysicsFixtureSetCollisionGroup, Arg_GetInt32(args, 1), f->collisionGroup = int16_t(v))
FIXTURE_SETTER(F_PhysicsFixtureSetSensor, Arg_GetBool(args, 1), f->sensor = v)
FIXTURE_SETTER(F_PhysicsFixtureSetLinearDamping, Arg_GetFloat(args, 1), f->linearDamping = v)
FIXTURE_SETTER(F_PhysicsFixtureSetAngularDamping, Arg_GetFloat(args, 1), f->angularDamping = v)
FIXTURE_SETTER(F_PhysicsFixtureSetChainShape, Arg_GetBool(args, 1), PhysicsFixture_SetChainShape(f, v))
#undef FIXTURE_SETTER

void F_PhysicsFixtureSetCircleShape(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsFixture* f = FixtureArg(args);
    if (f == nullptr) return;
    const float s = ScaleOrError();
    if (s == 0) return;
    // The id is saved while f is certainly alive. Reading the radius on the next line may run
    // script that deletes the fixture, after which f->id could not be read.
    const int32_t id = f->id;
    const float r = Arg_GetFloat(args, 1) * s;
    if ((f = FixtureAgain(f, id, args, 1, 2)) == nullptr) return;
    // The test is made on the scaled radius, so it also catches a value that became infinite or
    // fell to 0 in the multiplication. It comes after the second lookup, so a fixture deleted
    // meanwhile ends the call silently, even with a bad radius.
    if (!std::isfinite(r) || r <= 0) {
        Error_Raise("physics_fixture_set_circle_shape: the radius must be a positive number");
        return;
    }
    PhysicsFixture_SetCircleShape(f, r);
}

void F_PhysicsFixtureSetBoxShape(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsFixture* f = FixtureArg(args);
    if (f == nullptr) return;
    const float s = ScaleOrError();
    if (s == 0) return;
    const int32_t id = f->id;
    // These are half extents, measured from the centre to the sides. With a scale of 0.1,
    // arguments of 16 and 8 give 1.6 and 0.8 metres, which is a box of 32 by 16 pixels.
    const float w = Arg_GetFloat(args, 1) * s, h = Arg_GetFloat(args, 2) * s;
    if ((f = FixtureAgain(f, id, args, 1, 3)) == nullptr) return;
    if (!std::isfinite(w) || !std::isfinite(h) || w <= 0 || h <= 0) {
        Error_Raise("physics_fixture_set_box_shape: the half width and half height must be positive numbers");
        return;
    }
    PhysicsFixture_SetBoxShape(f, w, h);
}

void F_PhysicsFixtureSetEdgeShape(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsFixture* f = FixtureArg(args);
    if (f == nullptr) return;
    const float s = ScaleOrError();
    if (s == 0) return;
    const int32_t id = f->id;
    const float x1 = Arg_GetFloat(args, 1) * s, y1 = Arg_GetFloat(args, 2) * s;
    const float x2 = Arg_GetFloat(args, 3) * s, y2 = Arg_GetFloat(args, 4) * s;
    // The range 1 to 5 covers all four coordinates, since a struct passed for one of them could
    // delete the fixture while the others are still being read.
    if ((f = FixtureAgain(f, id, args, 1, 5))) PhysicsFixture_SetEdgeShape(f, x1, y1, x2, y2);
}

void F_PhysicsFixtureAddPoint(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsFixture* f = FixtureArg(args);
    if (f == nullptr) return;
    const float s = ScaleOrError();
    if (s == 0) return;
    const int32_t id = f->id;
    const float x = Arg_GetFloat(args, 1) * s, y = Arg_GetFloat(args, 2) * s;
    if ((f = FixtureAgain(f, id, args, 1, 3)) == nullptr) return;
    // Checked before the point reaches the fixture, since a NaN would make comparisons in a
    // convexity or ordering test meaningless.
    if (!std::isfinite(x) || !std::isfinite(y)) {
        Error_Raise("physics_fixture_add_point: the point must be finite");
        return;
    }
    // A false return means that the point was not accepted, and the one message lists all the
    // rules a polygon has to keep.
    if (!PhysicsFixture_AddPoint(f, x, y))
        Error_Raise("The fixture must be a polygon shape, convex, ordered clockwise and have no more than 8 points");
}

// Gives each live instance of the target a body made from the same fixture template, with ox and
// oy handed on unscaled. The result is what CreateBody returned for the last instance visited. It
// stays -1 when the fixture or the world is missing, when the fixture is deleted while the target
// is read, or when no live instance matches.
void Bind(RValue& result, CInstance* self, RValue* args, float ox, float oy) {
    result = RValue_Real(-1);
    CPhysicsFixture* f = FixtureArg(args);
    if (f == nullptr) return;
    CPhysicsWorld* w = WorldOrError(kNoBindWorld);
    if (w == nullptr) return;
    const int32_t id = f->id;
    const int32_t target = Arg_GetInt32(args, 1);
    // Only argument 1 is covered, because it is the only one read after the fixture was found. The
    // offsets of the extended form are read by its caller before Bind starts.
    if ((f = FixtureAgain(f, id, args, 1, 2)) == nullptr) return;
    int32_t last = -1;
    // Self is passed in the place of other too, so a target that refers to other is resolved
    // against the calling instance.
    EachLive(target, self, self, [&](CInstance* inst) { last = w->CreateBody(f, inst, ox, oy, false); });
    result = RValue_Real(last);
}
void F_PhysicsFixtureBind(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    Bind(result, self, args, 0, 0);
}
void F_PhysicsFixtureBindExt(RValue& result, CInstance* self, CInstance*, int32_t, RValue* args) {
    Bind(result, self, args, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
}

// ---- bodies ----

// The body of self and the world, for the body built-ins marked "world".
bool BodyAndWorld(CInstance* self, b2Body** body, CPhysicsWorld** world) {
    *body = SelfBody(self);
    // Stops before the world is looked up, so one call raises one error at most. The world pointer
    // is not written on this path, and callers may use the two outputs only after a true return.
    if (*body == nullptr) return false;
    *world = WorldOrError();
    return *world != nullptr;
}

// One body for four built-ins: kImpulse chooses between a momentary impulse and a force that acts
// over the next step, and kLocal says whether the point and the vector are given in the body's own
// frame.
template <bool kImpulse, bool kLocal>
void ApplyAt(CInstance* self, RValue* args) {
    b2Body* b;
    CPhysicsWorld* w;
    if (!BodyAndWorld(self, &b, &w)) return;
    // Forces and impulses act only on dynamic bodies. Leaving here means that the arguments of a
    // static or kinematic body are not even read.
    if (b->GetType() != b2_dynamicBody) return;
    const float s = w->pixelToMetre;
    // The point is a position and is scaled to metres, while the force or impulse vector below is
    // used as given. With a scale of 0.1, the point (50, 20) becomes (5, 2), but a force of 100
    // stays 100.
    b2Vec2 p(Arg_GetFloat(args, 0) * s, Arg_GetFloat(args, 1) * s);
    b2Vec2 v(Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
    // The type is tested again because reading the arguments may have replaced the body with one
    // of another type.
    if ((b = SelfBodyAgain(b, self, args, 0, 4)) == nullptr || b->GetType() != b2_dynamicBody) return;
    if (kLocal) {
        // GetWorldPoint rotates and translates, GetWorldVector only rotates: a direction must not
        // be shifted by the body's position. Both use the body fetched after the arguments were
        // read.
        p = b->GetWorldPoint(p);
        v = b->GetWorldVector(v);
    }
    // The last argument wakes a sleeping body; without it Box2D would ignore the push.
    if (kImpulse) b->ApplyLinearImpulse(v, p, true);
    else b->ApplyForce(v, p, true);
}
void F_PhysicsApplyForce(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) { ApplyAt<false, false>(self, args); }
void F_PhysicsApplyImpulse(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) { ApplyAt<true, false>(self, args); }
void F_PhysicsApplyLocalForce(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    ApplyAt<false, true>(self, args);
}
void F_PhysicsApplyLocalImpulse(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    ApplyAt<true, true>(self, args);
}
void F_PhysicsApplyTorque(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    b2Body* b = SelfBody(self);
    if (b == nullptr || b->GetType() != b2_dynamicBody) return;
    // The torque is applied unscaled and needs no point, so this built-in works from the body
    // alone and does not look up the world.
    const float torque = Arg_GetFloat(args, 0);
    if ((b = SelfBodyAgain(b, self, args, 0, 1)) && b->GetType() == b2_dynamicBody) b->ApplyTorque(torque, true);
}
void F_PhysicsApplyAngularImpulse(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    b2Body* b;
    CPhysicsWorld* w;
    if (!BodyAndWorld(self, &b, &w) || b->GetType() != b2_dynamicBody) return;
    const float impulse = Arg_GetFloat(args, 0);
    if ((b = SelfBodyAgain(b, self, args, 0, 1)) && b->GetType() == b2_dynamicBody)
        b->ApplyAngularImpulse(impulse, true);
}
void F_PhysicsMassProperties(RValue&, CInstance* self, CInstance*, int32_t, RValue* args) {
    b2Body* b;
    CPhysicsWorld* w;
    if (!BodyAndWorld(self, &b, &w)) return;
    b2MassData md;
    md.mass = Arg_GetFloat(args, 0);
    // The centre is given in pixels relative to the body's origin and is scaled like any position.
    // Mass and inertia are taken as they are, so the inertia has to be in the units of the scaled
    // world.
    md.center = b2Vec2(Arg_GetFloat(args, 1) * w->pixelToMetre, Arg_GetFloat(args, 2) * w->pixelToMetre);
    md.I = Arg_GetFloat(args, 3);
    if ((b = SelfBodyAgain(b, self, args, 0, 4)) == nullptr) return;
    // The library takes a mass of 0 or less as 1, and asserts on an inertia not above the share of the mass
    // moved to the centre.
    const float mass = md.mass > 0 ? md.mass : 1.0f;
    // By the parallel axis rule, the inertia about the body's origin includes mass times the
    // squared distance to the centre. With a scale of 0.1, mass 2 and centre (10, 0), the centre
    // lies 1 metre out and the floor is 2: an inertia of 2.5 is accepted and 1.5 raises the error.
    const float inertiaFloor = mass * b2Dot(md.center, md.center);
    // An inertia of 0 or less passes, as does any finite one on a body with fixed rotation,
    // because Box2D then leaves out the subtraction that could assert.
    if (!std::isfinite(md.mass) || !std::isfinite(md.I) || !std::isfinite(md.center.x) ||
        !std::isfinite(md.center.y) || (md.I > 0 && !b->IsFixedRotation() && md.I - inertiaFloor <= 0)) {
        Error_Raise("physics_mass_properties: invalid mass, centre or inertia");
        return;
    }
    // Box2D asserts if mass data is set while its world is in the middle of a step, so a locked
    // world is left alone. Values are checked before this, so a static body still reports invalid
    // ones.
    if (b->GetWorld()->IsLocked() || b->GetType() != b2_dynamicBody) return;
    b->SetMassData(&md);
}

// kWhich selects the property: 0 is friction, 1 is density and 2 is restitution, the same
// numbering as in SetProperty. The result is -1 when self has no body and 0 when the body has no
// fixture of that id, so a 0 may also be a real property value.
template <int kWhich>
void GetProperty(RValue& result, CInstance* self, RValue* args) {
    result = RValue_Real(-1);
    b2Body* b = SelfBody(self);
    if (b == nullptr) return;
    const int32_t id = Arg_GetInt32(args, 0);
    if (SelfBodyAgain(b, self, args, 0, 1) == nullptr) return;
    b2Fixture* f = self->physicsBody->FindFixture(id);
    result = RValue_Real(f == nullptr        ? 0
                         : kWhich == 0       ? f->GetFriction()
                         : kWhich == 1       ? f->GetDensity()
                                             : f->GetRestitution());
}
void F_PhysicsGetFriction(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) { GetProperty<0>(r, self, a); }
void F_PhysicsGetDensity(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) { GetProperty<1>(r, self, a); }
void F_PhysicsGetRestitution(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) { GetProperty<2>(r, self, a); }

// Changes the property on every Box2D fixture stored under the id, since one id maps to a list of
// them. The result is 0 whether or not anything was changed.
template <int kWhich>
void SetProperty(RValue& result, CInstance* self, RValue* args) {
    result = RValue_Real(0);
    b2Body* b = SelfBody(self);
    if (b == nullptr) return;
    const int32_t id = Arg_GetInt32(args, 0);
    // An unknown id returns before the value is read, so a struct passed as the value is not
    // evaluated in that case.
    if ((b = SelfBodyAgain(b, self, args, 0, 1)) == nullptr || self->physicsBody->fixtures.count(id) == 0) return;
    const float v = Arg_GetFloat(args, 1);
    // Reading the value may have dropped the body or removed the fixture: both are found again after it.
    if (SelfBodyAgain(b, self, args, 1, 2) == nullptr) return;
    auto it = self->physicsBody->fixtures.find(id);
    if (it == self->physicsBody->fixtures.end()) return;
    for (b2Fixture* f : it->second) {
        if (kWhich == 0) f->SetFriction(std::fmax(0.0f, v));
        else if (kWhich == 1) f->SetDensity(v);
        else f->SetRestitution(v);
    }
    // Box2D does not recompute the mass when a density changes, so it is done once after the loop.
    // This derives mass, centre and inertia from the fixtures again and so replaces values set
    // earlier by physics_mass_properties.
    if (kWhich == 1) self->physicsBody->body->ResetMassData();
}
void F_PhysicsSetFriction(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) { SetProperty<0>(r, self, a); }
void F_PhysicsSetDensity(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) { SetProperty<1>(r, self, a); }
void F_PhysicsSetRestitution(RValue& r, CInstance* self, CInstance*, int32_t, RValue* a) { SetProperty<2>(r, self, a); }

void F_PhysicsTestOverlap(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(0);
    b2Body* b = SelfBody(self);
    if (b == nullptr) return;
    int32_t target = Arg_GetInt32(args, 3);
    // A target of -1 stands for the caller and is replaced with its id, so the iteration covers
    // that one instance.
    if (target == -1) target = self->id;
    CPhysicsWorld* w = WorldOrError();
    if (w == nullptr) return;
    const float s = w->pixelToMetre;
    // The position is scaled to metres and the angle turned from degrees into radians: 90 becomes
    // about 1.5708.
    const float x = Arg_GetFloat(args, 0) * s, y = Arg_GetFloat(args, 1) * s, a = Arg_GetFloat(args, 2) * kPi / 180;
    if (SelfBodyAgain(b, self, args, 0, 4) == nullptr) return;
    bool hit = false;
    EachLive(target, self, other, [&](CInstance* inst) {
        // Once one instance overlaps, the remaining ones are still visited but no longer tested.
        if (!hit) hit = w->TestOverlap(self, inst, x, y, a);
    });
    if (hit) result = RValue_Real(1);
}

// Removes the fixture id from each live instance of the target that has a body. The result comes
// from the last such instance: 1 if its fixture was removed, 0 if not. It is -1 when there is no
// world or no such instance, so a removal from an earlier instance can be followed by a 0.
void F_PhysicsRemoveFixture(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(-1);
    if (WorldOrError(kNoBindWorld) == nullptr) return;
    const int32_t id = Arg_GetInt32(args, 1);
    EachLive(Arg_GetInt32(args, 0), self, other, [&](CInstance* inst) {
        if (inst->physicsBody && inst->physicsBody->body)
            result = RValue_Real(inst->physicsBody->RemoveFixture(id) ? 1 : 0);
    });
}

void F_PhysicsDrawDebug(RValue&, CInstance* self, CInstance*, int32_t, RValue*) {
    CPhysicsWorld* w = WorldOrError();
    if (w == nullptr || !collision_targets::IsInstanceObject(self) || self->physicsBody == nullptr) return;
    // The inverse scale turns metres back into pixels for drawing: a scale of 0.1 gives a factor
    // of 10.
    PhysicsObject_DrawFixtures(self->physicsBody, 1.0f / w->pixelToMetre);
    PhysicsObject_DrawJoints(self->physicsBody, 1.0f / w->pixelToMetre);
}

// ---- ray cast ----

struct RayHit {
    // Null until a hit is stored, which is how the ray cast tells at the end whether there was a
    // nearest hit.
    CInstance* instance = nullptr;
    // Position along the ray, where 0 is its start and 1 its end. It means something only after a
    // hit has been recorded.
    float fraction = 0;
    b2Vec2 normal{0, 0};
};

// The instance's nearest hit along the ray (a later equal fraction does not replace an earlier one).
bool RayCastBody(b2Body* body, const b2RayCastInput& in, RayHit* hit) {
    bool any = false;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        // A chain shape has one child per segment and each must be cast separately, or the ray
        // would meet only its first edge.
        for (int32 child = 0; child < f->GetShape()->GetChildCount(); ++child) {
            b2RayCastOutput out;
            if (!f->GetShape()->RayCast(&out, in, body->GetTransform(), child)) continue;
            // The any flag is needed because the fraction starts at 0, which no hit could
            // undercut. The first hit is taken whatever its fraction, and later ones must be
            // strictly nearer.
            if (!any || out.fraction < hit->fraction) {
                hit->fraction = out.fraction;
                hit->normal = out.normal;
                any = true;
            }
        }
    }
    return any;
}

// Builds the struct that describes one hit and adds it to the end of the result array. p holds the
// ray's ends in the script's own units, x1, y1, x2, y2.
void AppendHit(RValue& result, CInstance* self, const RayHit& h, const double* p) {
    RValue v;
    v.obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    v.kind = RVK_Struct;
    v.flags = 0;
    Struct_Init(&v);
    v.obj->SetReal("normalX", h.normal.x);
    v.obj->SetReal("normalY", h.normal.y);
    // The fraction is the same in pixels and in metres, so the point is found on the unscaled ray
    // and needs no conversion back. For a ray from (0, 0) to (100, 0) and a fraction of 0.25 it is
    // (25, 0).
    v.obj->SetReal("hitpointX", p[0] + (p[2] - p[0]) * h.fraction);
    v.obj->SetReal("hitpointY", p[1] + (p[3] - p[1]) * h.fraction);
    v.obj->SetReal("fraction", h.fraction);
    v.obj->SetReal("instance", h.instance->id);
    // The length of the array is the index after its last element. The result starts as undefined,
    // which gives 0, so the first hit is written at index 0, and with no hit at all the script
    // receives undefined rather than an empty array.
    const int32_t n = RValue_GetKind(&result) == RVK_Array && result.arr ? result.arr->length : 0;
    RValue_SetIndexed(&result, &v, self, n);
}

void F_PhysicsRaycast(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    result = RValue_Undefined();
    CPhysicsWorld* w = WorldOrError("physics_raycast() The current room does not have a physics world representation");
    if (w == nullptr) return;
    // This built-in is registered with -1 instead of a fixed count, so it checks here that the
    // four coordinates and the target are present before indexing them.
    if (argc < 5) {
        Error_Raise("physics_raycast() :: must have at least 5 parameters");
        return;
    }
    // The two optional arguments count as left out when they are undefined, so a script can pass
    // the seventh without choosing the sixth. The defaults are the nearest hit only and a ray that
    // ends at its second point.
    const bool all = argc >= 6 && RValue_GetKind(&args[5]) != RVK_Undefined && Arg_GetBool(args, 5);
    const float maxFraction =
        argc >= 7 && RValue_GetKind(&args[6]) != RVK_Undefined ? float(Arg_GetReal(args, 6)) : 1.0f;
    const double p[4] = {Arg_GetReal(args, 0), Arg_GetReal(args, 1), Arg_GetReal(args, 2), Arg_GetReal(args, 3)};
    const float s = w->pixelToMetre;
    b2RayCastInput in;
    in.p1.Set(float(p[0]) * s, float(p[1]) * s);
    in.p2.Set(float(p[2]) * s, float(p[3]) * s);
    // A value above 1 lengthens the ray beyond its second point: with 2, a ray from (0, 0) to
    // (100, 0) reaches x = 200, and hit fractions can then go up to 2.
    in.maxFraction = maxFraction;
    // The library's ray cast of a zero-length ray divides by its length.
    if (!std::isfinite(in.p1.x) || !std::isfinite(in.p1.y) || !std::isfinite(in.p2.x) || !std::isfinite(in.p2.y) ||
        !std::isfinite(maxFraction) || b2DistanceSquared(in.p1, in.p2) <= b2_epsilon * b2_epsilon)
        return;
    // The targets are read first, each from the array as it is then: a struct's valueOf may resize the array.
    std::vector<int32_t> targets;
    if (RValue_GetKind(&args[4]) == RVK_Array && args[4].arr) {
        for (int32_t k = 0; args[4].arr && k < args[4].arr->length; ++k) {
            RValue item = args[4].arr->items[k];
            targets.push_back(Arg_GetInt32(&item, 0));
        }
    } else {
        targets.push_back(Arg_GetInt32(&args[4], 0));
    }
    // The largest double, so the first hit always passes the comparison. When all hits are wanted
    // it is never lowered, and every instance that is hit passes.
    double best = 1.7976931348623157e308;
    RayHit bestHit;
    for (int32_t t : targets) {
        InstanceIterator it;
        InstanceIterator_Init(&it, t, self, other, false);
        for (ScriptObject* o; (o = InstanceIterator_Next(&it)) != nullptr;) {
            if (!collision_targets::IsInstanceObject(o)) break;
            auto* inst = static_cast<CInstance*>(o);
            constexpr uint32_t kGone = kInstanceFlag_Destroyed | kInstanceFlag_DeferredDestroy;
            if ((inst->instanceFlags & kGone) == kGone) break;
            if (inst->physicsBody == nullptr || inst->physicsBody->body == nullptr) continue;
            RayHit h;
            h.instance = inst;
            // Each instance contributes its nearest hit at most. The strict comparison keeps the
            // earlier instance when two are hit at the same fraction.
            if (!RayCastBody(inst->physicsBody->body, in, &h) || !(h.fraction < best)) continue;
            if (all) {
                // All hits are added in the order of the targets and of the iterator, not by
                // distance, and an instance matched by two targets is added twice.
                AppendHit(result, self, h, p);
            } else {
                best = h.fraction;
                bestHit = h;
            }
        }
    }
    if (!all && bestHit.instance) AppendHit(result, self, bestHit, p);
}

void F_PhysicsDebug(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    // Swaps a global handler, so the choice holds for all worlds and rooms until the next call.
    g_PhysicsAssert = Arg_GetBool(args, 0) ? Physics_OnAssert : Physics_IgnoreAssert;
}

}  // namespace

// Ties each script name to its handler and argument count. Apart from the ray cast, the handlers
// ignore the count they are called with and index args directly, so the number here must cover the
// highest index read: physics_fixture_set_edge_shape reads args[4] and is registered with 5. The
// joint and particle built-ins are added from here too, through their own functions.
void InitPhysicsFunctions() {
    Function_Add("physics_world_create", F_PhysicsWorldCreate, 1);
    Function_Add("physics_world_gravity", F_PhysicsWorldGravity, 2);
    Function_Add("physics_world_update_speed", F_PhysicsWorldUpdateSpeed, 1);
    Function_Add("physics_world_update_iterations", F_PhysicsWorldUpdateIterations, 1);
    Function_Add("physics_world_draw_debug", F_PhysicsWorldDrawDebug, 1);
    Function_Add("physics_pause_enable", F_PhysicsPauseEnable, 1);
    Function_Add("physics_fixture_create", F_PhysicsFixtureCreate, 0);
    Function_Add("physics_fixture_set_kinematic", F_PhysicsFixtureSetKinematic, 1);
    Function_Add("physics_fixture_set_awake", F_PhysicsFixtureSetAwake, 2);
    Function_Add("physics_fixture_set_density", F_PhysicsFixtureSetDensity, 2);
    Function_Add("physics_fixture_set_restitution", F_PhysicsFixtureSetRestitution, 2);
    Function_Add("physics_fixture_set_friction", F_PhysicsFixtureSetFriction, 2);
    Function_Add("physics_fixture_set_collision_group", F_PhysicsFixtureSetCollisionGroup, 2);
    Function_Add("physics_fixture_set_sensor", F_PhysicsFixtureSetSensor, 2);
    Function_Add("physics_fixture_set_linear_damping", F_PhysicsFixtureSetLinearDamping, 2);
    Function_Add("physics_fixture_set_angular_damping", F_PhysicsFixtureSetAngularDamping, 2);
    Function_Add("physics_fixture_set_circle_shape", F_PhysicsFixtureSetCircleShape, 2);
    Function_Add("physics_fixture_set_box_shape", F_PhysicsFixtureSetBoxShape, 3);
    Function_Add("physics_fixture_set_edge_shape", F_PhysicsFixtureSetEdgeShape, 5);
    Function_Add("physics_fixture_set_polygon_shape", F_PhysicsFixtureSetPolygonShape, 1);
    Function_Add("physics_fixture_set_chain_shape", F_PhysicsFixtureSetChainShape, 2);
    Function_Add("physics_fixture_add_point", F_PhysicsFixtureAddPoint, 3);
    Function_Add("physics_fixture_bind", F_PhysicsFixtureBind, 2);
    Function_Add("physics_fixture_bind_ext", F_PhysicsFixtureBindExt, 4);
    Function_Add("physics_fixture_delete", F_PhysicsFixtureDelete, 1);
    Function_Add("physics_apply_force", F_PhysicsApplyForce, 4);
    Function_Add("physics_apply_impulse", F_PhysicsApplyImpulse, 4);
    Function_Add("physics_apply_angular_impulse", F_PhysicsApplyAngularImpulse, 1);
    Function_Add("physics_apply_local_force", F_PhysicsApplyLocalForce, 4);
    Function_Add("physics_apply_local_impulse", F_PhysicsApplyLocalImpulse, 4);
    Function_Add("physics_apply_torque", F_PhysicsApplyTorque, 1);
    Function_Add("physics_mass_properties", F_PhysicsMassProperties, 4);
    Function_Add("physics_draw_debug", F_PhysicsDrawDebug, 0);
    Function_Add("physics_test_overlap", F_PhysicsTestOverlap, 4);
    Function_Add("physics_remove_fixture", F_PhysicsRemoveFixture, 2);
    Function_Add("physics_get_friction", F_PhysicsGetFriction, 1);
    Function_Add("physics_get_density", F_PhysicsGetDensity, 1);
    Function_Add("physics_get_restitution", F_PhysicsGetRestitution, 1);
    Function_Add("physics_set_friction", F_PhysicsSetFriction, 2);
    Function_Add("physics_set_density", F_PhysicsSetDensity, 2);
    Function_Add("physics_set_restitution", F_PhysicsSetRestitution, 2);
    InitPhysicsJointFunctions();
    InitPhysicsParticleFunctions();
    Function_Add("physics_raycast", F_PhysicsRaycast, -1);
    Function_Add("physics_debug", F_PhysicsDebug, 1);
}
