#pragma once
// What the instances and the rooms ask of the physics system above them, filled at start-up (game/GameHooks.h):
// a room's world made, copied and deleted, and an instance's body made from its object type and destroyed. A null
// entry does nothing (and makes no world).
#include <cstdint>

class CInstance;
class CPhysicsWorld;
class CRoom;

struct WorldPhysicsHooks {
    // A world of the scale (pixels to metres) stepping at the game speed, with the gravity.
    CPhysicsWorld* (*createWorld)(float pixelsToMetres, int32_t gameSpeed, float gravityX, float gravityY);
    CPhysicsWorld* (*copyWorld)(const CPhysicsWorld* world);
    void (*deleteWorld)(CPhysicsWorld* world);
    // The instance's body in the room's world from its object type's physics settings (none without a world).
    void (*createBody)(CInstance* instance, CRoom* room);
    // Destroys the instance's body (in the room's world when the room has one) and releases its physics object.
    void (*dropBody)(CInstance* instance, CRoom* room);
};
extern WorldPhysicsHooks g_WorldPhysicsHooks;

inline CPhysicsWorld* PhysicsWorld_Create(float pixelsToMetres, int32_t gameSpeed, float gravityX, float gravityY) {
    return g_WorldPhysicsHooks.createWorld ? g_WorldPhysicsHooks.createWorld(pixelsToMetres, gameSpeed, gravityX, gravityY)
                                      : nullptr;
}
inline CPhysicsWorld* PhysicsWorld_Copy(const CPhysicsWorld* world) {
    return g_WorldPhysicsHooks.copyWorld ? g_WorldPhysicsHooks.copyWorld(world) : nullptr;
}
inline void PhysicsWorld_Delete(CPhysicsWorld* world) {
    if (world && g_WorldPhysicsHooks.deleteWorld) g_WorldPhysicsHooks.deleteWorld(world);
}
