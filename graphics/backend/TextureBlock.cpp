/*
 * Recognises texture block data, checks the header and works out how many bytes the blocks take.
 * One footprint table serves both directions: the header reader searches it by size and turns the
 * entry's position into a format code, and the lookup turns a code back into the entry. The header
 * reader sizes the blocks with the same level calculation that callers can use. Nothing is
 * allocated or copied, and the footprint pointers refer to the constant table.
 */
#include "graphics/backend/TextureBlock.h"

#include "graphics/backend/Textures.h"
#include "core/ConsoleOutput.h"
#include "os/d3d11/D3D11.h"

namespace {

constexpr uint8_t kMagic[4] = {0x13, 0xAB, 0xA1, 0x5C};

// In the order of the engine format codes from kTexFormat_FootprintFirst.
constexpr TextureBlockFootprint kFootprints[] = {
    {4, 4, DXGI_FORMAT_BLOCK_4X4_UNORM},     {5, 4, DXGI_FORMAT_BLOCK_5X4_UNORM},
    {5, 5, DXGI_FORMAT_BLOCK_5X5_UNORM},     {6, 5, DXGI_FORMAT_BLOCK_6X5_UNORM},
    {6, 6, DXGI_FORMAT_BLOCK_6X6_UNORM},     {8, 5, DXGI_FORMAT_BLOCK_8X5_UNORM},
    {8, 6, DXGI_FORMAT_BLOCK_8X6_UNORM},     {8, 8, DXGI_FORMAT_BLOCK_8X8_UNORM},
    {10, 5, DXGI_FORMAT_BLOCK_10X5_UNORM},   {10, 6, DXGI_FORMAT_BLOCK_10X6_UNORM},
    {10, 8, DXGI_FORMAT_BLOCK_10X8_UNORM},   {10, 10, DXGI_FORMAT_BLOCK_10X10_UNORM},
    {12, 10, DXGI_FORMAT_BLOCK_12X10_UNORM}, {12, 12, DXGI_FORMAT_BLOCK_12X12_UNORM},
};
// Codes index the table directly, so a missing or extra row stops the build; the order of the rows
// is not checked here.
static_assert(sizeof kFootprints / sizeof kFootprints[0] == kTexFormat_FootprintLast - kTexFormat_FootprintFirst + 1,
              "one format code per footprint");

uint32_t Read24(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
}

} // namespace

bool TextureBlock_Is(const void* data, size_t size) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    // The null and size tests come first, so short data are never read past their end.
    return d && size >= 4 && d[0] == kMagic[0] && d[1] == kMagic[1] && d[2] == kMagic[2] && d[3] == kMagic[3];
}

const TextureBlockFootprint* TextureBlock_Footprint(uint32_t formatCode) {
    if (formatCode < kTexFormat_FootprintFirst || formatCode > kTexFormat_FootprintLast)
        return nullptr;
    return &kFootprints[formatCode - kTexFormat_FootprintFirst];
}

uint64_t TextureBlock_LevelBytes(const TextureBlockFootprint* f, int64_t width, int64_t height, uint64_t* rowBytes) {
    // Both divisions round up, so a partly covered block counts whole: 100 x 50 texels in 8 x 5
    // blocks give 13 across and 10 down, 208 bytes a row and 2080 in all.
    const uint64_t across = uint64_t(width + f->width - 1) / f->width;
    const uint64_t down = uint64_t(height + f->height - 1) / f->height;
    if (rowBytes)
        *rowBytes = across * kTextureBlock_BlockSize;
    return across * down * kTextureBlock_BlockSize;
}

bool TextureBlock_ReadHeader(const void* data, size_t size, TextureBlockHeader* out) {
    const uint8_t* d = static_cast<const uint8_t*>(data);
    // Other first bytes, or null data, fail without a message; the later checks each print one.
    if (!TextureBlock_Is(data, size))
        return false;
    if (size < kTextureBlock_HeaderSize) {
        g_DebugConsole.Output("Texture block: the data end inside the header (%zu bytes of 16)\n", size);
        return false;
    }
    const uint32_t bx = d[4], by = d[5], bz = d[6];
    const TextureBlockFootprint* footprint = nullptr;
    for (const TextureBlockFootprint& f : kFootprints)
        if (f.width == bx && f.height == by)
            footprint = &f;
    if (!footprint || bz != 1) {
        g_DebugConsole.Output("Texture block: a footprint of %u x %u x %u texels is not a two-dimensional one\n", bx,
                              by, bz);
        return false;
    }
    const uint32_t width = Read24(d + 7), height = Read24(d + 10), depth = Read24(d + 13);
    if (depth != 1) {
        g_DebugConsole.Output(
            "Texture block: a depth of %u texels; only two-dimensional textures (depth 1) are drawn\n", depth);
        return false;
    }
    if (width == 0 || height == 0 || width > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION ||
        height > D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION) {
        g_DebugConsole.Output("Texture block: a size of %u x %u texels (each side 1 to %u)\n", width, height,
                              D3D11_REQ_TEXTURE2D_U_OR_V_DIMENSION);
        return false;
    }
    const uint64_t need = TextureBlock_LevelBytes(footprint, width, height);
    // The subtraction cannot wrap, because size was checked against the header above. Surplus
    // bytes after the blocks are accepted.
    if (need > size - kTextureBlock_HeaderSize) {
        g_DebugConsole.Output("Texture block: %u x %u texels in blocks of %u x %u need %llu bytes after the header; "
                              "the data hold %zu\n",
                              width, height, bx, by, static_cast<unsigned long long>(need),
                              size - kTextureBlock_HeaderSize);
        return false;
    }
    // Written only once every check has passed, so a failure leaves the caller's header untouched.
    out->width = int32_t(width);
    out->height = int32_t(height);
    out->footprint = footprint;
    // The entry's position gives the code: 5 x 5 is at index 2, so its code is the first plus 2.
    out->format = kTexFormat_FootprintFirst + uint32_t(footprint - kFootprints);
    return true;
}
