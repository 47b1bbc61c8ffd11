/*
 * Keeps the table of cameras, gives them their ids and builds the matrices they draw with.
 * Creation puts a camera into a free slot whose number becomes its id; lookups go through a cached
 * slot, then the cameras of the room's views, then the whole table. Changed matrices go through
 * two setters that also renew the inverses, the combined matrix and the orthographic flag, and
 * Camera_Apply rebuilds a dirty camera before handing its matrices to the render hooks. Loading
 * has to run between Camera_LoadBegin and Camera_LoadEnd, since the latter sets the slot from
 * which later cameras are placed and room cameras are cleared.
 */
#include "rooms/cameras/CCamera.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "instances/CInstance.h"
#include "rooms/CRoom.h"
#include "rooms/cameras/CameraRender.h"
#include "script/Error.h"
#include "script/GC.h"
#include "script/MathEpsilon.h"

CameraManager g_CameraManager;
// Stays -1 until Camera_LoadBegin has made the default camera; -1 never matches a registered
// camera.
int32_t g_DefaultCameraId = -1;
uint64_t g_Camera2DViewBuilds = 0;
CameraRenderHooks g_CameraRenderHooks;
uint32_t g_CameraFrameStamp = 0;

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

void Identity(Matrix* m) { Matrix_Identity(m); }

void RaiseAllocation(size_t bytes) {
    Error_Raise("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(bytes));
}

// The table with `capacity` slots, the new ones null.
bool GrowTable(int32_t capacity) {
    CameraManager& m = g_CameraManager;
    const size_t bytes = sizeof(CCamera*) * size_t(capacity);
    // The result goes into a local first: when realloc fails, the old table is still valid and
    // m.cameras still points at it.
    auto* table = static_cast<CCamera**>(std::realloc(m.cameras, bytes));
    if (!table) {
        RaiseAllocation(bytes);
        return false;
    }
    // Before the first allocation the capacity already holds the starting size although no slot
    // exists, so the clearing starts at 0 then and otherwise at the first added slot.
    for (int32_t i = m.cameras ? m.capacity : 0; i < capacity; ++i)
        table[i] = nullptr;
    m.cameras = table;
    m.capacity = capacity;
    return true;
}

bool EnsureTable() { return g_CameraManager.cameras || GrowTable(g_CameraManager.capacity); }

// Register a camera in the first free slot at or above the search floor.
void Register(CCamera* camera) {
    // On failure the camera's id is left as it was, and Camera_Create takes a negative id as the
    // sign that registering failed.
    CameraManager& m = g_CameraManager;
    if (!EnsureTable())
        return;
    for (int32_t s = m.firstSearchSlot; s < m.capacity; ++s)
        if (!m.cameras[s]) {
            m.cameras[s] = camera;
            camera->id = s;
            m.cachedIndex = s;
            return;
        }
    // The floor may lie above the capacity once the table was emptied; grow until a slot at the floor exists.
    int32_t c = m.capacity;
    // With a capacity of 32 and a floor of 70 the size goes from 64 to 128, the first doubling
    // that has a slot 70.
    int32_t capacity = m.capacity * 2;
    while (capacity <= m.firstSearchSlot)
        capacity *= 2;
    if (!GrowTable(capacity))
        return;
    // The loop found no free slot from the floor up, so the first added slot is free; a floor
    // above it is used instead.
    if (c < m.firstSearchSlot)
        c = m.firstSearchSlot;
    m.cameras[c] = camera;
    camera->id = c;
    m.cachedIndex = c;
}

// Has to follow each change of the view or projection matrix. The inverse of the changed matrix
// itself is renewed by the caller.
void Derive(CCamera* c) {
    Matrix_Multiply(&c->viewProjMat, &c->viewMat, &c->projMat);
    c->invViewProjMat = c->viewProjMat;
    Matrix_Inverse(&c->invViewProjMat);
    Camera_UpdateOrthoFlag(c);
}

// Stores a script value with the holder as the write barrier's container.
void StoreScript(CCamera* camera, RValue* field, const RValue* value, const char* name) {
    // A value that fails the check is dropped, unless errors are being suppressed, in which case
    // it is stored all the same.
    if (!Camera_CheckScriptValue(value, name) && !g_ErrorSuppress)
        return;
    // The camera is not an object the collector knows, so a struct it refers to needs a holder
    // that is. The holder is made when the first struct is stored and then stays until the camera
    // is destroyed.
    if (RValue_GetKind(value) == RVK_Struct && !camera->scriptHolder) {
        camera->scriptHolder = new (std::nothrow) CameraScriptHolder(camera);
        if (!camera->scriptHolder) {
            RaiseAllocation(sizeof(CameraScriptHolder));
            return;
        }
        // As a root the holder is marked in each collection, and its Mark carries on to the three
        // script values.
        GCRoots_Add(camera->scriptHolder);
    }
    GCContainerScope scope(camera->scriptHolder);
    RValue_Assign(field, value);
    if (camera->scriptHolder && RValue_GetKind(field) == RVK_Struct && field->obj)
        GC_WriteBarrier(camera->scriptHolder, field->obj);
}

// Numbers refer to nothing that is collected and are passed over.
void MarkScriptValue(const RValue* v) {
    const uint32_t kind = RValue_GetKind(v);
    if ((kind == RVK_Struct || kind == RVK_Accessor) && v->obj)
        GC_MarkGray(v->obj, false);
    else if (kind == RVK_Array)
        GC_MarkHeldValue(v);
}

}  // namespace

