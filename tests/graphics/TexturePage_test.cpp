// The texture table (slots, release rules, the white and coverage textures), the placeholders of pages that are not
// loaded, and the quad emitters' vertices as they reach the batch (captured), with one drawn on the rasterizer.
#include <cmath>

#include "graphics/backend/VertexBuilder.h"
#include "graphics/GR_Draw.h"
#include "graphics/EmbeddedImages.h"
#include "graphics/GR_View.h"
#include "graphics/TPE.h"
#include "graphics/TextureHost.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "tests/graphics/GraphicsFixture.h"
#include "tools/lib/ImageEncode.h"

namespace {

using Vertex = GR_BatchVertex24;

// The emitters' reservations, each with its own vertices.
struct Capture {
    struct Call {
        int32_t type;
        D3DTexture* texture;
        uint32_t format;
        std::vector<Vertex> vertices;
    };
    static inline std::vector<Call> calls;
    static void* Sink(int32_t type, D3DTexture* texture, uint32_t format, int32_t count) {
        calls.push_back({type, texture, format, std::vector<Vertex>(size_t(count))});
        return calls.back().vertices.data();
    }
};

class TexturePageTest : public GraphicsTest {
  protected:
    // The draw state the emitters read, as at start-up.
    static void ResetDraw() {
        g_DrawState.depth = 0;
        g_DrawState.alpha = 255;
        g_DrawState.cornerIds = false;
    }
    void SetUp() override {
        GraphicsTest::SetUp();
        TextureLoadManager::Create();
        std::vector<uint32_t> px(64 * 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x)
                px[y * 64 + x] = x < 32 ? (y < 16 ? 0xFF0000FFu : 0xFF00FF00u) : (y < 16 ? 0xFFFF0000u : 0xFFFFFFFFu);
        png = PNG_EncodeRGBA(px.data(), 64, 32);
        page = GR_Texture_CreateFromChunk(png.data(), png.size(), 0);
        Capture::calls.clear();
        ResetDraw();
    }
    void TearDown() override {
        g_QuadSink = GR_Batch_Alloc;
        g_FallbackTexture = nullptr;
        g_TextureHost = GR_TextureHost{};
        TextureLoadManager::Destroy();
        ResetDraw();
        GraphicsTest::TearDown();
    }
    void CaptureOn() { g_QuadSink = Capture::Sink; }
    static TPE Entry(int16_t texture) {
        // 16 x 8 pixels at (8, 4) of the page, cropped out of a 20 x 12 frame at (2, 3).
        return TPE{8, 4, 16, 8, 2, 3, 16, 8, 20, 12, texture};
    }
    std::vector<uint8_t> png;
    int32_t page = -1;
};

TEST_F(TexturePageTest, SlotsAreReusedAndDataFilePagesKeepTheirIds) {
    ASSERT_NE(GR_Texture_Entry(g_WhiteTexture.id), nullptr) << "graphics start made the white texture";
    EXPECT_EQ(g_WhiteTexture.entry->cropWidth, 1);
    EXPECT_EQ(g_WhiteTexture.entry->texture, g_WhiteTexture.id);
    uint8_t* white = GR_Texture_ReadPixels(GR_Texture_GetD3D(g_WhiteTexture.id), 0, 0, 1, 1);
    ASSERT_NE(white, nullptr);
    EXPECT_EQ(white[0] & white[1] & white[2] & white[3], 0xFF);
    delete[] white;

    const uint8_t coverage[4] = {0, 128, 255, 7};
    const int32_t alpha = GR_Texture_CreateFromAlpha(2, 2, coverage);
    ASSERT_GE(alpha, 0);
    uint8_t* p = GR_Texture_ReadPixels(GR_Texture_GetD3D(alpha), 0, 0, 2, 2);
    ASSERT_NE(p, nullptr);
    uint32_t words[4];
    std::memcpy(words, p, 16);
    delete[] p;
    EXPECT_EQ(words[0], 0x00FFFFFFu);
    EXPECT_EQ(words[1], 0x80FFFFFFu);
    EXPECT_EQ(words[3], 0x07FFFFFFu);
    EXPECT_EQ(GR_Texture_CreateFromAlpha(0, 2, coverage), -1);

    // A run-time texture gives its id back; a data-file page keeps it, without its texture.
    GR_Texture_Release(alpha);
    EXPECT_EQ(GR_Texture_Entry(alpha), nullptr);
    EXPECT_EQ(GR_Texture_CreateTarget(4, 4, true, kTexFormat_RGBA8), alpha);
    TexturePage* data = GR_Texture_Entry(page);
    data->pageIndex = 0;
    GR_Texture_Release(page);
    ASSERT_EQ(GR_Texture_Entry(page), data);
    EXPECT_EQ(data->texture, nullptr);
    const int32_t next = GR_Texture_CreateTarget(4, 4, true, kTexFormat_RGBA8);
    EXPECT_NE(next, page);
    EXPECT_EQ(next, int32_t(g_TexturePages.size()) - 1) << "a new slot at the end";
    // Raw pixels or an encoded image, by the size.
    const uint32_t four[4] = {1, 2, 3, 4};
    const int32_t raw = GR_Texture_CreateFromData(2, 2, four, sizeof four, kTexFormat_RGBA8);
    EXPECT_EQ(GR_Texture_GetD3D(raw)->source, nullptr);
    const int32_t encoded = GR_Texture_CreateFromData(64, 32, png.data(), png.size(), kTexFormat_RGBA8);
    EXPECT_EQ(GR_Texture_GetD3D(encoded)->source, png.data());
    GR_Texture_Release(encoded);
}

TEST_F(TexturePageTest, APageNotLoadedBorrowsAPlaceholderOrIsNotDrawn) {
    const int32_t external = GR_Texture_CreateFromChunk(nullptr, 0, 0);
    TexturePage* e = GR_Texture_Entry(external);
    e->pageIndex = 5;
    e->texelWidth = 0.25f;
    e->texelHeight = 0.5f;
    g_TextureLoadManager->implicitLoading = 0; // nothing is queued: the page stays unloaded
    TPE entry{1, 0, 2, 1, 0, 0, 2, 1, 2, 1, int16_t(external)};
    CaptureOn();
    EXPECT_EQ(GR_Texture_Get(external, false, false, false, true), nullptr) << "no placeholder at all";
    EXPECT_FALSE(GR_TPE_Draw(&entry, 0, 0));
    EXPECT_TRUE(Capture::calls.empty());

    // The "fallbacktexture" embedded image.
    TPE fallback = Entry(int16_t(page));
    g_FallbackTexture = &fallback;
    TexturePage* got = GR_Texture_Get(external, false, false, false, true);
    ASSERT_EQ(got, e);
    EXPECT_EQ(e->texture, GR_Texture_GetD3D(page));
    EXPECT_TRUE(e->placeholder);
    EXPECT_EQ(GR_Texture_GetD3D(external), nullptr) << "a borrowed texture is not the entry's own";
    // Drawn with the entry's own coordinates and texel sizes.
    ASSERT_TRUE(GR_TPE_Draw(&entry, 0, 0));
    ASSERT_EQ(Capture::calls.size(), 1u);
    EXPECT_EQ(Capture::calls[0].texture, GR_Texture_GetD3D(page));
    EXPECT_FLOAT_EQ(Capture::calls[0].vertices[0].u, 0.25f);
    EXPECT_FLOAT_EQ(Capture::calls[0].vertices[1].u, 0.75f);
    EXPECT_FLOAT_EQ(Capture::calls[0].vertices[2].v, 0.5f);

    // The default placeholder sprite comes first.
    const int32_t other = GR_Texture_CreateFromData(64, 32, png.data(), png.size(), kTexFormat_RGBA8);
    e->texture = nullptr;
    e->placeholder = 0;
    g_TextureLoadManager->defaultPlaceholderSprite = 3;
    static int32_t otherId;
    otherId = other;
    g_TextureHost.spriteFirstTexture = [](int32_t sprite) { return sprite == 3 ? otherId : -1; };
    ASSERT_EQ(GR_Texture_Get(external, false, false, false, true), e);
    EXPECT_EQ(e->texture, GR_Texture_GetD3D(other));
    // Whole-texture drawers never use a placeholder.
    EXPECT_FALSE(GR_Texture_Draw(external, 0, 0));
    // The texture goes: the entry that borrowed it forgets it.
    GR_Texture_Release(other);
    EXPECT_EQ(e->texture, nullptr);
    EXPECT_FALSE(e->placeholder);
}

TEST_F(TexturePageTest, EntriesDrawTheirCroppedImageAtTheirOffsets) {
    CaptureOn();
    GR_SetDepth(7);
    TPE tpe = Entry(int16_t(page));
    ASSERT_TRUE(GR_TPE_Draw(&tpe, 100, 50));
    ASSERT_EQ(Capture::calls.size(), 1u);
    const Capture::Call& c = Capture::calls[0];
    EXPECT_EQ(c.type, kPrimitive_TriangleList);
    EXPECT_EQ(c.format, 24u);
    EXPECT_EQ(c.texture, GR_Texture_GetD3D(page));
    // Top-left, top-right, bottom-right, bottom-right, bottom-left, top-left.
    const float x[6] = {102, 118, 118, 118, 102, 102}, y[6] = {53, 53, 61, 61, 61, 53};
    const float u[6] = {8 / 64.f, 24 / 64.f, 24 / 64.f, 24 / 64.f, 8 / 64.f, 8 / 64.f};
    const float v[6] = {4 / 32.f, 4 / 32.f, 12 / 32.f, 12 / 32.f, 12 / 32.f, 4 / 32.f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(c.vertices[i].x, x[i]) << i;
        EXPECT_FLOAT_EQ(c.vertices[i].y, y[i]) << i;
        EXPECT_FLOAT_EQ(c.vertices[i].u, u[i]) << i;
        EXPECT_FLOAT_EQ(c.vertices[i].v, v[i]) << i;
        EXPECT_FLOAT_EQ(c.vertices[i].z, 7) << i;
        EXPECT_EQ(c.vertices[i].colour, 0xFFFFFFFFu) << i;
    }
    // A crop width of 0 draws 1 pixel wide and is stored as 1.
    TPE thin = tpe;
    thin.cropWidth = 0;
    ASSERT_TRUE(GR_TPE_Draw(&thin, 0, 0));
    EXPECT_EQ(thin.cropWidth, 1);
    EXPECT_FLOAT_EQ(Capture::calls[1].vertices[1].x - Capture::calls[1].vertices[0].x, 1.0f);
    // Rotated a quarter turn about its origin (10, 6): the offset (p, q) lands at (x + q, y - p).
    ASSERT_TRUE(GR_TPE_DrawExt(&tpe, 10, 6, 100, 50, 2, 1, float(M_PI / 2), 0x0000FF, 0.5f));
    const Capture::Call& r = Capture::calls[2];
    const float a = -(10 - 2) * 2.f, b = -(6 - 3) * 1.f, cx = a + 16 * 2.f, d = b + 8 * 1.f;
    EXPECT_NEAR(r.vertices[0].x, 100 + b, 1e-4);
    EXPECT_NEAR(r.vertices[0].y, 50 - a, 1e-4);
    EXPECT_NEAR(r.vertices[2].x, 100 + d, 1e-4);
    EXPECT_NEAR(r.vertices[2].y, 50 - cx, 1e-4);
    EXPECT_EQ(r.vertices[0].colour, 0x7F0000FFu) << "red at alpha 0.5 (127)";
}

TEST_F(TexturePageTest, PartsAreCutToTheCroppedImage) {
    CaptureOn();
    TPE tpe = Entry(int16_t(page));
    // Beyond the cropped image's right edge: nothing, and true.
    EXPECT_TRUE(GR_TPE_DrawPart(&tpe, 2 + 16 + 1, 0, 4, 4, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    EXPECT_TRUE(Capture::calls.empty());
    // Starting inside the transparent border (left 0 < x offset 2): the quad starts at the crop's left edge, moved
    // along the rotated x axis by 2 x scale.
    ASSERT_TRUE(GR_TPE_DrawPart(&tpe, 0, 3, 6, 4, 100, 50, 3, 1, 0, 0xFFFFFF, 1));
    const Capture::Call& p = Capture::calls.back();
    EXPECT_FLOAT_EQ(p.vertices[0].x, 106);
    EXPECT_FLOAT_EQ(p.vertices[1].x, 106 + 4 * 3);
    EXPECT_FLOAT_EQ(p.vertices[0].u, 8 / 64.f);
    EXPECT_FLOAT_EQ(p.vertices[1].u, 12 / 64.f);
    const float s = std::sin(0.5f), k = std::cos(0.5f);
    ASSERT_TRUE(GR_TPE_DrawPart(&tpe, 0, 3, 6, 4, 100, 50, 3, 1, 0.5f, 0xFFFFFF, 1));
    EXPECT_NEAR(Capture::calls.back().vertices[0].x, 100 + 2 * k * 3, 1e-4);
    EXPECT_NEAR(Capture::calls.back().vertices[0].y, 50 - 2 * s * 1, 1e-4);
    // The four-colour part never samples outside the entry: a part past its right and bottom edges is cut there.
    g_DrawState.cornerIds = true;
    ASSERT_TRUE(GR_TPE_DrawGeneral(&tpe, 2, 3, 100, 100, 0, 0, 1, 1, 0, 0x112233, 0x445566, 0x778899, 0xAABBCC, 0.5f));
    const Capture::Call& g = Capture::calls.back();
    EXPECT_FLOAT_EQ(g.vertices[1].u, 24 / 64.f);
    EXPECT_FLOAT_EQ(g.vertices[2].v, 12 / 32.f);
    EXPECT_FLOAT_EQ(g.vertices[2].x, 16);
    // Alpha 0.5 rounds to 128; the corners carry their ids in the low bits of red and blue.
    EXPECT_EQ(g.vertices[0].colour, 0x80102232u);
    EXPECT_EQ(g.vertices[1].colour, 0x80445567u);
    EXPECT_EQ(g.vertices[2].colour, 0x80778898u);
    EXPECT_EQ(g.vertices[4].colour, 0x80ABBBCDu);
    // The whole-texture form truncates: 127.
    ASSERT_TRUE(GR_Texture_DrawGeneral(page, 0, 0, 4, 4, 0, 0, 1, 1, 0, 0x112233, 0x112233, 0x112233, 0x112233, 0.5f));
    EXPECT_EQ(Capture::calls.back().vertices[0].colour, 0x7F102232u);
}

TEST_F(TexturePageTest, TiledEntriesFillTheVisibleAreaInRunsOfWholeTiles) {
    CaptureOn();
    TPE tile{0, 0, 1, 1, 0, 0, 1, 1, 1, 1, int16_t(page)};
    g_View.visible[0] = 0;
    g_View.visible[1] = 0;
    g_View.visible[2] = 200;
    g_View.visible[3] = 100;
    ASSERT_TRUE(GR_TPE_DrawTiled(&tile, 0, 0, 0.5f, 0.5f, 1, 1, true, true, 0xFFFFFF, 1));
    // (200 + 1 - 1) / 1 + 2 = 202 columns, 102 rows, from -0.5 - 1 in each direction.
    const size_t tiles = 202 * 102;
    size_t total = 0;
    for (const Capture::Call& c : Capture::calls) {
        EXPECT_LE(c.vertices.size(), 16380u);
        EXPECT_EQ(c.vertices.size() % 6, 0u);
        total += c.vertices.size();
    }
    EXPECT_EQ(total, tiles * 6);
    EXPECT_EQ(Capture::calls[0].vertices.size(), 16380u);
    const std::vector<Vertex>& first = Capture::calls[0].vertices;
    EXPECT_FLOAT_EQ(first[0].x, -0.5f);
    EXPECT_FLOAT_EQ(first[0].y, -0.5f);
    EXPECT_FLOAT_EQ(first[6].x, 0.5f) << "left to right within a row";
    // Top-left, top-right, bottom-right, top-left, bottom-right, bottom-left.
    EXPECT_FLOAT_EQ(first[3].x, first[0].x);
    EXPECT_FLOAT_EQ(first[4].y, first[2].y);
    EXPECT_FLOAT_EQ(first[5].x, first[0].x);
    EXPECT_FLOAT_EQ(first[5].y, first[2].y);
    // Neither direction tiled: drawn once; a scale near zero: nothing.
    Capture::calls.clear();
    ASSERT_TRUE(GR_TPE_DrawTiled(&tile, 0, 0, 5, 5, 1, 1, false, false, 0xFFFFFF, 1));
    EXPECT_EQ(Capture::calls.size(), 1u);
    EXPECT_FALSE(GR_TPE_DrawTiled(&tile, 0, 0, 5, 5, 0.00005f, 1, true, true, 0xFFFFFF, 1));

    // The whole-texture form: one fan per tile over the area given, from the column at or left of it.
    Capture::calls.clear();
    TexturePage* p = GR_Texture_Entry(page);
    p->width = p->height = 16;
    ASSERT_TRUE(GR_Texture_DrawTiled(page, 0, 0, 5, 3, 1, 1, true, true, 0, 0, 40, 20, 0xFFFFFF, 1));
    ASSERT_EQ(Capture::calls.size(), 4u * 3u);
    for (const Capture::Call& c : Capture::calls) {
        EXPECT_EQ(c.type, kPrimitive_TriangleFan);
        EXPECT_EQ(c.vertices.size(), 4u);
    }
    EXPECT_FLOAT_EQ(Capture::calls[0].vertices[0].x, -11);
    EXPECT_FLOAT_EQ(Capture::calls[0].vertices[0].y, -13);
    EXPECT_FLOAT_EQ(Capture::calls.back().vertices[0].x, 37);
    EXPECT_FLOAT_EQ(Capture::calls.back().vertices[0].y, 19);
    // A tile width that truncates to 0 draws nothing.
    p->width = 1;
    EXPECT_FALSE(GR_Texture_DrawTiled(page, 0, 0, 0, 0, 0.5f, 1, true, true, 0, 0, 40, 20, 0xFFFFFF, 1));
}

TEST_F(TexturePageTest, AnEntryIsDrawnWhereItSaysOnTheRasterizer) {
    // The blue top-right quarter of the page (32, 0, 16 x 8 of it), drawn at (10, 20).
    TPE tpe{32, 0, 16, 8, 0, 0, 16, 8, 16, 8, int16_t(page)};
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
    ASSERT_TRUE(GR_TPE_Draw(&tpe, 10, 20));
    const std::vector<uint32_t> f = Frame();
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const bool inside = x >= 10 && x < 26 && y >= 20 && y < 28;
            ASSERT_EQ(f[size_t(y) * kW + x], inside ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
        }
}

} // namespace
