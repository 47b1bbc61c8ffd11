#pragma once
// Instance queries of the collision system: which instance of a target meets a point, rectangle, ellipse or line,
// covers a point, or would be met by self placed elsewhere; whether a position is empty of all or of solid
// instances; the count of a target's instances; an instance's collision domain (its tree); snapping and bouncing.
// Targets are numbered as the instance iterator numbers them (-3 all, 100000 and up an instance id, else an
// object index with its descendants; other negatives match nothing). Without a list a core returns the first
// instance found; with one every instance found is appended (as a pointer value) and the result is null, except
// where a form says otherwise. Coordinates that are NaN or infinite meet nothing.
//
//   CInstance* hit = Collision_Rectangle(self, 0, 0, 32, 32, Instance_CollisionDomain(self), -3, true, true, nullptr);
//   Collision_InstancePlace(self, x, y, target, list);   // every instance self would meet is added to list
#include <cstdint>

class CInstance;
class DSList;
struct RValue;

// 2 when flag bit 26 is set, else 1 when bit 25 is set, else 0; 0 for a null instance.
int32_t Instance_CollisionDomain(const CInstance* instance);

CInstance* Collision_Point(CInstance* self, float x, float y, int32_t target, bool precise, bool notme, DSList* list);
CInstance* Collision_Rectangle(CInstance* self, float x1, float y1, float x2, float y2, int32_t treeIndex,
                               int32_t target, bool precise, bool notme, DSList* list);
// The ellipse inscribed in the rectangle.
CInstance* Collision_Ellipse(CInstance* self, float x1, float y1, float x2, float y2, int32_t target, bool precise,
                             bool notme, DSList* list);
CInstance* Collision_Line(CInstance* self, float x1, float y1, float x2, float y2, int32_t treeIndex, int32_t target,
                          bool precise, bool notme, DSList* list);
// Always precise, no notme.
CInstance* Collision_InstancePosition(float x, float y, int32_t domain, int32_t target, DSList* collection);
// The instances of the target, other than self, that self would meet at (x, y).
CInstance* Collision_InstancePlace(CInstance* self, float x, float y, int32_t target, DSList* collection);
// Whether self at (x, y) meets no other instance / no other solid instance.
bool Collision_PlaceEmpty(CInstance* self, float x, float y);
bool Collision_PlaceFree(CInstance* self, float x, float y);
// The ref of the first instance or tilemap that self would meet at (x, y); the target value may be an array of
// targets, a tilemap ref, an instance or object ref or a number. The no-instance ref when nothing is met.
uint64_t Collision_PlaceTarget(CInstance* self, float x, float y, const RValue* target);
// The ref that Collision_PlaceTarget gives for nothing met.
uint64_t Collision_NoInstanceRef();

// The active instances a target names: an object and its descendants (those pending an object change or an
// activation included), every instance of the room for -3, 1 or 0 for an instance id.
int32_t Instance_CountObject(int32_t target);

// move_snap: the position rounded (halves to even) to multiples of the snaps greater than 0.
void Motion_Snap(CInstance* self, int32_t hsnap, int32_t vsnap);
// move_bounce_solid / move_bounce_all.
void Motion_Bounce(CInstance* self, bool advanced, bool againstAll);