// ---- the script holder ----

CameraScriptHolder::CameraScriptHolder(CCamera* c) : camera(c) {}

bool CameraScriptHolder::Mark(bool forced) {
    if (!ScriptObject::Mark(forced))
        return false;
    // The destructor of the camera clears this pointer, and the holder may still be marked after
    // that.
    if (camera) {
        MarkScriptValue(&camera->beginScript);
        MarkScriptValue(&camera->endScript);
        MarkScriptValue(&camera->updateScript);
    }
    return true;
}

// ---- the camera ----

void CCamera::Init() {
    scriptHolder = nullptr;
    Identity(&projMat);
    Identity(&viewMat);
    Identity(&viewProjMat);
    Identity(&invProjMat);
    Identity(&invViewMat);
    Identity(&invViewProjMat);
    viewX = viewY = viewWidth = viewHeight = 0;
    speedX = speedY = borderX = borderY = angle = 0;
    target = -1;
    id = -1;
    beginScript = endScript = updateScript = RValue_Real(-1);
    isOrthographic = 1;
    dirty = 0;
    roomOwned = 0;
    keepWithRoom = 0;
}

// The holder is cut loose and unrooted instead of deleted, which leaves its memory to the
// collector. Its back pointer is cleared first so that it cannot reach the freed camera.
CCamera::~CCamera() {
    if (scriptHolder) {
        scriptHolder->camera = nullptr;
        ScriptObject_Unroot(scriptHolder);
        scriptHolder = nullptr;
    }
    RValue_Free(&beginScript);
    RValue_Free(&endScript);
    RValue_Free(&updateScript);
    beginScript = endScript = updateScript = RValue_Undefined();
}

// ---- the manager ----

CCamera* Camera_Create() {
    CCamera* camera = new (std::nothrow) CCamera();
    if (!camera) {
        RaiseAllocation(sizeof(CCamera));
        return nullptr;
    }
    Register(camera);
    if (camera->id < 0) {
        delete camera;
        return nullptr;
    }
    return camera;
}

