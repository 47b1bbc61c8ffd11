// The camera manager's table, the matrices of 2-D cameras against an independent matrix library, following as a
// table of cases, the built-view cache, the GUI matrices and the window-to-room mapping through views.
#include <gtest/gtest.h>

#include <cmath>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "game/DisplayWindowFunctions.h"
#include "input/InputState.h"
#include "rooms/CRoom.h"
#include "rooms/GUISpace.h"
#include "rooms/MouseRoomPosition.h"
#include "rooms/RoomDraw.h"
#include "rooms/cameras/CCamera.h"
#include "rooms/cameras/CameraRender.h"
#include "script/Error.h"
#include "script/Function.h"
#include "tests/builtins/RegisteredNames.h"
#include "tools/lib/TestRoom.h"

namespace {

class CameraTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_ErrorThrows = false;
        saved_ = g_CameraRenderHooks;
        g_CameraRenderHooks = CameraRenderHooks{};
        Camera_FreeAll();
        Camera_ClearViewCache();
        g_CameraManager.firstSearchSlot = 0;
        g_DefaultCameraId = -1;
    }
    void TearDown() override {
        Camera_FreeAll();
        g_CameraManager.firstSearchSlot = 0;
        g_DefaultCameraId = -1;
        g_CameraRenderHooks = saved_;
        g_AppSurfaceState = AppSurfaceState{};
        g_PortScale = PortScale{};
        for (ViewSnapshot& s : g_ViewSnapshots)
            s = ViewSnapshot{};
        g_ViewSnapshotsInUse = 0;
        g_GUIWidth = g_GUIHeight = -1;
    }
    CameraRenderHooks saved_;
};

// Our matrices are row-major for row vectors; the library's are column-major for column vectors: the same 16
// numbers in memory.
void ExpectSame(const Matrix& ours, const glm::mat4& theirs, float tolerance, const char* what) {
    const float* t = glm::value_ptr(theirs);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(ours.m[i], t[i], tolerance) << what << " entry " << i;
}

// A new camera showing the room rectangle (x, y, w, h); its matrices are not built.
CCamera* ViewCamera(float x, float y, float w, float h) {
    CCamera* c = Camera_Create();
    c->viewX = x;
    c->viewY = y;
    c->viewWidth = w;
    c->viewHeight = h;
    return c;
}

TEST_F(CameraTest, OrthographicBuildMatchesLookAtAndOrthoOfTheLibrary) {
    struct Case {
        float x, y, w, h, angle;
    } cases[] = {{0, 0, 640, 480, 0}, {100, 50, 320, 240, 30}, {-40, 900, 17, 1000, -135}, {5, 5, 1, 1, 90}};
    for (const Case& k : cases) {
        CCamera* c = ViewCamera(k.x, k.y, k.w, k.h);
        c->angle = k.angle;
        c->dirty = 1;
        Camera_RebuildMatrices(c);
        EXPECT_EQ(c->dirty, 0);
        EXPECT_EQ(c->isOrthographic, 1);
        const float cx = k.x + k.w / 2, cy = k.y + k.h / 2;
        const float a = -k.angle * 0.017453292f;
        const glm::mat4 view = glm::lookAtLH(glm::vec3(cx, cy, -16000), glm::vec3(cx, cy, 0),
                                             glm::vec3(std::sin(a), std::cos(a), 0));
        const glm::mat4 proj = glm::orthoLH_ZO(-k.w / 2, k.w / 2, -k.h / 2, k.h / 2, 0.0f, 32000.0f);
        ExpectSame(c->viewMat, view, 2e-3f, "view");
        ExpectSame(c->projMat, proj, 1e-6f, "projection");
        ExpectSame(c->viewProjMat, proj * view, 2e-3f, "view x projection");
        ExpectSame(c->invViewProjMat, glm::inverse(proj * view), 0.05f, "inverse view x projection");
        // The view's centre lands in the middle of clip space, its top-left corner at (-1, -1): room y and clip y
        // grow together in the stored matrices.
        if (k.angle == 0) {
            const glm::vec4 corner = proj * view * glm::vec4(k.x, k.y, 0, 1);
            EXPECT_NEAR(corner.x, -1, 1e-4);
            EXPECT_NEAR(corner.y, -1, 1e-4);
        }
        Camera_Destroy(c->id);
    }
}

