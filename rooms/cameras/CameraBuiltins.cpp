// The camera_* and view_* built-ins.
#include <cmath>

#include "rooms/CRoom.h"
#include "rooms/CameraFunctions.h"
#include "rooms/cameras/CCamera.h"
#include "script/ArgMayRunScript.h"
#include "script/BuiltinAdd.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"

// Gives scripts their access to cameras, by id, and to the eight views of the current room, by
// index. A camera call usually starts in Prepare, which presets the result, checks the argument
// count and finds the camera; setters then read their values and find it again, since reading may
// run script that destroys it. Changes to the view rectangle or angle only mark the camera dirty,
// and the matrices are rebuilt once a matrix is read or the camera is applied. View calls go
// through ViewArg and work directly on the room's view fields. InitCameraFunctions registers them
// all under their script names.
#define BUILTIN(name) \
    static void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc, \
                     [[maybe_unused]] RValue* args)

namespace {

// The old value is released before v is read, so v must not be r itself. The assignment hands v
// over as it is; a value that still belongs to something else has to be copied first, as
// CopyScript does.
void SetResult(RValue& r, const RValue& v) {
    RValue_Free(&r);
    r = v;
}

// The preset -1, the exact argument count (else the message), then the camera (null: nothing more to do) and its
// id.
CCamera* Prepare(RValue& r, int32_t argc, int32_t count, const char* name, RValue* args, int32_t* id) {
    SetResult(r, RValue_Real(-1));
    // The count is checked before args is touched, so a call without arguments never reads
    // args[0]. A wrong count raises an error, while an unknown id just leaves the result at -1.
    if (argc != count) {
        Error_Raise("%s() - wrong number of arguments", name);
        return nullptr;
    }
    *id = Arg_GetInt32(args, 0);
    // The lookup comes after the id is read, because reading it may itself run script; the pointer
    // is therefore fresh when the caller gets it.
    return Camera_Find(*id);
}

// Declares cameraId and c in the caller's scope and may return from it, so it fits only a void
// function whose parameters are called result, argc and args, and only once per scope.
#define CAMERA(count, name)                                             \
    int32_t cameraId = -1;                                              \
    CCamera* c = Prepare(result, argc, count, name, args, &cameraId);   \
    if (!c)                                                             \
        return;

// The camera c of id again once values that may have run script are read: a struct's valueOf may destroy the
// camera. c when nothing read could run script; null when the camera is gone.
CCamera* CameraAgain(CCamera* c, int32_t id, bool mayHaveRunScript) {
    return mayHaveRunScript ? Camera_Find(id) : c;
}

// CAMERA's camera again once arguments from .. to - 1 are read; the built-in ends when it is gone.
#define CAMERA_AGAIN(from, to)                                                  \
    if (!(c = CameraAgain(c, cameraId, Arg_MayRunScript(args, from, to))))     \
        return;

// Hands the 16 floats to the script as an array of reals, row by row. With flipY the second entry
// of each row (indices 1, 5, 9 and 13) changes sign: for row vectors that column makes clip y,
// which the stored projection keeps growing with room y. A stored m[5] of 0.5 thus comes out as
// -0.5. The camera's own matrix is not changed.
void MatrixResult(RValue& r, const Matrix& m, bool flipY) {
    double v[16];
    for (int i = 0; i < 16; ++i)
        v[i] = m.m[i];
    if (flipY)
        for (int row = 0; row < 4; ++row)
            v[4 * row + 1] = -v[4 * row + 1];
    RValue_Free(&r);
    Array_CreateReals(&r, 16, v);
}

// Shared body of the two matrix setters; projection picks which matrix is replaced. The array must
// hold exactly 16 entries, and a bad one raises an error before the camera is touched.
void SetMatrix(RValue& result, int32_t argc, RValue* args, const char* name, bool projection) {
    CAMERA(2, name);
    if (RValue_GetKind(&args[1]) != RVK_Array || !args[1].arr) {
        Error_Raise("%s() - array invalid (has it been created properly?)", name);
        return;
    }
    const ScriptArray* a = args[1].arr;
    if (a->length != 16 || !a->items) {
        Error_Raise("%s() - must be 16 entries in array", name);
        return;
    }
    // An entry's valueOf may resize the array or destroy the camera: the entries are taken while they are there,
    // and the camera is found again after.
    float m[16] = {};
    // Asked before the loop, because an entry's valueOf could change the array and the entries
    // would then no longer show whether script could run.
    const bool mayRunScript = Arg_MayRunScript(a->items, 0, 16);
    // Length and items are tested again on each pass, since the array may shrink while it is read.
    // Entries that are gone stay 0: if reading entry 2 cuts the array to 3 entries, m[3] to m[15]
    // remain 0.
    for (int i = 0; i < 16 && i < a->length && a->items; ++i)
        m[i] = Arg_GetFloat(a->items, i);
    if (!(c = CameraAgain(c, cameraId, mayRunScript)))
        return;
    // A pending rebuild is done before the script's matrix goes in. Done after it, the rebuild
    // would work from the view rectangle and angle and could replace the matrix just set.
    if (c->dirty)
        Camera_RebuildMatrices(c);
    if (projection)
        Camera_SetProjMat(c, m);
    else
        Camera_SetViewMat(c, m);
}

BUILTIN(F_CameraCreate) {
    SetResult(result, RValue_Real(-1));
    if (argc != 0) {
        Error_Raise("camera_create() - doesn't take any arguments");
        return;
    }
    if (CCamera* c = Camera_Create())
        SetResult(result, RValue_Real(c->id));
}

// Takes four required values and up to six optional ones: angle, target, two speeds and two
// borders. Omitted ones get 0 for the angle and borders and -1 for the target and speeds. The
// result is the new camera's id, or -1 when none could be made.
BUILTIN(F_CameraCreateView) {
    SetResult(result, RValue_Real(-1));
    if (argc < 4) {
        Error_Raise("camera_create_view() - must have at least 4 arguments");
        return;
    }
    // The settings are read before the camera is made: a struct's valueOf may destroy cameras.
    const float x = Arg_GetFloat(args, 0), y = Arg_GetFloat(args, 1), width = Arg_GetFloat(args, 2),
                height = Arg_GetFloat(args, 3);
    const float angle = argc > 4 ? Arg_GetFloat(args, 4) : 0;
    const int32_t target = argc > 5 ? Arg_GetInt32(args, 5) : -1;
    const float speedX = argc > 6 ? Arg_GetFloat(args, 6) : -1, speedY = argc > 7 ? Arg_GetFloat(args, 7) : -1;
    const float borderX = argc > 8 ? Arg_GetFloat(args, 8) : 0, borderY = argc > 9 ? Arg_GetFloat(args, 9) : 0;
    CCamera* c = Camera_Create();
    if (!c)
        return;
    SetResult(result, RValue_Real(c->id));
    c->viewX = x;
    c->viewY = y;
    c->viewWidth = width;
    c->viewHeight = height;
    c->angle = angle;
    c->target = target;
    c->speedX = speedX;
    c->speedY = speedY;
    c->borderX = borderX;
    c->borderY = borderY;
    // Built at once rather than marked dirty, and only after the rectangle is stored, since the
    // call passes nothing but the centre. A view at (100, 50) of 320 by 240 is centred on (260,
    // 170).
    Camera_Build2DOrtho(c, c->viewX + c->viewWidth * 0.5f, c->viewY + c->viewHeight * 0.5f);
}

BUILTIN(F_CameraDestroy) {
    CAMERA(1, "camera_destroy");
    // The active camera is held as a raw pointer, so it is cleared before the camera goes;
    // camera_get_active would otherwise read a destroyed object. The default camera is held by id
    // and looked up at each use, so it needs no such step.
    if (g_CameraManager.activeCamera == c)
        g_CameraManager.activeCamera = nullptr;
    Camera_Destroy(c->id);
}

BUILTIN(F_CameraApply) {
    CAMERA(1, "camera_apply");
    Camera_Apply(c);
}

BUILTIN(F_CameraCopyTransforms) {
    SetResult(result, RValue_Real(-1));
    if (argc != 2) {
        Error_Raise("camera_copy_transforms() - wrong number of arguments");
        return;
    }
    // Both ids are read before either camera is looked up: reading the second may run script that
    // destroys the first camera.
    const int32_t to = Arg_GetInt32(args, 0), from = Arg_GetInt32(args, 1);
    CCamera* d = Camera_Find(to);
    CCamera* s = Camera_Find(from);
    // Unlike the built-ins that use CAMERA, a missing camera is an error here, with separate
    // messages for the two sides.
    if (!d) {
        Error_Raise("camera_copy_transforms() - camera to copy to doesn't exist");
        return;
    }
    if (!s) {
        Error_Raise("camera_copy_transforms() - camera to copy from doesn't exist");
        return;
    }
    if (d == s) {
        Error_Raise("camera_copy_transforms() - source and destination cameras are the same");
        return;
    }
    // Rectangle, speeds, borders, angle and the view and projection matrices are taken over. The
    // target and the three scripts stay the destination's own, which is the difference from
    // Camera_CopySettings.
    d->viewX = s->viewX;
    d->viewY = s->viewY;
    d->viewWidth = s->viewWidth;
    d->viewHeight = s->viewHeight;
    d->speedX = s->speedX;
    d->speedY = s->speedY;
    d->borderX = s->borderX;
    d->borderY = s->borderY;
    d->angle = s->angle;
    Camera_SetViewMat(d, s->viewMat.m);
    Camera_SetProjMat(d, s->projMat.m);
}

BUILTIN(F_CameraGetActive) {
    const CCamera* c = g_CameraManager.activeCamera;
    SetResult(result, RValue_Real(c ? c->id : -1));
}

BUILTIN(F_CameraGetDefault) {
    const CCamera* c = Camera_Find(g_DefaultCameraId);
    SetResult(result, RValue_Real(c ? c->id : -1));
}

BUILTIN(F_CameraSetDefault) {
    // An id that names no camera leaves the default as it was, with no error.
    if (const CCamera* c = Camera_Find(Arg_GetInt32(args, 0)))
        g_DefaultCameraId = c->id;
}

BUILTIN(F_CameraSetViewMat) { SetMatrix(result, argc, args, "camera_set_view_mat", false); }
BUILTIN(F_CameraSetProjMat) { SetMatrix(result, argc, args, "camera_set_proj_mat", true); }

BUILTIN(F_CameraSetUpdateScript) {
    CAMERA(2, "camera_set_update_script");
    Camera_SetUpdateScript(c, &args[1]);
}
BUILTIN(F_CameraSetBeginScript) {
    CAMERA(2, "camera_set_begin_script");
    Camera_SetBeginScript(c, &args[1]);
}
BUILTIN(F_CameraSetEndScript) {
    CAMERA(2, "camera_set_end_script");
    Camera_SetEndScript(c, &args[1]);
}

// As in the other setters built on CAMERA, the values go into locals first and c is used again
// only after CAMERA_AGAIN. The range 1 to 3 covers arguments 1 and 2; argument 0 was read before
// the lookup. The result stays at the preset -1 even on success.
BUILTIN(F_CameraSetViewPos) {
    CAMERA(3, "camera_set_view_pos");
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    CAMERA_AGAIN(1, 3);
    c->viewX = x;
    c->viewY = y;
    // Only marks the matrices as out of date, so moving and resizing a camera in one step costs a
    // single rebuild later.
    c->dirty = 1;
}
BUILTIN(F_CameraSetViewSize) {
    CAMERA(3, "camera_set_view_size");
    const float width = Arg_GetFloat(args, 1), height = Arg_GetFloat(args, 2);
    CAMERA_AGAIN(1, 3);
    c->viewWidth = width;
    c->viewHeight = height;
    c->dirty = 1;
}
// Speeds, like borders and the target, matter to following and not to the matrices, so dirty is
// left alone.
BUILTIN(F_CameraSetViewSpeed) {
    CAMERA(3, "camera_set_view_speed");
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    CAMERA_AGAIN(1, 3);
    c->speedX = x;
    c->speedY = y;
}
BUILTIN(F_CameraSetViewBorder) {
    CAMERA(3, "camera_set_view_border");
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2);
    CAMERA_AGAIN(1, 3);
    c->borderX = x;
    c->borderY = y;
}
BUILTIN(F_CameraSetViewAngle) {
    CAMERA(2, "camera_set_view_angle");
    const float angle = Arg_GetFloat(args, 1);
    CAMERA_AGAIN(1, 2);
    c->angle = angle;
    c->dirty = 1;
}
BUILTIN(F_CameraSetViewTarget) {
    CAMERA(2, "camera_set_view_target");
    const int32_t target = Arg_GetInt32(args, 1);
    CAMERA_AGAIN(1, 2);
    c->target = target;
}

