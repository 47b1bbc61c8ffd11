/*
 * Converts between window pixels and room coordinates through the view ports and their cameras.
 * Measure finds the window size and the bars around the picture, PortPoint turns a window point
 * into port units, and WindowToRoom takes it on through the camera's inverse matrix. The views are
 * looked up in g_ViewSnapshots, so a result reflects the snapshot's port and camera. Without an
 * eligible view, the mouse position is scaled straight from window to room.
 */
#include "rooms/MouseRoomPosition.h"

#include <cmath>
#include <cstdint>

#include "rooms/CRoom.h"
#include "rooms/RoomDraw.h"
#include "rooms/cameras/CCamera.h"
#include "rooms/cameras/CameraRender.h"

int32_t g_ViewCurrent = 0;

namespace {

// Toward zero; a value outside the int32 range (or NaN, from a zero-sized port or surface) saturates or gives 0.
int32_t TruncI(float f) {
    if (std::isnan(f))
        return 0;
    // Casting a float outside the int32 range is undefined in C++. This bound is the largest float
    // below 2^31.
    if (f >= 2147483520.0f)
        return INT32_MAX;
    if (f <= -2147483648.0f)
        return INT32_MIN;
    return int32_t(f);
}

// The offsets are the bars left by keeping the aspect ratio; at most one of them is non-zero.
struct Geometry {
    int32_t ww, wh;  // the window as room drawing sizes it
    int32_t W, H;    // the window record's size
    int32_t offX, offY;
};

Geometry Measure() {
    Geometry g{0, 0, 0, 0, 0, 0};
    const CameraRenderHooks& h = g_CameraRenderHooks;
    if (h.windowSize)
        h.windowSize(&g.ww, &g.wh);
    if (h.windowRecordSize)
        h.windowRecordSize(&g.W, &g.H);
    // The record's size is replaced as a pair, so width and height come from the same source.
    if (g.W <= 0 || g.H <= 0) {
        g.W = g.ww;
        g.H = g.wh;
    }
    const AppSurfaceState& a = g_AppSurfaceState;
    if (h.keepAspect && h.keepAspect() && a.inUseThisFrame && a.width > 0 && a.height > 0) {
        const float aspect = float(a.width) / float(a.height);
        // The window is taller than the surface's shape, so the bars lie above and below: an
        // 800x600 window with a 1600x900 surface shows 450 rows and offY is 75.
        if (float(g.wh) > float(g.ww) / aspect)
            g.offY = TruncI(std::nearbyint((float(g.wh) - float(a.height) / float(a.width) * float(g.ww)) * 0.5f));
        else
            g.offX = TruncI(std::nearbyint((float(g.ww) - aspect * float(g.wh)) * 0.5f));
    }
    return g;
}

// Removes the bars, scales to surface pixels and divides by the port scale. In that 800x600
// window, with a port scale of 1, the point (400, 75) becomes (800, 0).
void PortPoint(const Geometry& g, int32_t wx, int32_t wy, float* px, float* py) {
    const AppSurfaceState& a = g_AppSurfaceState;
    // Without a window size (no display) the window is taken as the application surface.
    const float w = g.W - 2 * g.offX > 0 ? float(g.W - 2 * g.offX) : float(a.width);
    const float h = g.H - 2 * g.offY > 0 ? float(g.H - 2 * g.offY) : float(a.height);
    const float sx = (float(a.width) / w) / g_PortScale.x;
    const float sy = (float(a.height) / h) / g_PortScale.y;
    *px = std::trunc(float(wx - g.offX) * sx);
    *py = std::trunc(float(wy - g.offY) * sy);
}

// The view must be in the snapshot and still visible in the room. One that draws to a surface of
// its own has no place in the window and is left out.
bool Eligible(const CRoom* room, int32_t i) {
    if (!g_ViewSnapshots[i].inUse || !room)
        return false;
    const CView* v = room->views[i];
    return v && v->visible && v->surfaceId == -1;
}

// The right and bottom edges are excluded, so a point on the border of two adjoining ports belongs
// to just one.
bool InPort(const ViewSnapshot& s, float px, float py) {
    return px >= s.portX && px < s.portX + s.portW && py >= s.portY && py < s.portY + s.portH;
}

bool AnyEligible(const CRoom* room) {
    for (int32_t i = 0; i < 8; ++i)
        if (Eligible(room, i))
            return true;
    return false;
}

// Leaves the outputs untouched for a bad slot or an empty port. Without a camera they hold the
// position relative to the port.
void WindowToRoom(const Geometry& g, int32_t slot, int32_t wx, int32_t wy, int32_t* outX, int32_t* outY,
                  bool useCamera) {
    if (slot < 0 || slot > 7)
        return;
    const ViewSnapshot& s = g_ViewSnapshots[slot];
    if (!s.inUse || s.portW == 0 || s.portH == 0)
        return;
    float px, py;
    PortPoint(g, wx, wy, &px, &py);
    *outX = TruncI(px) - TruncI(s.portX);
    *outY = TruncI(py) - TruncI(s.portY);
    if (!useCamera)
        return;
    CCamera* c = Camera_Find(s.cameraId);
    if (!c)
        return;
    // The inverse matrix is read just below, so pending camera changes must be worked in first.
    if (c->dirty)
        Camera_RebuildMatrices(c);
    // Maps the port onto -1 to 1: x 160 in a port 640 wide gives -0.5.
    const float nx = 2 * (float(*outX) / s.portW) - 1, ny = 2 * (float(*outY) / s.portH) - 1;
    const Matrix& m = c->invViewProjMat;
    *outX = TruncI(m(0, 0) * nx + m(1, 0) * ny + m(3, 0) + 0.5f);
    *outY = TruncI(m(0, 1) * nx + m(1, 1) * ny + m(3, 1) + 0.5f);
}

}  // namespace

