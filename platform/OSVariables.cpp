#include "platform/OSVariables.h"

#include "graphics/backend/Display.h"
#include "os/kernel32/OS_Version.h"
#include "script/RValue.h"
#include "script/Variable.h"

namespace {
bool Get_os_type(CInstance*, int32_t, RValue* r) {
    *r = RValue_Real(0);
    return true;
}
bool Get_os_device(CInstance*, int32_t, RValue* r) {
    *r = RValue_Real(-1);
    return true;
}
bool Get_os_version(CInstance*, int32_t, RValue* r) {
    int major = 0, minor = 0;
    *r = RValue_Real(OS_GetVersion(&major, &minor) ? major * 65536.0 + minor : -1.0);
    return true;
}
bool Get_os_browser(CInstance*, int32_t, RValue* r) {
    *r = RValue_Real(-1);
    return true;
}
bool Get_browser_width(CInstance*, int32_t, RValue* r) {
    *r = RValue_Real(g_GRDisplay.swapWidth);
    return true;
}
bool Get_browser_height(CInstance*, int32_t, RValue* r) {
    *r = RValue_Real(g_GRDisplay.swapHeight);
    return true;
}
}  // namespace

void InitOSVariables() {
    Variable_BuiltIn_Add("os_type", Get_os_type, nullptr);
    Variable_BuiltIn_Add("os_device", Get_os_device, nullptr);
    Variable_BuiltIn_Add("os_version", Get_os_version, nullptr);
    Variable_BuiltIn_Add("os_browser", Get_os_browser, nullptr);
    Variable_BuiltIn_Add("browser_width", Get_browser_width, nullptr);
    Variable_BuiltIn_Add("browser_height", Get_browser_height, nullptr);
}
