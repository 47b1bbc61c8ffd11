#include "platform/ExternalFunctions.h"

#include "graphics/backend/Display.h"
#include "os/user32/User32.h"
#include "platform/Extension.h"
#include "platform/ExtensionDLL.h"
#include "platform/PlatformHooks.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"

namespace {

// The three built-ins are refused in live-wallpaper mode.
bool RefusedInWallpaper(const char* name) {
    if (!(g_ExtensionHooks.liveWallpaper && g_ExtensionHooks.liveWallpaper())) return false;
    Error_Raise("Error :: %s invalid in a Live Wallpaper\n", name);
    return true;
}

}  // namespace

// external_define(dll, function, call kind, return type, n, type 1 .. type n)
void F_ExternalDefine(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    if (RefusedInWallpaper("external_define")) return;
    result = RValue_Real(-1);
    if (argc < 5) {
        Error_Raise("Wrong number of arguments to external_define()");
        return;
    }
    const char* dll = Arg_GetString(args, 0);
    const char* name = Arg_GetString(args, 1);
    const int32_t callKind = Arg_GetInt32(args, 2);
    const int32_t returnType = Arg_GetInt32(args, 3);
    const int32_t n = Arg_GetInt32(args, 4);
    if (n < 0 || argc != 5 + n) {
        Error_Raise("Wrong number of arguments to external_define()");
        return;
    }
    if (n > 16) {
        Error_Raise("DLL functions can have at most 16 arguments");
        return;
    }
    uint32_t types[16] = {};
    bool allNumbers = true;
    for (int32_t i = 0; i < n; ++i) {
        types[i] = Arg_GetInt32(args, 5 + i) == 1 ? 1 : 0;
        allNumbers = allNumbers && types[i] == 0;
    }
    if (n > 4 && !allNumbers) {
        Error_Raise("DLL functions with more than 4 arguments cannot have string arguments");
        return;
    }
    char path[kDLLPathSize];
    void* module = DLL_Load(dll, path);
    const int32_t index =
        DLL_BindFunction(module, path, name, uint32_t(callKind), n, types, returnType == 1 ? 1 : 0);
    result = RValue_Real(index);
    if (index == -1) Error_Raise("Error defining an external function.");
}

// external_call(index, arguments...)
void F_ExternalCall(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args) {
    if (RefusedInWallpaper("external_call")) return;
    if (argc < 1) return;
    const int32_t index = Arg_GetInt32(args, 0);
    if (index < 0) {
        result = RValue_Real(-1);
        return;
    }
    DLL_Call(self, other, index, argc - 1, args + 1, &result);
}

// external_free(dll)
void F_ExternalFree(RValue&, CInstance*, CInstance*, int32_t, RValue* args) {
    if (RefusedInWallpaper("external_free")) return;
    if (const char* dll = Arg_GetString(args, 0)) DLL_Free(dll);
}

// window_handle: the game window as the display server knows it (null with no display server or no window).
void F_WindowHandle(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    HWND window = g_PlatformHooks.gameWindow ? g_PlatformHooks.gameWindow() : nullptr;
    result = RValue_Ptr(OS_Window_SystemHandle(window));
}

// window_device: the graphics device.
void F_WindowDevice(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Ptr(GR_D3D_Device); }
