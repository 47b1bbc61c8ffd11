// Frame images: blank ones, from 24- and 32-bit bitmaps with and without their alpha, the colour key of the
// bottom-left pixel with its edge fill and smoothing, nearest-neighbour resizing, opaque bounds and the way back to
// a bitmap.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "graphics/CBitmap.h"
#include "sprites/CSpriteBitmap.h"

namespace {

// A bitmap of the format holding the pixels (4 or 3 bytes each as given).
CBitmap32* Bitmap(uint32_t format, uint32_t w, uint32_t h, const std::vector<uint8_t>& bytes) {
    CBitmap32* b = CBitmap32::Create();
    b->SetFormat(format);
    b->SetWidth(w);
    b->SetHeight(h);
    uint8_t* first = b->Lock(0, nullptr, nullptr);
    std::memcpy(first, bytes.data(), bytes.size());
    return b;
}

std::vector<uint8_t> Bytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> out(words.size() * 4);
    std::memcpy(out.data(), words.data(), out.size());
    return out;
}

std::vector<uint32_t> Pixels(const CSpriteBitmap& f) {
    return {f.pixels, f.pixels + size_t(f.width) * f.height};
}

TEST(CSpriteBitmap, ABlankImageIsOpaqueBlackAndAtLeastOnePixelWide) {
    CSpriteBitmap f(0, 5);
    EXPECT_EQ(f.kind, CSpriteBitmap::kPixels);
    EXPECT_EQ(f.width, 1u);
    EXPECT_EQ(f.height, 5u);
    EXPECT_EQ(f.byteSize, 20);
    EXPECT_EQ(Pixels(f), std::vector<uint32_t>(5, 0xFF000000u));
    CSpriteBitmap copy(f);
    EXPECT_EQ(Pixels(copy), Pixels(f));
    EXPECT_NE(copy.pixels, f.pixels);
}

TEST(CSpriteBitmap, BitmapsBecomeFrameImagesWithOrWithoutTheirAlpha) {
    const std::vector<uint32_t> words = {0x10203040u, 0x00506070u};
    CBitmap32* b32 = Bitmap(kBitmap_32Bit, 2, 1, Bytes(words));
    CSpriteBitmap kept(b32, false, false, true);
    EXPECT_EQ(Pixels(kept), words);
    // Read without alpha a 32-bit image comes out fully opaque before any background removal.
    CSpriteBitmap opaque(b32, false, false, false);
    EXPECT_EQ(Pixels(opaque), (std::vector<uint32_t>{0xFF203040u, 0xFF506070u}));
    CBitmap32* b24 = Bitmap(kBitmap_24Bit, 2, 1, {1, 2, 3, 4, 5, 6});
    CSpriteBitmap rgb(b24, false, false, false);
    EXPECT_EQ(Pixels(rgb), (std::vector<uint32_t>{0xFF030201u, 0xFF060504u}));
    CSpriteBitmap refused(b24, false, false, true);
    EXPECT_EQ(refused.kind, CSpriteBitmap::kEmpty) << "keeping alpha needs a 32-bit bitmap";
    CSpriteBitmap none(nullptr, true, true, false);
    EXPECT_EQ(none.kind, CSpriteBitmap::kEmpty);
    EXPECT_EQ(none.ToBitmap(), nullptr);
    delete b32;
    delete b24;
}

TEST(CSpriteBitmap, TheBottomLeftColourIsKeyedOutAndItsEdgesFilledAndSoftened) {
    // Four pixels all of the key colour: fully transparent, and smoothing changes nothing more.
    const uint32_t key = 0xFF00FF00u;
    CBitmap32* all = Bitmap(kBitmap_32Bit, 2, 2, Bytes({key, key, key, key}));
    CSpriteBitmap gone(all, true, true, true);
    EXPECT_EQ(Pixels(gone), std::vector<uint32_t>(4, key & 0xFFFFFF));
    delete all;
    // A transparent pixel between an opaque pixel on its right and one above takes the right-hand one's colour.
    const uint32_t a = 0xFF0000AAu, b = 0xFF00BB00u;
    CBitmap32* fill = Bitmap(kBitmap_32Bit, 2, 2, Bytes({a, 0xFF123456u, key, b}));
    CSpriteBitmap filled(fill, true, false, true);
    EXPECT_EQ(Pixels(filled), (std::vector<uint32_t>{a, 0xFF123456u, b & 0xFFFFFF, b}));
    // Smoothing takes 32 of alpha from every pixel of the 3 x 3 block around each transparent one.
    CSpriteBitmap smooth(fill, true, true, true);
    EXPECT_EQ(Pixels(smooth), (std::vector<uint32_t>{0xDF0000AAu, 0xDF123456u, b & 0xFFFFFF, 0xDF00BB00u}));
    // Smoothing without background removal leaves the pixels as they are.
    CSpriteBitmap untouched(fill, false, true, true);
    EXPECT_EQ(Pixels(untouched), (std::vector<uint32_t>{a, 0xFF123456u, key, b}));
    delete fill;
}

TEST(CSpriteBitmap, ResizingSamplesTheNearestPixelAndBoundsCoverTheOpaqueOnes) {
    CSpriteBitmap f(4, 4);
    for (uint32_t i = 0; i < 16; ++i)
        f.pixels[i] = 0xFF000000u | i;
    f.Resize(2, 2);
    EXPECT_EQ(Pixels(f), (std::vector<uint32_t>{0xFF000000u, 0xFF000002u, 0xFF000008u, 0xFF00000Au}));
    CSpriteBitmap one(8, 10);
    std::fill(one.pixels, one.pixels + 80, 0u);
    float box[4] = {9, 9, 9, 9};
    one.OpaqueBounds(box);
    EXPECT_EQ(box[0] + box[1] + box[2] + box[3], 0.0f) << "no opaque pixel";
    one.pixels[7 * 8 + 3] = 0x01000000u;
    one.OpaqueBounds(box);
    EXPECT_EQ(std::vector<float>(box, box + 4), (std::vector<float>{3, 7, 3, 7}));
    CBitmap32* back = one.ToBitmap();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFormat(), kBitmap_32Bit);
    EXPECT_EQ(std::memcmp(back->pixels, one.pixels, 8 * 10 * 4), 0);
    delete back;
}

} // namespace
