#include "physics/CPhysicsWorld.h"

#include <map>

namespace {
// Live fixture templates by id.
std::map<int32_t, CPhysicsFixture*>& Fixtures() {
    static std::map<int32_t, CPhysicsFixture*> fixtures;
    return fixtures;
}
int32_t s_nextFixtureId = 0;
}  // namespace

CPhysicsFixture* PhysicsFixture_Create() {
    auto* f = new CPhysicsFixture;
    f->id = s_nextFixtureId++;
    Fixtures()[f->id] = f;
    return f;
}

void PhysicsFixture_SetCircleShape(CPhysicsFixture* fixture, float radius) {
    fixture->shape = 0;
    fixture->radius = radius;
}

void PhysicsFixture_SetPolygonShape(CPhysicsFixture* fixture) {
    fixture->shape = 1;
    fixture->points.clear();
}

void PhysicsFixture_AddPoint(CPhysicsFixture* fixture, float x, float y) {
    fixture->points.push_back(x);
    fixture->points.push_back(y);
}

void PhysicsFixture_Delete(int32_t id) {
    auto it = Fixtures().find(id);
    if (it == Fixtures().end()) return;
    delete it->second;
    Fixtures().erase(it);
}

// The rigid-body library is not part of the player yet: no world simulates bodies, so none are made and
// there is nothing to destroy.
void CPhysicsObject_Destroy(CPhysicsObject* /*object*/) {}
void CPhysicsWorld::CreateBody(CPhysicsFixture*, CInstance*, float, float, bool) {}
void CPhysicsWorld::DestroyBody(CPhysicsObject* /*object*/) {}

// No rigid-body library is linked yet: a world holds no bodies to step.
void CPhysicsWorld::Update(int32_t, bool) {}
