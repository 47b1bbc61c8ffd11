// Texture blocks: compressed GPU textures in a file of their own. A 16-byte header, then the 16-byte blocks row by
// row from the top, each covering a footprint of texels (the blocks at the right and bottom edges reach past the
// image):
//   bytes 0-3    13 AB A1 5C
//   bytes 4-6    the footprint across, down and deep, in texels
//   bytes 7-15   width, height and depth, 24-bit little-endian each
// Drawn are two-dimensional footprints of 4 x 4 to 12 x 12 texels with a depth of 1; each has an engine format
// code of its own (kTexFormat_FootprintFirst ... kTexFormat_FootprintLast).
//
//   TextureBlockHeader h;
//   if (TextureBlock_Is(data, size) && TextureBlock_ReadHeader(data, size, &h)) ... h.width, h.format
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/d3d11/DXGI.h"

constexpr size_t kTextureBlock_HeaderSize = 16;
constexpr size_t kTextureBlock_BlockSize = 16;

struct TextureBlockFootprint {
    uint32_t width, height; // texels
    DXGI_FORMAT dxgi;
};

struct TextureBlockHeader {
    int32_t width = 0, height = 0;
    uint32_t format = 0; // engine format code
    const TextureBlockFootprint* footprint = nullptr;
};

// Whether the data begin with the texture block's first bytes.
bool TextureBlock_Is(const void* data, size_t size);
// Reads and checks the header: a footprint that is not a two-dimensional one, a depth other than 1, an empty size or
// one larger than the largest texture, or blocks that do not fit in the data give false, with what was wrong on the
// debug console.
bool TextureBlock_ReadHeader(const void* data, size_t size, TextureBlockHeader* out);
// The footprint of an engine format code, or null for a code of another format.
const TextureBlockFootprint* TextureBlock_Footprint(uint32_t formatCode);
// Bytes of the blocks covering width x height texels in that footprint, and of one row of them.
uint64_t TextureBlock_LevelBytes(const TextureBlockFootprint* footprint, int64_t width, int64_t height,
                                 uint64_t* rowBytes = nullptr);
