// Surfaces as the device's life uses them, and their pixels to and from memory by surface id.
#pragma once

#include <cstdint>

// Frees every surface (display reset, lost device, shut-down).
void GR_Surface_FreeAll();

// Whether a surface with that id exists.
bool GR_Surface_Exists(int32_t id);
// The width, height and bytes per pixel of the surface's colour texture (depth: its depth texture, one float per
// pixel); false when the surface or that texture is missing or not usable.
bool GR_Surface_GetPixelLayout(int32_t id, bool depth, int32_t* width, int32_t* height, int32_t* bytesPerPixel);
// A new block (MemoryManager; the caller frees it) of the texture's pixels, rows top to bottom; null when they
// cannot be read.
uint8_t* GR_Surface_ReadPixels(int32_t id, bool depth);
// Writes width x height pixels of the layout from memory into the texture; false when nothing was written.
bool GR_Surface_WritePixels(int32_t id, bool depth, const uint8_t* pixels);
