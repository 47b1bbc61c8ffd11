#pragma once
// The physics world of a room, the physics body of an instance and fixture templates.
#include <cstdint>
#include <vector>

class CInstance;

// A fixture template: shape and material settings for a body's fixture.
class CPhysicsFixture {
  public:
    int32_t id;
    int32_t shape = -1;  // -1 none, 0 circle, 1 polygon
    float radius = 0;
    std::vector<float> points;  // x, y pairs in metres
    float linearDamping = 0, angularDamping = 0, density = 0, restitution = 0, friction = 0;
    bool sensor = false, awake = true, kinematic = false;
    int32_t collisionGroup = 0;
};
CPhysicsFixture* PhysicsFixture_Create();
void PhysicsFixture_SetCircleShape(CPhysicsFixture* fixture, float radius);
void PhysicsFixture_SetPolygonShape(CPhysicsFixture* fixture);
void PhysicsFixture_AddPoint(CPhysicsFixture* fixture, float x, float y);
void PhysicsFixture_Delete(int32_t id);

// The physics body of one instance.
class CPhysicsObject {
  public:
    void* body = nullptr;  // the rigid-body library's body
    float xPrevious = 0, yPrevious = 0;
};
// Deletes the body's joints and fixtures and destroys its rigid-body library body; the caller frees the object.
void CPhysicsObject_Destroy(CPhysicsObject* object);

class CPhysicsWorld {
  public:
    float pixelToMetre = 0.1f;
    // Makes the instance's physics object on first use and adds the template's shape as a fixture.
    void CreateBody(CPhysicsFixture* fixture, CInstance* instance, float offsetX, float offsetY, bool flag);
    // Destroys an instance's body in this world (the rigid-body library's body destruction).
    void DestroyBody(CPhysicsObject* object);
    // Steps the world once at the integer game speed.
    void Update(int32_t gameSpeed, bool flag);
};