BUILTIN(F_CameraGetViewMat) {
    CAMERA(1, "camera_get_view_mat");
    // Without this, a script that has just called camera_set_view_pos would read the matrix of the
    // old position.
    if (c->dirty)
        Camera_RebuildMatrices(c);
    MatrixResult(result, c->viewMat, false);
}
BUILTIN(F_CameraGetProjMat) {
    CAMERA(1, "camera_get_proj_mat");
    if (c->dirty)
        Camera_RebuildMatrices(c);
    MatrixResult(result, c->projMat, true);
}

// The result gets a copy of its own, so that releasing it later does not release the value the
// camera still holds.
void CopyScript(RValue& result, const RValue& v) {
    RValue copy = RValue_Undefined();
    RValue_Copy(&copy, &v);
    SetResult(result, copy);
}
BUILTIN(F_CameraGetUpdateScript) {
    CAMERA(1, "camera_get_update_script");
    CopyScript(result, c->updateScript);
}
BUILTIN(F_CameraGetBeginScript) {
    CAMERA(1, "camera_get_begin_script");
    CopyScript(result, c->beginScript);
}
BUILTIN(F_CameraGetEndScript) {
    CAMERA(1, "camera_get_end_script");
    CopyScript(result, c->endScript);
}

// The field name is pasted after c->, so any numeric member works. The fields are floats: a script
// that sets 0.1 reads back about 0.100000001.
#define FLOAT_GETTER(fn, name, field) \
    BUILTIN(fn) {                     \
        CAMERA(1, name);              \
        SetResult(result, RValue_Real(c->field)); \
    }