TEST_F(CameraTest, PerspectiveProjectionShowsTheViewRectangleAndZeroHeightGivesIdentity) {
    CCamera* c = ViewCamera(0, 0, 400, 200);
    float p[16] = {};
    p[11] = 1;  // (2, 3): a perspective camera
    Camera_SetProjMat(c, p);
    EXPECT_EQ(c->isOrthographic, 0);
    c->dirty = 1;
    Camera_RebuildMatrices(c);
    EXPECT_FLOAT_EQ(c->projMat(0, 0), 2);
    EXPECT_FLOAT_EQ(c->projMat(1, 1), 2 / (-200.0f / 400.0f));
    EXPECT_FLOAT_EQ(c->projMat(2, 3), 1);
    EXPECT_FLOAT_EQ(c->projMat(2, 2), 32000.0f / 31999.0f);
    // The rectangle's right edge at the room plane maps to clip x = 1 after the division by w.
    const Matrix& m = c->viewProjMat;
    const float x = 400, y = 100;
    const float w = m(0, 3) * x + m(1, 3) * y + m(3, 3);
    EXPECT_NEAR((m(0, 0) * x + m(1, 0) * y + m(3, 0)) / w, 1.0f, 1e-3);
    c->viewHeight = 0;
    Camera_RebuildMatrices(c);
    Matrix identity;
    Matrix_Identity(&identity);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(c->projMat.m[i], identity.m[i]) << i;
}

TEST_F(CameraTest, TableSlotsCacheAndRestore) {
    CCamera* a = Camera_Create();
    CCamera* b = Camera_Create();
    CCamera* c = Camera_Create();
    EXPECT_EQ(a->id, 0);
    EXPECT_EQ(b->id, 1);
    EXPECT_EQ(c->id, 2);
    EXPECT_EQ(g_CameraManager.capacity, 4);
    // Slot 0 emptied below the floor: a new camera still goes at or above it.
    Camera_Destroy(0);
    g_CameraManager.firstSearchSlot = 2;
    CCamera* d = Camera_Create();
    EXPECT_EQ(d->id, 3);
    CCamera* e = Camera_Create();
    EXPECT_EQ(e->id, 4);
    EXPECT_EQ(g_CameraManager.capacity, 8);
    // Destroying the cached camera makes the next lookup scan.
    EXPECT_EQ(g_CameraManager.cachedIndex, 4);
    Camera_Destroy(4);
    EXPECT_EQ(g_CameraManager.cachedIndex, -1);
    EXPECT_EQ(Camera_Find(3), d);
    EXPECT_EQ(g_CameraManager.cachedIndex, 3);
    EXPECT_EQ(Camera_Find(4), nullptr);
    // Unregistered cameras carry id -1, and -1 finds nothing.
    EXPECT_EQ(Camera_Find(-1), nullptr);
    EXPECT_EQ(Camera_FindIndex(-1), -1);
    // The active camera destroyed: none is active.
    Camera_SetActive(d);
    Camera_Destroy(3);
    EXPECT_EQ(Camera_GetActive(), nullptr);
    // A saved camera far above the capacity grows the table to its id + 16.
    auto* r = new CCamera();
    Camera_Restore(r, 100);
    EXPECT_EQ(g_CameraManager.capacity, 116);
    EXPECT_EQ(Camera_Find(100), r);
    // Restoring over an occupied slot replaces its camera.
    auto* r2 = new CCamera();
    Camera_Restore(r2, 100);
    EXPECT_EQ(Camera_Find(100), r2);
    Camera_Destroy(1234);  // unknown ids do nothing
}

