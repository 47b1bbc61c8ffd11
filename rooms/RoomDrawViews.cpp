// The frame's picture: application surface upkeep, the draw events per view, composition and the GUI pass.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "rooms/CRoom.h"
#include "rooms/GUISpace.h"
#include "rooms/MouseRoomPosition.h"
#include "rooms/RoomDraw.h"
#include "rooms/RoomHooks.h"
#include "rooms/cameras/CCamera.h"
#include "rooms/cameras/CameraRender.h"
#include "rooms/layers/LayerDraw.h"
#include "script/Error.h"
#include "script/ProfileHooks.h"

AppSurfaceState g_AppSurfaceState;
uint32_t g_WindowColour = 0xFF000000;
int32_t g_NominalDisplayWidth = -1, g_NominalDisplayHeight = -1;
ViewSnapshot g_ViewSnapshots[8];
// Room_UpdateCameras keeps this equal to the number of slots with inUse set, lowering it when it
// retires a slot and raising it when it fills one.
int32_t g_ViewSnapshotsInUse = 0;
PortScale g_PortScale;
bool g_InGUIPass = false;

namespace {

// The hook table is read afresh at each use, and each entry is tested before its call, so a null
// hook skips its step.
const CameraRenderHooks& H() { return g_CameraRenderHooks; }

void Flush() {
    if (H().flush)
        H().flush();
}
void Viewport(int32_t x, int32_t y, int32_t w, int32_t h) {
    if (H().setViewport)
        H().setViewport(x, y, w, h);
}
void ClearTarget(uint32_t flags, uint32_t colour) {
    if (H().clear)
        H().clear(colour, 1.0f, 0, flags);
}
void UpdateActiveLists() {
    if (g_RoomHooks.updateActiveLists)
        g_RoomHooks.updateActiveLists();
}
// Without a surfaceExists hook this is false for every id, so callers take the path that draws
// straight into the window.
bool SurfaceExists(int32_t id) { return id >= 0 && id != kNoAppSurface && H().surfaceExists && H().surfaceExists(id); }

// The cull rectangle the last view set-up left.
LayerCullRect CurrentCull() {
    if (const float* c = H().cullRect)
        return {c[0], c[1], c[2], c[3]};
    // With no rectangle to read, bounds this wide keep anything at ordinary coordinates from being
    // culled.
    return {-1e30f, -1e30f, 1e30f, 1e30f};
}
// Writes the same array that CurrentCull reads, so a later CurrentCull returns this rectangle
// until something else changes it.
void SetCull(const LayerCullRect& r) {
    if (float* c = H().cullRect) {
        c[0] = r.x0;
        c[1] = r.y0;
        c[2] = r.x1;
        c[3] = r.y1;
    }
}

// Gives at least 1 x 1. If either side is missing or not positive, both are replaced by the
// application surface's size, so a first frame with sizes still at -1 gets 1 x 1.
void WindowSize(int32_t* w, int32_t* h) {
    *w = *h = 0;
    if (H().windowSize)
        H().windowSize(w, h);
    if (*w <= 0 || *h <= 0) {
        *w = std::max(g_AppSurfaceState.width, 1);
        *h = std::max(g_AppSurfaceState.height, 1);
    }
}

// Settles the surface's existence and size before anything is drawn: restore the size, create,
// then resize. The inUseThisFrame written at the end is what Room_Draw goes by.
void AppSurfaceUpkeep(int32_t ww, int32_t wh) {
    AppSurfaceState& a = g_AppSurfaceState;
    if (!a.enabled) {
        // While the surface is off its size follows the window, because the port scale and the
        // viewport with views off are computed from these two fields.
        a.width = ww;
        a.height = wh;
        if (SurfaceExists(a.id)) {
            // Batched drawing may still refer to the surface, so it is sent out before the
            // deletion.
            Flush();
            if (H().surfaceDelete)
                H().surfaceDelete(a.id);
        }
        a.id = kNoAppSurface;
    } else {
        // The flag still holds last frame's answer here. After a frame without the surface the
        // saved size comes back; if none was saved it is -1, and the next test takes the window's
        // size.
        if (!a.inUseThisFrame) {
            a.width = a.savedWidth;
            a.height = a.savedHeight;
        }
        if (a.width <= 0 || a.height <= 0) {
            a.width = ww;
            a.height = wh;
        }
        // Also makes the surface again when its id no longer exists. The size is copied first and
        // written back afterwards, so the fields hold the size asked for whatever the create call
        // does to them.
        if (!SurfaceExists(a.id) && H().surfaceCreate) {
            const int32_t w = a.width, h = a.height;
            a.id = H().surfaceCreate(w, h);
            if (a.id < 0)
                a.id = kNoAppSurface;
            a.width = w;
            a.height = h;
            g_NominalDisplayWidth = w;
            g_NominalDisplayHeight = h;
        }
        // Comes after creation, so a surface made this frame at the old size still gets the
        // requested one. A request made while the surface is off stays pending until it is on
        // again.
        if (a.resizePending) {
            a.resizePending = false;
            if (SurfaceExists(a.id) && H().surfaceResize)
                H().surfaceResize(a.id, a.requestedWidth, a.requestedHeight);
            a.width = a.requestedWidth;
            a.height = a.requestedHeight;
        }
    }
    // Without a renderer no surface can exist: the frame draws into the window.
    a.inUseThisFrame = a.enabled && SurfaceExists(a.id);
}

// A port edge or size in viewport pixels. A port of no size makes the scale infinite and its pixels NaN, and huge
// ports give values past the 32-bit range: NaN becomes 0 and the rest is held to +-2^30, so that an edge plus a
// size still fits.
int32_t PortPixels(float v) {
    constexpr float kLimit = 1073741824.0f;
    // The NaN test must come first: clamp hands NaN through, and converting it to an integer is
    // undefined. The fraction is cut off, so 100.9 gives 100.
    return std::isnan(v) ? 0 : int32_t(std::clamp(v, -kLimit, kLimit));
}

// Runs the camera's begin script; false when the script destroyed the camera.
bool RunBegin(CCamera* c) {
    // The id is copied before the script runs, since c may point to a freed camera afterwards.
    const int32_t id = c->id;
    Camera_RunScript(c, &c->beginScript);
    return Camera_Remains(c, id);
}

}  // namespace

