#pragma once
// Cameras and the camera manager: one table of cameras by id (the slot), the camera of the view being drawn, the
// nine view-camera entries (the default camera, then the cameras of views 0..7 of the current room) and a fallback
// camera for drawing outside views. Matrices are row-major, applied to row vectors, left-handed; the stored 2-D
// projection keeps room y and clip y growing together, and the flip the renderer needs is made when applied.
//
//   CCamera* c = Camera_Create();                 // a new camera in the first free slot at or above the floor
//   c->viewWidth = 320; c->viewHeight = 240; c->dirty = 1;
//   Camera_Apply(c);                              // rebuilt (dirty) and handed to the renderer
#include <cstdint>

#include "core/Matrix.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "script/ScriptProxy.h"

class CCamera;
class CInstance;
class CRoom;

// Keeps the structs and methods a camera's script values hold alive for the collector while the camera exists.
class CameraScriptHolder : public ScriptProxy {
  public:
    CCamera* camera;
    explicit CameraScriptHolder(CCamera* camera);
    bool Mark(bool forced) override;
};

class CCamera {
  public:
    CameraScriptHolder* scriptHolder = nullptr;
    Matrix projMat, viewMat, viewProjMat, invProjMat, invViewMat, invViewProjMat;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float speedX = 0, speedY = 0;
    float borderX = 0, borderY = 0;
    float angle = 0;
    int32_t target = -1;
    int32_t id = -1;
    RValue beginScript, endScript, updateScript;
    uint8_t isOrthographic = 1;
    uint8_t dirty = 0;
    uint8_t roomOwned = 0;
    uint8_t keepWithRoom = 0;

    CCamera() { Init(); }
    ~CCamera();
    CCamera(const CCamera&) = delete;
    CCamera& operator=(const CCamera&) = delete;
    void Init();
};

struct CameraManager {
    CCamera* activeCamera = nullptr;
    CInstance* scriptInstance = nullptr;
    CCamera** cameras = nullptr;
    CCamera* viewCameras[9] = {};
    int32_t capacity = 1;
    int32_t firstSearchSlot = 0;
    int32_t cachedIndex = -1;
    CCamera* fallbackCamera = nullptr;
};
extern CameraManager g_CameraManager;
// The id of the default camera (made at data load, changed by camera_set_default); -1 none.
extern int32_t g_DefaultCameraId;

// Makes a registered camera in the first free slot at or above firstSearchSlot (the table doubles when full).
CCamera* Camera_Create();
// Destroys the camera with that id; an unknown id does nothing.
void Camera_Destroy(int32_t id);
// The camera with that id, or null (-1 always null).
CCamera* Camera_Find(int32_t id);
// Whether a camera that had the id before one of its scripts ran is still there (a script may destroy its own
// camera); a camera outside the table (id -1) always is.
bool Camera_Remains(const CCamera* camera, int32_t id);
int32_t Camera_FindIndex(int32_t id);
// Registers a camera read from a saved game under its saved id (-1: a free slot).
void Camera_Restore(CCamera* camera, int32_t id);
// Frees every camera; the capacity and search floor stay.
void Camera_FreeAll();
// Data load: every camera goes, then a new default camera is made.
void Camera_LoadBegin();
// After the rooms' template cameras: cameras made later never take a lower slot.
void Camera_LoadEnd();
// Refills the view-camera entries from the current room.
void Room_RefreshViewCameras();
// The camera's id.
int32_t Camera_GetId(const CCamera* camera);

void Camera_SetViewMat(CCamera* camera, const float matrix[16]);
void Camera_SetProjMat(CCamera* camera, const float matrix[16]);
void Camera_UpdateOrthoFlag(CCamera* camera);
void Camera_Build2DOrtho(CCamera* camera, float cx, float cy);
void Camera_Build2DPerspective(CCamera* camera, float cx, float cy);
void Camera_RebuildMatrices(CCamera* camera);
void Camera_CopyMatrices(CCamera* destination, const CCamera* source);
// Makes the camera's matrices current in the renderer (rebuilding first when dirty); the active camera stays.
void Camera_Apply(CCamera* camera);

// Sets a new camera up for a room view: view rectangle, follow speeds, borders, angle 0, followed object,
// and the 2-D orthographic view centred on the rectangle.
void Camera_SetUpForView(CCamera* camera, float x, float y, float w, float h, int32_t hspeed, int32_t vspeed,
                         int32_t hborder, int32_t vborder, int32_t object);
// A new camera copied from another (rectangle, speeds, borders, angle, target, scripts, matrices), marked as
// made by the room; null when none can be made.
CCamera* Camera_CreateCopy(const CCamera* source);
// Gives a camera another's rectangle, speeds, borders, angle, target, scripts and matrices; its id and flags stay.
void Camera_CopySettings(CCamera* camera, const CCamera* source);
// Room end: the view's camera keeps with the room when the room is persistent.
void Camera_SetKeepWithRoom(CCamera* camera, bool keep);
// Destroys the room-made cameras that do not keep with their room, clears the view-camera entries and forgets
// the script-self instance.
void Camera_RoomEnd();
// The run ends (game restart): every kept room goes, and with it the cameras made for its views.
void Camera_DestroyRoomOwned();
// Room start: the instance camera scripts run with as self and other, and the view-camera entries refreshed.
void Camera_RoomStart(CInstance* scriptSelf);
// The current camera (the camera of the view being drawn), or null outside view drawing.
CCamera* Camera_GetActive();
void Camera_SetActive(CCamera* camera);
// True when the camera's projection is a plain 2-D orthographic one.
bool Camera_IsOrthographic(const CCamera* camera);

// Following and the three scripts.
// Runs the update script or follows the target, then rebuilds dirty matrices; false when the update script destroyed
// the camera, which is then used no further.
bool Camera_Update(CCamera* camera);
// One follow move towards the point (the followed instance's position, whole numbers) inside the room (none: no
// clamp at the far edges), the matrices rebuilt around the new view.
void Camera_FollowPoint(CCamera* camera, float x, float y, const CRoom* room);
// Runs the script a value names (self and other the script instance); false when it names none.
bool Camera_RunScript(CCamera* camera, const RValue* value);
// Raises "<name> :: invalid script reference" unless the value is a number, a script handle or a method; the
// result tells whether it was accepted.
bool Camera_CheckScriptValue(const RValue* value, const char* name);
void Camera_SetBeginScript(CCamera* camera, const RValue* value);
void Camera_SetEndScript(CCamera* camera, const RValue* value);
void Camera_SetUpdateScript(CCamera* camera, const RValue* value);

// What the surface targets use: the view rectangle, angle and the two matrices (16 floats each, as stored in the
// camera) of a camera, false for null; the 2-D view of a rectangle and an angle in degrees built for a camera
// (nothing for null) or for the camera of the view being drawn (the default camera, else a fallback camera). The
// last returns the camera that was current before.
bool Camera_GetView(const CCamera* camera, float* x, float* y, float* width, float* height, float* angle,
                    float view[16], float projection[16]);
void Camera_Build2DView(float x, float y, float width, float height, float angle, CCamera* camera);
CCamera* Camera_ApplyCurrentView(float x, float y, float width, float height, float angle);
// Empties the built-view cache (data load, tests).
void Camera_ClearViewCache();
// Counts the orthographic builds Camera_Build2DView made (the cache misses), for tests.
extern uint64_t g_Camera2DViewBuilds;