TEST_F(CameraTest, FollowingTable) {
    struct Case {
        const char* what;
        float x, y, w, h, borderX, borderY, speedX, speedY;
        float ix, iy;
        int32_t roomW, roomH;
        float nx, ny;
    } cases[] = {
        {"inside the borders: no move", 100, 100, 200, 100, 32, 32, -1, -1, 200, 150, 1000, 1000, 100, 100},
        {"past the left and top borders", 100, 100, 200, 100, 32, 32, -1, -1, 110, 120, 1000, 1000, 78, 88},
        {"past the right and bottom borders", 100, 100, 200, 100, 32, 32, -1, -1, 290, 190, 1000, 1000, 122, 122},
        {"borders of half the view or more centre", 100, 100, 200, 100, 100, 50, -1, -1, 500, 500, 1000, 1000, 400,
         450},
        {"clamped at the room's top-left", 10, 10, 200, 100, 32, 32, -1, -1, 5, 5, 1000, 1000, 0, 0},
        {"clamped at the room's far edges", 700, 800, 200, 100, 32, 32, -1, -1, 990, 990, 800, 850, 600, 750},
        {"a view larger than the room ends at a negative position", 0, 0, 200, 100, 32, 32, -1, -1, 50, 50, 150, 80,
         -50, -20},
        {"speed limits the move", 100, 100, 200, 100, 32, 32, 5, 3, 500, 10, 1000, 1000, 105, 97},
        {"speed 0 keeps the camera", 100, 100, 200, 100, 32, 32, 0, 0, 500, 10, 1000, 1000, 100, 100},
    };
    CRoom room;
    for (const Case& k : cases) {
        CCamera* c = ViewCamera(k.x, k.y, k.w, k.h);
        c->borderX = k.borderX;
        c->borderY = k.borderY;
        c->speedX = k.speedX;
        c->speedY = k.speedY;
        room.width = k.roomW;
        room.height = k.roomH;
        Camera_FollowPoint(c, k.ix, k.iy, &room);
        EXPECT_FLOAT_EQ(c->viewX, k.nx) << k.what;
        EXPECT_FLOAT_EQ(c->viewY, k.ny) << k.what;
        // The matrices follow the new view: its top-left corner is clip (-1, -1).
        const Matrix& m = c->viewProjMat;
        EXPECT_NEAR(m(0, 0) * k.nx + m(1, 0) * k.ny + m(3, 0), -1, 1e-3) << k.what;
        Camera_Destroy(c->id);
    }
}

TEST_F(CameraTest, UpdateWithoutTargetOrScriptOnlyRebuildsDirtyMatrices) {
    CCamera* c = ViewCamera(30, 0, 100, 100);
    // Updates the camera with its view at x and dirty matrices: they are rebuilt, and the view stays.
    auto updateAt = [c](float x) {
        c->viewX = x;
        c->dirty = 1;
        Camera_Update(c);
        EXPECT_EQ(c->dirty, 0);
        EXPECT_FLOAT_EQ(c->viewX, x);
    };
    updateAt(30);
    EXPECT_NEAR(c->invViewMat(3, 0), 80, 1e-3);  // the eye sits over the centre
    // A target object that does not exist leaves the view where it is.
    c->target = 12345;
    updateAt(10);
}

TEST_F(CameraTest, ScriptValuesAreCheckedAndKeptInTheirForm) {
    CCamera* c = Camera_Create();
    RValue s = RValue_Int32(3);
    Camera_SetBeginScript(c, &s);
    EXPECT_EQ(RValue_GetKind(&c->beginScript), uint32_t(RVK_Int32));
    RValue text = RValue_Undefined();
    RValue_SetString(&text, "not a script");
    g_ErrorSuppress = false;
    EXPECT_FALSE(Camera_CheckScriptValue(&text, "camera_set_end_script"));
    Camera_SetEndScript(c, &text);
    EXPECT_EQ(RValue_GetKind(&c->endScript), uint32_t(RVK_Number));  // refused: stays -1
    RValue_Free(&text);
    // -1 names no script: the update falls through to following.
    EXPECT_FALSE(Camera_RunScript(c, &c->updateScript));
    EXPECT_FALSE(Camera_RunScript(c, nullptr));
}

