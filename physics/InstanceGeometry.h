#pragma once
// Instance geometry: the lazily computed bounding box (flag 0x8), direction and speed coupled with hspeed and
// vspeed, motion along a path, the sprite and image state, image animation, and the collision tests of one
// instance against a point, a rectangle, an ellipse, a line and another instance.
//
//   Instance_SetPosition(inst, 10, 20);           // marks the box out of date
//   float l, t, r, b;
//   Instance_GetBBox(inst, &l, &t, &r, &b);       // recomputed now
//   inst->speed = 3; Instance_ComputeHVSpeed(inst);
#include <cstdint>

#include "instances/InstanceImage.h"

class CInstance;

// Geometry_WholePixel and Instance_GetImageIndex: instances/InstanceImage.h.

void Compute_BoundingBox(CInstance* instance, bool updateTree);
// The box, recomputed first (with the tree update) when out of date.
void Instance_GetBBox(CInstance* instance, float* left, float* top, float* right, float* bottom);
// Brings the box up to date before a collision test.
void Instance_PrepareCollision(CInstance* instance);

// direction and speed from hspeed and vspeed (snapped to whole values within 0.0001).
void Instance_ComputeDirectionSpeed(CInstance* instance);
// hspeed and vspeed from direction and speed (snapped likewise).
void Instance_ComputeHVSpeed(CInstance* instance);
void Instance_SetDirection(CInstance* instance, float degrees);
// motion_add: the vector (direction degrees, speed) added to hspeed and vspeed.
void Instance_AddMotion(CInstance* instance, float direction, float speed);
void Instance_SetPosition(CInstance* instance, float x, float y);

void Instance_PathStart(CInstance* instance, int32_t pathIndex, float speed, float scale, float orientation,
                        bool relative, int32_t endAction);
// One step along the instance's path; true when the path's end was reached this step.
bool Instance_PathMotion(CInstance* instance);

// Friction, gravity, path motion (End Of Path unless the instance was created after the stamp) and position plus
// speed: the motion of one instance in the step.
void Instance_Move(CInstance* instance, int64_t stamp);
// One step of image animation of an instance whose sprite has no sequence; Animation End on a wrap.
void Instance_Animate(CInstance* instance);

float Instance_GetImageNumber(CInstance* instance);
void Instance_SetImageXScale(CInstance* instance, float value);
void Instance_SetImageYScale(CInstance* instance, float value);
void Instance_SetImageAngle(CInstance* instance, float value);
void Instance_UpdateSimpleDrawFlag(CInstance* instance);

// Whether the instance's shape contains the point.
bool Instance_CollisionPoint(CInstance* instance, float x, float y, bool precise);
bool Instance_CollisionRectangle(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
// The ellipse in the bounding rectangle (x1, y1, x2, y2).
bool Instance_CollisionEllipse(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Instance_CollisionLine(CInstance* instance, float x1, float y1, float x2, float y2, bool precise);
bool Collision_Instance(CInstance* a, CInstance* b, bool updateBoxes);

// Oriented quads: four corners (x0, y0, ..., x3, y3).
struct Quad {
    float p[8];
};
void Instance_GetOrientedBox(CInstance* instance, Quad* out);
bool Quad_OverlapsQuad(const Quad& a, const Quad& b);
bool Quad_ContainsPoint(const Quad& q, float x, float y);
bool Quad_OverlapsEllipse(const Quad& q, float x1, float y1, float x2, float y2);
bool Quad_OverlapsLine(const Quad& q, float x1, float y1, float x2, float y2);
