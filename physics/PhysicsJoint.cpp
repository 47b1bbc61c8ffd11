#include "physics/PhysicsJoint.h"

#include <cmath>
#include <map>

#include "instances/CInstance.h"
#include "instances/InstanceIterator.h"
#include "physics/CPhysicsWorld.h"
#include "physics/CollisionTargets.h"
#include "script/ArgMayRunScript.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr const char* kNoWorld = "The current room does not have a physics world representation";
constexpr const char* kNoJoint = "A joint does not exist";

std::map<int32_t, CPhysicsJoint*>& Joints() {
    static std::map<int32_t, CPhysicsJoint*> joints;
    return joints;
}
// Ids start at 1 and are never reused while the program runs.
int32_t s_nextJointId = 1;

void WakeBoth(b2Joint* j) {
    j->GetBodyA()->SetAwake(true);
    j->GetBodyB()->SetAwake(true);
}

float InvScale() {
    CPhysicsWorld* w = PhysicsWorld_Current();
    return w && w->pixelToMetre > 0 ? 1.0f / w->pixelToMetre : 1.0f;
}
// The inverse time step handed to the library's reaction and motor readings: one over the world's update speed.
float InvDt(const CPhysicsWorld* w) { return w && w->updateSpeed > 0 ? 1.0f / float(w->updateSpeed) : 0.0f; }

// What the library stores once its check has reported. The check ends this build of the library, so the engine
// reports it and stores the values itself, through the classes' protected fields: revolute and prismatic limits out
// of order (a revolute joint's bodies woken and its limit impulses reset when they change), and a negative friction
// limit.
struct RevoluteLimits : b2RevoluteJoint {
    static void Store(b2RevoluteJoint* j, float lower, float upper) {
        float b2RevoluteJoint::*const lowerAngle = &RevoluteLimits::m_lowerAngle;
        float b2RevoluteJoint::*const upperAngle = &RevoluteLimits::m_upperAngle;
        if (lower == j->*lowerAngle && upper == j->*upperAngle) return;
        WakeBoth(j);
        j->*(&RevoluteLimits::m_lowerImpulse) = 0;
        j->*(&RevoluteLimits::m_upperImpulse) = 0;
        j->*lowerAngle = lower;
        j->*upperAngle = upper;
    }
};
struct PrismaticLimits : b2PrismaticJoint {
    static void Store(b2PrismaticJoint* j, float lower, float upper) {
        j->*(&PrismaticLimits::m_lowerTranslation) = lower;
        j->*(&PrismaticLimits::m_upperTranslation) = upper;
    }
};
struct FrictionLimit : b2FrictionJoint {
    static void Store(b2FrictionJoint* j, bool torque, float value) {
        j->*(torque ? &FrictionLimit::m_maxTorque : &FrictionLimit::m_maxForce) = value;
    }
};

}  // namespace

CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def) {
    if (world == nullptr || !Physics_Check(!world->World()->IsLocked(), L"IsLocked() == false")) return nullptr;
    auto* j = new CPhysicsJoint;
    j->world = world;
    j->joint = world->World()->CreateJoint(def);
    j->kind = def->type;
    j->id = s_nextJointId++;
    Joints()[j->id] = j;
    return j;
}

bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id) {
    auto it = Joints().find(id);
    if (it == Joints().end()) return false;
    CPhysicsJoint* j = it->second;
    // A gear holds the joints it couples: it goes first.
    if (j->joint->GetType() == e_revoluteJoint || j->joint->GetType() == e_prismaticJoint) {
        for (auto g = Joints().begin(); g != Joints().end();) {
            auto* gear = g->second->joint->GetType() == e_gearJoint ? static_cast<b2GearJoint*>(g->second->joint)
                                                                     : nullptr;
            const int32_t gearId = g->first;
            ++g;
            if (gear && (gear->GetJoint1() == j->joint || gear->GetJoint2() == j->joint)) {
                PhysicsJoint_Delete(world, gearId);
                g = Joints().upper_bound(gearId);
            }
        }
        it = Joints().find(id);
    }
    Joints().erase(it);
    // The joint lives in the world it was made in.
    b2World* lib = j->joint->GetBodyA()->GetWorld();
    (void)world;
    if (!lib->IsLocked()) lib->DestroyJoint(j->joint);
    delete j;
    return true;
}

