// Every texture format the back end uses goes up and comes back byte for byte; sampled, the channel orders and the
// block-compressed texels are those of the platform.
#include <cmath>

#include "tests/d3d11/D3D11Fixture.h"
#include "tools/lib/ImageEncode.h"

namespace {

struct FormatCase {
    DXGI_FORMAT format;
    uint32_t bytes;    // per texel, or per 4 x 4 block
    bool block;        // block-compressed
    bool floats;       // components are floats of this many bytes (2 or 4), so the bytes are made from numbers
    uint32_t floatBytes;
};

const FormatCase kFormats[] = {
    {DXGI_FORMAT_R8G8B8A8_UNORM, 4, false, false, 0},    {DXGI_FORMAT_B8G8R8A8_UNORM, 4, false, false, 0},
    {DXGI_FORMAT_B4G4R4A4_UNORM, 2, false, false, 0},    {DXGI_FORMAT_R8_UNORM, 1, false, false, 0},
    {DXGI_FORMAT_R8G8_UNORM, 2, false, false, 0},        {DXGI_FORMAT_R16_FLOAT, 2, false, true, 2},
    {DXGI_FORMAT_R32_FLOAT, 4, false, true, 4},          {DXGI_FORMAT_R16G16B16A16_FLOAT, 8, false, true, 2},
    {DXGI_FORMAT_R32G32B32A32_FLOAT, 16, false, true, 4}, {DXGI_FORMAT_R24G8_TYPELESS, 4, false, false, 0},
    {DXGI_FORMAT_BC1_UNORM, 8, true, false, 0},          {DXGI_FORMAT_BC2_UNORM, 16, true, false, 0},
    {DXGI_FORMAT_BC3_UNORM, 16, true, false, 0},         {DXGI_FORMAT_BC7_UNORM, 16, true, false, 0},
};

// Half-precision numbers that are not NaN (their bits pass through every transfer unchanged).
uint16_t HalfOf(uint32_t i) {
    static const uint16_t halves[] = {0x0000, 0x3C00, 0x3800, 0xC000, 0x7BFF, 0x0001, 0x8400, 0x3555, 0xBC00, 0x4900};
    return halves[i % 10];
}

// Packs bit fields from the lowest bit up.
struct Bits {
    uint8_t bytes[16] = {};
    int at = 0;
    void Put(uint32_t value, int count) {
        for (int i = 0; i < count; ++i, ++at)
            if ((value >> i) & 1) bytes[at / 8] |= uint8_t(1u << (at % 8));
    }
};

class FormatsTest : public D3D11Test {
protected:
    // Draws a 4 x 4 texture over a 4 x 4 target with point sampling: texel (x, y) lands on pixel (x, y).
    std::vector<uint8_t> Sampled(ID3D11Texture2D* texture) {
        ID3D11Texture2D* target = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_RENDER_TARGET);
        ID3D11RenderTargetView* rtv = Target(target);
        context->OMSetRenderTargets(1, &rtv, nullptr);
        UseTexProgram(4, 4);
        ID3D11ShaderResourceView* srv = View(texture);
        context->PSSetShaderResources(0, 1, &srv);
        TexturedQuad();
        ID3D11ShaderResourceView* none = nullptr;
        context->PSSetShaderResources(0, 1, &none);
        return ReadBack(target);
    }
};

TEST_F(FormatsTest, EachFormatComesBackByteForByte) {
    const UINT w = 8, h = 8;
    for (const FormatCase& f : kFormats) {
        const UINT pitch = f.block ? (w / 4) * f.bytes : w * f.bytes;
        const UINT rows = f.block ? h / 4 : h;
        std::vector<uint8_t> pixels(size_t(pitch) * rows);
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 37 + 11);
        if (f.floats) {
            for (size_t i = 0; i * f.floatBytes < pixels.size(); ++i) {
                if (f.floatBytes == 2) {
                    uint16_t v = HalfOf(uint32_t(i));
                    std::memcpy(&pixels[i * 2], &v, 2);
                } else {
                    float v = float(i) * 0.37f - 5.0f;
                    std::memcpy(&pixels[i * 4], &v, 4);
                }
            }
        }
        UINT bind =
            f.format == DXGI_FORMAT_R24G8_TYPELESS ? UINT(D3D11_BIND_DEPTH_STENCIL) : UINT(D3D11_BIND_SHADER_RESOURCE);
        ID3D11Texture2D* t = Texture(w, h, f.format, bind, pixels.data(), pitch);
        ASSERT_NE(t, nullptr) << f.format;
        std::vector<uint8_t> back = ReadBack(t);
        ASSERT_EQ(back.size(), pixels.size()) << f.format;
        EXPECT_EQ(back, pixels) << "format " << f.format;
        // A rectangle written into the middle changes only that rectangle.
        if (!f.block) {
            std::vector<uint8_t> patch(size_t(2) * 2 * f.bytes, 0);
            D3D11_BOX box = {3, 4, 0, 5, 6, 1};
            context->UpdateSubresource(t, 0, &box, patch.data(), 2 * f.bytes, 0);
            std::vector<uint8_t> expected = pixels;
            for (UINT y = 4; y < 6; ++y) std::memset(&expected[y * pitch + 3 * f.bytes], 0, 2 * f.bytes);
            EXPECT_EQ(ReadBack(t), expected) << "format " << f.format;
        }
    }
}

