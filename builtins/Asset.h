#pragma once
// Asset lookup by name and by index over every asset kind (kind n: handle type code 0x1000000 + n).
#include <cstdint>

// Index of the asset of that name and its kind in *kind; negative when no asset has that name.
int32_t Asset_FindByName(const char* name, int32_t* kind);
// Name of asset `index` of kind `kind` (-1 to 13), or null when there is none.
const char* Asset_GetName(int32_t index, int32_t kind);
