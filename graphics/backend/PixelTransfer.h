// Moving pixels in and out of back-end textures: copying into the pixel store, uploading a rectangle, writing and
// reading a target's pixels and a depth texture's depths, and drawing a region of one texture into the current
// target.
//
//   Graphics::CopySurface(t, 15, 15, pixels, 15 * 15 * 4, kTexFormat_RGBA8);  // edges repeated for filtering
//   float* depths = GR_Surface_ReadDepth(depth);                              // width x height floats, delete[]
#pragma once

#include <cstddef>
#include <cstdint>

struct D3DTexture;

namespace Graphics {
// Copies width x height pixels of the format into the texture's pixel store (and onto the device when it is
// resident). The row and column after a smaller image repeat its last row and column. False (with a message) when
// the format differs or the data are too short; true for an empty copy.
bool CopySurface(D3DTexture* texture, int32_t width, int32_t height, const void* pixels, size_t size, uint32_t format);
} // namespace Graphics

// Uploads a rectangle of the pixel store (clipped to the texture). False without a pixel store.
bool GR_Texture_UpdateRect(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// Writes width x height pixels (rows of width pixels) into the texture from its top-left, clipped to it.
void GR_Texture_WritePixels(const void* pixels, D3DTexture* texture, int32_t width, int32_t height);
// The depths of a depth texture as floats 0 to 1 in rows (delete[]), or none (multisampled, not made).
float* GR_Surface_ReadDepth(D3DTexture* depth);
// Stores width x height floats (clamped to 0 to 1) as the depths; the stencil is not kept. False below feature
// level 10_1, for multisampled textures and when the texture cannot be made.
bool GR_Surface_WriteDepth(const float* depths, D3DTexture* depth);
// Draws the region (sx, sy, width, height) of the source at (x, y) of the current target, which is the
// destination texture. Sprite culling is off afterwards.
void GR_Surface_CopyRegion(D3DTexture* destination, int32_t x, int32_t y, D3DTexture* source, int32_t sx, int32_t sy,
                           int32_t width, int32_t height);
