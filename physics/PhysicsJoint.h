#pragma once
// Joints between the bodies of two instances, kept by script-visible id.
//
//   CPhysicsJoint* j = PhysicsJoint_Find(id);             // null when unknown
//   float angle = PhysicsJoint_GetValue(j, 8);            // a revolute joint's angle, radians
#include <box2d/box2d.h>

#include <cstdint>

class CPhysicsWorld;

class CPhysicsJoint {
  public:
    CPhysicsWorld* world = nullptr;
    b2Joint* joint = nullptr;
    int32_t id = 0;
    // The library's joint type number; a rope, which the library makes as a distance joint, is e_ropeJoint.
    int32_t kind = e_unknownJoint;
    // Distance, wheel and weld joints: the spring as the script gave it (the library keeps stiffness and damping).
    float frequency = 0, dampingRatio = 0;
};

// Makes the joint in the world's library world and files it under the next id.
CPhysicsJoint* PhysicsJoint_Create(CPhysicsWorld* world, const b2JointDef* def);
bool PhysicsJoint_Delete(CPhysicsWorld* world, int32_t id);
CPhysicsJoint* PhysicsJoint_Find(int32_t id);
CPhysicsJoint* PhysicsJoint_FindByLibraryJoint(const b2Joint* joint);
// Deletes every known joint attached to the body (before the body goes).
void PhysicsJoint_DeleteForBody(b2Body* body);
// Deletes every known joint of the world's library world (before the world goes).
void PhysicsJoint_DeleteForWorld(CPhysicsWorld* world);
void PhysicsJoint_EnableMotor(CPhysicsJoint* joint, bool enable);
float PhysicsJoint_GetValue(const CPhysicsJoint* joint, int32_t code);
void PhysicsJoint_SetValue(CPhysicsJoint* joint, int32_t code, float value);
// Sets a distance, wheel or weld joint's spring from a frequency (Hz) and damping ratio.
void PhysicsJoint_SetSpring(CPhysicsJoint* joint, float frequency, float dampingRatio);

// Registers the joint built-ins.
void InitPhysicsJointFunctions();
