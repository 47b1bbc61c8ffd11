/*
 * Keeps a bitmap as one heap block: a header, then pixels at the offset the header stores.
 * CBitmapStrip builds such a block from 32-bit pixels, and its GetFrame wraps a copy in a
 * CBitmap32 through Attach. A CBitmap32 fresh from Create has no block until Lock makes one from
 * the stride and height set by then. CopyFrom and GetFrame duplicate the bytes, because each
 * object frees its own block.
 */
#include "graphics/CBitmap.h"

#include <cstring>

#include "core/MemoryManager.h"

namespace {

constexpr uint32_t kHeaderSize = 40;

// Assembles the value low byte first, so neither the host's byte order nor the alignment of p
// matters.
uint32_t Get32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

uint32_t FormatOfBits(uint32_t bits) {
    switch (bits) {
    case 1:
        return kBitmap_1Bit;
    case 4:
        return kBitmap_4Bit;
    case 8:
        return kBitmap_8Bit;
    case 15:
        return kBitmap_15Bit;
    case 16:
        return kBitmap_16Bit;
    case 24:
        return kBitmap_24Bit;
    default:
        return kBitmap_32Bit;
    }
}

uint8_t* Allocate(uint64_t bytes) {
    return static_cast<uint8_t*>(MemoryManager::Alloc(bytes, __FILE__, __LINE__, true));
}

} // namespace

CBitmap::~CBitmap() = default;

// Bytes per row, with no padding between rows: 5 pixels at 24 bits take 15 bytes. An unlisted
// format counts as 4 bytes per pixel.
uint32_t Bitmap_Stride(uint32_t format, uint32_t width) {
    switch (format) {
    case kBitmap_1Bit:
        return width / 8;
    case kBitmap_4Bit:
        return width / 2;
    case kBitmap_8Bit:
        return width;
    case kBitmap_15Bit:
    case kBitmap_16Bit:
        return width * 2;
    case kBitmap_24Bit:
        return width * 3;
    default:
        return width * 4;
    }
}

CBitmap32* CBitmap32::Create() {
    return new CBitmap32;
}

CBitmap32::~CBitmap32() {
    MemoryManager::Free(block);
    ++changes;
}

// Has to follow a change of width or format, since Lock takes both the block size and the row
// addresses from stride.
void CBitmap32::Restride() {
    stride = Bitmap_Stride(format, width);
}

uint32_t CBitmap32::SetWidth(uint32_t w) {
    width = w;
    ++changes;
    Restride();
    return stride;
}

void CBitmap32::SetHeight(uint32_t h) {
    height = h;
    ++changes;
    Restride();
}

void CBitmap32::SetFormat(uint32_t f) {
    format = f;
    ++changes;
    Restride();
}

// The first call makes the block, so width, height and format must be set before it. Returns the
// start of the pixels, not the requested row, which goes to rowOut: with a stride of 400, row 3 is
// pixels + 1200.
uint8_t* CBitmap32::Lock(uint32_t row, uint8_t** rowOut, uint32_t* strideOut) {
    if (!block) {
        const uint64_t bytes = uint64_t(stride) * height + kBitmapBlock_Pixels;
        block = Allocate(bytes);
        if (!block)
            return nullptr;
        blockSize = uint32_t(bytes);
        Put32(block + kBitmapBlock_PixelOffset, kBitmapBlock_Pixels);
        pixels = block + kBitmapBlock_Pixels;
    }
    if (strideOut)
        *strideOut = stride;
    if (rowOut)
        *rowOut = pixels ? pixels + size_t(row) * stride : nullptr;
    return pixels;
}

