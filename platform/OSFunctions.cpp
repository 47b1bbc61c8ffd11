#include "platform/OSFunctions.h"

#include <cstdio>
#include <string>

#include "graphics/backend/Display.h"
#include "datafile/GEN8.h"
#include "ds/DS.h"
#include "ds/DSMap.h"
#include "os/kernel32/OS_Locale.h"
#include "os/user32/User32.h"
#include "os/user32/Utf16.h"
#include "os/wininet/WinINet.h"
#include "platform/Machine.h"
#include "platform/PlatformHooks.h"
#include "script/Error.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

namespace {

void AddPointer(DSMap* map, const char* key, void* pointer) {
    RValue k = RValue_Undefined();
    RValue_SetString(&k, key);
    RValue v = RValue_Ptr(pointer);
    map->Add(&k, &v);
    RValue_Free(&k);
}

// A locale field cut to the 15 bytes its buffer keeps.
void Locale(RValue& result, int field) {
    std::string text;
    if (!OS_GetUserLocaleInfo(field, &text)) text.clear();
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    RValue_SetString(&result, buffer);
}

}  // namespace

void F_OsGetConfig(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetString(&result, g_GeneralInfo.configName ? g_GeneralInfo.configName : "");
}

void F_OsGetInfo(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    const int32_t id = DSMap_CreateFromValues(0);
    const DXGI_ADAPTER_DESC& d = g_GRDisplay.adapterDesc;
    {
        DSLockGuard lock(DS_Lock());
        if (DSMap* map = DSMap_Get(id)) {
            char16_t description[129] = {};
            for (int i = 0; i < 128 && d.Description[i]; ++i) description[i] = char16_t(d.Description[i]);
            map->AddKeyValue("video_adapter_description", 0, Utf16_ToUtf8(description).c_str());
            map->AddKeyValue("video_adapter_vendorid", double(d.VendorId), nullptr);
            map->AddKeyValue("video_adapter_deviceid", double(d.DeviceId), nullptr);
            map->AddKeyValue("video_adapter_subsysid", double(d.SubSysId), nullptr);
            map->AddKeyValue("video_adapter_revision", double(d.Revision), nullptr);
            map->AddKeyValue("video_adapter_dedicatedvideomemory", double(uint64_t(d.DedicatedVideoMemory)), nullptr);
            map->AddKeyValue("video_adapter_dedicatedsystemmemory", double(uint64_t(d.DedicatedSystemMemory)), nullptr);
            map->AddKeyValue("video_adapter_sharedsystemmemory", double(uint64_t(d.SharedSystemMemory)), nullptr);
            AddPointer(map, "video_d3d11_device", GR_D3D_Device);
            AddPointer(map, "video_d3d11_context", GR_D3D_Context);
            AddPointer(map, "video_d3d11_swapchain", g_SwapChain);
        }
    }
    {
        const std::string machine = Machine_GetId();
        char udid[2048];
        std::snprintf(udid, sizeof udid, "%.*s", 2047, machine.c_str());
        DSLockGuard lock(DS_Lock());
        if (DSMap* map = DSMap_Get(id)) {
            map->AddKeyValue("udid", 0, udid);
            map->AddKeyValue("is64bit", 1, nullptr);
        }
    }
    result = DS_MakeHandle(REF_DsMap, id);
}

void F_OsGetLanguage(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    Locale(result, LOCALE_SISO639LANGNAME);
}

void F_OsGetRegion(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    Locale(result, LOCALE_SISO3166CTRYNAME);
}

void F_OsRequestPermission(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(0); }

void F_OsCheckPermission(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(0); }

void F_OsIsPaused(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(g_PlatformHooks.inputPaused && g_PlatformHooks.inputPaused() ? 1 : 0);
}

void F_OsIsNetworkConnected(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
    result = RValue_Bool(false);
    const int32_t attempt = argc > 0 ? Arg_GetInt32(args, 0) : 1;
    if (attempt < 0 || attempt > 3) {
        Error_Raise("os_is_network_connected called with unsupported attempt_connection parameter (%d)\n", attempt);
        return;
    }
    DWORD flags = 0;
    result = RValue_Bool(InternetGetConnectedState(&flags, 0));
}

void F_OsPowersaveEnable(RValue&, CInstance*, CInstance*, int32_t, RValue* args) { (void)Arg_GetBool(args, 0); }

void F_OsLockOrientation(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    (void)Arg_GetInt32(args, 0);
    result = RValue_Real(0);
}

void F_OsSetOrientationLock(RValue& result, CInstance*, CInstance*, int32_t, RValue* args) {
    (void)Arg_GetBool(args, 0);
    (void)Arg_GetBool(args, 1);
    result = RValue_Real(0);
}

namespace {

// Logical pixels per inch of the screen; 96 without a screen device context.
double ScreenDpi(int index) {
    HDC dc = GetDC(nullptr);
    if (!dc) return 96;
    const int dpi = GetDeviceCaps(dc, index);
    ReleaseDC(nullptr, dc);
    return dpi;
}

}  // namespace

void F_DisplayGetDpiX(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(ScreenDpi(LOGPIXELSX));
}

void F_DisplayGetDpiY(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(ScreenDpi(LOGPIXELSY));
}

void F_WindowHasFocus(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    result = RValue_Real(g_PlatformHooks.windowHasFocus && g_PlatformHooks.windowHasFocus() ? 1 : 0);
}
