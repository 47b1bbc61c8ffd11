#pragma once
// Instance queries of the collision system: the instances of a script target that contain a point or that an
// instance would meet when placed somewhere, the count of a target's instances, and an instance's collision
// domain (which of the three spatial trees it lives in).
//
//   CInstance* hit = Collision_InstancePosition(x, y, Instance_CollisionDomain(self), target, nullptr);
//   Collision_InstancePlace(self, x, y, target, list);   // every instance self would meet is added to list
#include <cstdint>

class CInstance;
class DSList;
struct RValue;

// 2 when flag bit 26 is set, else 1 when bit 25 is set, else 0; 0 for a null instance.
int32_t Instance_CollisionDomain(const CInstance* instance);

// The active instances of the target (InstanceIterator rules) in that domain whose shape contains the point,
// precisely tested. Without a collection the first hit is returned; with one every hit is added to it (as a
// pointer value) and the first hit is returned. Null when nothing contains the point.
CInstance* Collision_InstancePosition(float x, float y, int32_t domain, int32_t target, DSList* collection);
// The active instances of the target, other than self, that self would meet when placed at (x, y).
CInstance* Collision_InstancePlace(CInstance* self, float x, float y, int32_t target, DSList* collection);
// The ref of the first instance or tilemap that self would meet at (x, y); the target value may be an array of
// targets, a tilemap ref, an instance or object ref or a number. The no-instance ref when nothing is met.
uint64_t Collision_PlaceTarget(CInstance* self, float x, float y, const RValue* target);

// The active instances a target names: an object and its descendants (those pending an object change or an
// activation included), every instance of the room for -3, 1 or 0 for an instance id.
int32_t Instance_CountObject(int32_t target);