TEST_F(CameraTest, BuiltViewCacheRebuildsNothingTheSecondTimeAndReplacesTheOldest) {
    CCamera* c = Camera_Create();
    const uint64_t before = g_Camera2DViewBuilds;
    Camera_Build2DView(0, 0, 640, 480, 0, c);
    Camera_Build2DView(0, 0, 640, 480, 0, c);
    EXPECT_EQ(g_Camera2DViewBuilds - before, 1u);
    EXPECT_FLOAT_EQ(c->viewWidth, 640);
    for (int i = 1; i <= 16; ++i) {
        ++g_CameraFrameStamp;
        Camera_Build2DView(float(i), 0, 10, 10, 0, c);
    }
    EXPECT_EQ(g_Camera2DViewBuilds - before, 17u);
    // The first view was the least recently stamped: it was replaced and is built again.
    Camera_Build2DView(0, 0, 640, 480, 0, c);
    EXPECT_EQ(g_Camera2DViewBuilds - before, 18u);
    // A recent one is still there.
    Camera_Build2DView(16, 0, 10, 10, 0, c);
    EXPECT_EQ(g_Camera2DViewBuilds - before, 18u);
    EXPECT_FLOAT_EQ(c->viewX, 16);
}

TEST_F(CameraTest, ApplyCurrentViewUsesTheDefaultCameraElseAFallback) {
    EXPECT_EQ(Camera_ApplyCurrentView(0, 0, 100, 50, 0), nullptr);
    CCamera* fallback = g_CameraManager.fallbackCamera;
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(Camera_GetActive(), fallback);
    CCamera* d = Camera_Create();
    g_DefaultCameraId = d->id;
    EXPECT_EQ(Camera_ApplyCurrentView(5, 6, 70, 80, 0), fallback);
    EXPECT_EQ(Camera_GetActive(), d);
    EXPECT_FLOAT_EQ(d->viewX, 5);
    Camera_Destroy(fallback->id);
    EXPECT_EQ(g_CameraManager.fallbackCamera, nullptr);
}

// A window of a fixed size and a surface that exists, through the hooks.
int32_t g_TestWindowW = 0, g_TestWindowH = 0;
bool g_TestKeepAspect = false;
void InstallWindow(int32_t w, int32_t h, bool keepAspect) {
    g_TestWindowW = w;
    g_TestWindowH = h;
    g_TestKeepAspect = keepAspect;
    g_CameraRenderHooks.windowSize = [](int32_t* ww, int32_t* hh) {
        *ww = g_TestWindowW;
        *hh = g_TestWindowH;
    };
    g_CameraRenderHooks.keepAspect = [] { return g_TestKeepAspect; };
    g_CameraRenderHooks.surfaceExists = [](int32_t id) { return id == 7; };
}

// A window of this size, its aspect not kept, and an application surface of the same size.
void InstallWindowAndSurface(int32_t w, int32_t h) {
    InstallWindow(w, h, false);
    g_AppSurfaceState.width = w;
    g_AppSurfaceState.height = h;
}

TEST_F(CameraTest, GuiMatricesScaleAndBounds) {
    struct Case {
        const char* what;
        int32_t ww, wh, surfaceW, surfaceH, guiW, guiH;
        bool keep;
        float scaleX, scaleY;
        float bounds[4];
    } cases[] = {
        {"surface of half the window", 1280, 720, 640, 360, -1, -1, false, 2, 2, {0, 0, 640, 360}},
        {"GUI size set", 1280, 720, 1280, 720, 320, 180, false, 4, 4, {0, 0, 320, 180}},
        {"kept aspect in a wide window", 1000, 480, 640, 480, -1, -1, true, 1, 1, {-180, 0, 820, 480}},
    };
    for (const Case& k : cases) {
        InstallWindow(k.ww, k.wh, k.keep);
        g_AppSurfaceState.id = 7;
        g_AppSurfaceState.width = k.surfaceW;
        g_AppSurfaceState.height = k.surfaceH;
        g_AppSurfaceState.inUseThisFrame = true;
        g_GUIWidth = k.guiW;
        g_GUIHeight = k.guiH;
        Matrix v, i;
        float sx, sy, ox, oy;
        Gui_ComputeMatrices(&v, &i, &sx, &sy, &ox, &oy);
        EXPECT_FLOAT_EQ(sx, k.scaleX) << k.what;
        EXPECT_FLOAT_EQ(sy, k.scaleY) << k.what;
        float r[4];
        Gui_GetBounds(r, nullptr, nullptr);
        for (int n = 0; n < 4; ++n)
            EXPECT_FLOAT_EQ(r[n], k.bounds[n]) << k.what << " bound " << n;
    }
    // The window centre maps to the GUI centre through the window-to-GUI matrix.
    InstallWindowAndSurface(1280, 720);
    g_GUIWidth = 320;
    g_GUIHeight = 180;
    Gui_ApplyMatrices();
    float gx, gy;
    GUI_FromWindow(640, 360, &gx, &gy);
    EXPECT_FLOAT_EQ(gx, 160);
    EXPECT_FLOAT_EQ(gy, 90);
}