// Works in two passes: the cameras of all visible views are updated first, and only then is each
// view copied to its snapshot, so the table shows what every update left behind. Room_Draw calls
// it after AppSurfaceUpkeep because the port scale needs the surface's final size.
void Room_UpdateCameras() {
    CRoom* room = Room_Current();
    if (!room)
        return;
    if (!room->enableViews) {
        // g_PortScale is not touched on this path; Room_Draw has already set it to 1 x 1.
        for (ViewSnapshot& s : g_ViewSnapshots)
            s.inUse = 0;
        g_ViewSnapshotsInUse = 0;
        return;
    }
    for (int32_t i = 0; i < 8; ++i) {
        const CView* v = room->views[i];
        if (!v || !v->visible || v->cameraID == -1)
            continue;
        if (CCamera* c = Camera_Find(v->cameraID)) {
            // Code run by the update sees the index of the view being updated; it goes back to 0
            // afterwards.
            g_ViewCurrent = i;
            Camera_Update(c);
            g_ViewCurrent = 0;
        }
    }
    // The limits start inside out so that the first visible port replaces all four.
    float left = 999999, right = -999999, top = 999999, bottom = -999999;
    for (int32_t i = 0; i < 8; ++i) {
        ViewSnapshot& s = g_ViewSnapshots[i];
        // Each slot is retired before its view is looked at, so a view that is gone or hidden ends
        // with inUse 0 and its old numbers.
        if (s.inUse) {
            s.inUse = 0;
            --g_ViewSnapshotsInUse;
        }
        const CView* v = room->views[i];
        if (!v || !v->visible)
            continue;
        s.x = v->xview;
        s.y = v->yview;
        s.w = v->wview;
        s.h = v->hview;
        s.portX = float(v->xport);
        s.portY = float(v->yport);
        s.portW = float(v->wport);
        s.portH = float(v->hport);
        s.angle = v->angle;
        s.surfaceId = v->surfaceId;
        s.cameraId = v->cameraID;
        s.inUse = 1;
        ++g_ViewSnapshotsInUse;
        left = std::min(left, float(v->xport));
        // The edge and size are added as floats, so large integers cannot overflow here.
        right = std::max(right, float(v->xport) + float(v->wport));
        top = std::min(top, float(v->yport));
        bottom = std::max(bottom, float(v->yport) + float(v->hport));
    }
    if (g_ViewSnapshotsInUse < 0)
        g_ViewSnapshotsInUse = 0;
    // The ports are laid out on the display, which reaches from the origin to their far edges (the display size
    // a room with views gets); that box is stretched over the application surface, so a port that starts away from
    // the origin keeps its place. A port left of or above the origin moves the box's edge out to it.
    left = std::min(left, 0.0f);
    top = std::min(top, 0.0f);
    // Two ports 640 wide, at 0 and 640, over a surface 1920 wide give 1920 / 1280 = 1.5; the
    // second port is then drawn from pixel 960 and is 960 wide.
    g_PortScale.x = float(g_AppSurfaceState.width) / (right - left);
    g_PortScale.y = float(g_AppSurfaceState.height) / (bottom - top);
}

