/*
 * Turns a view rectangle and angle into camera matrices, and a camera's matrices back into the
 * corners of its view. Orthographic cameras go through a cache of 16 views stamped with the frame
 * counter, so a repeated rectangle copies matrices instead of building them, while other cameras
 * get new perspective matrices on each call. Camera_ApplyCurrentView chooses the camera, builds
 * its view and makes it the active one.
 */
#include "rooms/cameras/CameraView.h"

#include <cmath>

#include "rooms/cameras/CCamera.h"
#include "rooms/cameras/CameraRender.h"
#include "script/MathEpsilon.h"

namespace {

constexpr float kDegreesToRadians = 0.017453292f;

// The matrices built for recent orthographic 2-D views, keyed by their rectangle and angle.
struct BuiltView {
    CCamera camera;
    // -1 marks an empty slot; otherwise the frame in which the view was last built or reused.
    int32_t stamp = -1;
};
BuiltView g_BuiltViews[16];

bool Near(float a, float b) { return std::fabs(double(a) - double(b)) <= g_VMEpsilon; }

}  // namespace

// Only the stamps are reset. The old matrices stay in their slots but are no longer matched.
void Camera_ClearViewCache() {
    for (BuiltView& b : g_BuiltViews)
        b.stamp = -1;
}

void Camera_Build2DView(float x, float y, float w, float h, float angle, CCamera* camera) {
    if (!camera)
        return;
    if (camera->isOrthographic) {
        for (BuiltView& b : g_BuiltViews) {
            const CCamera& e = b.camera;
            if (b.stamp != -1 && Near(e.viewX, x) && Near(e.viewY, y) && Near(e.viewWidth, w) &&
                Near(e.viewHeight, h) && Near(e.angle, angle)) {
                // Renewing the stamp on a hit keeps views in use from being the oldest when a slot
                // is needed.
                b.stamp = int32_t(g_CameraFrameStamp);
                Camera_CopyMatrices(camera, &e);
                Camera_Apply(camera);
                return;
            }
        }
        camera->viewX = x;
        camera->viewY = y;
        camera->viewWidth = w;
        camera->viewHeight = h;
        camera->angle = angle;
        Camera_Build2DOrtho(camera, x + w * 0.5f, y + h * 0.5f);
        ++g_Camera2DViewBuilds;
        Camera_Apply(camera);
        BuiltView* slot = nullptr;
        for (BuiltView& b : g_BuiltViews)
            if (b.stamp == -1) {
                slot = &b;
                break;
            }
        // With every slot taken, the one with the lowest stamp is replaced, and among equal stamps
        // the first.
        if (!slot) {
            slot = &g_BuiltViews[0];
            for (BuiltView& b : g_BuiltViews)
                if (b.stamp < slot->stamp)
                    slot = &b;
        }
        Camera_CopyMatrices(&slot->camera, camera);
        slot->stamp = int32_t(g_CameraFrameStamp);
        return;
    }
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    const float a = -angle * kDegreesToRadians;
    // The eye stands w away from the plane z = 0. A near slice 1 wide and h / w high at distance 1
    // grows to w by h there, so a 640 by 360 view covers 640 by 360 room units on that plane.
    // Angle 0 gives the up vector (0, 1, 0).
    const Vector3 eye{cx, cy, -w}, at{cx, cy, 0}, up{std::sin(a), std::cos(a), 0};
    Matrix v, p;
    Matrix_LookAt(&v, &eye, &at, &up);
    Matrix_Perspective(&p, w / w, -(h / w), 1.0f, 32000.0f);
    Camera_SetViewMat(camera, v.m);
    Camera_SetProjMat(camera, p.m);
    Camera_Apply(camera);
    if (g_CameraRenderHooks.recordView)
        g_CameraRenderHooks.recordView(x, y, w, h, angle);
}

// Uses the default camera, or a fallback created on first need and kept in the manager. The camera
// that was active before is returned, so the caller can put it back.
CCamera* Camera_ApplyCurrentView(float x, float y, float w, float h, float angle) {
    CameraManager& m = g_CameraManager;
    CCamera* before = m.activeCamera;
    CCamera* camera = Camera_Find(g_DefaultCameraId);
    if (!camera) {
        if (!m.fallbackCamera)
            m.fallbackCamera = Camera_Create();
        camera = m.fallbackCamera;
    }
    if (!camera)
        return before;
    Camera_Build2DView(x, y, w, h, angle, camera);
    m.activeCamera = Camera_Find(camera->id);
    return before;
}

bool Camera_GetViewCorners(CCamera* camera, float corners[8]) {
    if (!camera)
        return false;
    // The update can run the camera's script and destroy the camera; the corners are then left
    // unwritten.
    if (camera->dirty && !Camera_Update(camera))
        return false;
    static const float clip[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    const Matrix& m = camera->invViewProjMat;
    for (int i = 0; i < 4; ++i) {
        const float cx = clip[i][0], cy = clip[i][1];
        // Multiplies the row vector (cx, cy, 0, 1) by the matrix; with z at 0, row 2 drops out. A
        // zero w is replaced by 1 to avoid dividing by zero.
        const float w = cx * m(0, 3) + cy * m(1, 3) + m(3, 3);
        const float d = w != 0 ? w : 1.0f;
        corners[2 * i] = (cx * m(0, 0) + cy * m(1, 0) + m(3, 0)) / d;
        corners[2 * i + 1] = (cx * m(0, 1) + cy * m(1, 1) + m(3, 1)) / d;
    }
    return true;
}