int32_t Camera_FindIndex(int32_t id) {
    const CameraManager& m = g_CameraManager;
    if (id == -1 || !m.cameras)
        return -1;
    // The cached slot is tested in full, as it may have been emptied or taken by another camera
    // since. Only when it fails is the table scanned, and a hit there becomes the new cached slot.
    if (m.cachedIndex != -1 && m.cachedIndex < m.capacity && m.cameras[m.cachedIndex] &&
        m.cameras[m.cachedIndex]->id == id)
        return m.cachedIndex;
    for (int32_t s = 0; s < m.capacity; ++s)
        if (m.cameras[s] && m.cameras[s]->id == id) {
            g_CameraManager.cachedIndex = s;
            return s;
        }
    return -1;
}

CCamera* Camera_Find(int32_t id) {
    const CameraManager& m = g_CameraManager;
    if (m.cameras && m.cachedIndex != -1 && m.cachedIndex < m.capacity && m.cameras[m.cachedIndex] &&
        m.cameras[m.cachedIndex]->id == id)
        return m.cameras[m.cachedIndex];
    // The cameras of the current views are tried before the table, which spares a scan when
    // several views are drawn in turn.
    for (CCamera* c : m.viewCameras)
        if (c && c->id == id)
            return c;
    if (id == -1)
        return nullptr;
    const int32_t s = Camera_FindIndex(id);
    return s < 0 ? nullptr : m.cameras[s];
}

// Clears every pointer the manager holds to the camera along with the camera itself. The hook is
// called while the camera still exists and is given its id.
void Camera_Destroy(int32_t id) {
    CameraManager& m = g_CameraManager;
    const int32_t s = Camera_FindIndex(id);
    if (s < 0)
        return;
    CCamera* camera = m.cameras[s];
    if (m.activeCamera == camera)
        m.activeCamera = nullptr;
    if (m.fallbackCamera == camera)
        m.fallbackCamera = nullptr;
    if (g_CameraRenderHooks.cameraDestroyed)
        g_CameraRenderHooks.cameraDestroyed(camera->id);
    delete camera;
    m.cameras[s] = nullptr;
    if (m.cachedIndex == s)
        m.cachedIndex = -1;
    for (CCamera*& c : m.viewCameras)
        if (c == camera)
            c = nullptr;
    // The slot has to be empty by now, so that a view still naming this id finds nothing and gets
    // null.
    Room_RefreshViewCameras();
}

// Puts a camera back under a given id, which is also its slot, and destroys one that already holds
// it. An id of -1 asks for any free slot; other negative ids are ignored.
void Camera_Restore(CCamera* camera, int32_t id) {
    CameraManager& m = g_CameraManager;
    if (!camera)
        return;
    if (id == -1) {
        Register(camera);
        return;
    }
    if (id < 0)
        return;
    if (!EnsureTable())
        return;
    // The table doubles when that is enough and otherwise ends 16 above the id: from 32 slots, id
    // 40 gives 64 and id 100 gives 116.
    if (id >= m.capacity && !GrowTable(id < m.capacity * 2 ? m.capacity * 2 : id + 16))
        return;
    if (m.cameras[id])
        Camera_Destroy(id);
    m.cameras[id] = camera;
    camera->id = id;
}

// Deletes the cameras but keeps the table and its capacity for the next load. The hook for
// destroyed cameras is not called here.
void Camera_FreeAll() {
    CameraManager& m = g_CameraManager;
    if (m.cameras)
        for (int32_t s = 0; s < m.capacity; ++s)
            if (m.cameras[s]) {
                delete m.cameras[s];
                m.cameras[s] = nullptr;
            }
    m.activeCamera = nullptr;
    m.scriptInstance = nullptr;
    m.cachedIndex = -1;
    m.fallbackCamera = nullptr;
    for (CCamera*& c : m.viewCameras)
        c = nullptr;
}

void Camera_LoadBegin() {
    Camera_FreeAll();
    Camera_ClearViewCache();
    // With the floor at 0 and the table empty, the default camera is the first to register and
    // takes slot 0.
    g_CameraManager.firstSearchSlot = 0;
    CCamera* c = Camera_Create();
    g_DefaultCameraId = c ? c->id : -1;
}

