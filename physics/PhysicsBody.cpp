/*
 * Moves bodies and passes contact queries on to the world, with a null object or world allowed:
 * the setters then do nothing and the queries give 0 or false. Both setters reach the body through
 * CPhysicsObject_Body, so a record whose body is gone is treated like a null object.
 */
#include "physics/PhysicsBody.h"

#include <box2d/box2d.h>

#include "instances/CInstance.h"
#include "physics/CPhysicsWorld.h"

b2Body* CPhysicsObject_Body(const CPhysicsObject* object) {
    return object ? object->body : nullptr;
}

void CPhysicsObject_SetPosition(CPhysicsObject* object, float x, float y) {
    b2Body* body = CPhysicsObject_Body(object);
    if (body == nullptr) return;
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    body->SetAwake(true);
}

void CPhysicsObject_SetLinearVelocity(CPhysicsObject* object, float vx, float vy) {
    b2Body* body = CPhysicsObject_Body(object);
    if (body == nullptr) return;
    const bool moving = vx != 0 || vy != 0;
    // A static body set moving becomes kinematic; a static body at rest stays as it is.
    if (moving && body->GetType() == b2_staticBody) body->SetType(b2_kinematicBody);
    // The type has to change before this line, because the library ignores a velocity given to a
    // static body. Velocity (0, 0) stops a moving body but leaves its type alone.
    if (body->GetType() != b2_staticBody) body->SetLinearVelocity(b2Vec2(vx, vy));
    body->SetAwake(true);
}

int32_t CPhysicsWorld_GetCollisionPointCount(const CPhysicsWorld* world, const CInstance* instance) {
    return world ? world->CollisionPointCount(instance) : 0;
}

bool CPhysicsWorld_GetCollisionPoint(const CPhysicsWorld* world, const CInstance* instance, int32_t index, float* x,
                                     float* y) {
    return world && world->GetCollisionPoint(instance, index, x, y);
}

bool CPhysicsWorld_GetCollisionNormal(const CPhysicsWorld* world, const CInstance* instance, int32_t index, float* x,
                                      float* y) {
    return world && world->GetCollisionNormal(instance, index, x, y);
}