// The coordinates are passed by value, so writing the outputs into the same variables does not
// disturb the input.
void Mouse_GetRoomPosition(int32_t* x, int32_t* y) { Mouse_GetRoomPosition(*x, *y, x, y, true); }

void Mouse_GetRoomPosition(int32_t wx, int32_t wy, int32_t* outX, int32_t* outY, bool useCamera) {
    const Geometry g = Measure();
    const CRoom* room = Room_Current();
    if (room && AnyEligible(room)) {
        float px, py;
        PortPoint(g, wx, wy, &px, &py);
        // Higher views win where ports overlap. Each eligible view writes its result before the
        // port test, so a point outside every port keeps the one written last, from the lowest
        // eligible view whose port is not empty.
        for (int32_t i = 7; i >= 0; --i) {
            if (!Eligible(room, i))
                continue;
            WindowToRoom(g, i, wx, wy, outX, outY, useCamera);
            if (InPort(g_ViewSnapshots[i], px, py))
                return;
        }
        return;
    }
    // With no room or no usable window size there is nothing to scale by, so only the bars are
    // taken off.
    if (!room || g.W - 2 * g.offX <= 0 || g.H - 2 * g.offY <= 0) {
        *outX = TruncI(float(wx - g.offX));
        *outY = TruncI(float(wy - g.offY));
        return;
    }
    *outX = TruncI(float(wx - g.offX) * (float(room->width) / float(g.W - 2 * g.offX)));
    *outY = TruncI(float(wy - g.offY) * (float(room->height) / float(g.H - 2 * g.offY)));
}

int32_t View_FindAtWindowPoint(int32_t wx, int32_t wy) {
    const CRoom* room = Room_Current();
    if (!room || !AnyEligible(room))
        return -1;
    const Geometry g = Measure();
    float px, py;
    PortPoint(g, wx, wy, &px, &py);
    for (int32_t i = 7; i >= 0; --i)
        if (Eligible(room, i) && InPort(g_ViewSnapshots[i], px, py))
            return i;
    return -1;
}

void View_WindowToRoom(int32_t view, int32_t wx, int32_t wy, int32_t* outX, int32_t* outY, bool useCamera) {
    WindowToRoom(Measure(), view, wx, wy, outX, outY, useCamera);
}

void View_RoomToWindow(float x, float y, int32_t* outX, int32_t* outY) {
    *outX = TruncI(std::nearbyint(x));
    *outY = TruncI(std::nearbyint(y));
    // From here on, each early return leaves the rounded input as the answer.
    if (g_ViewCurrent < 0 || g_ViewCurrent > 7)
        return;
    // Only while the view being drawn was visible at the last camera update: the point maps through it.
    const ViewSnapshot& s = g_ViewSnapshots[g_ViewCurrent];
    if (!s.inUse || s.w == 0 || s.h == 0)
        return;
    const CCamera* c = Camera_Find(s.cameraId);
    if (!c)
        return;
    const Matrix& m = c->viewProjMat;
    // The projected point is divided by w, then -1 to 1 is mapped onto the port: X = 0 in a port
    // 640 wide at 100 gives 420.
    const float w = m(0, 3) * x + m(1, 3) * y + m(3, 3);
    const float X = (m(0, 0) * x + m(1, 0) * y + m(3, 0)) / w;
    const float Y = (m(0, 1) * x + m(1, 1) * y + m(3, 1)) / w;
    *outX = TruncI((X * 0.5f + 0.5f) * s.portW + s.portX);
    *outY = TruncI((Y * 0.5f + 0.5f) * s.portH + s.portY);
}