FLOAT_GETTER(F_CameraGetViewX, "camera_get_view_x", viewX)
FLOAT_GETTER(F_CameraGetViewY, "camera_get_view_y", viewY)
FLOAT_GETTER(F_CameraGetViewWidth, "camera_get_view_width", viewWidth)
FLOAT_GETTER(F_CameraGetViewHeight, "camera_get_view_height", viewHeight)
FLOAT_GETTER(F_CameraGetViewSpeedX, "camera_get_view_speed_x", speedX)
FLOAT_GETTER(F_CameraGetViewSpeedY, "camera_get_view_speed_y", speedY)
FLOAT_GETTER(F_CameraGetViewBorderX, "camera_get_view_border_x", borderX)
FLOAT_GETTER(F_CameraGetViewBorderY, "camera_get_view_border_y", borderY)
FLOAT_GETTER(F_CameraGetViewAngle, "camera_get_view_angle", angle)

BUILTIN(F_CameraGetViewTarget) {
    CAMERA(1, "camera_get_view_target");
    // A negative target such as -1 is returned as a plain number; anything from 0 up is returned
    // as an instance reference.
    if (c->target < 0)
        SetResult(result, RValue_Real(c->target));
    else
        SetResult(result, RValue_Ref(RefHandle_Make(REF_Instance, uint32_t(c->target))));
}