void CBitmap32::CopyFrom(const CBitmap* other) {
    MemoryManager::Free(block);
    block = pixels = nullptr;
    blockSize = 0;
    ++changes;
    if (!other)
        return;
    // Read through the base interface, so the size carries over even when the source is another
    // kind of bitmap or has no block.
    width = other->GetWidth();
    height = other->GetHeight();
    Restride();
    const auto* source = dynamic_cast<const CBitmap32*>(other);
    if (!source || !source->block || source->blockSize < kBitmapBlock_Pixels)
        return;
    block = Allocate(source->blockSize);
    if (!block)
        return;
    std::memcpy(block, source->block, source->blockSize);
    blockSize = source->blockSize;
    const uint32_t at = Get32(block + kBitmapBlock_PixelOffset);
    // An offset beyond the block's end gives null pixels rather than a pointer outside the
    // allocation.
    pixels = at <= blockSize ? block + at : nullptr;
    // The copied header now replaces the size taken from the getters and also decides the format.
    width = Get32(block + kBitmapBlock_Width);
    height = Get32(block + kBitmapBlock_Height);
    format = FormatOfBits(uint32_t(block[kBitmapBlock_BitsPerPixel] | block[kBitmapBlock_BitsPerPixel + 1] << 8));
    Restride();
}

void CBitmap32::FreeData() {
    MemoryManager::Free(block);
    block = pixels = nullptr;
    blockSize = 0;
    ++changes;
}

// Takes ownership of b, which must come from MemoryManager because it is freed there later. The
// pixels are taken as 32-bit whatever depth the header gives.
void CBitmap32::Attach(uint8_t* b, uint32_t size) {
    MemoryManager::Free(block);
    block = b;
    blockSize = size;
    pixels = nullptr;
    format = kBitmap_32Bit;
    // A block too short to hold the header is still owned, but its fields are not read and the
    // bitmap is empty.
    if (!b || size < kBitmapBlock_Pixels) {
        width = height = stride = 0;
        return;
    }
    const uint32_t at = Get32(b + kBitmapBlock_PixelOffset);
    pixels = at <= size ? b + at : nullptr;
    width = Get32(b + kBitmapBlock_Width);
    height = Get32(b + kBitmapBlock_Height);
    stride = 4 * width;
}

CBitmapStrip* CBitmapStrip::CreateFromPixels(const void* data, uint32_t width, uint32_t height) {
    auto* strip = new CBitmapStrip;
    const uint64_t bytes = uint64_t(width) * height * 4;
    strip->block = Allocate(bytes + kBitmapBlock_Pixels);
    // On a failed allocation the caller still gets a strip, whose GetFrame then returns null.
    if (!strip->block)
        return strip;
    uint8_t* b = strip->block;
    Put32(b + kBitmapBlock_PixelOffset, kBitmapBlock_Pixels);
    Put32(b + kBitmapBlock_Header, kHeaderSize);
    Put32(b + kBitmapBlock_Width, width);
    Put32(b + kBitmapBlock_Height, height);
    Put16(b + kBitmapBlock_Planes, 1);
    Put16(b + kBitmapBlock_BitsPerPixel, 32);
    Put32(b + kBitmapBlock_Compression, 0);
    if (data && bytes)
        std::memcpy(b + kBitmapBlock_Pixels, data, bytes);
    strip->frameCount = 1;
    return strip;
}

CBitmapStrip::~CBitmapStrip() {
    MemoryManager::Free(block);
}

// The index is only checked against the frame count. The caller owns the returned bitmap, which
// stays valid after the strip is gone.
CBitmap32* CBitmapStrip::GetFrame(uint32_t index) const {
    if (index >= frameCount || !block)
        return nullptr;
    // The size is worked out from the header: a 2 by 3 image needs 24 bytes on top of
    // kBitmapBlock_Pixels.
    const uint64_t bytes =
        uint64_t(Get32(block + kBitmapBlock_Width)) * Get32(block + kBitmapBlock_Height) * 4 + kBitmapBlock_Pixels;
    uint8_t* copy = Allocate(bytes);
    if (!copy)
        return nullptr;
    std::memcpy(copy, block, bytes);
    CBitmap32* frame = CBitmap32::Create();
    frame->Attach(copy, uint32_t(bytes));
    return frame;
}
