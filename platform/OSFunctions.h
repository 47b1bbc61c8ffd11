#pragma once
// The os_* built-ins: the configuration, adapter and locale of the system the game runs on, the network state,
// the pause flag, and the mobile-only switches that do nothing here.
#include "script/Function.h"

BuiltinFunction F_OsGetConfig, F_OsGetInfo, F_OsGetLanguage, F_OsGetRegion, F_OsRequestPermission,
    F_OsCheckPermission, F_OsIsPaused, F_OsIsNetworkConnected, F_OsPowersaveEnable, F_OsLockOrientation,
    F_OsSetOrientationLock, F_DisplayGetDpiX, F_DisplayGetDpiY, F_WindowHasFocus;
