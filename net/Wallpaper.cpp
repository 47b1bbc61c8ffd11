#include "net/Wallpaper.h"

// No wallpaper host link exists yet: both leave the result undefined.
void F_WallpaperSetConfig(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
void F_WallpaperSetSubscriptions(RValue&, CInstance*, CInstance*, int32_t, RValue*) {}
