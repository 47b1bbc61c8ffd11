// Textures of vector fills, made once while the vector data load: the colour ramp of a gradient (256 x 1 linear,
// 64 x 64 radial) and the image of a bitmap embedded in first-layout data, decoded from one of ten stored formats.
// Every texture is 32-bit RGBA of the texture table, red in byte 0 and alpha in byte 3.
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/backend/Textures.h"
#include "core/ByteStream.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "graphics/ImageDecode.h"
#include "graphics/TexturePage.h"
#include "sprites/VectorSprite.h"

namespace {

constexpr int32_t kLinearRampWidth = 256;
constexpr int32_t kRadialRampSide = 64;
constexpr int32_t kRadialRampCentre = 31;

// Makes a texture of the pixels; the id and its back-end texture (none when the entry cannot be had).
int32_t MakeTexture(int32_t w, int32_t h, const void* pixels, D3DTexture** texture) {
    const int32_t id = GR_Texture_CreateFromData(w, h, pixels, size_t(w) * size_t(h) * 4, kTexFormat_RGBA8);
    *texture = nullptr;
    if (id >= 0)
        if (TexturePage* page = GR_Texture_Get(id, false, false, false, true))
            *texture = page->texture;
    return id;
}

// Red, green, blue, alpha from a stored blue, green, red, alpha group.
void FromBGRA(const uint8_t* in, uint8_t* out) {
    out[0] = in[2];
    out[1] = in[1];
    out[2] = in[0];
    out[3] = in[3];
}

bool SideOK(int32_t side) {
    return side > 0 && side <= kImage_MaxSide;
}

} // namespace

uint32_t VectorGradient_ColourAt(const VectorFillStyle* g, int32_t ratio) {
    const std::vector<VectorGradientStop>& s = g->stops;
    if (s.empty())
        return 0;
    const int32_t t = ratio < 0 ? 0 : ratio > 255 ? 255 : ratio;
    if (t < s[0].ratio)
        return s[0].colour;
    size_t i = 1;
    while (i < s.size() && s[i].ratio < t)
        ++i;
    if (i >= s.size())
        return s.back().colour;
    // In 64 bits: ratios out of 0..255 or out of order in the data give other weights, never an overflow.
    const int64_t r0 = s[i - 1].ratio, r1 = s[i].ratio;
    const uint32_t c0 = s[i - 1].colour, c1 = s[i].colour;
    const int64_t f = r1 == r0 ? 0 : ((t - r0) * 256) / (r1 - r0);
    uint32_t out = 0;
    for (int b = 0; b < 4; ++b) {
        const int64_t a = int64_t((c0 >> (8 * b)) & 0xFF), z = int64_t((c1 >> (8 * b)) & 0xFF);
        const int64_t v = ((a * (256 - f)) >> 8) + ((z * f) >> 8);
        out |= uint32_t(v & 0xFF) << (8 * b);
    }
    return out;
}

void VectorGradient_BuildTexture(VectorFillStyle* g) {
    std::vector<uint32_t> texels;
    int32_t w = 0, h = 0;
    if (g->gradientKind == kVectorGradient_Linear) {
        w = kLinearRampWidth;
        h = 1;
        texels.resize(size_t(w));
        for (int32_t x = 0; x < w; ++x)
            texels[size_t(x)] = VectorGradient_ColourAt(g, x);
    } else if (g->gradientKind == kVectorGradient_Radial) {
        w = h = kRadialRampSide;
        texels.resize(size_t(w) * size_t(h));
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                const float dx = float(i - kRadialRampCentre), dy = float(j - kRadialRampCentre);
                const float r = std::sqrt(dx * dx + dy * dy) / float(kRadialRampCentre) * 255.0f;
                texels[size_t(j) * size_t(w) + size_t(i)] = VectorGradient_ColourAt(g, int32_t(r));
            }
    } else {
        return;
    }
    g->rampTextureId = MakeTexture(w, h, texels.data(), &g->rampTexture);
}

void VectorBitmap_Decode(VectorBitmap* bitmap, uint32_t format, int32_t width, int32_t height, const uint8_t* block1,
                         int32_t length1, const uint8_t* block2, int32_t length2, const uint8_t* block3,
                         int32_t length3, const uint8_t* tables, int32_t tablesLength) {
    if (!bitmap || format > 9)
        return;
    uint8_t* pixels = nullptr; // from the memory manager
    int32_t w = width, h = height;
    const size_t l1 = block1 && length1 > 0 ? size_t(length1) : 0;
    switch (format) {
    case 0:
    case 1:
    case 2:
        if (format == 0 && tables && tablesLength > 0) {
            // The shared tables come first in one abbreviated stream: tables, then the image.
            std::vector<uint8_t> joined(size_t(tablesLength) + l1);
            std::memcpy(joined.data(), tables, size_t(tablesLength));
            if (l1)
                std::memcpy(joined.data() + tablesLength, block1, l1);
            pixels = Image_DecodeJPEGAbbreviated(joined.data(), joined.size(), &w, &h);
        } else if (l1) {
            pixels = Image_DecodeJPEGAbbreviated(block1, l1, &w, &h);
        }
        if (pixels && format == 2 && block2 && length2 > 0) {
            ByteStream source(length2 + 4);
            source.WriteInt32(uint32_t(length2));
            source.WriteBytes(block2, length2);
            source.size = source.position;
            source.position = 0;
            if (ByteStream* alpha = ZDecompressStream(&source)) {
                const size_t n = std::min<size_t>(size_t(alpha->size), size_t(w) * size_t(h));
                for (size_t i = 0; i < n; ++i)
                    pixels[i * 4 + 3] = alpha->data[i];
                ByteStream_Delete(alpha);
            }
            // An alpha plane that does not inflate leaves the image opaque as its decoder gave it.
        }
        break;
    case 3:
        if (l1)
            pixels = Image_DecodePNGCopy(block1, l1, &w, &h, false);
        break;
    case 4:
        if (l1)
            pixels = ReadGIF(block1, l1, &w, &h, false);
        break;
    case 5:
    case 8: {
        if (!SideOK(w) || !SideOK(h))
            break;
        const size_t stride = (size_t(w) + 3) & ~size_t(3);
        const size_t entries = block3 && length3 > 0 ? size_t(length3) / 4 : 0;
        // Index rows padded to whole words, and a palette: both must be there for the image.
        if (l1 < stride * size_t(h - 1) + size_t(w) || entries == 0)
            break;
        pixels = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(w) * uint64_t(h) * 4, __FILE__, __LINE__, true));
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint8_t index = block1[size_t(y) * stride + size_t(x)];
                // An index past the palette's end stays clear.
                if (index < entries)
                    FromBGRA(block3 + size_t(index) * 4, pixels + (size_t(y) * size_t(w) + size_t(x)) * 4);
            }
        break;
    }
    default: { // 6, 7, 9
        if (!SideOK(w) || !SideOK(h) || l1 / 4 < size_t(w) * size_t(h))
            break;
        pixels = static_cast<uint8_t*>(MemoryManager::Alloc(uint64_t(w) * uint64_t(h) * 4, __FILE__, __LINE__, true));
        for (size_t i = 0, n = size_t(w) * size_t(h); i < n; ++i)
            FromBGRA(block1 + i * 4, pixels + i * 4);
        break;
    }
    }
    if (!pixels) {
        g_DebugConsole.Output("Vector bitmap of format %u could not be decoded\n", format);
        return;
    }
    bitmap->textureId = MakeTexture(w, h, pixels, &bitmap->texture);
    bitmap->width = w;
    bitmap->height = h;
    MemoryManager::Free(pixels);
}