CPhysicsJoint* PhysicsJoint_Find(int32_t id) {
    auto it = Joints().find(id);
    return it == Joints().end() ? nullptr : it->second;
}

CPhysicsJoint* PhysicsJoint_FindByLibraryJoint(const b2Joint* joint) {
    for (auto& [id, j] : Joints())
        if (j->joint == joint) return j;
    return nullptr;
}

void PhysicsJoint_DeleteForBody(b2Body* body) {
    // Deleting one joint may delete a gear over it too: look the list up again after each.
    for (bool again = true; again;) {
        again = false;
        for (b2JointEdge* e = body->GetJointList(); e; e = e->next) {
            if (CPhysicsJoint* j = PhysicsJoint_FindByLibraryJoint(e->joint)) {
                PhysicsJoint_Delete(j->world, j->id);
                again = true;
                break;
            }
        }
    }
}

void PhysicsJoint_DeleteForWorld(CPhysicsWorld* world) {
    for (auto it = Joints().begin(); it != Joints().end();) {
        CPhysicsJoint* j = it->second;
        if (j->joint->GetBodyA()->GetWorld() != world->World()) {
            ++it;
            continue;
        }
        it = Joints().erase(it);
        delete j;  // the library world destroys its joints with itself
    }
}

void PhysicsJoint_SetSpring(CPhysicsJoint* j, float frequency, float dampingRatio) {
    j->frequency = frequency;
    j->dampingRatio = dampingRatio;
    float stiffness = 0, damping = 0;
    b2Joint* lib = j->joint;
    switch (lib->GetType()) {
    case e_distanceJoint:
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, lib->GetBodyA(), lib->GetBodyB());
        static_cast<b2DistanceJoint*>(lib)->SetStiffness(stiffness);
        static_cast<b2DistanceJoint*>(lib)->SetDamping(damping);
        break;
    case e_wheelJoint:
        b2LinearStiffness(stiffness, damping, frequency, dampingRatio, lib->GetBodyA(), lib->GetBodyB());
        static_cast<b2WheelJoint*>(lib)->SetStiffness(stiffness);
        static_cast<b2WheelJoint*>(lib)->SetDamping(damping);
        break;
    case e_weldJoint:
        b2AngularStiffness(stiffness, damping, frequency, dampingRatio, lib->GetBodyA(), lib->GetBodyB());
        static_cast<b2WeldJoint*>(lib)->SetStiffness(stiffness);
        static_cast<b2WeldJoint*>(lib)->SetDamping(damping);
        break;
    default: break;
    }
}

void PhysicsJoint_EnableMotor(CPhysicsJoint* j, bool enable) {
    b2Joint* lib = j->joint;
    switch (lib->GetType()) {
    case e_revoluteJoint: WakeBoth(lib); static_cast<b2RevoluteJoint*>(lib)->EnableMotor(enable); break;
    case e_prismaticJoint: WakeBoth(lib); static_cast<b2PrismaticJoint*>(lib)->EnableMotor(enable); break;
    case e_wheelJoint: WakeBoth(lib); static_cast<b2WheelJoint*>(lib)->EnableMotor(enable); break;
    default: break;
    }
}

