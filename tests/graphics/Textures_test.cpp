// Back-end textures on the software rasterizer: lazy textures from encoded images (the header table, decoding at
// the first bind, premultiplied alpha), mip levels made on the CPU or taken from the image, the rebuild rules of a
// bind's mip mode, the pixel store copy with its repeated edges, rectangle, pixel and depth writes, reads outside
// the texture, the target stack's limit and the refused free, the region copy and the residency messages.
#include <cmath>
#include <functional>

#include "graphics/backend/PixelTransfer.h"
#include "core/MemoryManager.h"
#include "graphics/GR_Draw.h"
#include "graphics/TextureGroup.h"
#include "graphics/TexturePage.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tools/lib/ImageEncode.h"

namespace {

// Textures passed through Keep are freed in TearDown, before the base fixture's own teardown. A
// test that frees them itself has to empty made first.
class TexturesTest : public GraphicsTest {
  protected:
    void TearDown() override {
        for (D3DTexture* t : made)
            GR_Texture_Free(t);
        g_TextureDebugLevel = 0;
        GraphicsTest::TearDown();
    }
    // Hands its argument back so that it can wrap a create call. A null result is not stored. A
    // texture may be kept once only, because TearDown frees each entry.
    D3DTexture* Keep(D3DTexture* t) {
        if (t)
            made.push_back(t);
        return t;
    }
    std::vector<D3DTexture*> made;
};

// Builds a DDS file in memory from raw field values, so that a case can also give a header size,
// flags or a FourCC that the loader turns down. The size is 4 bytes of magic plus a 124-byte
// header, 128 in all, or 148 with the 20-byte DX10 extension. Fields not written here stay 0, and
// with no data the file is a header alone.
std::vector<uint8_t> DDS(uint32_t headerSize, uint32_t pfSize, uint32_t pfFlags, const char* fourCC, uint32_t w,
                         uint32_t h, uint32_t mips, uint32_t dxgi = 0, const std::vector<uint8_t>& data = {}) {
    const bool dx10 = std::string(fourCC) == "DX10";
    std::vector<uint8_t> d(dx10 ? 148 : 128, 0);
    // The copy works at any offset without alignment and writes the machine's byte order, which
    // must be little-endian to match the format.
    auto put = [&](size_t at, uint32_t v) { std::memcpy(d.data() + at, &v, 4); };
    std::memcpy(d.data(), "DDS ", 4);
    put(4, headerSize);
    put(12, h);
    put(16, w);
    put(28, mips);
    put(76, pfSize);
    put(80, pfFlags);
    std::memcpy(d.data() + 84, fourCC, 4);
    if (dx10)
        put(128, dxgi);
    d.insert(d.end(), data.begin(), data.end());
    return d;
}

// The pixels of a texture's level, read through a staging copy.
std::vector<uint32_t> Level(D3DTexture* t, UINT level) {
    D3D11_TEXTURE2D_DESC desc;
    t->d3d->texture->GetDesc(&desc);
    // A side never goes below 1: level 2 of a 4 x 2 texture is 4 >> 2 = 1 wide, and 2 >> 2 = 0 is
    // raised to 1.
    const UINT w = std::max(1u, desc.Width >> level), h = std::max(1u, desc.Height >> level);
    // The staging texture has the size of the one level and the source's own format, because a
    // Direct3D 11 copy converts nothing and mapping for reading needs CPU read access.
    D3D11_TEXTURE2D_DESC s = {w, h, 1, 1, desc.Format, {1, 0}, D3D11_USAGE_STAGING, 0, D3D11_CPU_ACCESS_READ, 0};
    ID3D11Texture2D* staging = nullptr;
    EXPECT_EQ(GR_D3D_Device->CreateTexture2D(&s, nullptr, &staging), S_OK);
    // The textures read here have a single array slice, so the subresource index is the level
    // itself.
    GR_D3D_Context->CopySubresourceRegion(staging, 0, 0, 0, 0, t->d3d->texture, level, nullptr);
    D3D11_MAPPED_SUBRESOURCE m;
    EXPECT_EQ(GR_D3D_Context->Map(staging, 0, D3D11_MAP_READ, 0, &m), S_OK);
    std::vector<uint32_t> out(size_t(w) * h);
    // Rows are copied one at a time because RowPitch may be larger than w * 4. The 4 bytes a texel
    // are fixed here, so this helper does not suit block-compressed or 8-bit formats.
    for (UINT y = 0; y < h; ++y)
        std::memcpy(&out[y * w], static_cast<uint8_t*>(m.pData) + y * m.RowPitch, w * 4);
    GR_D3D_Context->Unmap(staging, 0);
    staging->Release();
    return out;
}

// Asks the device texture how many levels it really has. The texture must have been made already,
// since d3d is used without a check.
UINT Levels(const D3DTexture* t) {
    D3D11_TEXTURE2D_DESC desc;
    t->d3d->texture->GetDesc(&desc);
    return desc.MipLevels;
}

// Takes over the array that GR_Texture_ReadPixels returns and deletes it after copying. A null
// result becomes an empty vector, which lets a test tell "nothing to read" from a rectangle of
// zeros.
std::vector<uint32_t> Read(D3DTexture* t, int32_t x, int32_t y, int32_t w, int32_t h) {
    uint8_t* p = GR_Texture_ReadPixels(t, x, y, w, h);
    std::vector<uint32_t> out;
    if (!p)
        return out;
    out.resize(size_t(w) * h);
    std::memcpy(out.data(), p, out.size() * 4);
    delete[] p;
    return out;
}

TEST_F(TexturesTest, ImagesAreRecordsWhoseSizeComesFromTheHeaderOnly) {
    // These 15 pixels serve all three encoders: the PNG uses 15 and the fioq image 7 x 2 = 14. The
    // block encoder takes one colour a block, and 25 x 11 in blocks of 12 x 10 is 3 x 2 = 6 of
    // them.
    const std::vector<uint32_t> px(5 * 3, 0xFF0000FFu);
    const std::vector<uint8_t> png = PNG_EncodeRGBA(px.data(), 5, 3);
    const std::vector<uint8_t> fioq = Qoif_Encode(px.data(), 7, 2);
    // A 16-byte header with width at 4, height at 8 and kind at 12, then 2 x 2 pixels of 2 bytes.
    std::vector<uint8_t> raw(16 + 2 * 2 * 2);
    std::memcpy(raw.data(), "RAW ", 4);
    raw[4] = 2;
    raw[8] = 2;
    raw[12] = 1;
    // With 32 bits a pixel the 8 data bytes left over from raw are too few for 2 x 2, which does
    // not matter here because the pixels are never decoded.
    std::vector<uint8_t> raw32 = raw;
    raw32[12] = 0;
    const std::vector<uint8_t> badPng = {0x89, 'P', 'N', 'G', 0, 0, 0, 0, 1, 2, 3};
    const std::vector<uint8_t> blocks = TextureBlock_Encode(px.data(), 25, 11, 12, 10);
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        int32_t w, h;
        uint32_t format;
        // The level count the record holds. A DDS header that names 0 or 1 levels gives 0 here,
        // and only a count above 1 is kept and marked as explicit.
        int32_t mips;
        bool explicitMips;
    } cases[] = {
        {"RAW kind 1: 16 bits", raw, 2, 2, kTexFormat_RGBA4, 0, false},
        {"RAW other kind: 32 bits", raw32, 2, 2, kTexFormat_RGBA8, 0, false},
        {"PNG", png, 5, 3, kTexFormat_RGBA8, 0, false},
        {"fioq", fioq, 7, 2, kTexFormat_RGBA8, 0, false},
        {"unreadable PNG header", badPng, 1, 1, 0, 0, false},
        {"DDS DXT5 with 3 levels", DDS(124, 32, 4, "DXT5", 64, 32, 3), 64, 32, kTexFormat_BC3, 3, true},
        {"DDS DX10 BC7", DDS(124, 32, 4, "DX10", 16, 8, 1, 98), 16, 8, kTexFormat_BC7, 0, false},
        {"DDS DX10 another format", DDS(124, 32, 4, "DX10", 4, 4, 0, 28), 4, 4, kTexFormat_RGBA8, 0, false},
        {"DDS FourCC all ones", DDS(124, 32, 4, "\xFF\xFF\xFF\xFF", 8, 8, 2), 8, 8, 17, 2, true},
        {"DDS of another header size", DDS(100, 32, 4, "DXT5", 64, 32, 1), 1, 1, 0, 0, false},
        {"DDS without a FourCC", DDS(124, 32, 0x40, "DXT5", 64, 32, 1), 1, 1, 0, 0, false},
        {"DDS of another FourCC", DDS(124, 32, 4, "DXT1", 64, 32, 1), 1, 1, 0, 0, false},
        {"texture block of 12 x 10", blocks, 25, 11, kTexFormat_FootprintFirst + 12, 0, false},
    };
    for (const Case& c : cases) {
        GR_ImageInfo info;
        // The loader reports an unreadable PNG on standard output, so the output of each create
        // call is caught separately.
        testing::internal::CaptureStdout();
        D3DTexture* t = Keep(GR_Texture_CreateFromImage(c.data.data(), c.data.size(), &info, true));
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(t, nullptr) << c.what;
        EXPECT_EQ(t->width, c.w) << c.what;
        EXPECT_EQ(t->height, c.h) << c.what;
        EXPECT_EQ(t->format, c.format) << c.what;
        EXPECT_EQ(info.format, c.format) << c.what;
        // The reported depth is 32 for RGBA8 and 16 for every other format in the table,
        // block-compressed ones and the 1 x 1 placeholders included.
        EXPECT_EQ(info.bitsPerPixel, c.format == kTexFormat_RGBA8 ? 32 : 16) << c.what;
        EXPECT_EQ(t->mipLevels, c.mips) << c.what;
        EXPECT_EQ((t->flags & kTexFlag_ExplicitMips) != 0, c.explicitMips) << c.what;
        EXPECT_EQ(t->d3d, nullptr) << c.what << ": nothing is made before the first use";
        // Since the record holds the caller's pointer, the image data must outlive every later
        // bind, read or rebuild of the texture.
        EXPECT_EQ(t->source, c.data.data()) << c.what << ": the data are kept, not copied";
        // Both sides are booleans, so this also checks that the other cases print no error. A DDS
        // image that is turned down becomes a 1 x 1 record silently.
        EXPECT_EQ(out.find("an error occured") != std::string::npos, std::string(c.what) == "unreadable PNG header")
            << c.what;
    }
    // An unknown signature gives no record at all, unlike a known one with a bad header, which
    // still gives a 1 x 1 texture.
    const uint8_t other[] = {'B', 'M', 'P', ' ', 0};
    EXPECT_EQ(GR_Texture_CreateFromImage(other, sizeof other, nullptr, true), nullptr);
    made.clear(); // the records point at the cases' data, which go now
    for (D3DTexture* t = GR_Texture_First(); t;) {
        // The next pointer is read before the free, because t may not be touched afterwards. Only
        // textures with a source are freed, so others in the list are left alone.
        D3DTexture* next = t->next;
        if (t->source)
            GR_Texture_Free(t);
        t = next;
    }
}