// ---- views ----

CView* ViewArg(RValue* args) {
    // Null when there is no current room, in which case the index argument is not read at all;
    // each caller must handle it.
    CRoom* room = Room_Current();
    if (!room)
        return nullptr;
    int32_t i = Arg_GetInt32(args, 0);
    // An index outside 0 to 7 means view 0 and raises no error, so -1 and 8 both reach the first
    // view.
    if (i < 0 || i > 7)
        i = 0;
    return room->views[i];
}

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int32_t Rounded(RValue* args, int32_t i) {
    const double v = std::nearbyint(Arg_GetReal(args, i));
    // NaN has to be caught first: both comparisons below are false for it, and it would reach the
    // cast. The limits are there because casting a double outside the int32_t range is undefined
    // in C++.
    if (std::isnan(v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return int32_t(v);
}

// expr is expanded where v is the view, and is evaluated only when there is one; otherwise none is
// returned. That fallback is 0 for view_get_camera and -1 for the others.
#define VIEW_GETTER(fn, none, expr)                                     \
    BUILTIN(fn) {                                                       \
        const CView* v = ViewArg(args);                                 \
        SetResult(result, RValue_Real(v ? double(expr) : double(none))); \
    }
VIEW_GETTER(F_ViewGetCamera, 0, v->cameraID)
VIEW_GETTER(F_ViewGetVisible, -1, v->visible ? 1 : 0)
VIEW_GETTER(F_ViewGetXport, -1, v->xport)
VIEW_GETTER(F_ViewGetYport, -1, v->yport)
VIEW_GETTER(F_ViewGetWport, -1, v->wport)
VIEW_GETTER(F_ViewGetHport, -1, v->hport)

BUILTIN(F_ViewGetSurfaceId) {
    // Without a room, the handle of no surface, as for a view that has none.
    const CView* v = ViewArg(args);
    // The -1 becomes 4294967295 as uint32_t, the index the handle then carries.
    SetResult(result, RValue_Ref(RefHandle_Make(REF_Surface, uint32_t(v ? v->surfaceId : -1))));
}

// Without a room nothing happens and the value argument is not read. The result is not written in
// either case.
#define VIEW_SETTER(fn, stmt)            \
    BUILTIN(fn) {                        \
        if (CView* v = ViewArg(args)) {  \
            stmt;                        \
        }                                \
    }
// Values are rounded before they are stored. For visibility this means 0.6 becomes 1 and shows the
// view, while 0.5 rounds to 0 and hides it, as do negative values.
VIEW_SETTER(F_ViewSetCamera, v->cameraID = Rounded(args, 1))
VIEW_SETTER(F_ViewSetVisible, v->visible = Rounded(args, 1) > 0.5 ? 1 : 0)
VIEW_SETTER(F_ViewSetXport, v->xport = Rounded(args, 1))
VIEW_SETTER(F_ViewSetYport, v->yport = Rounded(args, 1))
VIEW_SETTER(F_ViewSetWport, v->wport = Rounded(args, 1))
VIEW_SETTER(F_ViewSetHport, v->hport = Rounded(args, 1))
VIEW_SETTER(F_ViewSetSurfaceId, v->surfaceId = int32_t(Arg_GetRef(args, 1, REF_Surface)))

}  // namespace

// Functions that read arguments without looking at argc are added through Builtin_Add, with the
// count as a template argument; a new one of that kind belongs there too. camera_create_view is
// listed with 4, the fewest it accepts, though it reads up to ten.
void InitCameraFunctions() {
    Function_Add("camera_create", F_CameraCreate, 0);
    Function_Add("camera_create_view", F_CameraCreateView, 4);
    Function_Add("camera_destroy", F_CameraDestroy, 1);
    Function_Add("camera_apply", F_CameraApply, 1);
    Function_Add("camera_copy_transforms", F_CameraCopyTransforms, 2);
    Function_Add("camera_get_active", F_CameraGetActive, 0);
    Function_Add("camera_get_default", F_CameraGetDefault, 0);
    Builtin_Add<F_CameraSetDefault, 1>("camera_set_default");
    Function_Add("camera_set_view_mat", F_CameraSetViewMat, 2);
    Function_Add("camera_set_proj_mat", F_CameraSetProjMat, 2);
    Function_Add("camera_set_update_script", F_CameraSetUpdateScript, 2);
    Function_Add("camera_set_begin_script", F_CameraSetBeginScript, 2);
    Function_Add("camera_set_end_script", F_CameraSetEndScript, 2);
    Function_Add("camera_set_view_pos", F_CameraSetViewPos, 3);
    Function_Add("camera_set_view_size", F_CameraSetViewSize, 3);
    Function_Add("camera_set_view_speed", F_CameraSetViewSpeed, 3);
    Function_Add("camera_set_view_border", F_CameraSetViewBorder, 3);
    Function_Add("camera_set_view_angle", F_CameraSetViewAngle, 2);
    Function_Add("camera_set_view_target", F_CameraSetViewTarget, 2);
    Function_Add("camera_get_view_mat", F_CameraGetViewMat, 1);
    Function_Add("camera_get_proj_mat", F_CameraGetProjMat, 1);
    Function_Add("camera_get_update_script", F_CameraGetUpdateScript, 1);
    Function_Add("camera_get_begin_script", F_CameraGetBeginScript, 1);
    Function_Add("camera_get_end_script", F_CameraGetEndScript, 1);
    Function_Add("camera_get_view_x", F_CameraGetViewX, 1);
    Function_Add("camera_get_view_y", F_CameraGetViewY, 1);
    Function_Add("camera_get_view_width", F_CameraGetViewWidth, 1);
    Function_Add("camera_get_view_height", F_CameraGetViewHeight, 1);
    Function_Add("camera_get_view_speed_x", F_CameraGetViewSpeedX, 1);
    Function_Add("camera_get_view_speed_y", F_CameraGetViewSpeedY, 1);
    Function_Add("camera_get_view_border_x", F_CameraGetViewBorderX, 1);
    Function_Add("camera_get_view_border_y", F_CameraGetViewBorderY, 1);
    Function_Add("camera_get_view_angle", F_CameraGetViewAngle, 1);
    Function_Add("camera_get_view_target", F_CameraGetViewTarget, 1);
    Builtin_Add<F_ViewGetCamera, 1>("view_get_camera");
    Builtin_Add<F_ViewGetVisible, 1>("view_get_visible");
    Builtin_Add<F_ViewGetXport, 1>("view_get_xport");
    Builtin_Add<F_ViewGetYport, 1>("view_get_yport");
    Builtin_Add<F_ViewGetWport, 1>("view_get_wport");
    Builtin_Add<F_ViewGetHport, 1>("view_get_hport");
    Builtin_Add<F_ViewGetSurfaceId, 1>("view_get_surface_id");
    Builtin_Add<F_ViewSetCamera, 2>("view_set_camera");
    Builtin_Add<F_ViewSetVisible, 2>("view_set_visible");
    Builtin_Add<F_ViewSetXport, 2>("view_set_xport");
    Builtin_Add<F_ViewSetYport, 2>("view_set_yport");
    Builtin_Add<F_ViewSetWport, 2>("view_set_wport");
    Builtin_Add<F_ViewSetHport, 2>("view_set_hport");
    Builtin_Add<F_ViewSetSurfaceId, 2>("view_set_surface_id");
}
