#include "graphics/Surface.h"

// No surfaces can be made yet: there is nothing to free, find, read or write.
void GR_Surface_FreeAll() {}

bool GR_Surface_Exists(int32_t) { return false; }

bool GR_Surface_GetPixelLayout(int32_t, bool, int32_t*, int32_t*, int32_t*) { return false; }

uint8_t* GR_Surface_ReadPixels(int32_t, bool) { return nullptr; }

bool GR_Surface_WritePixels(int32_t, bool, const uint8_t*) { return false; }