TEST_F(TexturesTest, AnImageIsDecodedAtItsFirstUseAndPremultipliedUnlessAsked) {
    // The red component is the low byte and alpha the high one. In the first pixel alpha 0x80
    // scales red 0xFF to 255 * 128 / 255 = 128, so 0x800000FF becomes 0x80000080. Alpha 0 clears
    // the third pixel, and the two opaque ones do not change.
    const uint32_t px[4] = {0x800000FFu, 0xFF00FF00u, 0x00FF0000u, 0xFFFFFFFFu};
    const std::vector<uint8_t> png = PNG_EncodeRGBA(px, 2, 2);
    D3DTexture* pre = Keep(GR_Texture_CreateFromImage(png.data(), png.size(), nullptr, true));
    D3DTexture* straight = Keep(GR_Texture_CreateFromImage(png.data(), png.size(), nullptr, false));
    EXPECT_EQ(straight->flags & kTexFlag_NoPremultiply, kTexFlag_NoPremultiply);
    // The bind is what makes the device texture here. The straight texture below is never bound,
    // so its first read has to do the same.
    GR_Texture_SetStage(0, pre, false);
    EXPECT_NE(pre->d3d, nullptr);
    EXPECT_TRUE(pre->flags & kTexFlag_Resident);
    EXPECT_EQ(Read(pre, 0, 0, 2, 2), (std::vector<uint32_t>{0x80000080u, 0xFF00FF00u, 0x00000000u, 0xFFFFFFFFu}));
    EXPECT_EQ(Read(straight, 0, 0, 2, 2), std::vector<uint32_t>(px, px + 4));
    // Flushed, it comes back from its source.
    GR_Texture_Flush(straight);
    // A flush drops only the device texture. The record and its pointer to the PNG data remain,
    // and the next read decodes them again.
    EXPECT_EQ(straight->d3d, nullptr);
    EXPECT_EQ(Read(straight, 0, 0, 2, 2), std::vector<uint32_t>(px, px + 4));
    // The other kinds the back end reads.
    const std::vector<uint8_t> fioq = Qoif_Encode(px, 2, 2);
    // The kind at byte 12 stays 0, which makes this RAW image 32 bits a pixel: 16 header bytes and
    // 4 pixels of 4 bytes.
    std::vector<uint8_t> raw(16 + 16);
    std::memcpy(raw.data(), "RAW ", 4);
    raw[4] = 2;
    raw[8] = 2;
    std::memcpy(raw.data() + 16, px, 16);
    const std::vector<uint8_t> rgba(reinterpret_cast<const uint8_t*>(px), reinterpret_cast<const uint8_t*>(px) + 16);
    const std::vector<uint8_t> dds = DDS(124, 32, 4, "DX10", 2, 2, 1, 28, rgba);
    // All three are created with premultiplying on, yet the half-transparent first pixel comes
    // back as 0x800000FF. Of the kinds tried here, only PNG is premultiplied.
    for (const std::vector<uint8_t>* data : std::initializer_list<const std::vector<uint8_t>*>{&fioq, &raw, &dds}) {
        D3DTexture* t = Keep(GR_Texture_CreateFromImage(data->data(), data->size(), nullptr, true));
        EXPECT_EQ(Read(t, 0, 0, 2, 2), std::vector<uint32_t>(px, px + 4));
    }
    // Block-compressed textures read back decoded, 4 bytes a pixel, each in its place inside a rectangle that
    // reaches past the texture: a 5 x 2 texture block of two 4 x 4 blocks, and a BC3 block of opaque red.
    const uint32_t two[2] = {0x800000FFu, 0xFFFF0000u};
    // Each entry of two colours one block. At a width of 5 the second block shows only its first
    // column, x = 4.
    const std::vector<uint8_t> blocks = TextureBlock_Encode(two, 5, 2, 4, 4);
    D3DTexture* b = Keep(GR_Texture_CreateFromImage(blocks.data(), blocks.size(), nullptr, true));
    // The upper row is y = -1 and stays 0. The lower one covers x = 2 to 5: two pixels of the
    // first block, one of the second, and one past the edge.
    EXPECT_EQ(Read(b, 2, -1, 4, 2), (std::vector<uint32_t>{0, 0, 0, 0, two[0], two[0], two[1], 0}));
    const std::vector<uint8_t> bc3Block = {0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    const std::vector<uint8_t> bc3 = DDS(124, 32, 4, "DXT5", 4, 4, 1, 0, bc3Block);
    D3DTexture* red = Keep(GR_Texture_CreateFromImage(bc3.data(), bc3.size(), nullptr, true));
    EXPECT_EQ(Read(red, 0, 0, 4, 4), std::vector<uint32_t>(16, 0xFF0000FFu));
    // An image that does not decode is never made, and not tried again at every bind.
    std::vector<uint8_t> broken = fioq;
    // Thirteen bytes still hold the header, so a record is created, but the pixel data are cut
    // short and the decode at the bind fails.
    broken.resize(13);
    D3DTexture* bad = Keep(GR_Texture_CreateFromImage(broken.data(), broken.size(), nullptr, true));
    GR_Texture_SetStage(1, bad, false);
    EXPECT_EQ(bad->d3d, nullptr);
    EXPECT_EQ(GR_Texture_GetStage(1), nullptr) << "the default stage texture is bound instead";
    // The record points at this buffer, so the bytes are changed under the texture while its
    // failed state stays.
    broken[12] = 0x40; // now it would decode: the texture does not look again
    broken.push_back(0x40);
    GR_Texture_SetStage(1, bad, false);
    EXPECT_EQ(bad->d3d, nullptr);
}

TEST_F(TexturesTest, MipLevelsAreMadeOnTheCPUAsTheModeAsks) {
    std::vector<uint32_t> px(256 * 64, 0xFF808080u);
    struct Case {
        const char* what;
        // The limit counts levels below the base, so 3 gives 4 in all, and 0 means no limit. A
        // full chain for 256 x 64 halves the longer side down to 1: 8 halvings and the base make
        // 9.
        int32_t requested;
        uint32_t createFlags;
        int32_t mode;
        UINT levels;
    } cases[] = {
        {"mode 1: the whole chain", 0, 0, kMipMode_All, 9},
        {"mode 1 with a limit of 3", 3, 0, kMipMode_All, 4},
        {"mode 1 with a limit past the chain", 20, 0, kMipMode_All, 9},
        {"mode 0", 0, 0, kMipMode_None, 1},
        {"mode 2, not marked", 0, 0, kMipMode_Marked, 1},
        {"mode 2, marked", 0, kTexCreate_MarkMips, kMipMode_Marked, 9},
    };
    for (const Case& c : cases) {
        D3DTexture* t = Keep(GR_Texture_CreateD3D(256, 64, c.requested, c.createFlags, kTexFormat_RGBA8));
        // The store holds 256 * 64 * 4 = 65536 bytes, the size of px exactly. With no image passed
        // to the setup, the levels are made from this store.
        std::memcpy(t->pixels, px.data(), t->pixelBytes);
        ASSERT_TRUE(SetupD3DTexture(t, c.mode, nullptr, 0, 0)) << c.what;
        EXPECT_EQ(Levels(t), c.levels) << c.what;
        EXPECT_EQ((t->flags & kTexFlag_HasMips) != 0, c.levels > 1) << c.what;
    }
    // Each texel of the next level is the average of the 2 x 2 above it (of 2 once a side is 1), rounded down.
    const uint32_t four[8] = {0xFF000000u, 0xFF000004u, 0xFF000010u, 0xFF000040u,
                              0xFF000001u, 0xFF000002u, 0xFF000020u, 0xFF0000FFu};
    D3DTexture* t = Keep(GR_Texture_CreateFromPixels(four, sizeof four, 4, 2, kTexFormat_RGBA8));
    ASSERT_TRUE(SetupD3DTexture(t, kMipMode_All, nullptr, 0, 0));
    // 4 x 2, 2 x 1 and 1 x 1.
    EXPECT_EQ(Levels(t), 3u);
    EXPECT_EQ(Level(t, 1), (std::vector<uint32_t>{0xFF000001u, 0xFF00005Bu})); // (0+4+1+2)/4, (16+64+32+255)/4
    EXPECT_EQ(Level(t, 2), (std::vector<uint32_t>{0xFF00002Eu}));              // (1 + 91) / 2
    // A DDS image brings its own levels.
    std::vector<uint8_t> levels;
    // Four texels for the 2 x 2 base and one for level 1. Averaging the base would give 0xAA, so
    // reading 0xBB proves that the image's own level is used.
    for (uint32_t v : {0xFF0000AAu, 0xFF0000AAu, 0xFF0000AAu, 0xFF0000AAu, 0xFF0000BBu}) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
        levels.insert(levels.end(), b, b + 4);
    }
    const std::vector<uint8_t> dds = DDS(124, 32, 4, "DX10", 2, 2, 2, 28, levels);
    D3DTexture* own = Keep(GR_Texture_CreateFromImage(dds.data(), dds.size(), nullptr, true));
    GR_Texture_Prepare(own, false, kMipMode_None);
    // Mode 0 would leave a texture with made levels only one, but explicit levels are kept.
    EXPECT_EQ(Levels(own), 2u);
    EXPECT_EQ(Level(own, 1), (std::vector<uint32_t>{0xFF0000BBu}));
    // The mip mode of a later use rebuilds only a texture whose levels do not fit it.
    GR_Texture_Prepare(t, false, kMipMode_None);
    // These steps share one texture, and each starts from the levels the step before left: 3, then
    // 1, 1, 3 and 1.
    EXPECT_EQ(Levels(t), 1u) << "mode 0 drops the levels";
    GR_Texture_Prepare(t, false, kMipMode_Marked);
    EXPECT_EQ(Levels(t), 1u) << "mode 2 leaves an unmarked texture without levels";
    // The mark is looked at on each use, not just at creation, so setting or clearing the flag on
    // a finished texture is enough to have it rebuilt.
    t->flags |= kTexFlag_MarkedForMips;
    GR_Texture_Prepare(t, false, kMipMode_Marked);
    EXPECT_EQ(Levels(t), 3u) << "mode 2 gives a marked texture its levels";
    t->flags &= ~kTexFlag_MarkedForMips;
    GR_Texture_Prepare(t, false, kMipMode_Marked);
    EXPECT_EQ(Levels(t), 1u) << "mode 2 takes them from a texture no longer marked";
    GR_Texture_Prepare(own, false, kMipMode_Marked);
    EXPECT_EQ(Levels(own), 2u) << "levels of the image stay";
    // A marked texture that cannot have levels is made once, not again at each later use in mode 2.
    const struct {
        // Each of these is marked yet ends with one level, so comparing the mark with the level
        // count alone would find a mismatch on each use and rebuild the texture endlessly.
        const char* what;
        int32_t side;
        uint32_t format;
    } single[] = {{"r8", 4, kTexFormat_R8}, {"bc3", 4, kTexFormat_BC3}, {"one texel", 1, kTexFormat_RGBA8}};
    // At level 2 flushes of textures outside any group are printed too, so a needless rebuild
    // shows in the output searched below.
    g_TextureDebugLevel = 2;
    for (const auto& c : single) {
        D3DTexture* m = Keep(GR_Texture_CreateD3D(c.side, c.side, 0, kTexCreate_MarkMips, c.format));
        testing::internal::CaptureStdout();
        for (int use = 0; use < 3; ++use) GR_Texture_Prepare(m, false, kMipMode_Marked);
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_NE(m->d3d, nullptr) << c.what;
        EXPECT_EQ(Levels(m), 1u) << c.what;
        EXPECT_EQ(out.find("Texture flushed"), std::string::npos) << c.what << "\n" << out;
    }
}

