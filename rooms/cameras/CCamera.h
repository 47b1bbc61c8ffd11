#pragma once
// Cameras of the views, as room start and end use them.
#include <cstdint>

class CCamera;

// Makes a camera in the first free slot; null when no camera can be made.
CCamera* Camera_Create();
// The camera with that id, or null.
CCamera* Camera_Find(int32_t id);
// The camera's id.
int32_t Camera_GetId(const CCamera* camera);
// Sets a new camera up for a room view: view rectangle, follow speeds, borders, angle 0, followed object,
// and the 2-D orthographic view centred on the rectangle.
void Camera_SetUpForView(CCamera* camera, float x, float y, float w, float h, int32_t hspeed, int32_t vspeed,
                         int32_t hborder, int32_t vborder, int32_t object);
// A new camera copied from another (rectangle, speeds, borders, angle, target, scripts, matrices), marked as
// made by the room; null when none can be made.
CCamera* Camera_CreateCopy(const CCamera* source);
// Room end: the view's camera keeps with the room when the room is persistent.
void Camera_SetKeepWithRoom(CCamera* camera, bool keep);
// Destroys the room-made cameras that do not keep with their room, clears the view-camera cache and forgets
// the script-self instance.
void Camera_RoomEnd();
// Room start: makes the script-self instance when missing and refreshes the view-camera cache.
void Camera_RoomStart();
// The current camera (the camera of the view being drawn), or null outside view drawing.
CCamera* Camera_GetActive();
// True when the camera's projection is a plain 2-D orthographic one.
bool Camera_IsOrthographic(const CCamera* camera);

// What the surface targets use: the view rectangle, angle and the two matrices (16 floats each, as stored in the
// camera) of a camera, false for null; storing a matrix (the derived ones recomputed); making a camera current
// with its matrices pushed to the renderer; the 2-D view of a rectangle and an angle in degrees built for a camera
// (nothing for null) or for the camera of the view being drawn (the default camera, else a fallback camera). The
// last returns the camera that was current before.
bool Camera_GetView(const CCamera* camera, float* x, float* y, float* width, float* height, float* angle,
                    float view[16], float projection[16]);
void Camera_SetViewMat(CCamera* camera, const float matrix[16]);
void Camera_SetProjMat(CCamera* camera, const float matrix[16]);
void Camera_Apply(CCamera* camera);
void Camera_Build2DView(float x, float y, float width, float height, float angle, CCamera* camera);
CCamera* Camera_ApplyCurrentView(float x, float y, float width, float height, float angle);
