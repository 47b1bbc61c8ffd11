// Bitmaps in main memory: the abstract bitmap (`CBitmap`), the 32-bit bitmap that implements it (`CBitmap32`) and
// the frame container (`CBitmapStrip`). Each owns one block: 52 bytes of prefix holding a Windows bitmap
// information header at byte 12, then the pixels, rows from the top.
//
//   CBitmap32* b = CBitmap32::Create();
//   b->SetWidth(4); b->SetHeight(3);
//   uint32_t stride; uint8_t* row2; b->Lock(2, &row2, &stride);    // makes the zeroed block: row 2 at 52 + 32
#pragma once

#include <cstddef>
#include <cstdint>

// Bitmap format codes and the row stride each implies.
enum : uint32_t {
    kBitmap_1Bit = 1,
    kBitmap_4Bit = 2,
    kBitmap_8Bit = 3,
    kBitmap_15Bit = 4,
    kBitmap_16Bit = 5,
    kBitmap_24Bit = 6,
    kBitmap_32Bit = 7,
};

// Offsets of the block.
constexpr size_t kBitmapBlock_PixelOffset = 8;
constexpr size_t kBitmapBlock_Header = 12;
constexpr size_t kBitmapBlock_Width = 16;
constexpr size_t kBitmapBlock_Height = 20;
constexpr size_t kBitmapBlock_Planes = 24;
constexpr size_t kBitmapBlock_BitsPerPixel = 26;
constexpr size_t kBitmapBlock_Compression = 28;
constexpr size_t kBitmapBlock_Pixels = 52;

class CBitmap {
  public:
    virtual ~CBitmap();
    // Each setter stores its value, counts a change and recomputes the stride; an existing block is not touched.
    virtual uint32_t SetWidth(uint32_t width) = 0;
    virtual uint32_t GetWidth() const = 0;
    virtual void SetHeight(uint32_t height) = 0;
    virtual uint32_t GetHeight() const = 0;
    virtual void SetFormat(uint32_t format) = 0;
    virtual uint32_t GetFormat() const = 0;
    // The first row (the block is made, zeroed, on the first lock); the row's address and the stride go to the
    // outputs that are given.
    virtual uint8_t* Lock(uint32_t row, uint8_t** rowOut, uint32_t* strideOut) = 0;
    virtual void Unlock() = 0;
    // A copy of the other's block, taking its size and, from the copy's header, its format.
    virtual void CopyFrom(const CBitmap* other) = 0;
    virtual void FreeData() = 0;
    // A second data pointer, which no bitmap sets.
    virtual void* GetSecondData() const = 0;
    // Takes ownership of a block of that size: a 32-bit bitmap of the header's width and height.
    virtual void Attach(uint8_t* block, uint32_t size) = 0;
};

class CBitmap32 : public CBitmap {
  public:
    static CBitmap32* Create();
    ~CBitmap32() override;

    uint32_t SetWidth(uint32_t width) override;
    uint32_t GetWidth() const override { return width; }
    void SetHeight(uint32_t height) override;
    uint32_t GetHeight() const override { return height; }
    void SetFormat(uint32_t format) override;
    uint32_t GetFormat() const override { return format; }
    uint8_t* Lock(uint32_t row, uint8_t** rowOut, uint32_t* strideOut) override;
    void Unlock() override {}
    void CopyFrom(const CBitmap* other) override;
    void FreeData() override;
    void* GetSecondData() const override { return secondData; }
    void Attach(uint8_t* block, uint32_t size) override;

    uint8_t* block = nullptr; // owned (memory manager)
    void* secondData = nullptr;
    uint8_t* pixels = nullptr; // first pixel inside the block
    uint32_t blockSize = 0;
    uint32_t format = kBitmap_32Bit;
    uint32_t width = 0, height = 0;
    uint32_t stride = 0;
    int32_t changes = -1;

  private:
    CBitmap32() = default;
    void Restride();
};

// The row stride of a format for a width (divisions truncate).
uint32_t Bitmap_Stride(uint32_t format, uint32_t width);

// A strip of frames handed out as 32-bit bitmaps; the player's strips hold one frame.
class CBitmapStrip {
  public:
    // A strip of one frame holding a copy of the pixels (width x height x 4 bytes, rows from the top).
    static CBitmapStrip* CreateFromPixels(const void* pixels, uint32_t width, uint32_t height);
    virtual ~CBitmapStrip();
    virtual bool Query() const { return false; }
    virtual uint32_t FrameCount() const { return frameCount; }
    // A new bitmap holding a copy of the frame, or none past the frames.
    virtual CBitmap32* GetFrame(uint32_t index) const;

    uint8_t* block = nullptr;
    uint32_t frameCount = 0;
    uint8_t made = 1;

  private:
    CBitmapStrip() = default;
};