// Expects the view's target, viewport and camera to be set up by the caller. The queued list
// changes are applied after each of the three passes, so the next pass walks up-to-date lists.
void Room_DrawView(const float rect[4], float width, float height) {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_DrawTheRoom);
    CRoom* room = Room_Current();
    if (g_RoomDrawHooks.layoutUILayers) {
        const float viewRect[4] = {0, 0, width, height};
        g_RoomDrawHooks.layoutUILayers(viewRect, kLayerType_UIViewport);
    }
    const LayerCullRect cull{rect[0], rect[1], rect[2], rect[3]};
    // Makes the rectangle handed in the current one too, so code that reads it during the passes
    // agrees with the one passed down.
    SetCull(cull);
    if (room && room->clearDisplayBuffer)
        ClearTarget(6, 0);
    Room_DrawLayersForEvent(cull, 72, 3);
    UpdateActiveLists();
    Layer_DrawElements(cull, 3);
    UpdateActiveLists();
    Room_DrawLayersForEvent(cull, 73, 3);
    UpdateActiveLists();
}

// The result is x, y, width and height, not edges. The surface is fitted to the full width or the
// full height and centred in the other direction; with keepAspect off, or a surface of no size, it
// fills the whole rectangle.
void AppSurface_FitRect(float sw, float sh, bool keepAspect, float x, float y, float width, float height,
                        float out[4]) {
    float dw = width, dh = height, ox = 0, oy = 0;
    if (keepAspect && sw > 0 && sh > 0) {
        const float a = sw / sh;
        // Bars above and below: a 1920 x 1080 surface in a 1000 x 1000 window gets height 562.5
        // and starts 218.75 down.
        if (height > width / a) {
            dh = sh / sw * width;
            oy = (height - dh) * 0.5f;
        } else if (width / a > height) {
            // Bars at the sides: a 400 x 300 surface in a 1600 x 900 window gets width 1200 and
            // starts 200 in.
            dw = a * height;
            ox = (width - dw) * 0.5f;
        }
    }
    out[0] = x + ox;
    out[1] = y + oy;
    out[2] = dw;
    out[3] = dh;
}

void AppSurface_DrawToWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    Flush();
    AppSurfaceState& a = g_AppSurfaceState;
    if (!SurfaceExists(a.id) || !H().composeSurface)
        return;
    // The recorded size is only the starting value; the surface's own size, when it can be asked
    // for, decides the aspect.
    int32_t sw = a.width, sh = a.height;
    if (H().surfaceSize)
        H().surfaceSize(a.id, &sw, &sh);
    float r[4];
    AppSurface_FitRect(float(sw), float(sh), H().keepAspect && H().keepAspect(), float(x), float(y), float(width),
                       float(height), r);
    H().composeSurface(a.id, r[0], r[1], r[2], r[3]);
}

