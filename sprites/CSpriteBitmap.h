// Frame images: the pixels of one sprite frame in main memory as 32-bit words (0xAABBGGRR: red, green, blue, alpha
// in memory), while a sprite is made or edited at run time, its masks are computed or it is saved.
//
//   CSpriteBitmap frame(bitmap, true, true, false);   // opaque, the bottom-left colour keyed out, edges softened
//   float box[4]; frame.OpaqueBounds(box);
#pragma once

#include <cstdint>

class CBitmap;
class CBitmap32;

class CSpriteBitmap {
  public:
    // Kinds.
    static constexpr uint8_t kEmpty = 0;
    static constexpr uint8_t kPixels = 1;

    // A blank frame image of opaque black (sides below 1 become 1).
    CSpriteBitmap(int32_t width, int32_t height);
    // From a bitmap: keeping its alpha (32-bit bitmaps only), or opaque (24- and 32-bit bitmaps; other formats are
    // converted first); then the colour key of the bottom-left pixel removed and, with it, the edges smoothed, as
    // chosen. A bitmap that cannot be read gives an empty frame image.
    CSpriteBitmap(CBitmap* bitmap, bool removeBackground, bool smooth, bool keepAlpha);
    CSpriteBitmap(const CSpriteBitmap& other);
    CSpriteBitmap& operator=(const CSpriteBitmap& other);
    virtual ~CSpriteBitmap();

    // Nearest-neighbour resampling to a new size (kind 1 only).
    void Resize(uint32_t width, uint32_t height);
    // The smallest rectangle (inclusive) of every opaque pixel; 0, 0, 0, 0 when there is none.
    void OpaqueBounds(float out[4]) const;
    // A new 32-bit bitmap of the same words, or none for an empty frame image.
    CBitmap32* ToBitmap() const;

    uint8_t kind = kEmpty;
    uint32_t width = 0, height = 0;
    int32_t byteSize = 0;
    uint32_t* pixels = nullptr;

  private:
    CSpriteBitmap() = default;
    static void FromBitmapKeepAlpha(CSpriteBitmap* out, CBitmap* bitmap);
    static void FromBitmapOpaque(CSpriteBitmap* out, CBitmap* bitmap);
    void Allocate(uint32_t w, uint32_t h);
    void RemoveBackground();
    void Smooth();
};