void Camera_LoadEnd() {
    // The cached slot is that of the camera last registered or found. When loading filled slots 0
    // to 4, the floor becomes 4 and the next camera goes to slot 5. The walks that clear room
    // cameras also start at the floor and leave the slots below alone.
    if (g_CameraManager.cachedIndex >= 0)
        g_CameraManager.firstSearchSlot = g_CameraManager.cachedIndex;
}

void Room_RefreshViewCameras() {
    CameraManager& m = g_CameraManager;
    CRoom* room = Room_Current();
    if (!room)
        return;
    const int32_t d = Camera_FindIndex(g_DefaultCameraId);
    // Entry 0 is the default camera and entries 1 to 8 belong to views 0 to 7, hence the k + 1
    // below.
    m.viewCameras[0] = d < 0 ? nullptr : m.cameras[d];
    for (int32_t k = 0; k < 8; ++k) {
        const CView* v = room->views[k];
        const int32_t s = v && v->cameraID != -1 ? Camera_FindIndex(v->cameraID) : -1;
        m.viewCameras[k + 1] = s < 0 ? nullptr : m.cameras[s];
    }
}

int32_t Camera_GetId(const CCamera* camera) { return camera ? camera->id : -1; }

// ---- matrices ----

void Camera_SetViewMat(CCamera* c, const float m[16]) {
    if (!c)
        return;
    std::memcpy(c->viewMat.m, m, sizeof c->viewMat.m);
    c->invViewMat = c->viewMat;
    Matrix_Inverse(&c->invViewMat);
    Derive(c);
}

void Camera_SetProjMat(CCamera* c, const float m[16]) {
    if (!c)
        return;
    std::memcpy(c->projMat.m, m, sizeof c->projMat.m);
    c->invProjMat = c->projMat;
    Matrix_Inverse(&c->invProjMat);
    Derive(c);
}

// The tested entries are those that would let depth change x, y or w, or let x and y change each
// other or the depth. A perspective projection from Camera_Build2DPerspective has p(2, 3) = 1 and
// so fails at the first test.
void Camera_UpdateOrthoFlag(CCamera* c) {
    const Matrix& p = c->projMat;
    const Matrix& v = c->viewMat;
    // A NaN fails "== 0" and so counts as non-zero.
    c->isOrthographic = p(2, 3) == 0 && p(1, 0) == 0 && p(2, 0) == 0 && p(0, 1) == 0 && p(2, 1) == 0 &&
                        p(0, 2) == 0 && p(1, 2) == 0 && v(0, 2) == 0 && v(1, 2) == 0;
}

namespace {
void LookAt(Matrix* out, const CCamera* c, float cx, float cy, float eyeZ) {
    const float a = -c->angle * kDegreesToRadians;
    // The eye stands straight over the point it looks at, so the view runs along z and the angle
    // only turns the up vector. Angle 0 gives up (0, 1, 0), and 90 gives about (-1, 0, 0).
    const Vector3 eye{cx, cy, eyeZ}, at{cx, cy, 0}, up{std::sin(a), std::cos(a), 0};
    Matrix_LookAt(out, &eye, &at, &up);
}
}  // namespace

void Camera_Build2DOrtho(CCamera* c, float cx, float cy) {
    Matrix v, p;
    LookAt(&v, c, cx, cy, -16000.0f);
    Matrix_Ortho(&p, c->viewWidth, c->viewHeight, 0.0f, 32000.0f);
    Camera_SetViewMat(c, v.m);
    Camera_SetProjMat(c, p.m);
    // The matrices now match the view fields, so Camera_Apply need not rebuild them.
    c->dirty = 0;
}