// Runs one frame in a fixed order: surface upkeep, the pre-draw pass on the window, the views
// (into the application surface when it is in use), the pass after them on the window,
// composition, the GUI pass and the cursor. Each target pushed here is popped here, which the
// stack check before composition relies on.
void Room_Draw() {
    ProfileMarkerScope profile(kProfileKind_Engine, kProfile_DrawRoom);
    CRoom* room = Room_Current();
    int32_t ww, wh;
    WindowSize(&ww, &wh);
    ++g_CameraFrameStamp;
    AppSurfaceUpkeep(ww, wh);
    AppSurfaceState& app = g_AppSurfaceState;
    // Taken once, so that the clear, the push and the composition follow the same choice for the
    // whole frame.
    const bool useSurface = app.inUseThisFrame;

    Viewport(0, 0, ww, wh);
    Camera_ApplyCurrentView(0, 0, float(ww), float(wh), 0);
    g_PortScale = PortScale{};
    const bool clearDisplay = room && room->clearDisplayBuffer;
    const LayerCullRect window{0, 0, float(ww), float(wh)};
    const bool cleared = Room_DrawPreDraw(window, clearDisplay);
    UpdateActiveLists();
    bool deferredClear = false;
    if (clearDisplay && !cleared) {
        // Views that draw straight into the window need it cleared now, as a later clear would
        // wipe them. With the surface in use the clear can wait until they are done.
        if (!useSurface) {
            Flush();
            ClearTarget(7, g_WindowColour & 0xFFFFFF);
        } else {
            deferredClear = true;
        }
    }
    bool surfacePushed = false;
    // The window is cleared after the views, so what it holds need not be kept while they draw.
    if (deferredClear && H().discardWindow)
        H().discardWindow();
    if (useSurface && H().pushTarget)
        surfacePushed = H().pushTarget(app.id);
    Room_UpdateCameras();

    if (room && room->enableViews) {
        // Clears the target once, before the first view, so overlapping views do not erase each
        // other.
        if (room->clearViewportBackground) {
            Flush();
            ClearTarget(7, g_WindowColour & 0xFFFFFF);
        }
        for (int32_t i = 0; i < 8; ++i) {
            g_ViewCurrent = i;
            const CView* v = room->views[i];
            if (!v || !v->visible)
                continue;
            bool viewPushed = false;
            float dw, dh;
            // A view with a surface of its own fills that surface from its origin, and its port is
            // ignored.
            if (v->surfaceId != -1 && SurfaceExists(v->surfaceId)) {
                Flush();
                Camera_SetActive(Camera_Find(v->cameraID));
                viewPushed = H().pushTarget && H().pushTarget(v->surfaceId);
                int32_t sw = 0, sh = 0;
                if (H().surfaceSize)
                    H().surfaceSize(v->surfaceId, &sw, &sh);
                Viewport(0, 0, sw, sh);
                dw = float(sw);
                dh = float(sh);
            } else {
                // A port of no size or of a negative one draws nothing.
                Viewport(PortPixels(float(v->xport) * g_PortScale.x), PortPixels(float(v->yport) * g_PortScale.y),
                         std::max(0, PortPixels(float(v->wport) * g_PortScale.x)),
                         std::max(0, PortPixels(float(v->hport) * g_PortScale.y)));
                dw = float(v->wport);
                dh = float(v->hport);
            }
            CCamera* camera = Camera_Find(v->cameraID);
            Camera_SetActive(camera);
            // When the begin script destroyed the camera, the pointer is not used again and the
            // view is drawn with the surface or port size chosen above.
            if (camera && RunBegin(camera)) {
                Camera_Apply(camera);
                dw = camera->viewWidth;
                dh = camera->viewHeight;
            }
            // Read after Camera_Apply, so that it reflects the camera just applied.
            const LayerCullRect c = CurrentCull();
            const float rect[4] = {c.x0, c.y0, c.x1, c.y1};
            Room_DrawView(rect, dw, dh);
            // Looked up again by id, because the draw events may have destroyed the camera or
            // given the view another one.
            camera = Camera_Find(v->cameraID);
            Camera_SetActive(camera);
            if (camera)
                Camera_RunScript(camera, &camera->endScript);
            Camera_SetActive(nullptr);
            if (viewPushed && H().popTarget)
                H().popTarget();
        }
        // What is still batched goes out before the application surface is popped below.
        Flush();
    } else {
        g_ViewCurrent = 0;
        Flush();
        Viewport(0, 0, app.width, app.height);
        // With views off the whole room is stretched over the target, unless an active camera
        // replaces this view just below.
        Camera_ApplyCurrentView(0, 0, room ? float(room->width) : float(ww), room ? float(room->height) : float(wh), 0);
        float dw = float(app.width), dh = float(app.height);
        if (CCamera* camera = Camera_GetActive(); camera && RunBegin(camera)) {
            Camera_Apply(camera);
            dw = camera->viewWidth;
            dh = camera->viewHeight;
        }
        const LayerCullRect c = CurrentCull();
        const float rect[4] = {c.x0, c.y0, c.x1, c.y1};
        Room_DrawView(rect, dw, dh);
        // The end script runs on the default camera; if that no longer exists, a fallback is
        // created once and kept in the manager for later frames.
        CCamera* end = Camera_Find(g_DefaultCameraId);
        if (!end) {
            CameraManager& m = g_CameraManager;
            if (!m.fallbackCamera)
                m.fallbackCamera = Camera_Create();
            end = m.fallbackCamera;
        }
        if (end)
            Camera_RunScript(end, &end->endScript);
        Camera_SetActive(nullptr);
    }
    if (surfacePushed && H().popTarget)
        H().popTarget();

    Viewport(0, 0, ww, wh);
    if (H().recordView)
        H().recordView(0, 0, float(ww), float(wh), 0);
    Camera_ApplyCurrentView(0, 0, float(ww), float(wh), 0);
    // The window pass below works in plain window pixels, so the views' scale is set aside and put
    // back before composition.
    const PortScale kept = g_PortScale;
    g_PortScale = PortScale{};
    if (deferredClear) {
        Flush();
        if (H().clearWindow)
            H().clearWindow(g_WindowColour & 0xFFFFFF);
        else
            ClearTarget(7, g_WindowColour & 0xFFFFFF);
    }
    Room_DrawLayersForEvent(window, 77, 3);
    UpdateActiveLists();

    // The pushes made above are already popped, so a count other than 0 comes from a target set
    // during the draw events and not reset.
    const int32_t depth = H().surfaceStackDepth ? H().surfaceStackDepth() : 0;
    if (depth != 0) {
        // The composition, the GUI pass and the cursor are lost for this frame.
        Error_Raise("Unbalanced surface stack. You MUST use surface_reset_target() for each set. {%d}\n", depth);
        return;
    }
    g_PortScale = kept;
    if (H().setDepth)
        H().setDepth(0);
    // Composition follows the window pass, so the surface lands on top of what that pass drew.
    // With autoDraw off it is not drawn into the window here.
    if (app.autoDraw && useSurface)
        AppSurface_DrawToWindow(0, 0, ww, wh);

    g_InGUIPass = true;
    Draw_ResetToWindow();
    if (g_RoomDrawHooks.layoutUILayers) {
        float bounds[4];
        Gui_GetBounds(bounds, nullptr, nullptr);
        g_RoomDrawHooks.layoutUILayers(bounds, kLayerType_UIGui);
    }
    // Taken after the reset to the window and kept for all event passes of the GUI; the element
    // walk between them reads the current rectangle again.
    const LayerCullRect gui = CurrentCull();
    Room_DrawLayersForEvent(gui, 72, 4);
    UpdateActiveLists();
    Room_DrawLayersForEvent(gui, 74, 3);
    UpdateActiveLists();
    Layer_DrawElements(CurrentCull(), 4);
    UpdateActiveLists();
    Room_DrawLayersForEvent(gui, 64, 3);
    UpdateActiveLists();
    Room_DrawLayersForEvent(gui, 73, 4);
    UpdateActiveLists();
    Room_DrawLayersForEvent(gui, 75, 3);
    UpdateActiveLists();
    g_InGUIPass = false;

    if (g_RoomDrawHooks.drawCursor)
        g_RoomDrawHooks.drawCursor(ww, wh);
    g_ViewCurrent = 0;
}

