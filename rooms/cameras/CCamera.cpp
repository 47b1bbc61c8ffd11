#include "rooms/cameras/CCamera.h"

// The camera manager is not built yet: no camera can be made, so views keep camera id -1.
CCamera* Camera_Create() { return nullptr; }
CCamera* Camera_Find(int32_t) { return nullptr; }
int32_t Camera_GetId(const CCamera*) { return -1; }
void Camera_SetUpForView(CCamera*, float, float, float, float, int32_t, int32_t, int32_t, int32_t, int32_t) {}
CCamera* Camera_CreateCopy(const CCamera*) { return nullptr; }
void Camera_SetKeepWithRoom(CCamera*, bool) {}
void Camera_RoomEnd() {}
void Camera_RoomStart() {}
CCamera* Camera_GetActive() { return nullptr; }
bool Camera_IsOrthographic(const CCamera*) { return true; }
bool Camera_GetView(const CCamera*, float*, float*, float*, float*, float*, float*, float*) { return false; }
void Camera_SetViewMat(CCamera*, const float*) {}
void Camera_SetProjMat(CCamera*, const float*) {}
void Camera_Apply(CCamera*) {}
void Camera_Build2DView(float, float, float, float, float, CCamera*) {}
// Without cameras there is no default or fallback camera to apply the view to: nothing is applied and no camera
// becomes current, which callers see through Camera_GetActive.
CCamera* Camera_ApplyCurrentView(float, float, float, float, float) { return nullptr; }
