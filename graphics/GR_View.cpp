/*
 * Keeps g_View in step with the camera from two directions: GR_SetView starts from a rectangle and
 * an angle and builds the matrices, while GR_ExtractViewFromMatrices recovers the rectangle and
 * angle from matrices. Both store their result through Record, which also refreshes the visible
 * area.
 */
#include "graphics/GR_View.h"

#include <algorithm>
#include <cmath>

#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "core/Matrix.h"
#include "rooms/CRoom.h"

GR_ViewState g_View;

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
// The eye sits this far in front of the room plane, and the projection reaches this far.
constexpr float kEyeDistance = -16000.0f;
// With the eye at -16000 and the near plane at 1, depths from -15999 to 16000 are in range.
constexpr float kFar = 32000.0f;
constexpr float kTwoPi = 6.28318530718f;

void Record(float x, float y, float width, float height, float angle) {
    g_View.x = x;
    g_View.y = y;
    g_View.width = width;
    g_View.height = height;
    g_View.angle = angle;
    GR_SetViewCullRect(x, y, width, height, angle);
}

float Length(float a, float b, float c) {
    const float squared = a * a + b * b + c * c;
    return squared > 0 ? std::sqrt(squared) : 0.0f;
}

}  // namespace

void GR_SetViewCullRect(float x, float y, float width, float height, float angle) {
    float* v = g_View.visible;
    // An unrotated view keeps its own rectangle, widened by just under one unit on each side.
    if (std::fabs(angle) < 0.001f) {
        v[0] = x - 0.999f;
        v[1] = y - 0.999f;
        v[2] = x + width + 0.999f;
        v[3] = y + height + 0.999f;
        return;
    }
    // A rotated view gets the upright box around it, about the same centre. At 90 degrees a 640 x
    // 480 view at 0, 0 gives w = 480 and h = 640, so the area is 80, -80, 560, 560.
    const float a = angle * kDegreesToRadians;
    const float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
    const float w = c * width + s * height, h = s * width + c * height;
    v[0] = x + (width - w) / 2;
    v[2] = x + (width + w) / 2;
    v[1] = y + (height - h) / 2;
    v[3] = y + (height + h) / 2;
}

void GR_SetView(float x, float y, float width, float height, float angle) {
    Record(x, y, width, height, angle);
    // Without a device the view is still recorded, so code reading g_View works.
    if (!GR_D3D_Device) return;
    const float a = angle * kDegreesToRadians;
    // Eye and target share the view's centre, so tilting the up vector turns the view about its
    // middle.
    const Vector3 eye = {x + width / 2, y + height / 2, kEyeDistance};
    const Vector3 at = {x + width / 2, y + height / 2, 0};
    const Vector3 up = {std::sin(-a), std::cos(-a), 0};
    Matrix view, projection;
    Matrix_LookAt(&view, &eye, &at, &up);
    // The negative height flips clip y, so larger room y lies lower on the screen.
    Matrix_Ortho(&projection, width, -height, 1.0f, kFar);
    GR_D3D_SetMatrix(kMatrix_View, &view);
    GR_D3D_SetMatrix(kMatrix_Projection, &projection);
}

void GR_ExtractViewFromMatrices(const Matrix* view, const Matrix* projection, const Matrix* inverseView,
                                const Matrix* inverseViewProjection) {
    // Element (2, 3) of a perspective projection is 1: it carries depth into w.
    if ((*projection)(2, 3) != 0.0f) {
        const CRoom* room = Room_Current();
        Record(0, 0, room ? float(room->width) : 1.0f, room ? float(room->height) : 1.0f, 0);
        return;
    }
    Matrix invView, invViewProjection;
    if (!inverseView) {
        // Matrix_Inverse works in place, so the caller's matrix is copied first.
        invView = *view;
        Matrix_Inverse(&invView);
        inverseView = &invView;
    }
    if (!inverseViewProjection) {
        Matrix_Multiply(&invViewProjection, view, projection);
        Matrix_Inverse(&invViewProjection);
        inverseViewProjection = &invViewProjection;
    }
    // The room-space spans of clip x and clip y from -1 to 1, and the view's centre from the inverse view.
    const Matrix& m = *inverseViewProjection;
    const float width = Length(2 * m(0, 0), 2 * m(0, 1), 2 * m(0, 2));
    const float height = Length(2 * m(1, 0), 2 * m(1, 1), 2 * m(1, 2));
    const float x = (*inverseView)(3, 0) - width / 2, y = (*inverseView)(3, 1) - height / 2;
    // Rounding can push the ratio slightly past 1, outside the domain of acos.
    float a = std::acos(std::clamp(2 * m(1, 1) / height, -1.0f, 1.0f));
    // acos covers only half a turn; the sign of the other component selects the second half, so 90
    // degrees becomes 270.
    if (2 * m(1, 0) / height < 0) a = kTwoPi - a;
    Record(x, y, width, height, a / kTwoPi * 360.0f);
}
