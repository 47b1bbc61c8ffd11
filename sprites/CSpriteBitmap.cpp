/*
 * Holds a frame image as 32-bit pixels in main memory and edits it on the processor. Pixels come
 * in from a CBitmap, with alpha kept or forced to opaque, and can leave again through ToBitmap. In
 * between, background removal, edge softening and resizing rewrite the same buffer, and
 * OpaqueBounds measures what is left visible. Each object owns its buffer, so copies are deep. A
 * failed allocation leaves a size with null pixels, which is why the pixel routines test the
 * pointer first.
 */
#include "sprites/CSpriteBitmap.h"

#include <algorithm>
#include <cstring>

#include "core/MemoryManager.h"
#include "graphics/CBitmap.h"

namespace {

constexpr uint32_t kOpaqueBlack = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;
constexpr uint32_t kSmoothStep = 32;

// True for any alpha above zero, not just 255: 0x01000000 passes, 0x00FFFFFF does not.
bool Opaque(uint32_t p) {
    return p > kColourMask;
}
uint32_t Alpha(uint32_t p) {
    return p >> 24;
}

} // namespace

// Overwrites the pointer without freeing it, so the object must hold no pixels when this is
// called. The size is set even if the allocation fails; callers check pixels afterwards.
void CSpriteBitmap::Allocate(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    byteSize = int32_t(uint64_t(w) * h * 4);
    pixels = static_cast<uint32_t*>(MemoryManager::Alloc(uint64_t(w) * h * 4, __FILE__, __LINE__, true));
}

// Sizes below 1 are raised to 1, so the image has at least one pixel; it starts out opaque black.
CSpriteBitmap::CSpriteBitmap(int32_t w, int32_t h) {
    kind = kPixels;
    Allocate(uint32_t(std::max(w, 1)), uint32_t(std::max(h, 1)));
    if (pixels)
        std::fill(pixels, pixels + size_t(width) * height, kOpaqueBlack);
}

CSpriteBitmap::CSpriteBitmap(const CSpriteBitmap& other) {
    kind = other.kind;
    width = other.width;
    height = other.height;
    byteSize = other.byteSize;
    if (kind == kPixels && other.pixels) {
        Allocate(width, height);
        if (pixels)
            std::memcpy(pixels, other.pixels, size_t(width) * height * 4);
    }
}

CSpriteBitmap& CSpriteBitmap::operator=(const CSpriteBitmap& other) {
    // Without this test, self-assignment would free the pixels it is about to copy.
    if (this == &other)
        return *this;
    MemoryManager::Free(pixels);
    pixels = nullptr;
    kind = other.kind;
    width = other.width;
    height = other.height;
    byteSize = other.byteSize;
    if (other.pixels) {
        Allocate(width, height);
        if (pixels)
            std::memcpy(pixels, other.pixels, size_t(width) * height * 4);
    }
    return *this;
}

CSpriteBitmap::~CSpriteBitmap() {
    MemoryManager::Free(pixels);
    pixels = nullptr;
    byteSize = 0;
    kind = kEmpty;
}

// Expects an empty out. A null bitmap or one that is not 32-bit leaves out untouched, so the
// constructor then ends up with an image without pixels.
void CSpriteBitmap::FromBitmapKeepAlpha(CSpriteBitmap* out, CBitmap* bitmap) {
    if (!bitmap || bitmap->GetFormat() != kBitmap_32Bit)
        return;
    uint8_t* first = nullptr;
    uint32_t stride = 0;
    bitmap->Lock(0, &first, &stride);
    out->kind = kPixels;
    out->Allocate(bitmap->GetWidth(), bitmap->GetHeight());
    // Copied row by row because the bitmap's stride may differ from width * 4, while the rows here
    // are packed.
    if (first && out->pixels)
        for (uint32_t y = 0; y < out->height; ++y)
            std::memcpy(out->pixels + size_t(y) * out->width, first + size_t(y) * stride, size_t(out->width) * 4);
    bitmap->Unlock();
}

void CSpriteBitmap::FromBitmapOpaque(CSpriteBitmap* out, CBitmap* bitmap) {
    if (!bitmap)
        return;
    CBitmap32* converted = nullptr;
    CBitmap* source = bitmap;
    // Other formats go through a temporary 32-bit copy, so the loop below only has to read 3 or 4
    // bytes per pixel.
    if (bitmap->GetFormat() != kBitmap_32Bit && bitmap->GetFormat() != kBitmap_24Bit) {
        converted = CBitmap32::Create();
        converted->CopyFrom(bitmap);
        source = converted;
    }
    const uint32_t format = source->GetFormat();
    if (format == kBitmap_32Bit || format == kBitmap_24Bit) {
        const size_t step = format == kBitmap_32Bit ? 4 : 3;
        uint8_t* first = nullptr;
        uint32_t stride = 0;
        source->Lock(0, &first, &stride);
        out->kind = kPixels;
        out->Allocate(source->GetWidth(), source->GetHeight());
        if (first && out->pixels)
            for (uint32_t y = 0; y < out->height; ++y) {
                const uint8_t* in = first + size_t(y) * stride;
                uint32_t* o = out->pixels + size_t(y) * out->width;
                // The first byte lands in the lowest bits and any source alpha is dropped: bytes
                // 0x10, 0x20, 0x30 become 0xFF302010.
                for (uint32_t x = 0; x < out->width; ++x, in += step)
                    o[x] = uint32_t(in[0]) | uint32_t(in[1]) << 8 | uint32_t(in[2]) << 16 | kOpaqueBlack;
            }
        source->Unlock();
    }
    delete converted;
}

