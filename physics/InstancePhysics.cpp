/*
 * Builds a physics body from an object type's settings and one instance's scale, and takes it down
 * again. Creation fills a short-lived fixture with the shape and material values, then hands it to
 * the room's world. Rooms and instances reach these functions through the table that
 * WorldPhysicsHooks_Install fills, so it has to run before they need a world or a body.
 */
#include "physics/InstancePhysics.h"

#include "core/ConsoleOutput.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/InstanceHooks.h"
#include "instances/WorldPhysicsHooks.h"
#include "physics/CPhysicsWorld.h"
#include "rooms/CRoom.h"
#include "script/Error.h"

namespace {

CPhysicsWorld* CreateWorld(float pixelsToMetres, int32_t gameSpeed, float gravityX, float gravityY) {
    auto* world = new CPhysicsWorld(pixelsToMetres, gameSpeed);
    world->SetGravity(gravityX, gravityY);
    return world;
}

CPhysicsWorld* CopyWorld(const CPhysicsWorld* world) { return new CPhysicsWorld(*world); }

void DeleteWorld(CPhysicsWorld* world) { delete world; }

}  // namespace

void PhysicsBody_CreateForInstance(CInstance* inst, CRoom* room) {
    CObject* type = inst->object;
    if (type == nullptr || !type->usesPhysics || !Instance_SpriteExists(inst->sprite_index) || room == nullptr ||
        room->physicsWorldObject == nullptr)
        return;
    CPhysicsWorld* world = room->physicsWorldObject;
    const float s = world->pixelToMetre;
    if (type->physicsVertexCount <= 0 || type->physicsVertices == nullptr) {
        g_DebugConsole.Output("Physics data with no vertices found, ignoring\n");
        return;
    }
    CPhysicsFixture* fixture = PhysicsFixture_Create();
    const float* v = type->physicsVertices;
    float offsetX = 0, offsetY = 0;
    // Deletes the fixture on each way out: the error returns below as well as the normal end,
    // after CreateBody has used it.
    struct FixtureScope {
        CPhysicsFixture* f;
        ~FixtureScope() { PhysicsFixture_Delete(f->id); }
    } scope{fixture};
    switch (type->collisionShape) {
    case 0: {
        // The radius is v[2], the first float of the second vertex, so one vertex is not enough.
        if (type->physicsVertexCount < 2) {
            Error_Raise("Corrupt shape data for %s\n", type->name ? type->name : "");
            return;
        }
        // One radius cannot follow two scales, so they must agree within 0.0001. Scales 2 and 2
        // pass; 1 and -1 differ by 2 and raise the error.
        const float d = inst->image_xscale - inst->image_yscale;
        if (d >= 0.0001f || d <= -0.0001f) {
            Error_Raise("Image scale for physics object using circle collision should not vary across axes: %s\n",
                        type->name ? type->name : "");
            return;
        }
        PhysicsFixture_SetCircleShape(fixture, s * v[2] * inst->image_xscale);
        // Unlike the radius, the offset is not multiplied by s: v[0] = 16 at scale 2 gives -32.
        offsetX = -v[0] * inst->image_xscale;
        offsetY = -v[1] * inst->image_xscale;
        break;
    }
    case 1:
    case 2: {
        PhysicsFixture_SetPolygonShape(fixture);
        const int32_t n = type->physicsVertexCount;
        const bool mirrored = inst->image_xscale * inst->image_yscale < 0;
        for (int32_t k = 0; k < n; ++k) {
            // Mirroring one axis reverses the winding, so the points go in backwards to restore
            // it: four points are added as 3, 2, 1, 0. Mirroring both axes gives a positive
            // product and keeps the order.
            const int32_t i = mirrored ? n - 1 - k : k;
            PhysicsFixture_AddPoint(fixture, s * v[2 * i] * inst->image_xscale, s * v[2 * i + 1] * inst->image_yscale);
        }
        break;
    }
    default: break;
    }
    fixture->linearDamping = type->linearDamping;
    fixture->angularDamping = type->angularDamping;
    fixture->sensor = type->sensor;
    fixture->collisionGroup = type->collisionGroup & 0xFFFF;
    fixture->density = type->density;
    fixture->restitution = type->restitution;
    fixture->friction = type->friction;
    fixture->awake = type->awake;
    if (type->kinematic) fixture->kinematic = true;
    world->CreateBody(fixture, inst, offsetX, offsetY, true);
}

void PhysicsBody_DropForInstance(CInstance* inst, CRoom* room) {
    if (inst->physicsBody == nullptr) return;
    if (room && room->physicsWorldObject)
        room->physicsWorldObject->DestroyBody(inst->physicsBody);
    else
        CPhysicsObject_Destroy(inst->physicsBody);
    delete inst->physicsBody;
    // Cleared so that a second call returns at once instead of deleting twice.
    inst->physicsBody = nullptr;
}

void WorldPhysicsHooks_Install() {
    WorldPhysicsHooks& h = g_WorldPhysicsHooks;
    h.createWorld = CreateWorld;
    h.copyWorld = CopyWorld;
    h.deleteWorld = DeleteWorld;
    h.createBody = PhysicsBody_CreateForInstance;
    h.dropBody = PhysicsBody_DropForInstance;
}
