// Camera following and the three camera scripts.
#include <cmath>

#include "instances/CInstance.h"
#include "instances/CObject.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "rooms/CRoom.h"
#include "rooms/RoomHooks.h"
#include "rooms/cameras/CCamera.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ObjectModelServices.h"
#include "script/RefHandle.h"
#include "script/Script.h"
#include "script/ScriptMethod.h"

namespace {

// An instance with one or more of these flags is passed over as a camera target.
constexpr uint32_t kGone = kInstanceFlag_Destroyed | kInstanceFlag_Deactivated | kInstanceFlag_DeferredDestroy;

// Targets below 100000 are object indices and larger ones instance ids. An object gives the first
// live instance in its family list, so which one is followed depends on that list's order. Null
// when nothing live is found, and the view then stays where it is.
CInstance* FollowedInstance(int32_t target) {
    if (target < 100000) {
        CObject* o = Object_FindByIndex(target);
        if (!o)
            return nullptr;
        for (ObjectListNode* n = o->familyInstances.head; n; n = n->next)
            if (n->instance && !(n->instance->instanceFlags & kGone))
                return n->instance;
        return nullptr;
    }
    CInstance* i = Instance_FindById(target);
    return i && !(i->instanceFlags & kGone) ? i : nullptr;
}

// One axis of following: the new position of a view edge of size `size` at `pos` for the instance at `at`.
float FollowAxis(float pos, float size, float border, float at) {
    // Borders that meet or overlap leave no free zone between them, so the view is centred: size
    // 640 and border 320 with the instance at 500 give 180.
    if (2 * border >= size)
        return at - size * 0.5f;
    if (pos > at - border)
        return at - border;
    // With pos 0, size 640, border 100 and the instance at 600, 700 exceeds 640 and the edge moves
    // to 60. An instance at 300 leaves it at 0.
    if (at + border > pos + size)
        return at + border - size;
    return pos;
}

// Moves pos towards next by at most speed: from 100 to 180 at speed 5 gives 105. A negative speed
// means no limit, and 0 holds the axis still.
float Limit(float pos, float next, float speed) {
    if (speed < 0)
        return next;
    if (pos > next && pos - next > speed)
        next = pos - speed;
    if (next > pos && next - pos > speed)
        next = pos + speed;
    return next;
}

}  // namespace

bool Camera_RunScript(CCamera* camera, const RValue* value) {
    if (!value)
        return false;
    // The script runs with the camera's id as the event object, so both ways out below must
    // restore the saved value.
    const int32_t savedObject = g_EventObject;
    g_EventObject = camera->id;
    CInstance* script = g_CameraManager.scriptInstance;
    RValue result = RValue_Undefined();
    if (RValue_GetKind(value) != RVK_Struct) {
        RValue copy = *value;
        const int32_t n = Arg_GetInt32(&copy, 0);
        // -1 stands for no script. The false result lets Camera_Update go on to follow the target.
        if (n == -1) {
            g_EventObject = savedObject;
            return false;
        }
        // Without a script instance nothing runs, yet the result is still true and following stays
        // off.
        if (script)
            Script_Perform(n < kScriptNumberBase ? n + kScriptNumberBase : n, script, script, 0, &result, nullptr);
    } else if (value->obj && value->obj->objectKind == kObjectKind_Method) {
        auto* method = static_cast<ScriptMethod*>(value->obj);
        // A method bound to a struct runs on that struct, others on the script instance, which is
        // the other argument in both cases.
        ScriptObject* self = RValue_GetKind(&method->boundSelf) == RVK_Struct && method->boundSelf.obj
                                 ? method->boundSelf.obj
                                 : script;
        ScriptFunction_Call(self, script, &result, method, 0, nullptr);
    }
    RValue_Free(&result);
    g_EventObject = savedObject;
    return true;
}

void Camera_FollowPoint(CCamera* c, float ix, float iy, const CRoom* room) {
    const float x = c->viewX, y = c->viewY, w = c->viewWidth, h = c->viewHeight;
    float nx = FollowAxis(x, w, c->borderX, ix);
    float ny = FollowAxis(y, h, c->borderY, iy);
    // The upper limit is applied after the lower one and wins: a view 400 wide in a room 300 wide
    // ends at -100.
    nx = std::fmax(0.0f, nx);
    if (room && nx + w > float(room->width))
        nx = float(room->width) - w;
    ny = std::fmax(0.0f, ny);
    if (room && ny + h > float(room->height))
        ny = float(room->height) - h;
    // Speed is limited last, against the old position, so even a correction back into the room
    // takes several steps when it exceeds the speed.
    nx = Limit(x, nx, c->speedX);
    ny = Limit(y, ny, c->speedY);
    c->viewX = nx;
    c->viewY = ny;
    // This element is what z adds to the clip-space w: zero in an orthographic projection,
    // non-zero in a perspective one.
    if (c->projMat(2, 3) == 0)
        Camera_Build2DOrtho(c, nx + w * 0.5f, ny + h * 0.5f);
    else
        Camera_Build2DPerspective(c, nx + w * 0.5f, ny + h * 0.5f);
}

bool Camera_Update(CCamera* c) {
    // The id is read first because the update script may destroy the camera. After a false result
    // the caller must not use c again.
    const int32_t id = c->id;
    if (Camera_RunScript(c, &c->updateScript)) {
        if (!Camera_Remains(c, id))
            return false;
    } else if (c->target >= 0) {
        if (CInstance* inst = FollowedInstance(c->target)) {
            if ((inst->instanceFlags & kInstanceFlag_BBoxDirty) && g_RoomHooks.computeBoundingBox)
                g_RoomHooks.computeBoundingBox(inst);
            Camera_FollowPoint(c, std::floor(inst->x), std::floor(inst->y), Room_Current());
        }
    }
    if (c->dirty)
        Camera_RebuildMatrices(c);
    return true;
}

// A number passes whatever its value, with no check that such a script exists. A struct must be a
// method and a reference must be of the script type.
bool Camera_CheckScriptValue(const RValue* v, const char* name) {
    switch (RValue_GetKind(v)) {
    case RVK_Number:
    case RVK_Int32:
    case RVK_Int64:
    case RVK_Bool:
        return true;
    case RVK_Struct:
        if (v->obj && v->obj->objectKind == kObjectKind_Method)
            return true;
        break;
    case RVK_Ref:
        if (RefHandle_Type(v->bits) == REF_Script)
            return true;
        break;
    default:
        break;
    }
    Error_Raise("%s :: invalid script reference", name);
    return false;
}
