// PNG files of 32-bit RGBA pixels in the save area (screen_save, surface_save, sprite_save).
#pragma once

#include <cstdint>

// Writes width x height pixels (4 bytes each, red, green, blue, alpha; rows of exactly width x 4 bytes from the
// top) as the PNG file of that name in the save area, making its directory first. True only when every stage of
// the write succeeded.
bool write_png_file(const char* name, const void* pixels, int32_t width, int32_t height);
