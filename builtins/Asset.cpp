#include "builtins/Asset.h"

// The asset tables of the asset built-ins are not built yet: no asset has a name to find.
int32_t Asset_FindByName(const char* /*name*/, int32_t* kind) {
    if (kind) *kind = -1;
    return -1;
}

const char* Asset_GetName(int32_t /*index*/, int32_t /*kind*/) { return nullptr; }
