#include "graphics/SurfacePixels.h"

// No surfaces exist yet: none can be found, read or written.
bool GR_Surface_Exists(int32_t) { return false; }

bool GR_Surface_GetPixelLayout(int32_t, bool, int32_t*, int32_t*, int32_t*) { return false; }

uint8_t* GR_Surface_ReadPixels(int32_t, bool) { return nullptr; }

bool GR_Surface_WritePixels(int32_t, bool, const uint8_t*) { return false; }
