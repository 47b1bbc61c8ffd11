/*
 * Gives the script built-ins one common signature, so they can all be called in the same way: args
 * holds the argc arguments, self and other are the instances in scope, and the answer goes into
 * result. Handlers that only move self or set its motion, such as F_MoveRandom and F_MotionSet,
 * leave result untouched, so a caller that reads it must give it a value first.
 * Instance_BBoxDistance is the exception, a plain C++ function that distance_to_object builds on.
 */
#pragma once
// The motion, path, motion-planning, collision and point-in-shape built-ins.
#include <cstdint>

// Forward declarations are enough here because these types appear only as references and pointers.
struct RValue;
class CInstance;

// Arguments: horizontal and vertical snap. Does nothing when there is no current room.
void F_MoveRandom(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Arguments: x and y. Result is 1 or 0, as for the other place tests.
void F_PlaceFree(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes x and y, and optionally a target. This handler looks at argc, so the count must be exactly
// 3 for the target to be used.
void F_PlaceEmpty(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Arguments: x, y and target. May overwrite args[2], so a caller must not reuse that slot
// afterwards expecting the original value.
void F_PlaceMeeting(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Result is 0 when self is not an instance.
void F_PlaceSnapped(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveSnap(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Arguments: x, y and speed. Sets the motion only; the position is not changed by this call.
void F_MoveTowardsPoint(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The contact and outside moves take a direction in degrees and a maximum distance, and raise an
// error when self is not an instance. The Solid pair asks Collision_PlaceFree, the All pair
// Collision_PlaceEmpty.
void F_MoveContactSolid(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveContactAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveOutsideSolid(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveOutsideAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Arguments: dx, dy and target, then optionally the iterations, a slide direction (x, y) and
// limits on x and y. An optional argument passed as undefined takes its default. Result is an
// array of the instances met.
void F_MoveAndCollide(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The single argument is a bool handed on to Motion_Bounce; the Solid and All forms differ only in
// the last flag.
void F_MoveBounceSolid(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MoveBounceAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Arguments: wrap horizontally, wrap vertically, and the margin outside the room.
void F_MoveWrap(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Arguments: direction in degrees, then speed. Replaces the current motion, whereas F_MotionAdd
// hands the same pair to Instance_AddMotion.
void F_MotionSet(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MotionAdd(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Measured from self's bounding box, not from its origin. Result is 0 when self is not an
// instance.
void F_DistanceToPoint(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Result is the smallest box gap among the matching instances, or 1,000,000 when there is none or
// self is not an instance.
void F_DistanceToObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Arguments: path, speed, end action and the absolute flag. Raises an error for a path index
// outside the table.
void F_PathStart(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// Takes no arguments, and raises an error when self is not an instance.
void F_PathEnd(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpLinearStep(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpLinearPath(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpLinearStepObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpLinearPathObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpPotentialSettings(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpPotentialStep(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpPotentialPath(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpPotentialStepObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpPotentialPathObject(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridCreate(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridDestroy(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridClearAll(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridClearCell(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridClearRectangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridAddCell(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridGetCell(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridAddRectangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridAddInstances(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridPath(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridDraw(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_MpGridToDsGrid(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionPoint(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionPointList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionRectangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionRectangleList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionCircle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionCircleList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionEllipse(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionEllipseList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionLine(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_CollisionLineList(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PointInRectangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PointInTriangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_PointInCircle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RectangleInRectangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RectangleInTriangle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_RectangleInCircle(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The gap between two bounding boxes; 1,000,000 when the instance is null, is self, or does not take part.
float Instance_BBoxDistance(CInstance* instance, CInstance* self);
