#pragma once
// The physics side of the instances and rooms, which reach it through instances/WorldPhysicsHooks.h: a room's world
// made, copied and deleted, and an instance's body made from its object type's physics settings and destroyed.
//
//   WorldPhysicsHooks_Install();   // start-up (GameHooks_Install)
class CInstance;
class CRoom;

// The body of an instance of a physics object type in the room's world (nothing without a world, a type that uses
// physics or a sprite); shape errors are raised as script errors.
void PhysicsBody_CreateForInstance(CInstance* instance, CRoom* room);
// Destroys the body (in the room's world when the room has one) and releases the physics object.
void PhysicsBody_DropForInstance(CInstance* instance, CRoom* room);

// Fills g_WorldPhysicsHooks.
void WorldPhysicsHooks_Install();