TEST_F(TexturesTest, CopyingASmallerImageRepeatsItsLastRowAndColumn) {
    D3DTexture* t = Keep(GR_Texture_CreateD3D(16, 16, 0, 0, kTexFormat_RGBA8));
    // Each pixel carries its own index, so a pixel put in the wrong place shows up as a wrong
    // value.
    std::vector<uint32_t> px(15 * 15);
    for (size_t i = 0; i < px.size(); ++i)
        px[i] = 0xFF000000u | uint32_t(i);
    // The device texture exists before the copy, so the read below also shows that a copy is not
    // hidden behind an older one.
    GR_Texture_MakeResident(t);
    ASSERT_TRUE(Graphics::CopySurface(t, 15, 15, px.data(), px.size() * 4, kTexFormat_RGBA8));
    const std::vector<uint32_t> got = Read(t, 0, 0, 16, 16);
    ASSERT_EQ(got.size(), 256u);
    for (int y = 0; y < 15; ++y) {
        EXPECT_EQ(got[y * 16 + 14], px[y * 15 + 14]);
        EXPECT_EQ(got[y * 16 + 15], px[y * 15 + 14]) << "column 15 repeats column 14, row " << y;
    }
    for (int x = 0; x < 15; ++x)
        EXPECT_EQ(got[15 * 16 + x], px[14 * 15 + x]) << "row 15 repeats row 14";
    // The corner belongs to both the repeated row and the repeated column, and takes the last
    // source pixel, index 224.
    EXPECT_EQ(got[255], px[14 * 15 + 14]) << "the corner";
    // The copy needs 15 * 15 * 4 = 900 bytes, so the second call is refused for being one byte
    // short. A copy of zero width succeeds before the null pointer or the size of 0 can matter.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(Graphics::CopySurface(t, 15, 15, px.data(), px.size() * 4, kTexFormat_R8));
    EXPECT_FALSE(Graphics::CopySurface(t, 15, 15, px.data(), px.size() * 4 - 1, kTexFormat_RGBA8));
    EXPECT_TRUE(Graphics::CopySurface(t, 0, 15, nullptr, 0, kTexFormat_RGBA8));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Graphics::CopySurface - source buffer does not match format of destination texture\n"),
              std::string::npos);
    EXPECT_NE(out.find("Graphics::CopySurface - source buffer does not have enough data for specified width/height\n"),
              std::string::npos);
}