// The eye stands one view width away from depth 0, where the factor 2 makes half the width land
// exactly on the edge: 2 * 320 / 640 = 1. Things at depth 0 thus keep the size they have under the
// orthographic camera.
void Camera_Build2DPerspective(CCamera* c, float cx, float cy) {
    Matrix v, p;
    LookAt(&v, c, cx, cy, -c->viewWidth);
    // A view of 640 by 480 gives -0.75. A height of 0, or 0 by 0 with its NaN, gets the identity
    // projection, since 2 / r below would have no usable value.
    const float r = -c->viewHeight / c->viewWidth;
    if (r == 0 || std::isnan(r)) {
        Matrix_Identity(&p);
    } else {
        std::memset(p.m, 0, sizeof p.m);
        p(0, 0) = 2;
        p(1, 1) = 2 / r;
        // These two terms set a near distance of 1 and a far distance of 32000, mapped to depths 0
        // and 1.
        p(2, 2) = 32000.0f / 31999.0f;
        p(2, 3) = 1;
        p(3, 2) = -32000.0f / 31999.0f;
    }
    Camera_SetViewMat(c, v.m);
    Camera_SetProjMat(c, p.m);
    c->dirty = 0;
}

// The kind of projection is read from the matrix in place, so a perspective camera stays one. The
// values are built anew from the view fields, which replaces matrices set by hand.
void Camera_RebuildMatrices(CCamera* c) {
    const float cx = c->viewX + c->viewWidth * 0.5f, cy = c->viewY + c->viewHeight * 0.5f;
    if (c->projMat(2, 3) == 0)
        Camera_Build2DOrtho(c, cx, cy);
    else
        Camera_Build2DPerspective(c, cx, cy);
}

void Camera_CopyMatrices(CCamera* d, const CCamera* s) {
    d->projMat = s->projMat;
    d->viewMat = s->viewMat;
    d->viewProjMat = s->viewProjMat;
    d->invProjMat = s->invProjMat;
    d->invViewMat = s->invViewMat;
    d->invViewProjMat = s->invViewProjMat;
    d->viewX = s->viewX;
    d->viewY = s->viewY;
    d->viewWidth = s->viewWidth;
    d->viewHeight = s->viewHeight;
    d->angle = s->angle;
}

void Camera_Apply(CCamera* c) {
    if (!c)
        return;
    if (c->dirty)
        Camera_RebuildMatrices(c);
    const CameraRenderHooks& h = g_CameraRenderHooks;
    if (h.extractView)
        h.extractView(&c->viewMat, &c->projMat, &c->invViewMat, &c->invViewProjMat);
    // The copy has its y output negated for the device, while the camera's own matrix and the one
    // given to extractView stay unflipped.
    Matrix flipped = c->projMat;
    for (int r = 0; r < 4; ++r)
        flipped(r, 1) = -flipped(r, 1);
    if (h.deviceExists && h.deviceExists() && h.setMatrix) {
        // What is batched so far has to go out before the matrices change, or it would be drawn
        // with the new ones.
        if (h.flush)
            h.flush();
        h.setMatrix(0, &c->viewMat);
        h.setMatrix(1, &flipped);
    }
}

// ---- room start and end ----

void Camera_SetUpForView(CCamera* c, float x, float y, float w, float h, int32_t hspeed, int32_t vspeed,
                         int32_t hborder, int32_t vborder, int32_t object) {
    if (!c)
        return;
    c->viewX = x;
    c->viewY = y;
    c->viewWidth = w;
    c->viewHeight = h;
    c->speedX = float(hspeed);
    c->speedY = float(vspeed);
    c->borderX = float(hborder);
    c->borderY = float(vborder);
    c->angle = 0;
    c->target = object;
    Camera_Build2DOrtho(c, x + w * 0.5f, y + h * 0.5f);
}

CCamera* Camera_CreateCopy(const CCamera* s) {
    if (!s)
        return nullptr;
    CCamera* c = Camera_Create();
    if (!c)
        return nullptr;
    Camera_CopySettings(c, s);
    // Marks the copy for removal by Camera_RoomEnd, unless the source's keepWithRoom was set.
    c->roomOwned = 1;
    c->keepWithRoom = s->keepWithRoom;
    return c;
}

