/*
 * Defines the three hook tables zeroed, so every entry starts null.
 */
#include "instances/InstanceHooks.h"

#include "instances/CollisionHooks.h"
#include "instances/WorldPhysicsHooks.h"

InstanceHooks g_InstanceHooks = {};
CollisionTreeHooks g_CollisionTreeHooks = {};
WorldPhysicsHooks g_WorldPhysicsHooks = {};