TEST_F(CameraTest, ApplicationSurfaceFitKeepsItsAspect) {
    float r[4];
    AppSurface_FitRect(640, 480, true, 0, 0, 1000, 480, r);
    EXPECT_FLOAT_EQ(r[0], 180);
    EXPECT_FLOAT_EQ(r[1], 0);
    EXPECT_FLOAT_EQ(r[2], 640);
    EXPECT_FLOAT_EQ(r[3], 480);
    AppSurface_FitRect(640, 480, true, 0, 0, 640, 1000, r);
    EXPECT_FLOAT_EQ(r[1], 260);
    EXPECT_FLOAT_EQ(r[3], 480);
    AppSurface_FitRect(640, 480, false, 0, 0, 1000, 480, r);
    EXPECT_FLOAT_EQ(r[0], 0);
    EXPECT_FLOAT_EQ(r[2], 1000);
}
// A current room of the test's own with views set by the cases.
class ViewMappingTest : public CameraTest {
  protected:
    void SetUp() override {
        CameraTest::SetUp();
        room_ = Room_New();
        savedIndex_ = g_CurrentRoomIndex;
        TestRoom_SetCurrent(room_);
        room_->enableViews = 1;
    }
    void TearDown() override {
        KeptRooms.Clear();
        g_CurrentRoomIndex = savedIndex_;
        CameraTest::TearDown();
    }
    // View slot k: the room rectangle shown in the port, with a camera of its own.
    void SetView(int k, float x, float y, float w, float h, int32_t px, int32_t py, int32_t pw, int32_t ph) {
        CView* v = room_->views[k];
        v->visible = 1;
        v->xview = x;
        v->yview = y;
        v->wview = w;
        v->hview = h;
        v->xport = px;
        v->yport = py;
        v->wport = pw;
        v->hport = ph;
        CCamera* c = Camera_Create();
        Camera_SetUpForView(c, x, y, w, h, -1, -1, 0, 0, -1);
        v->cameraID = c->id;
    }
    CRoom* room_ = nullptr;
    int32_t savedIndex_ = -1;
};

TEST_F(ViewMappingTest, PortsStretchOverTheApplicationSurface) {
    InstallWindowAndSurface(1280, 480);
    SetView(0, 0, 0, 320, 240, 0, 0, 320, 240);
    SetView(1, 320, 0, 320, 240, 320, 0, 320, 240);
    Room_UpdateCameras();
    EXPECT_FLOAT_EQ(g_PortScale.x, 2);
    EXPECT_FLOAT_EQ(g_PortScale.y, 2);
    EXPECT_EQ(g_ViewSnapshotsInUse, 2);
    // Window (700, 100): port space (350, 50), in view 1's port; room (350, 50).
    EXPECT_EQ(View_FindAtWindowPoint(700, 100), 1);
    int32_t x = -7, y = -7;
    Mouse_GetRoomPosition(700, 100, &x, &y, true);
    EXPECT_EQ(x, 350);
    EXPECT_EQ(y, 50);
    // Views off: no snapshot in use, and the window scales to the room.
    room_->enableViews = 0;
    room_->width = 640;
    room_->height = 240;
    Room_UpdateCameras();
    EXPECT_EQ(g_ViewSnapshotsInUse, 0);
    EXPECT_EQ(View_FindAtWindowPoint(700, 100), -1);
    Mouse_GetRoomPosition(700, 100, &x, &y, true);
    EXPECT_EQ(x, 350);
    EXPECT_EQ(y, 50);
}

