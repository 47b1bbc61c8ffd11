#include "graphics/TextureArgument.h"

// No texture table exists yet: nothing is ready and no pointer names an entry.
bool GR_TextureId_Ready(int32_t) { return false; }
D3DTexture* GR_TextureId_Texture(int32_t) { return nullptr; }
bool GR_PageEntry_Read(const void*, GR_PageEntryView*) { return false; }