// Works on a local image and deep-copies the result into this one. Smoothing applies only together
// with background removal.
CSpriteBitmap::CSpriteBitmap(CBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha) {
    CSpriteBitmap made;
    if (keepAlpha)
        FromBitmapKeepAlpha(&made, bitmap);
    else
        FromBitmapOpaque(&made, bitmap);
    if (removeBackground) {
        made.RemoveBackground();
        if (smooth)
            made.Smooth();
    }
    *this = made;
}

void CSpriteBitmap::RemoveBackground() {
    if (kind != kPixels || !pixels || width == 0 || height == 0)
        return;
    // The key colour is the first pixel of the last row, compared without alpha. Every pixel of
    // that colour turns transparent, including ones enclosed by the image.
    const uint32_t key = pixels[size_t(height - 1) * width] & kColourMask;
    const size_t n = size_t(width) * height;
    for (size_t i = 0; i < n; ++i)
        if ((pixels[i] & kColourMask) == key)
            pixels[i] &= kColourMask;
    // Transparent pixels take the colour of their first opaque neighbour (left, right, above, below), so that
    // filtering at the edge blends with the image's colour; they stay transparent and pass nothing on.
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint32_t& p = pixels[size_t(y) * width + x];
            if (Alpha(p) != 0)
                continue;
            const uint32_t* candidates[4] = {
                x > 0 ? &pixels[size_t(y) * width + x - 1] : nullptr,
                x + 1 < width ? &pixels[size_t(y) * width + x + 1] : nullptr,
                y > 0 ? &pixels[size_t(y - 1) * width + x] : nullptr,
                y + 1 < height ? &pixels[size_t(y + 1) * width + x] : nullptr,
            };
            for (const uint32_t* c : candidates)
                if (c && Opaque(*c)) {
                    p = *c & kColourMask;
                    break;
                }
        }
}

// Each transparent pixel takes 32 off the alpha of its neighbours in the surrounding 3x3 block, so
// the losses add up: 255 beside three transparent pixels ends at 159. Alphas below 32 stay as they
// are. The work is done in place, so a pixel that drops from 32 to 0 before the scan reaches it
// counts as transparent too.
void CSpriteBitmap::Smooth() {
    if (kind != kPixels || !pixels || width == 0 || height == 0)
        return;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            if (Alpha(pixels[size_t(y) * width + x]) != 0)
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    // Signed 64-bit, so that stepping left or up from 0 gives -1 and is skipped
                    // instead of wrapping around.
                    const int64_t nx = int64_t(x) + dx, ny = int64_t(y) + dy;
                    if (nx < 0 || ny < 0 || nx >= int64_t(width) || ny >= int64_t(height))
                        continue;
                    uint32_t& q = pixels[size_t(ny) * width + size_t(nx)];
                    const uint32_t a = Alpha(q);
                    if (a >= kSmoothStep)
                        q = (q & kColourMask) | (a - kSmoothStep) << 24;
                }
        }
}

void CSpriteBitmap::Resize(uint32_t w, uint32_t h) {
    if (kind != kPixels || !pixels || (w == width && h == height) || w == 0 || h == 0)
        return;
    // The new buffer is obtained before the old one is freed, so a failure leaves the image
    // unchanged.
    auto* out = static_cast<uint32_t*>(MemoryManager::Alloc(uint64_t(w) * h * 4, __FILE__, __LINE__, true));
    if (!out)
        return;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            // Nearest-pixel sampling, rounded down: widening 2 to 5 reads source columns 0, 0, 0,
            // 1, 1.
            const uint64_t sx = uint64_t(width) * x / w, sy = uint64_t(height) * y / h;
            if (sx < width && sy < height)
                out[size_t(y) * w + x] = pixels[size_t(sy) * width + sx];
        }
    MemoryManager::Free(pixels);
    pixels = out;
    width = w;
    height = h;
    byteSize = int32_t(uint64_t(w) * h * 4);
}

// Edges are inclusive pixel positions. All zeros is ambiguous: it means either nothing opaque or a
// single opaque pixel at the top-left corner.
void CSpriteBitmap::OpaqueBounds(float out[4]) const {
    out[0] = out[1] = out[2] = out[3] = 0;
    if (kind != kPixels || !pixels)
        return;
    int64_t left = -1, top = -1, right = -1, bottom = -1;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            if (!Opaque(pixels[size_t(y) * width + x]))
                continue;
            if (left < 0 || x < left)
                left = x;
            if (x > right)
                right = x;
            // Rows are scanned downwards, so the first hit fixes the top and the last one leaves
            // the bottom.
            if (top < 0)
                top = y;
            bottom = y;
        }
    if (left < 0)
        return;
    out[0] = float(left);
    out[1] = float(top);
    out[2] = float(right);
    out[3] = float(bottom);
}

// Returns a new bitmap that the caller must delete, or null when there are no pixels.
CBitmap32* CSpriteBitmap::ToBitmap() const {
    if (kind != kPixels || !pixels)
        return nullptr;
    CBitmap32* b = CBitmap32::Create();
    b->SetFormat(kBitmap_32Bit);
    b->SetWidth(width);
    b->SetHeight(height);
    uint8_t* first = b->Lock(0, nullptr, nullptr);
    // One copy for the whole image, which relies on the bitmap's rows being packed at width * 4
    // bytes.
    if (first)
        std::memcpy(first, pixels, size_t(width) * height * 4);
    b->Unlock();
    return b;
}