float PhysicsJoint_GetValue(const CPhysicsJoint* j, int32_t code) {
    b2Joint* lib = j->joint;
    const int32_t t = j->kind;
    const float k = InvScale();
    CPhysicsWorld* cw = PhysicsWorld_Current();
    // Each typed view is taken only where the joint's type is known to be that one.
    auto rev = [lib] { return static_cast<b2RevoluteJoint*>(lib); };
    auto pri = [lib] { return static_cast<b2PrismaticJoint*>(lib); };
    auto whl = [lib] { return static_cast<b2WheelJoint*>(lib); };
    auto dis = [lib] { return static_cast<b2DistanceJoint*>(lib); };
    switch (code) {
    case 0: return lib->GetAnchorA().x * k;
    case 1: return lib->GetAnchorA().y * k;
    case 2: return lib->GetAnchorB().x * k;
    case 3: return lib->GetAnchorB().y * k;
    case 4: return lib->GetReactionForce(InvDt(cw)).x;
    case 5: return lib->GetReactionForce(InvDt(cw)).y;
    case 6: return lib->GetReactionTorque(InvDt(cw));
    case 7:
        if (t == e_revoluteJoint) return rev()->GetMotorSpeed();
        if (t == e_prismaticJoint) return pri()->GetMotorSpeed();
        if (t == e_wheelJoint) return whl()->GetMotorSpeed();
        return 0;
    case 8:
        if (t == e_revoluteJoint) return rev()->GetJointAngle();
        if (t == e_weldJoint) return static_cast<b2WeldJoint*>(lib)->GetReferenceAngle();
        return 0;
    case 9:
        if (t == e_revoluteJoint) return rev()->GetMotorTorque(InvDt(j->world));
        if (t == e_wheelJoint) return whl()->GetMotorTorque(InvDt(j->world));
        return 0;
    case 10:
        if (t == e_revoluteJoint) return rev()->GetMaxMotorTorque();
        if (t == e_wheelJoint) return whl()->GetMaxMotorTorque();
        return 0;
    case 11:
        if (t == e_prismaticJoint) return pri()->GetJointTranslation() * k;
        if (t == e_wheelJoint) return whl()->GetJointTranslation() * k;
        return 0;
    case 12:
        if (t == e_prismaticJoint) return pri()->GetJointSpeed();
        if (t == e_wheelJoint) return lib->GetBodyB()->GetAngularVelocity() - lib->GetBodyA()->GetAngularVelocity();
        return 0;
    case 13: return t == e_prismaticJoint ? pri()->GetMotorForce(InvDt(j->world)) : 0;
    case 14: return t == e_prismaticJoint ? pri()->GetMaxMotorForce() : 0;
    case 15:
        if (t == e_distanceJoint) return dis()->GetLength() * k;
        if (t == e_pulleyJoint) return static_cast<b2PulleyJoint*>(lib)->GetLengthA() * k;
        return 0;
    case 16: return t == e_pulleyJoint ? static_cast<b2PulleyJoint*>(lib)->GetLengthB() * k : 0;
    case 17: return t == e_distanceJoint || t == e_wheelJoint || t == e_weldJoint ? j->dampingRatio : 0;
    case 18: return t == e_distanceJoint || t == e_wheelJoint || t == e_weldJoint ? j->frequency : 0;
    case 19: return t == e_revoluteJoint ? rev()->GetLowerLimit() * 180 / kPi : 0;
    case 20: return t == e_revoluteJoint ? rev()->GetUpperLimit() * 180 / kPi : 0;
    case 21: return t == e_revoluteJoint ? (rev()->IsLimitEnabled() ? 1.0f : 0.0f) : 0;
    case 22: return t == e_ropeJoint ? dis()->GetMaxLength() * k : 0;
    case 23: return t == e_frictionJoint ? static_cast<b2FrictionJoint*>(lib)->GetMaxTorque() : 0;
    case 24: return t == e_frictionJoint ? static_cast<b2FrictionJoint*>(lib)->GetMaxForce() : 0;
    default: return 0;
    }
}