TEST_F(TexturesTest, PixelsAreReadAndWrittenInsideTheTextureOnly) {
    const uint32_t px[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    D3DTexture* t = Keep(GR_Texture_CreateFromPixels(px, sizeof px, 4, 4, kTexFormat_RGBA8));
    // A rectangle at (-2, -2): its first two rows and columns lie outside and stay 0.
    EXPECT_EQ(Read(t, -2, -2, 4, 4), (std::vector<uint32_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 0, 0, 5, 6}));
    // A rectangle wholly outside yields no buffer, whereas one that overlaps the texture is filled
    // with zeros around the overlap.
    EXPECT_TRUE(Read(t, 4, 0, 2, 2).empty());
    // Writing 6 x 2 pixels clips to the texture's 4 columns; rows read at the writer's pitch.
    const uint32_t rows[12] = {91, 92, 93, 94, 95, 96, 81, 82, 83, 84, 85, 86};
    GR_Texture_WritePixels(rows, t, 6, 2);
    // 95 and 96 fall beyond the fourth column and are skipped. The second row starts at element 6,
    // the value 81, not at element 4.
    EXPECT_EQ(Read(t, 0, 0, 4, 2), (std::vector<uint32_t>{91, 92, 93, 94, 81, 82, 83, 84}));
    // A rectangle of the pixel store reaches the device alone.
    t->pixels[(3 * 4 + 3) * 4] = 0x77;
    // The rectangle reaches past the 4 x 4 texture and is clipped, not refused. The byte changed
    // above is at (3 * 4 + 3) * 4 = 60, the lowest of pixel (3, 3).
    EXPECT_TRUE(GR_Texture_UpdateRect(t, 3, 3, 5, 5));
    EXPECT_EQ(Read(t, 3, 3, 1, 1), (std::vector<uint32_t>{0x77}));
    EXPECT_EQ(Read(t, 0, 0, 1, 1), (std::vector<uint32_t>{91})) << "the rest keeps what was written";
    D3DTexture* target = Keep(GR_Texture_CreateD3D(4, 4, 0, kTexCreate_RenderTarget, kTexFormat_RGBA8));
    EXPECT_FALSE(GR_Texture_UpdateRect(target, 0, 0, 1, 1)) << "no pixel store";
}

