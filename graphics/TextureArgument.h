// What drawing takes from the texture table for a script's texture argument (vertex_submit, the textured user
// primitive): a texture page entry (a "ptr" value), a texture id, or -1 for none.
#pragma once

#include <cstdint>

struct D3DTexture;

// A texture page entry as drawing reads it: the page's texture id, the entry's rectangle on the page and the page's
// size.
struct GR_PageEntryView {
    int32_t textureId;
    float x, y, cropWidth, cropHeight;
    float pageWidth, pageHeight;
};

// Whether a texture id names a texture that is ready to draw (a page that is not is queued for loading).
bool GR_TextureId_Ready(int32_t id);
// The back-end texture of a texture id (a placeholder while the page is not resident), or null.
D3DTexture* GR_TextureId_Texture(int32_t id);
// The page entry a pointer names; false when it is not one of the texture table's entries.
bool GR_PageEntry_Read(const void* entry, GR_PageEntryView* out);