void PhysicsJoint_SetValue(CPhysicsJoint* j, int32_t code, float v) {
    b2Joint* lib = j->joint;
    const int32_t t = j->kind;
    auto rev = [lib] { return static_cast<b2RevoluteJoint*>(lib); };
    auto dis = [lib] { return static_cast<b2DistanceJoint*>(lib); };
    switch (code) {
    case 7:
        if (t == e_revoluteJoint) rev()->SetMotorSpeed(v);
        else if (t == e_prismaticJoint) static_cast<b2PrismaticJoint*>(lib)->SetMotorSpeed(v);
        else if (t == e_wheelJoint) static_cast<b2WheelJoint*>(lib)->SetMotorSpeed(v);
        else return;
        WakeBoth(lib);
        return;
    case 10:
        if (t == e_revoluteJoint) rev()->SetMaxMotorTorque(v);
        else if (t == e_wheelJoint) static_cast<b2WheelJoint*>(lib)->SetMaxMotorTorque(v);
        else return;
        WakeBoth(lib);
        return;
    case 14:
        if (t != e_prismaticJoint) return;
        static_cast<b2PrismaticJoint*>(lib)->SetMaxMotorForce(v);
        WakeBoth(lib);
        return;
    case 15: {
        // A distance joint is made rigid (its minimum and maximum are its length): all three take the length, the
        // maximum opened first so that the library's clamps let the minimum through. A length that is not a finite
        // number is left out.
        if (t != e_distanceJoint || !std::isfinite(v)) return;
        dis()->SetLength(v);
        const float length = dis()->GetLength();
        dis()->SetMaxLength(b2_maxFloat);
        dis()->SetMinLength(length);
        dis()->SetMaxLength(length);
        return;
    }
    case 17:
        if (t == e_distanceJoint || t == e_wheelJoint || t == e_weldJoint) PhysicsJoint_SetSpring(j, j->frequency, v);
        return;
    case 18:
        if (t == e_distanceJoint || t == e_wheelJoint || t == e_weldJoint)
            PhysicsJoint_SetSpring(j, v, j->dampingRatio);
        return;
    case 19:
    case 20: {
        if (t != e_revoluteJoint) return;
        float lower = rev()->GetLowerLimit(), upper = rev()->GetUpperLimit();
        (code == 19 ? lower : upper) = v * kPi / 180;
        // Limits out of order are stored as the library stores them past its check; a limit that is not a finite
        // number is left out, as the solver would turn it into impulses that are not numbers.
        if (Physics_Check(lower <= upper, L"lower <= upper")) rev()->SetLimits(lower, upper);
        else if (std::isfinite(lower) && std::isfinite(upper)) RevoluteLimits::Store(rev(), lower, upper);
        return;
    }
    case 21:
        if (t == e_revoluteJoint) rev()->EnableLimit(v > 0.5f);  // wakes both and resets the impulse on a change
        return;
    case 22:
        // The library keeps the maximum at or above the minimum.
        if (t == e_ropeJoint) dis()->SetMaxLength(v);
        return;
    case 23:
    case 24: {
        if (t != e_frictionJoint) return;
        auto* fr = static_cast<b2FrictionJoint*>(lib);
        const bool valid = code == 23 ? Physics_Check(b2IsValid(v) && v >= 0, L"b2IsValid(torque) && torque >= 0.0f")
                                      : Physics_Check(b2IsValid(v) && v >= 0, L"b2IsValid(force) && force >= 0.0f");
        if (valid) {
            if (code == 23) fr->SetMaxTorque(v);
            else fr->SetMaxForce(v);
        } else if (std::isfinite(v)) {
            // A negative limit is stored as the library's setter stores it past its check; infinity and NaN
            // would make the solver's impulses not a number, so they are left out.
            FrictionLimit::Store(fr, code == 23, v);
        }
        return;
    }
    default: return;
    }
}

// ---- built-ins ----

namespace {

// The instance an argument names: -1 self, -2 other, an object's first instance or an instance id.
CInstance* JointInstance(RValue* args, int32_t index, CInstance* self, CInstance* other) {
    const int32_t v = Arg_GetInt32(args, index);
    InstanceIterator it;
    InstanceIterator_Init(&it, v, self, other, false);
    for (ScriptObject* o; (o = InstanceIterator_Next(&it)) != nullptr;)
        if (collision_targets::IsInstanceObject(o)) return static_cast<CInstance*>(o);
    Error_Raise("Unable to find instance: %d", v);
    return nullptr;
}

// The two bodies and the world of a creating built-in, after its checks in order; false with the message.
struct JointParts {
    CInstance* ia = nullptr;
    CInstance* ib = nullptr;
    b2Body* a = nullptr;
    b2Body* b = nullptr;
    CPhysicsWorld* world = nullptr;
    float s = 1;

    // Whether the bodies and the world are still those found, once arguments from .. to - 1 are read: a struct's
    // valueOf may change an instance's object, which drops its body and the joints on it.
    bool Same(RValue* args, int32_t from, int32_t to) const {
        if (!Arg_MayRunScript(args, from, to)) return true;
        const b2Body* nowA = ia->physicsBody ? ia->physicsBody->body : nullptr;
        const b2Body* nowB = ib->physicsBody ? ib->physicsBody->body : nullptr;
        return nowA == a && nowB == b && PhysicsWorld_Current() == world;
    }

