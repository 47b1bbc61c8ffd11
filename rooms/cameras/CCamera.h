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