// Ports of 640 x 480 at (0, 0) and (640, 0) give a display of 1280 x 480. With views on but none
// visible the result is 8 x 8, before the limit.
void Room_SizeDisplayToViews() {
    CRoom* room = Room_Current();
    if (!room)
        return;
    int32_t w = 0, h = 0;
    if (room->enableViews) {
        // The far edges in 64 bits: a port's edge and size may each be any 32-bit number.
        int64_t right = 8, bottom = 8;
        for (const CView* v : room->views)
            if (v && v->visible) {
                right = std::max(right, int64_t(v->xport) + v->wport);
                bottom = std::max(bottom, int64_t(v->yport) + v->hport);
            }
        w = int32_t(std::min<int64_t>(right, INT32_MAX));
        h = int32_t(std::min<int64_t>(bottom, INT32_MAX));
    } else {
        w = room->width;
        h = room->height;
    }
    // A maximum of 0 or less sets no limit. Each side is held on its own, so the proportions may
    // change.
    if (H().maxDisplaySize) {
        int32_t mw = 0, mh = 0;
        H().maxDisplaySize(&mw, &mh);
        if (mw > 0)
            w = std::min(w, mw);
        if (mh > 0)
            h = std::min(h, mh);
    }
    // An unchanged size ends here, which spares the display a needless resize. AppSurfaceUpkeep
    // writes the same two values when it creates the surface.
    if (w == g_NominalDisplayWidth && h == g_NominalDisplayHeight)
        return;
    g_NominalDisplayWidth = w;
    g_NominalDisplayHeight = h;
    if (H().setDisplaySize)
        H().setDisplaySize(w, h);
}