TEST_F(TexturesTest, DepthsRoundTripThroughTheTwentyFourBitLayout) {
    D3DTexture* d = Keep(GR_Texture_CreateD3D(8, 4, 0, kTexCreate_DepthStencil, kTexFormat_Depth));
    std::vector<float> in(32);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(i) / 31.0f;
    // The ends are 0 and 1 before these writes, so clamping has to bring back the same two values.
    in[0] = -3.0f; // clamped
    in[31] = 7.0f;
    ASSERT_TRUE(GR_Surface_WriteDepth(in.data(), d));
    float* out = GR_Surface_ReadDepth(d);
    ASSERT_NE(out, nullptr);
    // The tolerance is one step of a 24-bit depth, 1 / (2^24 - 1), plus a little for float
    // rounding.
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(out[i], std::clamp(in[i], 0.0f, 1.0f), 1.0 / 16777215.0 + 1e-7) << i;
    delete[] out;
}

TEST_F(TexturesTest, TheTargetStackHoldsNineEntriesAndATargetIsNotFreed) {
    // The entry in use at the start counts as one of the nine, which leaves room for eight pushes.
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(GR_Target_Push()) << i;
    EXPECT_FALSE(GR_Target_Push()) << "a ninth push";
    // The refused push needs no pop. Had it moved the top, eight pops would end at index 1.
    for (int i = 0; i < 8; ++i)
        GR_Target_Pop();
    EXPECT_EQ(GR_Target_TopIndex(), 0);

    D3DTexture* surface = Keep(GR_Texture_CreateD3D(8, 8, 0, kTexCreate_RenderTarget, kTexFormat_RGBA8));
    std::string raised;
    static std::string* seen;
    // The hook's lambda captures nothing and reaches the local string through this static pointer.
    seen = &raised;
    auto saved = g_TextureHooks.runtimeError;
    g_TextureHooks.runtimeError = [](const char* text) { *seen += text; };
    ASSERT_TRUE(GR_Target_Push());
    ASSERT_TRUE(GR_Target_Set(0, surface, nullptr));
    EXPECT_FALSE(GR_Texture_Free(surface));
    // The hook is put back as soon as the free has been tried, since it writes into a string that
    // ends with the test.
    g_TextureHooks.runtimeError = saved;
    EXPECT_EQ(raised, "Cannot free this surface - call surface_reset_target before calling surface_free\n");
    // It is still the target, and drawing into it works.
    GR_D3D_Clear(0xFF0000FFu, 1.0f, 0, 1);
    // Popping takes the surface off the target, and without that the free in TearDown would be
    // refused as well.
    GR_Target_Pop();
    EXPECT_EQ(Read(surface, 3, 3, 1, 1), (std::vector<uint32_t>{0xFF0000FFu}));
}