    // The joint's two bodies, each anchored at its own world point.
    template <typename Def> void Anchor(Def* d, b2Vec2 atA, b2Vec2 atB) const {
        d->bodyA = a;
        d->bodyB = b;
        d->localAnchorA = a->GetLocalPoint(atA);
        d->localAnchorB = b->GetLocalPoint(atB);
    }
};
// The library's check that a joint joins two bodies; a joint of a body with itself is not made, as this build of the
// library would end the process.
bool TwoBodies(const b2Body* a, const b2Body* b) { return Physics_Check(a != b, L"def->bodyA != def->bodyB"); }

bool Parts(RValue* args, CInstance* self, CInstance* other, const char* name, JointParts* p) {
    CInstance* ia = JointInstance(args, 0, self, other);
    if (ia == nullptr) return false;
    CInstance* ib = JointInstance(args, 1, self, other);
    if (ib == nullptr) return false;
    p->ia = ia;
    p->ib = ib;
    p->world = PhysicsWorld_Current();
    p->a = ia->physicsBody ? ia->physicsBody->body : nullptr;
    p->b = ib->physicsBody ? ib->physicsBody->body : nullptr;
    if (p->a == nullptr || p->b == nullptr) {
        if (p->world) Error_Raise("%s: An instance does not have an associated physics representation", name);
        else Error_Raise("%s", kNoWorld);
        return false;
    }
    if (p->world == nullptr) {
        Error_Raise("%s", kNoWorld);
        return false;
    }
    // Bodies of another room's world cannot be joined in this one.
    if (p->a->GetWorld() != p->world->World() || p->b->GetWorld() != p->world->World()) {
        Error_Raise("%s: the instances' bodies are not in the current room's physics world", name);
        return false;
    }
    p->a->SetAwake(true);
    p->b->SetAwake(true);
    p->s = p->world->pixelToMetre;
    return TwoBodies(p->a, p->b);
}

b2Vec2 Point(RValue* args, int32_t i, float s) { return b2Vec2(Arg_GetFloat(args, i) * s, Arg_GetFloat(args, i + 1) * s); }

void Made(RValue& result, CPhysicsWorld* world, const b2JointDef& def, CPhysicsJoint** out = nullptr) {
    CPhysicsJoint* j = PhysicsJoint_Create(world, &def);
    if (out) *out = j;
    if (j) result = RValue_Real(j->id);
}

void F_JointDistanceCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(-1);
    JointParts p;
    if (!Parts(args, self, other, "physics_joint_distance_create", &p)) return;
    const b2Vec2 pa = Point(args, 2, p.s), pb = Point(args, 4, p.s);
    const bool collide = Arg_GetBool(args, 6);
    if (!p.Same(args, 2, 7)) return;
    b2DistanceJointDef d;
    p.Anchor(&d, pa, pb);
    d.length = d.minLength = d.maxLength = b2Distance(pa, pb);
    d.collideConnected = collide;
    Made(result, p.world, d);
}

// A rope: a distance joint that only stops the anchors from parting further than the maximum length, kept as a rope.
// The library raises a maximum below its minimum (the linear slop), or one that is not a number, to that minimum.
void F_JointRopeCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(-1);
    JointParts p;
    if (!Parts(args, self, other, "physics_rope_distance_create", &p)) return;
    const b2Vec2 pa = Point(args, 2, p.s), pb = Point(args, 4, p.s);
    const float maxLength = Arg_GetFloat(args, 6) * p.s;
    const bool collide = Arg_GetBool(args, 7);
    if (!p.Same(args, 2, 8)) return;
    b2DistanceJointDef d;
    p.Anchor(&d, pa, pb);
    d.minLength = 0;
    d.maxLength = maxLength;
    d.length = b2Distance(pa, pb);
    d.collideConnected = collide;
    CPhysicsJoint* j = nullptr;
    Made(result, p.world, d, &j);
    if (j) j->kind = e_ropeJoint;
}

void F_JointRevoluteCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(-1);
    JointParts p;
    if (!Parts(args, self, other, "physics_joint_revolute_create", &p)) return;
    const b2Vec2 at = Point(args, 2, p.s);
    b2RevoluteJointDef d;
    d.lowerAngle = Arg_GetFloat(args, 4) * kPi / 180;
    d.upperAngle = Arg_GetFloat(args, 5) * kPi / 180;
    d.enableLimit = Arg_GetBool(args, 6);
    d.maxMotorTorque = Arg_GetFloat(args, 7);
    d.motorSpeed = Arg_GetFloat(args, 8);
    d.enableMotor = Arg_GetBool(args, 9);
    d.collideConnected = Arg_GetBool(args, 10);
    if (!p.Same(args, 2, 11)) return;
    p.Anchor(&d, at, at);
    d.referenceAngle = p.b->GetAngle() - p.a->GetAngle();
    // The library takes limits in any order here. A limit that is not a number would make the solver's impulses
    // not numbers once the limits are on: no joint is made, and the check of the limits' order reports it.
    if (std::isnan(d.lowerAngle) || std::isnan(d.upperAngle)) {
        Physics_Check(false, L"lower <= upper");
        return;
    }
    Made(result, p.world, d);
}