TEST_F(FormatsTest, SampledChannelOrders) {
    // B4G4R4A4: blue in the lowest four bits, then green, red, alpha.
    std::vector<uint16_t> rgba4(16, 0x8421);
    std::vector<uint8_t> a =
        Sampled(Texture(4, 4, DXGI_FORMAT_B4G4R4A4_UNORM, D3D11_BIND_SHADER_RESOURCE, rgba4.data(), 8));
    EXPECT_EQ(Pixel(a, 4, 1, 1), 0x88112244u);  // R 4/15, G 2/15, B 1/15, A 8/15
    // B8G8R8A8 bytes are blue, green, red, alpha.
    std::vector<uint32_t> bgra(16, 0x80112233);
    std::vector<uint8_t> b =
        Sampled(Texture(4, 4, DXGI_FORMAT_B8G8R8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, bgra.data(), 16));
    EXPECT_EQ(Pixel(b, 4, 2, 3), 0x80332211u);
    // Half floats: 1.0, 0.5, 0.0 in the red channel; green and blue read 0, alpha 1.
    std::vector<uint16_t> halves = {0x3C00, 0x3800, 0x0000, 0x3C00};
    halves.resize(16, 0x3C00);
    std::vector<uint8_t> c =
        Sampled(Texture(4, 4, DXGI_FORMAT_R16_FLOAT, D3D11_BIND_SHADER_RESOURCE, halves.data(), 8));
    EXPECT_EQ(Pixel(c, 4, 0, 0), 0xFF0000FFu);
    EXPECT_NEAR(int(Pixel(c, 4, 1, 0) & 0xFF), 128, 1);
    EXPECT_EQ(Pixel(c, 4, 2, 0), 0xFF000000u);
    // Rows: the first row of memory is sampled at v = 0, the top of the target.
    std::vector<uint32_t> rows(16, 0xFF000000);
    for (int x = 0; x < 4; ++x) rows[x] = 0xFFFFFFFF;
    std::vector<uint8_t> d =
        Sampled(Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE, rows.data(), 16));
    EXPECT_EQ(Pixel(d, 4, 0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Pixel(d, 4, 0, 3), 0xFF000000u);
}

