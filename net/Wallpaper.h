#pragma once
// The live-wallpaper host link and its two built-ins.
#include <cstdint>

struct RValue;
class CInstance;

// wallpaper_set_config (config struct) and wallpaper_set_subscriptions (array of names).
void F_WallpaperSetConfig(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void F_WallpaperSetSubscriptions(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
