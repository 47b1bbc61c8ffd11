#include "platform/NuboFunctions.h"

#include "core/ConsoleOutput.h"
#include "input/DebugInputFunctions.h"
#include "input/MouseFunctions.h"
#include "input/VirtualKeys.h"
#include "platform/DisplayFunctions.h"
#include "platform/OSFunctions.h"
#include "platform/PlatformStubs.h"
#include "platform/SmallBuiltins.h"
#include "platform/URLFunctions.h"
#include "platform/Video.h"
#include "script/InternalBuiltins.h"
#include "script/RValue.h"

void Stub_ReturnMinusOne(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(-1); }

void Stub_ReturnZero(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { result = RValue_Real(0); }

void extension_stubfunc_string(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    RValue_SetStringN(&result, "", 0);
}

void Win8_Unsupported(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    g_DebugConsole.Output("Windows8 functionality not supported\n");
    result = RValue_Real(0);
}

void UWP_Unsupported(RValue& result, CInstance*, CInstance*, int32_t, RValue*) {
    g_DebugConsole.Output("Windows UWP functionality not supported\n");
    result = RValue_Real(0);
}

void PlatformStubs_Register(const PlatformStubName* names, int32_t count) {
    static BuiltinFunction* const kStubs[] = {Stub_ReturnZero, Stub_ReturnMinusOne, Win8_Unsupported,
                                              UWP_Unsupported};
    for (int32_t i = 0; i < count; ++i)
        Function_Add(names[i].name, kStubs[names[i].stub], names[i].argCount);
}

// The real built-ins of the group come in among the stub families in a fixed order; names whose services this
// player does not have yet are left out of it.
void InitNuboFunctions() {
    InitVirtualKeyFunctions();
    PlatformStubs_Register(kPlatformStubsStep2, kPlatformStubsStep2Count);
    Function_Add("cloud_file_save", F_CloudFileSave, 2);
    Function_Add("cloud_string_save", F_CloudStringSave, 2);
    Function_Add("cloud_synchronise", F_CloudSynchronise, 0);
    Function_Add("url_open", F_UrlOpen, 1);
    Function_Add("url_open_ext", F_UrlOpenExt, 2);
    Function_Add("url_open_full", F_UrlOpenFull, 3);
    Function_Add("url_get_domain", F_UrlGetDomain, 1);
    PlatformStubs_Register(kPlatformStubsStep4, kPlatformStubsStep4Count);
    Function_Add("shop_leave_rating", F_ShopLeaveRating, 4);
    Function_Add("get_timer", F_GetTimer, 0);
    Function_Add("os_get_config", F_OsGetConfig, 0);
    Function_Add("os_get_info", F_OsGetInfo, 0);
    Function_Add("os_get_language", F_OsGetLanguage, 0);
    Function_Add("os_get_region", F_OsGetRegion, 0);
    Function_Add("os_request_permission", F_OsRequestPermission, 1);
    Function_Add("os_check_permission", F_OsCheckPermission, 1);
    Function_Add("code_is_compiled", Stub_ReturnZero, 0);
    Function_Add("display_get_dpi_x", F_DisplayGetDpiX, 0);
    Function_Add("display_get_dpi_y", F_DisplayGetDpiY, 0);
    Function_Add("display_set_gui_size", F_DisplaySetGuiSize, 2);
    Function_Add("display_get_gui_width", F_DisplayGetGuiWidth, 0);
    Function_Add("display_get_gui_height", F_DisplayGetGuiHeight, 0);
    Function_Add("display_set_gui_maximise", F_DisplaySetGuiMaximise, 2);
    Function_Add("display_set_gui_maximize", F_DisplaySetGuiMaximise, 2);
    PlatformStubs_Register(kPlatformStubsStep6, kPlatformStubsStep6Count);
    Function_Add("Nubo_IsKeypadOpen", F_DeviceIsKeypadOpen, 0);
    InitDeviceMouseFunctions();
    Function_Add("device_mouse_raw_x", F_DeviceMouseRawX, 1);
    Function_Add("device_mouse_raw_y", F_DeviceMouseRawY, 1);
    InitDeviceMouseGuiFunctions();
    Function_Add("device_get_tilt_x", F_DeviceGetTilt, 0);
    Function_Add("device_get_tilt_y", F_DeviceGetTilt, 0);
    Function_Add("device_get_tilt_z", F_DeviceGetTilt, 0);
    Function_Add("device_is_keypad_open", F_DeviceIsKeypadOpen, 0);
    Function_Add("os_is_paused", F_OsIsPaused, 0);
    Function_Add("window_has_focus", F_WindowHasFocus, 0);
    Function_Add("base64_encode", F_Base64Encode, 1);
    Function_Add("base64_decode", F_Base64Decode, 1);
    Function_Add("md5_string_unicode", F_MD5StringUnicode, 1);
    Function_Add("md5_string_utf8", F_MD5StringUTF8, 1);
    Function_Add("md5_file", F_MD5File, 1);
    Function_Add("sha1_string_unicode", F_SHA1StringUnicode, 1);
    Function_Add("sha1_string_utf8", F_SHA1StringUTF8, 1);
    Function_Add("sha1_file", F_SHA1File, 1);
    Function_Add("os_is_network_connected", F_OsIsNetworkConnected, 0);
    Function_Add("os_powersave_enable", F_OsPowersaveEnable, 1);
    Function_Add("os_lock_orientation", F_OsLockOrientation, 1);
    Function_Add("os_set_orientation_lock", F_OsSetOrientationLock, 2);
    Function_Add("analytics_event", F_AnalyticsEvent, 1);
    Function_Add("analytics_event_ext", F_AnalyticsEventExt, -1);
    PlatformStubs_Register(kPlatformStubsStep8, kPlatformStubsStep8Count);
    Function_Add("bvl_release_mode", F_ReleaseMode, 1);
    Function_Add("application_surface_draw_enable", F_ApplicationSurfaceDrawEnable, 1);
    Function_Add("application_get_position", F_ApplicationGetPosition, 0);
    Function_Add("application_surface_enable", F_ApplicationSurfaceEnable, 1);
    Function_Add("application_surface_is_enabled", F_ApplicationSurfaceIsEnabled, 0);
    Function_Add("extension_stubfunc_real", Stub_ReturnZero, 0);
    Function_Add("extension_stubfunc_string", extension_stubfunc_string, 0);
    PlatformStubs_Register(kPlatformStubsStep11, kPlatformStubsStep11Count);
    InitDebugInputFunctions();
    PlatformStubs_Register(kPlatformStubsStep13, kPlatformStubsStep13Count);
    InitVideoFunctions();
    PlatformStubs_Register(kPlatformStubsStep15, kPlatformStubsStep15Count);
    Internal_RegisterBuiltins();
}

void InitWin8Functions() { PlatformStubs_Register(kPlatformStubsWin8, kPlatformStubsWin8Count); }
