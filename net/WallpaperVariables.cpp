#include "net/WallpaperVariables.h"

#include "script/RValue.h"
#include "script/Variable.h"

namespace {
// The live-wallpaper structs are not part of the player yet: they read as undefined.
bool NoWallpaper(CInstance*, int32_t, RValue* result) {
    RValue_Clear(result);
    return true;
}
}  // namespace

void InitWallpaperVariables() {
    Variable_BuiltIn_Add("wallpaper_config", NoWallpaper, nullptr);
    Variable_BuiltIn_Add("wallpaper_subscription_data", NoWallpaper, nullptr);
}
