/*
 * Builds the view matrix for GUI drawing, and the mapping back from window pixels, out of the
 * window size, the application surface and the GUI settings. Draw_ResetToWindow sets the viewport
 * and projection, then Gui_ApplyMatrices gets both matrices through Gui_GetBounds and
 * Gui_ComputeMatrices. Gui_ApplyMatrices is the step here that stores g_WindowToGUI, which
 * GUI_FromWindow reads, so a changed GUI size affects converted points only after the next apply.
 */
#include "rooms/GUISpace.h"

#include <cmath>
#include <cstring>

#include "core/Matrix.h"
#include "rooms/RoomDraw.h"
#include "rooms/cameras/CameraRender.h"

float g_WindowToGUI[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
int32_t g_GUIWidth = -1, g_GUIHeight = -1;
bool g_GUISizeInUse = false;
bool g_GUIMaximise = false;
float g_GUIScaleX = 1, g_GUIScaleY = 1, g_GUIOffsetX = kGUIOffsetUnset, g_GUIOffsetY = kGUIOffsetUnset;

namespace {

void WindowSize(int32_t* w, int32_t* h) {
    *w = *h = 0;
    if (g_CameraRenderHooks.windowSize)
        g_CameraRenderHooks.windowSize(w, h);
    // One missing dimension discards both. The fallback is at least 1, so a GUI size taken from
    // the window is never a zero divisor.
    if (*w <= 0 || *h <= 0) {
        *w = g_AppSurfaceState.width > 0 ? g_AppSurfaceState.width : 1;
        *h = g_AppSurfaceState.height > 0 ? g_AppSurfaceState.height : 1;
    }
}

bool SurfaceExists() {
    const int32_t id = g_AppSurfaceState.id;
    return id != kNoAppSurface && g_CameraRenderHooks.surfaceExists && g_CameraRenderHooks.surfaceExists(id);
}

}  // namespace

void GUI_FromWindow(float x, float y, float* guiX, float* guiY) {
    const float (&m)[4][4] = g_WindowToGUI;
    *guiX = x * m[0][0] + y * m[1][0] + m[3][0];
    *guiY = x * m[0][1] + y * m[1][1] + m[3][1];
}

void Gui_ComputeMatrices(Matrix* view, Matrix* inverse, float* scaleX, float* scaleY, float* offsetX,
                         float* offsetY) {
    Matrix_Identity(view);
    Matrix_Identity(inverse);
    int32_t ww, wh;
    WindowSize(&ww, &wh);
    const AppSurfaceState& a = g_AppSurfaceState;
    const bool surface = SurfaceExists();
    // Each axis picks its own source: the set size, else the surface's, else the window's. A GUI
    // width of 640 shown 1280 pixels wide gives sx = 2.
    const float gw = float(g_GUIWidth != -1 ? g_GUIWidth : surface ? a.width : ww);
    const float gh = float(g_GUIHeight != -1 ? g_GUIHeight : surface ? a.height : wh);
    float dispW = float(ww), dispH = float(wh);
    const bool keep = g_CameraRenderHooks.keepAspect && g_CameraRenderHooks.keepAspect();
    if (keep && a.inUseThisFrame && a.width > 0 && a.height > 0) {
        float r[4];
        AppSurface_FitRect(float(a.width), float(a.height), true, 0, 0, float(ww), float(wh), r);
        // The edges are rounded before subtracting, so the size is a distance between whole
        // pixels: edges 10.4 and 20.6 give 21 - 10 = 11.
        const float left = std::nearbyint(r[0]), top = std::nearbyint(r[1]);
        dispW = std::nearbyint(r[0] + r[2]) - left;
        dispH = std::nearbyint(r[1] + r[3]) - top;
    }
    float sx, sy, ox, oy;
    if (g_GUIMaximise) {
        // View space has its origin at the window's centre, so half the window is taken off: a
        // width of 801 gives -400 before any offset given.
        ox = -std::floor(float(ww) * 0.5f) + (g_GUIOffsetX != kGUIOffsetUnset ? g_GUIOffsetX : 0);
        oy = -std::floor(float(wh) * 0.5f) + (g_GUIOffsetY != kGUIOffsetUnset ? g_GUIOffsetY : 0);
        sx = g_GUIScaleX;
        sy = g_GUIScaleY;
    } else {
        ox = -(dispW * 0.5f);
        oy = -(dispH * 0.5f);
        sx = dispW / gw;
        sy = dispH / gh;
    }
    Matrix& v = *view;
    for (int r = 0; r < 4; ++r) {
        v(r, 0) *= sx;
        v(r, 1) *= sy;
    }
    v(3, 0) += ox;
    v(3, 1) += oy;
    v(3, 2) += 16000;
    Matrix& i = *inverse;
    // The inverse is written out directly as x' = (x - ww / 2 - ox) / sx. With a 1280 window
    // showing 960 pixels, ox is -480 and window x 160, the left edge of the picture, gives 0.
    i(0, 0) = 1 / sx;
    i(1, 1) = 1 / sy;
    i(3, 0) = -(float(ww) * 0.5f + ox) / sx;
    i(3, 1) = -(float(wh) * 0.5f + oy) / sy;
    i(3, 2) -= 1;
    *scaleX = sx;
    *scaleY = sy;
    *offsetX = ox;
    *offsetY = oy;
}

void Gui_GetBounds(float rect[4], Matrix* view, Matrix* inverse) {
    Matrix v, i;
    float sx, sy, ox, oy;
    Gui_ComputeMatrices(&v, &i, &sx, &sy, &ox, &oy);
    if (view)
        *view = v;
    if (inverse)
        *inverse = i;
    int32_t ww, wh;
    WindowSize(&ww, &wh);
    const float hw = float(ww) * 0.5f, hh = float(wh) * 0.5f;
    // Rounded outward, so GUI units that are only partly visible stay inside the bounds.
    rect[0] = std::floor((-hw - ox) / sx);
    rect[1] = std::floor((-hh - oy) / sy);
    rect[2] = std::ceil((hw - ox) / sx);
    rect[3] = std::ceil((hh - oy) / sy);
}

void Gui_ApplyMatrices() {
    Matrix view, inverse;
    float rect[4];
    Gui_GetBounds(rect, &view, &inverse);
    std::memcpy(g_WindowToGUI, inverse.m, sizeof g_WindowToGUI);
    const CameraRenderHooks& h = g_CameraRenderHooks;
    // The flush comes before the matrix change. Without a device the window-to-GUI matrix and the
    // cull rectangle are still updated.
    if (h.deviceExists && h.deviceExists() && h.setMatrix) {
        if (h.flush)
            h.flush();
        h.setMatrix(0, &view);
    }
    if (h.cullRect)
        std::memcpy(h.cullRect, rect, sizeof rect);
}

void Draw_ResetToWindow() {
    int32_t ww, wh;
    WindowSize(&ww, &wh);
    const CameraRenderHooks& h = g_CameraRenderHooks;
    if (h.setViewport)
        h.setViewport(0, 0, ww, wh);
    Matrix p;
    Matrix_Ortho(&p, float(ww), -float(wh), 1.0f, 32000.0f);
    if (h.deviceExists && h.deviceExists() && h.setMatrix) {
        if (h.flush)
            h.flush();
        h.setMatrix(1, &p);
    }
    Gui_ApplyMatrices();
}
