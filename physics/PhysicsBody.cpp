#include "physics/PhysicsBody.h"

#include <box2d/box2d.h>

#include "instances/CInstance.h"
#include "physics/CPhysicsWorld.h"

b2Contact* g_PhysicsCurrentContact = nullptr;

b2Body* CPhysicsObject_Body(const CPhysicsObject* object) {
    return object ? static_cast<b2Body*>(object->body) : nullptr;
}

void CPhysicsObject_SetPosition(CPhysicsObject* object, float x, float y) {
    b2Body* body = CPhysicsObject_Body(object);
    if (body == nullptr) return;
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    body->SetAwake(true);
}

void CPhysicsObject_SetLinearVelocity(CPhysicsObject* object, float vx, float vy) {
    b2Body* body = CPhysicsObject_Body(object);
    if (body == nullptr || body->GetType() == b2_staticBody) return;
    if (vx != 0 || vy != 0) body->SetAwake(true);
    body->SetLinearVelocity(b2Vec2(vx, vy));
}

namespace {

// The current contact when the instance's body is one of its two bodies.
b2Contact* ContactOf(const CInstance* instance) {
    b2Contact* c = g_PhysicsCurrentContact;
    if (c == nullptr || instance == nullptr) return nullptr;
    b2Body* body = CPhysicsObject_Body(instance->physicsBody);
    if (body == nullptr) return nullptr;
    if (c->GetFixtureA()->GetBody() != body && c->GetFixtureB()->GetBody() != body) return nullptr;
    return c;
}

float Scale(const CPhysicsWorld* world) { return world && world->pixelToMetre > 0 ? world->pixelToMetre : 1.0f; }

}  // namespace

int32_t CPhysicsWorld_GetCollisionPointCount(const CPhysicsWorld*, const CInstance* instance) {
    b2Contact* c = ContactOf(instance);
    return c ? c->GetManifold()->pointCount : 0;
}

// The world manifold of the instance's current contact when it has an index-th point.
static bool ContactManifold(const CInstance* instance, int32_t index, b2WorldManifold* wm) {
    b2Contact* c = ContactOf(instance);
    if (c == nullptr || index < 0 || index >= c->GetManifold()->pointCount) return false;
    c->GetWorldManifold(wm);
    return true;
}

bool CPhysicsWorld_GetCollisionPoint(const CPhysicsWorld* world, const CInstance* instance, int32_t index, float* x,
                                     float* y) {
    b2WorldManifold wm;
    if (!ContactManifold(instance, index, &wm)) return false;
    *x = wm.points[index].x / Scale(world);
    *y = wm.points[index].y / Scale(world);
    return true;
}

bool CPhysicsWorld_GetCollisionNormal(const CPhysicsWorld*, const CInstance* instance, int32_t index, float* x,
                                      float* y) {
    b2WorldManifold wm;
    if (!ContactManifold(instance, index, &wm)) return false;
    *x = wm.normal.x;
    *y = wm.normal.y;
    return true;
}
