#pragma once
// Registers the read-only built-in variables of the live-wallpaper link: wallpaper_config and
// wallpaper_subscription_data.

void InitWallpaperVariables();