TEST_F(TexturesTest, ARegionOfOneTextureIsDrawnIntoTheTarget) {
    std::vector<uint32_t> px(8 * 8);
    // Green fills x 4 to 7 and y 2 to 7. The region copied starts right at its upper left corner,
    // so an offset one pixel too small would bring red into the result.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            px[y * 8 + x] = (x >= 4 && y >= 2) ? 0xFF00FF00u : 0xFF0000FFu;
    D3DTexture* source = Keep(GR_Texture_CreateFromPixels(px.data(), px.size() * 4, 8, 8, kTexFormat_RGBA8));
    D3DTexture* dest = Keep(GR_Texture_CreateD3D(16, 16, 0, kTexCreate_RenderTarget, kTexFormat_RGBA8));
    ASSERT_TRUE(GR_Target_Push());
    ASSERT_TRUE(GR_Target_Set(0, dest, nullptr));
    // The viewport has to cover the 16 x 16 target for the copy to land pixel for pixel. It is set
    // back to the fixture's size after the pop.
    GR_D3D_SetViewport(0, 0, 16, 16);
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
    // Cleared first, so that the 1 found afterwards can only come from the copy.
    g_DrawState.spriteCullingOff = 0;
    // The green corner (4, 2, 4 x 4) of the source at (10, 5) of the destination.
    GR_Surface_CopyRegion(dest, 10, 5, source, 4, 2, 4, 4);
    EXPECT_EQ(g_DrawState.spriteCullingOff, 1) << "sprite culling is off afterwards";
    GR_Target_Pop();
    GR_D3D_SetViewport(0, 0, kW, kH);
    const std::vector<uint32_t> got = Read(dest, 0, 0, 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // The 4 x 4 region at (10, 5) covers x 10 to 13 and y 5 to 8. Everything else must
            // still have the clear colour.
            const bool inside = x >= 10 && x < 14 && y >= 5 && y < 9;
            ASSERT_EQ(got[y * 16 + x], inside ? 0xFF00FF00u : 0xFF000000u) << x << "," << y;
        }
}