// The anchor at one world point and the axis of arguments 4 and 5, shared by the prismatic and wheel joints. The
// axis is normalised (a zero one stays zero, and the joint then holds nothing along it); one that is not finite
// would make the solver's impulses not numbers, and is refused here.
template <typename Def>
bool AnchorAndAxis(RValue* args, const JointParts& p, b2Vec2 at, const char* builtin, Def* d) {
    const b2Vec2 axis(Arg_GetFloat(args, 4), Arg_GetFloat(args, 5));
    if (!std::isfinite(axis.x) || !std::isfinite(axis.y)) {
        Error_Raise("%s: the axis must be finite", builtin);
        return false;
    }
    if (!p.Same(args, 2, 6)) return false;
    p.Anchor(d, at, at);
    d->localAxisA = p.a->GetLocalVector(axis);
    d->localAxisA.Normalize();
    return true;
}

void F_JointPrismaticCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(-1);
    JointParts p;
    if (!Parts(args, self, other, "physics_joint_prismatic_create", &p)) return;
    const b2Vec2 at = Point(args, 2, p.s);
    b2PrismaticJointDef d;
    if (!AnchorAndAxis(args, p, at, "physics_joint_prismatic_create", &d)) return;
    d.lowerTranslation = Arg_GetFloat(args, 6) * p.s;
    d.upperTranslation = Arg_GetFloat(args, 7) * p.s;
    d.enableLimit = Arg_GetBool(args, 8);
    d.maxMotorForce = Arg_GetFloat(args, 9);
    d.motorSpeed = Arg_GetFloat(args, 10);
    d.enableMotor = Arg_GetBool(args, 11);
    d.collideConnected = Arg_GetBool(args, 12);
    if (!p.Same(args, 6, 13)) return;
    d.referenceAngle = p.b->GetAngle() - p.a->GetAngle();
    // Limits out of order are stored as the library stores them past its check (it is made with them in order, as
    // its check would end this build); a limit that is not a number makes no joint, as for the revolute joint.
    const float lower = d.lowerTranslation, upper = d.upperTranslation;
    if (!Physics_Check(lower <= upper, L"m_lowerTranslation <= m_upperTranslation")) {
        if (std::isnan(lower) || std::isnan(upper)) return;
        d.upperTranslation = lower;
    }
    CPhysicsJoint* j = nullptr;
    Made(result, p.world, d, &j);
    if (j && d.upperTranslation != upper)
        PrismaticLimits::Store(static_cast<b2PrismaticJoint*>(j->joint), lower, upper);
}

void F_JointPulleyCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(-1);
    JointParts p;
    if (!Parts(args, self, other, "physics_joint_pulley_create", &p)) return;
    const b2Vec2 ga = Point(args, 2, p.s), gb = Point(args, 4, p.s);
    const b2Vec2 localA = Point(args, 6, 1), localB = Point(args, 8, 1);
    const float ratio = Arg_GetFloat(args, 10);
    Physics_Check(ratio > b2_epsilon, L"ratio > b2_epsilon");
    // The library goes on with a small or negative ratio; a ratio of 0 ends this build of it and one that is not a
    // finite number makes the solver's impulses not numbers: no joint then.
    if (ratio == 0 || !std::isfinite(ratio)) return;
    const bool collide = Arg_GetBool(args, 11);
    if (!p.Same(args, 2, 12)) return;
    const b2Vec2 aa = p.a->GetWorldPoint(localA), ab = p.b->GetWorldPoint(localB);
    // The definition as the library's own Initialize fills it, which would end this build for a ratio it refuses.
    b2PulleyJointDef d;
    d.bodyA = p.a;
    d.bodyB = p.b;
    d.groundAnchorA = ga;
    d.groundAnchorB = gb;
    d.localAnchorA = p.a->GetLocalPoint(aa);
    d.localAnchorB = p.b->GetLocalPoint(ab);
    d.lengthA = b2Distance(aa, ga);
    d.lengthB = b2Distance(ab, gb);
    d.ratio = ratio;
    d.collideConnected = collide;
    Made(result, p.world, d);
}