void Camera_CopySettings(CCamera* c, const CCamera* s) {
    if (!c || !s || c == s)
        return;
    c->viewX = s->viewX;
    c->viewY = s->viewY;
    c->viewWidth = s->viewWidth;
    c->viewHeight = s->viewHeight;
    c->speedX = s->speedX;
    c->speedY = s->speedY;
    c->borderX = s->borderX;
    c->borderY = s->borderY;
    c->angle = s->angle;
    c->target = s->target;
    // The scripts go through their setters, so the copy gets a holder of its own for structs; the
    // matrix setters likewise renew the inverses and the flag. The id and the ownership marks are
    // not copied.
    Camera_SetBeginScript(c, &s->beginScript);
    Camera_SetEndScript(c, &s->endScript);
    Camera_SetUpdateScript(c, &s->updateScript);
    Camera_SetViewMat(c, s->viewMat.m);
    Camera_SetProjMat(c, s->projMat.m);
    // The matrices stand as the source's do: rebuilt before use when the source's were still to be.
    c->dirty = s->dirty;
}

void Camera_SetKeepWithRoom(CCamera* c, bool keep) {
    if (c)
        c->keepWithRoom = keep ? 1 : 0;
}

void Camera_RoomEnd() {
    CameraManager& m = g_CameraManager;
    m.scriptInstance = nullptr;
    if (m.cameras)
        for (int32_t s = m.firstSearchSlot; s < m.capacity; ++s) {
            CCamera* c = m.cameras[s];
            if (c && c->roomOwned && !c->keepWithRoom)
                Camera_Destroy(c->id);
        }
    // This has to come after the loop, because each Camera_Destroy fills the view cameras again
    // from the room.
    for (CCamera*& c : m.viewCameras)
        c = nullptr;
}

// The pointer is only compared and never followed, so it may belong to a camera already destroyed.
// An id of -1 stands for an unregistered camera and counts as remaining.
bool Camera_Remains(const CCamera* camera, int32_t id) { return id == -1 || Camera_Find(id) == camera; }

// Unlike Camera_RoomEnd, this also takes the cameras marked keepWithRoom.
void Camera_DestroyRoomOwned() {
    CameraManager& m = g_CameraManager;
    if (m.cameras)
        for (int32_t s = m.firstSearchSlot; s < m.capacity; ++s)
            if (CCamera* c = m.cameras[s]; c && c->roomOwned)
                Camera_Destroy(c->id);
}

void Camera_RoomStart(CInstance* scriptSelf) {
    g_CameraManager.scriptInstance = scriptSelf;
    Room_RefreshViewCameras();
}

CCamera* Camera_GetActive() { return g_CameraManager.activeCamera; }
void Camera_SetActive(CCamera* camera) { g_CameraManager.activeCamera = camera; }
// No camera counts as orthographic.
bool Camera_IsOrthographic(const CCamera* c) { return !c || c->isOrthographic; }

bool Camera_GetView(const CCamera* c, float* x, float* y, float* w, float* h, float* angle, float view[16],
                    float projection[16]) {
    // Without a camera the outputs are left untouched, so the caller has to look at the result
    // before using them.
    if (!c)
        return false;
    *x = c->viewX;
    *y = c->viewY;
    *w = c->viewWidth;
    *h = c->viewHeight;
    *angle = c->angle;
    std::memcpy(view, c->viewMat.m, sizeof c->viewMat.m);
    std::memcpy(projection, c->projMat.m, sizeof c->projMat.m);
    return true;
}

// The three script setters need a camera that is not null; the name is passed on to the check of
// the value.
void Camera_SetBeginScript(CCamera* c, const RValue* v) { StoreScript(c, &c->beginScript, v, "camera_set_begin_script"); }
void Camera_SetEndScript(CCamera* c, const RValue* v) { StoreScript(c, &c->endScript, v, "camera_set_end_script"); }
void Camera_SetUpdateScript(CCamera* c, const RValue* v) {
    StoreScript(c, &c->updateScript, v, "camera_set_update_script");
}
