/*
 * Exposes two values of the wallpaper link to scripts as built-in variables, each with a getter
 * that forwards to the link and no setter.
 */
#include "net/WallpaperVariables.h"

#include "net/Wallpaper.h"
#include "script/RValue.h"
#include "script/Variable.h"

namespace {

bool GetConfig(CInstance*, int32_t, RValue* result) { return Wallpaper_GetConfig(result); }
bool GetSubscriptionData(CInstance*, int32_t, RValue* result) { return Wallpaper_GetSubscriptionData(result); }

}  // namespace

void InitWallpaperVariables() {
    Variable_BuiltIn_Add("wallpaper_config", GetConfig, nullptr);
    Variable_BuiltIn_Add("wallpaper_subscription_data", GetSubscriptionData, nullptr);
}