void F_JointWheelCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(-1);
    JointParts p;
    if (!Parts(args, self, other, "physics_joint_pulley_create", &p)) return;
    const b2Vec2 at = Point(args, 2, p.s);
    b2WheelJointDef d;
    if (!AnchorAndAxis(args, p, at, "physics_joint_wheel_create", &d)) return;
    d.enableMotor = Arg_GetBool(args, 6);
    d.maxMotorTorque = Arg_GetFloat(args, 7);
    d.motorSpeed = Arg_GetFloat(args, 8);
    d.collideConnected = Arg_GetBool(args, 11);
    const float frequency = Arg_GetFloat(args, 9), dampingRatio = Arg_GetFloat(args, 10);
    if (!p.Same(args, 6, 12)) return;
    CPhysicsJoint* j = nullptr;
    Made(result, p.world, d, &j);
    if (j) PhysicsJoint_SetSpring(j, frequency, dampingRatio);
}

void F_JointGearCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(-1);
    CInstance* ia = JointInstance(args, 0, self, other);
    if (ia == nullptr) return;
    CInstance* ib = JointInstance(args, 1, self, other);
    if (ib == nullptr) return;
    CPhysicsWorld* w = PhysicsWorld_Current();
    b2Body* a = ia->physicsBody ? ia->physicsBody->body : nullptr;
    b2Body* b = ib->physicsBody ? ib->physicsBody->body : nullptr;
    if (a == nullptr || b == nullptr) {
        if (w) Error_Raise("physics_joint_gear_create: An instance does not have an associated physics representation");
        else Error_Raise("%s", kNoWorld);
        return;
    }
    const int32_t id1 = Arg_GetInt32(args, 2), id2 = Arg_GetInt32(args, 3);
    CPhysicsJoint* j1 = PhysicsJoint_Find(id1);
    CPhysicsJoint* j2 = PhysicsJoint_Find(id2);
    if (j1 == nullptr || j2 == nullptr) {
        Error_Raise("%s", kNoJoint);
        return;
    }
    if (w == nullptr) {
        Error_Raise("%s", kNoWorld);
        return;
    }
    auto kindOk = [](b2Joint* j) { return j->GetType() == e_revoluteJoint || j->GetType() == e_prismaticJoint; };
    if (!kindOk(j1->joint) || !kindOk(j2->joint)) return;
    a->SetAwake(true);
    b->SetAwake(true);
    if (!TwoBodies(a, b)) return;
    b2GearJointDef d;
    d.bodyA = a;
    d.bodyB = b;
    d.joint1 = j1->joint;
    d.joint2 = j2->joint;
    d.ratio = Arg_GetFloat(args, 4);
    // Reading the numbers may have run script that deleted a joint or dropped a body: no gear then.
    if (Arg_MayRunScript(args, 2, 5)) {
        const b2Body* nowA = ia->physicsBody ? ia->physicsBody->body : nullptr;
        const b2Body* nowB = ib->physicsBody ? ib->physicsBody->body : nullptr;
        if (nowA != a || nowB != b || PhysicsJoint_Find(id1) != j1 || PhysicsJoint_Find(id2) != j2) return;
    }
    Made(result, w, d);
}

void F_JointWeldCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(-1);
    JointParts p;
    if (!Parts(args, self, other, "physics_joint_pulley_create", &p)) return;
    const b2Vec2 at = Point(args, 2, p.s);
    b2WeldJointDef d;
    d.referenceAngle = -Arg_GetFloat(args, 4) * kPi / 180;
    d.collideConnected = Arg_GetBool(args, 7);
    const float frequency = Arg_GetFloat(args, 5), dampingRatio = Arg_GetFloat(args, 6);
    if (!p.Same(args, 2, 8)) return;
    p.Anchor(&d, at, at);
    CPhysicsJoint* j = nullptr;
    Made(result, p.world, d, &j);
    if (j) PhysicsJoint_SetSpring(j, frequency, dampingRatio);
}