TEST_F(ViewMappingTest, TheHighestViewUnderThePointWinsAndOutsideAllTheLowestMaps) {
    InstallWindowAndSurface(640, 480);
    // View 2 over the whole window; view 5 over its top-left quarter, showing (1000, 1000, 160, 120) doubled;
    // view 6 draws into a surface and never takes the pointer.
    SetView(2, 0, 0, 640, 480, 0, 0, 640, 480);
    SetView(5, 1000, 1000, 160, 120, 0, 0, 320, 240);
    SetView(6, 0, 0, 640, 480, 0, 0, 640, 480);
    room_->views[6]->surfaceId = 3;
    Room_UpdateCameras();
    EXPECT_EQ(View_FindAtWindowPoint(100, 60), 5);
    int32_t x = 0, y = 0;
    Mouse_GetRoomPosition(100, 60, &x, &y, true);
    EXPECT_EQ(x, 1050);
    EXPECT_EQ(y, 1030);
    EXPECT_EQ(View_FindAtWindowPoint(500, 400), 2);
    Mouse_GetRoomPosition(500, 400, &x, &y, true);
    EXPECT_EQ(x, 500);
    EXPECT_EQ(y, 400);
    // Without the camera: the position in the port, in port units.
    View_WindowToRoom(5, 100, 60, &x, &y, false);
    EXPECT_EQ(x, 100);
    EXPECT_EQ(y, 60);
    // Outside every port (the ports do not reach x 700): -1, while the position maps through view 2.
    room_->views[2]->wport = 320;
    Room_UpdateCameras();
    g_PortScale = PortScale{};
    EXPECT_EQ(View_FindAtWindowPoint(400, 400), -1);
    Mouse_GetRoomPosition(400, 400, &x, &y, true);
    EXPECT_EQ(x, 800);
    EXPECT_EQ(y, 400);
    // Keep-aspect bars: a 1000 x 480 window around a 640 x 480 surface puts the bar's points at negative ports.
    InstallWindow(1000, 480, true);
    g_AppSurfaceState.inUseThisFrame = true;
    room_->views[2]->wport = 640;
    room_->views[5]->visible = 0;
    Room_UpdateCameras();
    View_WindowToRoom(2, 100, 10, &x, &y, false);
    EXPECT_EQ(x, -80);
    EXPECT_EQ(y, 10);
}

// window_view_mouse_get_x and _y map the mouse of device 0 into room coordinates through the view they name (the
// view's camera included), window_views_mouse_get_x and _y through the view under the mouse.
TEST_F(ViewMappingTest, TheWindowMouseBuiltinsGiveRoomCoordinatesThroughTheViews) {
    InstallWindowAndSurface(640, 480);
    SetView(2, 0, 0, 640, 480, 0, 0, 640, 480);
    SetView(5, 1000, 1000, 160, 120, 0, 0, 320, 240);
    Room_UpdateCameras();
    RegisteredBy(InitDisplayWindowFunctions);
    const int32_t savedX = g_InputState.deviceX[0], savedY = g_InputState.deviceY[0];
    g_InputState.deviceX[0] = 100;
    g_InputState.deviceY[0] = 60;
    struct Case {
        const char* name;
        int32_t view;  // -1: no argument
        double expected;
    };
    const Case cases[] = {
        {"window_view_mouse_get_x", 5, 1050}, {"window_view_mouse_get_y", 5, 1030},
        {"window_view_mouse_get_x", 2, 100},  {"window_view_mouse_get_y", 2, 60},
        {"window_view_mouse_get_x", 8, 0},    // no such view slot: nothing mapped
        {"window_views_mouse_get_x", -1, 1050}, {"window_views_mouse_get_y", -1, 1030},
    };
    for (const Case& c : cases) {
        int32_t id = -1;
        ASSERT_TRUE(Function_Find(c.name, &id)) << c.name;
        RValue arg = RValue_Real(c.view);
        RValue result = RValue_Undefined();
        BuiltinFunctionTable[id].function(result, nullptr, nullptr, c.view < 0 ? 0 : 1, &arg);
        EXPECT_EQ(RValue_GetReal(&result), c.expected) << c.name << "(" << c.view << ")";
    }
    g_InputState.deviceX[0] = savedX;
    g_InputState.deviceY[0] = savedY;
    Function_Shutdown();
}

}  // namespace
