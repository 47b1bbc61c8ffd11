#pragma once
// The rigid-body side of an instance's physics object as the phy_* variables reach it: the body, the world's
// contact being reported (CPhysicsWorld::currentContact), and the position and velocity setters.
//
//   b2Body* body = CPhysicsObject_Body(inst->physicsBody);    // null without a body
//   CPhysicsObject_SetPosition(inst->physicsBody, 1.5f, 2.0f); // metres; keeps the angle, wakes the body
#include <cstdint>

class b2Body;
class CInstance;
class CPhysicsObject;
class CPhysicsWorld;

b2Body* CPhysicsObject_Body(const CPhysicsObject* object);
// Moves the body to (x, y) metres keeping its angle, and wakes it.
void CPhysicsObject_SetPosition(CPhysicsObject* object, float x, float y);
// Sets the velocity (metres per second); a static body set moving becomes kinematic first. Wakes the body.
void CPhysicsObject_SetLinearVelocity(CPhysicsObject* object, float vx, float vy);

// The number of points of the current contact (over its manifold) when the instance's body is one of its bodies,
// else 0.
int32_t CPhysicsWorld_GetCollisionPointCount(const CPhysicsWorld* world, const CInstance* instance);
// The index-th point of the instance's current contact, in pixels; false when there is none.
bool CPhysicsWorld_GetCollisionPoint(const CPhysicsWorld* world, const CInstance* instance, int32_t index, float* x,
                                     float* y);
// The normal of the instance's current contact; false when there is none.
bool CPhysicsWorld_GetCollisionNormal(const CPhysicsWorld* world, const CInstance* instance, int32_t index, float* x,
                                      float* y);
