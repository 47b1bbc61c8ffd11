#include "graphics/GR_View.h"

#include <cmath>

#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/StateManagerM.h"

GR_ViewState g_View;

namespace {
constexpr float kDegreesToRadians = 0.017453292f;
// The eye sits this far in front of the room plane, and the projection reaches this far.
constexpr float kEyeDistance = -16000.0f;
constexpr float kFar = 32000.0f;
}  // namespace

void GR_SetViewCullRect(float x, float y, float width, float height, float angle) {
    float* v = g_View.visible;
    if (std::fabs(angle) < 0.001f) {
        v[0] = x - 0.999f;
        v[1] = y - 0.999f;
        v[2] = x + width + 0.999f;
        v[3] = y + height + 0.999f;
        return;
    }
    const float a = angle * kDegreesToRadians;
    const float s = std::fabs(std::sin(a)), c = std::fabs(std::cos(a));
    const float w = c * width + s * height, h = s * width + c * height;
    v[0] = x + (width - w) / 2;
    v[2] = x + (width + w) / 2;
    v[1] = y + (height - h) / 2;
    v[3] = y + (height + h) / 2;
}

void GR_SetView(float x, float y, float width, float height, float angle) {
    g_View.x = x;
    g_View.y = y;
    g_View.width = width;
    g_View.height = height;
    g_View.angle = angle;
    GR_SetViewCullRect(x, y, width, height, angle);
    if (!GR_D3D_Device) return;
    const float a = angle * kDegreesToRadians;
    const Vector3 eye = {x + width / 2, y + height / 2, kEyeDistance};
    const Vector3 at = {x + width / 2, y + height / 2, 0};
    const Vector3 up = {std::sin(-a), std::cos(-a), 0};
    Matrix view, projection;
    Matrix_LookAt(&view, &eye, &at, &up);
    Matrix_Ortho(&projection, width, -height, 1.0f, kFar);
    GR_D3D_SetMatrix(kMatrix_View, &view);
    GR_D3D_SetMatrix(kMatrix_Projection, &projection);
}
