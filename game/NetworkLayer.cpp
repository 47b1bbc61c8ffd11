#include "game/NetworkLayer.h"
#include "platform/PlatformHooks.h"

#include <json-c/json.h>

#include <cstring>

#include "graphics/backend/FramePacing.h"
#include "core/MemoryManager.h"
#include "builtins/JSON.h"
#include "game/Async.h"
#include "game/CommandLine.h"
#include "game/FrameTimer.h"
#include "core/Timing.h"
#include "game/Window.h"
#include "net/HttpClient.h"
#include "net/NetworkHooks.h"
#include "os/kernel32/OS_WaitableTimer.h"
#include "os/user32/User32.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"

namespace {

// An HTTP request as an entry of the asynchronous-request list: each pass looks whether its worker has ended,
// and the same pass then delivers it.
class HttpAsyncRequest : public AsyncRequest {
  public:
    explicit HttpAsyncRequest(HttpRequest* request) : AsyncRequest(nullptr, 0, Process, Cleanup, request, true) {
        poll = Poll;
    }

  private:
    static void Poll(AsyncRequest* r) {
        auto* request = static_cast<HttpRequest*>(r->userData);
        if (request && request->done) r->status = kAsyncStatus_Complete;
    }
    static int32_t Process(AsyncRequest*, void* data, int32_t* mapId) {
        return Http_Deliver(static_cast<HttpRequest*>(data), mapId);
    }
    static void Cleanup(AsyncRequest* r) {
        auto* request = static_cast<HttpRequest*>(r->userData);
        if (!request) return;
        Http_Cleanup(request);
        Http_DeleteRequest(request);
        r->userData = nullptr;
    }
};

int32_t LinkHttpRequest(HttpRequest* request) { return (new HttpAsyncRequest(request))->id; }

bool NetworkDebug() { return g_CommandLine.networkDebug; }
bool LiveWallpaper() { return g_CommandLine.wallpaper; }

char* ValueToJson(RValue* value) {
    JsonObjectPtr tree(JSON_ValueToObject(nullptr, value));
    const char* text = tree ? json_object_to_json_string_ext(tree.get(), JSON_C_TO_STRING_PLAIN) : "null";
    return MemoryManager::StrDup(text ? text : "null");
}

// json-c trees to script values: objects become structs, arrays arrays, numbers, strings and booleans values.
void ObjectToValue(json_object* o, RValue* out) {
    *out = RValue_Undefined();
    switch (json_object_get_type(o)) {
        case json_type_null: *out = RValue_Undefined(); break;
        case json_type_boolean: *out = RValue_Bool(json_object_get_boolean(o)); break;
        case json_type_double: *out = RValue_Real(json_object_get_double(o)); break;
        case json_type_int: {
            const int64_t i = json_object_get_int64(o);
            *out = i >= INT32_MIN && i <= INT32_MAX ? RValue_Real(static_cast<double>(i)) : RValue_Int64(i);
            break;
        }
        case json_type_string: RValue_SetString(out, json_object_get_string(o)); break;
        case json_type_array: {
            RValue_SetArray(out, ScriptArray_Create());
            const size_t n = json_object_array_length(o);
            for (size_t i = 0; i < n; ++i) {
                RValue item;
                ObjectToValue(json_object_array_get_idx(o, i), &item);
                Array_PushValue(out->arr, &item);
                RValue_Free(&item);
            }
            break;
        }
        case json_type_object: {
            out->obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
            out->kind = RVK_Struct;
            out->flags = 0;
            Struct_Init(out);
            json_object_object_foreach(o, key, child) {
                RValue item;
                ObjectToValue(child, &item);
                out->obj->SetValue(key, &item, kRValueFlagsDefault);
                RValue_Free(&item);
            }
            break;
        }
    }
}

bool JsonToValue(const char* text, RValue* out) {
    json_tokener* tokener = json_tokener_new_ex(64);
    if (!tokener) return false;
    json_object* tree = json_tokener_parse_ex(tokener, text, static_cast<int>(std::strlen(text)));
    const bool ok = json_tokener_get_error(tokener) == json_tokener_success;
    json_tokener_free(tokener);
    if (!ok) {
        json_object_put(tree);
        return false;
    }
    ObjectToValue(tree, out);
    json_object_put(tree);
    return true;
}

HHOOK g_mouseHook = nullptr;

bool DesktopMouse(bool on) {
    if (on) {
        g_mouseHook = SetWindowsHookExW(WH_MOUSE_LL, Wallpaper_MouseHookProc, nullptr, 0);
        g_FrameTimerDrivesFrames = true;
        g_DisplayTiming.frameWaitEnabled = false;
        g_FrameTimer = OS_WaitableTimer_Create(true);
        FrameTimer_Arm();
        return true;
    }
    if (g_mouseHook) UnhookWindowsHookEx(g_mouseHook);
    g_mouseHook = nullptr;
    if (g_FrameTimer) OS_WaitableTimer_Close(g_FrameTimer);
    g_FrameTimer = nullptr;
    g_FrameTimerDrivesFrames = false;
    return false;
}

}  // namespace

void NetworkLayer_Install() {
    g_NetworkHooks.microseconds = Timing_Microseconds;
    g_NetworkHooks.networkDebug = NetworkDebug;
    g_NetworkHooks.liveWallpaper = LiveWallpaper;
    g_PlatformHooks.liveWallpaper = LiveWallpaper;
    g_NetworkHooks.postEventMapBuffer = Async_PostEventMapBuffer;
    g_NetworkHooks.nextRequestId = Async_NextRequestId;
    g_NetworkHooks.linkHttpRequest = LinkHttpRequest;
    g_NetworkHooks.valueToJson = ValueToJson;
    g_NetworkHooks.jsonToValue = JsonToValue;
    g_NetworkHooks.desktopMouse = DesktopMouse;
}
