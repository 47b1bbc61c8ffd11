#include "rooms/CTileset.h"

// The BGND chunk is not read yet: no index names a tileset.
bool Tileset_GetAnimation(int32_t, float*, int32_t*) { return false; }