void F_JointFrictionCreate(RValue& result, CInstance* self, CInstance* other, int32_t, RValue* args) {
    result = RValue_Real(-1);
    JointParts p;
    if (!Parts(args, self, other, "physics_joint_pulley_create", &p)) return;
    const b2Vec2 at = Point(args, 2, p.s);
    const float force = Arg_GetFloat(args, 4), torque = Arg_GetFloat(args, 5);
    // The library takes the limits as given, negative ones too. Infinite or not-a-number limits would make the
    // solver's impulses not numbers: no joint is made, and the checks of the library's setters report them.
    const bool forceOk = Physics_Check(std::isfinite(force), L"b2IsValid(force) && force >= 0.0f");
    const bool torqueOk = Physics_Check(std::isfinite(torque), L"b2IsValid(torque) && torque >= 0.0f");
    if (!forceOk || !torqueOk) return;
    const bool collide = Arg_GetBool(args, 6);
    if (!p.Same(args, 2, 7)) return;
    b2FrictionJointDef d;
    p.Anchor(&d, at, at);
    d.maxForce = force;
    d.maxTorque = torque;
    d.collideConnected = collide;
    Made(result, p.world, d);
}

CPhysicsJoint* JointArg(RValue* args) {
    CPhysicsJoint* j = PhysicsJoint_Find(Arg_GetInt32(args, 0));
    if (j == nullptr) Error_Raise("%s", kNoJoint);
    return j;
}

// The joint of id found before arguments from .. to - 1 were read, found again when reading them could run script
// (a struct's valueOf may delete it, or the body it joins); null once deleted. Joint ids are never reused.
CPhysicsJoint* JointAgain(CPhysicsJoint* j, int32_t id, RValue* args, int32_t from, int32_t to) {
    return Arg_MayRunScript(args, from, to) ? PhysicsJoint_Find(id) : j;
}

void F_JointEnableMotor(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsJoint* j = JointArg(args);
    if (j == nullptr) return;
    const int32_t id = j->id;
    const bool enable = Arg_GetBool(args, 1);
    if ((j = JointAgain(j, id, args, 1, 2))) PhysicsJoint_EnableMotor(j, enable);
}
void F_JointGetValue(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsJoint* j = JointArg(args);
    if (j == nullptr) return;
    const int32_t id = j->id;
    const int32_t code = Arg_GetInt32(args, 1);
    if ((j = JointAgain(j, id, args, 1, 2))) result = RValue_Real(PhysicsJoint_GetValue(j, code));
}
void F_JointSetValue(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsJoint* j = JointArg(args);
    if (j == nullptr) return;
    const int32_t id = j->id;
    const int32_t code = Arg_GetInt32(args, 1);
    const float value = Arg_GetFloat(args, 2);
    if ((j = JointAgain(j, id, args, 1, 3))) PhysicsJoint_SetValue(j, code, value);
}
void F_JointDelete(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    CPhysicsWorld* w = PhysicsWorld_Current();
    if (w == nullptr) {
        Error_Raise("%s", kNoWorld);
        return;
    }
    PhysicsJoint_Delete(w, Arg_GetInt32(args, 0));
}

}  // namespace

void InitPhysicsJointFunctions() {
    Function_Add("physics_joint_distance_create", F_JointDistanceCreate, 7);
    Function_Add("physics_joint_rope_create", F_JointRopeCreate, 8);
    Function_Add("physics_joint_revolute_create", F_JointRevoluteCreate, 11);
    Function_Add("physics_joint_prismatic_create", F_JointPrismaticCreate, 13);
    Function_Add("physics_joint_pulley_create", F_JointPulleyCreate, 12);
    Function_Add("physics_joint_wheel_create", F_JointWheelCreate, 12);
    Function_Add("physics_joint_gear_create", F_JointGearCreate, 5);
    Function_Add("physics_joint_weld_create", F_JointWeldCreate, 8);
    Function_Add("physics_joint_friction_create", F_JointFrictionCreate, 7);
    Function_Add("physics_joint_enable_motor", F_JointEnableMotor, 2);
    Function_Add("physics_joint_get_value", F_JointGetValue, 2);
    Function_Add("physics_joint_set_value", F_JointSetValue, 3);
    Function_Add("physics_joint_delete", F_JointDelete, 1);
}