TEST_F(TexturesTest, ResidencyChangesArePrintedUnderTheDebugLevel) {
    g_TextureGroups.assign(1, TextureGroup{});
    static char name[] = "grp_cave";
    g_TextureGroups[0].name = name;
    const uint32_t px[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // These are texture ids from the texture page, not pointers, so they are released by id at the
    // end and not passed to Keep.
    const int32_t inGroup = GR_Texture_CreateFromData(2, 2, px, sizeof px, kTexFormat_RGBA8);
    const int32_t alone = GR_Texture_CreateFromData(2, 2, px, sizeof px, kTexFormat_RGBA8);
    // Membership is written on both sides: the entry names its group by index, and the group lists
    // the texture id.
    GR_Texture_Entry(inGroup)->group = 0;
    g_TextureGroups[0].textures = {inGroup};
    struct Case {
        // Level 0 prints nothing, level 1 only textures that belong to a group, and level 2 those
        // without a group as well.
        int32_t level;
        bool group, none;
    } cases[] = {{0, false, false}, {1, true, false}, {2, true, true}};
    for (const Case& c : cases) {
        g_TextureDebugLevel = c.level;
        testing::internal::CaptureStdout();
        // Each pass ends with a flush, so the next level starts from a texture that is not
        // resident and both messages are due again.
        for (int32_t id : {inGroup, alone}) {
            GR_Texture_MakeResident(GR_Texture_GetD3D(id));
            GR_Texture_Flush(GR_Texture_GetD3D(id));
        }
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string g = "Group: \"grp_cave\", Texture ID: " + std::to_string(inGroup) + ", Width: 2, Height 2\n";
        const std::string n = "Group: None, Texture ID: " + std::to_string(alone) + ", Width: 2, Height 2\n";
        EXPECT_EQ(out.find("Texture unpacked - " + g) != std::string::npos, c.group) << c.level << out;
        EXPECT_EQ(out.find("Texture flushed - " + g) != std::string::npos, c.group) << c.level << out;
        EXPECT_EQ(out.find("Texture unpacked - " + n) != std::string::npos, c.none) << c.level << out;
        EXPECT_EQ(out.find("Texture flushed - " + n) != std::string::npos, c.none) << c.level << out;
    }
    // The group follows its page: resident after the make, not after the flush.
    GR_Texture_MakeResident(GR_Texture_GetD3D(inGroup));
    EXPECT_TRUE(g_TextureGroups[0].resident);
    GR_Texture_Flush(GR_Texture_GetD3D(inGroup));
    EXPECT_FALSE(g_TextureGroups[0].resident);
    // Loaded and resident are separate states: a flush clears only the second.
    EXPECT_TRUE(g_TextureGroups[0].loaded);
    // The ids are released while the group list still exists, because the first entry refers to
    // group 0.
    GR_Texture_Release(inGroup);
    GR_Texture_Release(alone);
    g_TextureGroups.clear();
}

} // namespace