TEST_F(FormatsTest, HandMadeBlocksDecodeToTheirTexels) {
    auto near = [](uint32_t got, uint32_t want, const char* what, int texel) {
        for (int c = 0; c < 4; ++c) {
            int g = int((got >> (8 * c)) & 0xFF), w = int((want >> (8 * c)) & 0xFF);
            EXPECT_NEAR(g, w, 2) << what << " texel " << texel << " channel " << c;
        }
    };
    // BC1 with colour 0 (red) above colour 1 (blue): four colours; indices 0, 1, 2, 3 along the first row.
    const uint8_t bc1[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0x00, 0x00, 0x00};
    std::vector<uint8_t> a = Sampled(Texture(4, 4, DXGI_FORMAT_BC1_UNORM, D3D11_BIND_SHADER_RESOURCE, bc1, 8));
    near(Pixel(a, 4, 0, 0), 0xFF0000FF, "BC1", 0);
    near(Pixel(a, 4, 1, 0), 0xFFFF0000, "BC1", 1);
    near(Pixel(a, 4, 2, 0), 0xFF5500AA, "BC1", 2);
    near(Pixel(a, 4, 3, 0), 0xFFAA0055, "BC1", 3);
    near(Pixel(a, 4, 0, 1), 0xFF0000FF, "BC1", 4);
    // Colour 0 not above colour 1: three colours, and index 3 is transparent black.
    const uint8_t bc1Punch[8] = {0x1F, 0x00, 0x00, 0xF8, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> b = Sampled(Texture(4, 4, DXGI_FORMAT_BC1_UNORM, D3D11_BIND_SHADER_RESOURCE, bc1Punch, 8));
    near(Pixel(b, 4, 2, 2), 0x00000000, "BC1 three colours", 10);
    // BC3: alpha 255 and 0 with interpolated steps (index 2 is 6/7 of the way to alpha 0), colour all green.
    const uint8_t bc3[16] = {0xFF, 0x00, 0x88, 0x00, 0x00, 0x00, 0x00, 0x00,
                             0xE0, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    std::vector<uint8_t> c = Sampled(Texture(4, 4, DXGI_FORMAT_BC3_UNORM, D3D11_BIND_SHADER_RESOURCE, bc3, 16));
    near(Pixel(c, 4, 0, 0), 0xFF00FF00, "BC3", 0);
    near(Pixel(c, 4, 1, 0), 0x0000FF00, "BC3", 1);
    near(Pixel(c, 4, 2, 0), 0xDB00FF00, "BC3", 2);
    // BC7 mode 6: endpoint 0 (127, 0, 64, 127) with p-bit 1 gives (255, 1, 129, 255); endpoint 1 all 0 with p-bit
    // 0; texel 1 has index 15 (endpoint 1), every other texel index 0.
    Bits bits;
    bits.Put(0, 6);
    bits.Put(1, 1);
    const uint32_t e0[4] = {127, 0, 64, 127};
    for (int ch = 0; ch < 4; ++ch) {
        bits.Put(e0[ch], 7);
        bits.Put(0, 7);
    }
    bits.Put(1, 1);
    bits.Put(0, 1);
    bits.Put(0, 3);
    bits.Put(15, 4);
    for (int i = 2; i < 16; ++i) bits.Put(0, 4);
    ASSERT_EQ(bits.at, 128);
    std::vector<uint8_t> d = Sampled(Texture(4, 4, DXGI_FORMAT_BC7_UNORM, D3D11_BIND_SHADER_RESOURCE, bits.bytes, 16));
    near(Pixel(d, 4, 0, 0), 0xFF8101FF, "BC7", 0);
    near(Pixel(d, 4, 1, 0), 0x00000000, "BC7", 1);
    near(Pixel(d, 4, 3, 3), 0xFF8101FF, "BC7", 15);
}

// Blocks of every footprint: an image one texel past two blocks across and one past one block down, so that the
// right and bottom blocks reach past it. The blocks come back byte for byte; decoded, every texel has its block's
// colour, alpha included, whole or in a box that straddles four blocks.
TEST_F(FormatsTest, FootprintBlocksComeBackAndDecodeToTheirColours) {
    struct Footprint {
        DXGI_FORMAT format;
        uint8_t width, height;
    };
    const Footprint footprints[] = {
        {DXGI_FORMAT_BLOCK_4X4_UNORM, 4, 4},     {DXGI_FORMAT_BLOCK_5X4_UNORM, 5, 4},
        {DXGI_FORMAT_BLOCK_5X5_UNORM, 5, 5},     {DXGI_FORMAT_BLOCK_6X5_UNORM, 6, 5},
        {DXGI_FORMAT_BLOCK_6X6_UNORM, 6, 6},     {DXGI_FORMAT_BLOCK_8X5_UNORM, 8, 5},
        {DXGI_FORMAT_BLOCK_8X6_UNORM, 8, 6},     {DXGI_FORMAT_BLOCK_8X8_UNORM, 8, 8},
        {DXGI_FORMAT_BLOCK_10X5_UNORM, 10, 5},   {DXGI_FORMAT_BLOCK_10X6_UNORM, 10, 6},
        {DXGI_FORMAT_BLOCK_10X8_UNORM, 10, 8},   {DXGI_FORMAT_BLOCK_10X10_UNORM, 10, 10},
        {DXGI_FORMAT_BLOCK_12X10_UNORM, 12, 10}, {DXGI_FORMAT_BLOCK_12X12_UNORM, 12, 12},
    };
    UINT support = 0;
    device->CheckFormatSupport(DXGI_FORMAT_BLOCK_4X4_UNORM, &support);
    if (!(support & D3D11_FORMAT_SUPPORT_TEXTURE2D)) GTEST_SKIP() << "the driver offers no footprint blocks";
    EXPECT_TRUE(support & D3D11_FORMAT_SUPPORT_SHADER_SAMPLE);
    EXPECT_FALSE(support & D3D11_FORMAT_SUPPORT_RENDER_TARGET);
    const uint32_t colours[6] = {0x00000000, 0xFF0000FF, 0xFF00FF00, 0x80FF0000, 0xFFFFFFFF, 0x40102030};
    for (const Footprint& f : footprints) {
        const UINT w = 2u * f.width + 1, h = f.height + 1u;
        const std::vector<uint8_t> file = TextureBlock_Encode(colours, w, h, f.width, f.height);
        const std::vector<uint8_t> blocks(file.begin() + 16, file.end());
        ASSERT_EQ(blocks.size(), 6u * 16) << f.format;
        ID3D11Texture2D* t = Texture(w, h, f.format, D3D11_BIND_SHADER_RESOURCE, blocks.data(), 3 * 16);
        ASSERT_NE(t, nullptr) << f.format;
        EXPECT_EQ(ReadBack(t), blocks) << "format " << f.format;
        std::vector<uint32_t> texels(size_t(w) * h, 0xDEADBEEF);
        ASSERT_EQ(OS_D3D11_ReadDecodedTexels(t, 0, nullptr, texels.data(), w * 4), S_OK) << f.format;
        for (UINT y = 0; y < h; ++y)
            for (UINT x = 0; x < w; ++x)
                ASSERT_EQ(texels[size_t(y) * w + x], colours[(y / f.height) * 3 + x / f.width])
                    << "format " << f.format << " texel " << x << ", " << y;
        const D3D11_BOX box = {f.width - 1u, f.height - 1u, 0, f.width + 1u, f.height + 1u, 1};
        uint32_t part[4] = {};
        ASSERT_EQ(OS_D3D11_ReadDecodedTexels(t, 0, &box, part, 8), S_OK) << f.format;
        EXPECT_EQ(part[0], colours[0]);
        EXPECT_EQ(part[1], colours[1]);
        EXPECT_EQ(part[2], colours[3]);
        EXPECT_EQ(part[3], colours[4]);
    }
    // Only compressed textures are read decoded, and only inside their level.
    uint32_t texel = 0;
    ID3D11Texture2D* plain = Texture(4, 4, DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_BIND_SHADER_RESOURCE);
    EXPECT_EQ(OS_D3D11_ReadDecodedTexels(plain, 0, nullptr, &texel, 16), E_INVALIDARG);
    const std::vector<uint8_t> one = TextureBlock_Encode(colours, 4, 4, 4, 4);
    ID3D11Texture2D* t = Texture(4, 4, DXGI_FORMAT_BLOCK_4X4_UNORM, D3D11_BIND_SHADER_RESOURCE, one.data() + 16, 16);
    const D3D11_BOX outside = {3, 3, 0, 5, 4, 1};
    EXPECT_EQ(OS_D3D11_ReadDecodedTexels(t, 0, &outside, &texel, 8), E_INVALIDARG);
    EXPECT_EQ(OS_D3D11_ReadDecodedTexels(t, 1, nullptr, &texel, 16), E_INVALIDARG);
}

TEST_F(FormatsTest, WhatEachFormatSupports) {
    struct Case {
        DXGI_FORMAT format;
        UINT must, mustNot;
    } cases[] = {
        {DXGI_FORMAT_R8G8B8A8_UNORM, D3D11_FORMAT_SUPPORT_RENDER_TARGET | D3D11_FORMAT_SUPPORT_BLENDABLE |
                                         D3D11_FORMAT_SUPPORT_SHADER_SAMPLE | D3D11_FORMAT_SUPPORT_DISPLAY, 0},
        {DXGI_FORMAT_BC7_UNORM, D3D11_FORMAT_SUPPORT_SHADER_SAMPLE, D3D11_FORMAT_SUPPORT_RENDER_TARGET},
        {DXGI_FORMAT_D24_UNORM_S8_UINT, D3D11_FORMAT_SUPPORT_DEPTH_STENCIL, D3D11_FORMAT_SUPPORT_RENDER_TARGET},
        {DXGI_FORMAT_R24_UNORM_X8_TYPELESS, D3D11_FORMAT_SUPPORT_SHADER_SAMPLE, D3D11_FORMAT_SUPPORT_DEPTH_STENCIL},
        {DXGI_FORMAT_R32G32B32_FLOAT, D3D11_FORMAT_SUPPORT_IA_VERTEX_BUFFER, D3D11_FORMAT_SUPPORT_TEXTURE2D},
    };
    for (const Case& c : cases) {
        UINT s = 0;
        EXPECT_EQ(device->CheckFormatSupport(c.format, &s), S_OK) << c.format;
        EXPECT_EQ(s & c.must, c.must) << c.format;
        EXPECT_EQ(s & c.mustNot, 0u) << c.format;
    }
    UINT s = 1;
    EXPECT_EQ(device->CheckFormatSupport(DXGI_FORMAT(3), &s), E_FAIL);
    EXPECT_EQ(s, 0u);
    // One sample always has one quality level; other counts as the driver offers them.
    UINT levels = 0;
    EXPECT_EQ(device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 1, &levels), S_OK);
    EXPECT_EQ(levels, 1u);
    EXPECT_EQ(device->CheckMultisampleQualityLevels(DXGI_FORMAT_BC1_UNORM, 4, &levels), S_OK);
    EXPECT_EQ(levels, 0u);
    EXPECT_EQ(device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, 64, &levels), E_FAIL);
}

}  // namespace
