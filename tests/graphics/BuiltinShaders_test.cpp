// The built-in shader pairs on the software rasterizer: the alpha test's reference, fog with a zero range, lighting
// (clamped colours, the point light's range, which normals a directional light reaches), and the layouts made for
// vertex formats. Each reads the frame back.
#include <bit>
#include <cmath>

#include "tests/graphics/DrawFixture.h"

namespace {

class BuiltinShaderTest : public DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        GR_ClearColour(0xFF000000);
    }

    // A quad from (x0, y0) to (x1, y1) of 24-byte vertices: texture coordinates 0 to 1 across it.
    static void TexturedQuad(D3DTexture* t, float x0, float y0, float x1, float y1, uint32_t colour, float z = 0) {
        struct V {
            float u, v;
            uint32_t c;
            float x, y, z;
        };
        V* v = static_cast<V*>(GR_Batch_Alloc(kPrimitive_TriangleStrip, t, 24, 4));
        v[0] = {0, 0, colour, x0, y0, z};
        v[1] = {1, 0, colour, x1, y0, z};
        v[2] = {0, 1, colour, x0, y1, z};
        v[3] = {1, 1, colour, x1, y1, z};
    }
    // A quad of 36-byte vertices in the plane z = 0 with one normal.
    static void LitQuad(float x0, float y0, float x1, float y1, uint32_t colour, float nz) {
        struct V {
            float x, y, z, nx, ny, nz;
            uint32_t c;
            float u, v;
        };
        V* v = static_cast<V*>(GR_Batch_Alloc(kPrimitive_TriangleStrip, nullptr, 36, 4));
        v[0] = {x0, y0, 0, 0, 0, nz, colour, 0, 0};
        v[1] = {x1, y0, 0, 0, 0, nz, colour, 0, 0};
        v[2] = {x0, y1, 0, 0, 0, nz, colour, 0, 0};
        v[3] = {x1, y1, 0, 0, 0, nz, colour, 0, 0};
    }
    static uint32_t Rgb(int32_t x, int32_t y) { return At(x, y) & 0xFFFFFF; }
    static int32_t Red(int32_t x, int32_t y) { return int32_t(At(x, y) & 0xFF); }
};

TEST_F(BuiltinShaderTest, TheAlphaTestDiscardsAlphasUpToItsReference) {
    const uint32_t texels[2] = {0x80FFFFFFu, 0x81FFFFFFu};  // alpha 128, then 129
    D3DTexture* t = GR_Texture_CreateFromPixels(texels, sizeof texels, 2, 1, kTexFormat_RGBA8);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    RenderStateManager::SetRenderState(kRS_AlphaTest, 1);
    RenderStateManager::SetRenderState(kRS_AlphaRef, 128);
    TexturedQuad(t, 0, 0, 32, 16, 0xFFFFFFFF);
    EXPECT_EQ(Rgb(8, 8), 0u) << "alpha 128 is not above the reference";
    EXPECT_EQ(Rgb(24, 8), 0xFFFFFFu) << "alpha 129 is";
    RenderStateManager::SetRenderState(kRS_AlphaTest, 0);
    TexturedQuad(t, 0, 16, 32, 32, 0xFFFFFFFF);
    EXPECT_EQ(Rgb(8, 24), 0xFFFFFFu) << "without the test both are drawn";
    GR_Texture_Free(t);
}

TEST_F(BuiltinShaderTest, FogWithEqualStartAndEndTakesTheViewDepthAsItsFactor) {
    // The eye is 16,000 in front of the room plane, so view depth is z + 16000; with start = end = 16000 the range
    // factor is 1 and a vertex at z = 0.5 is half fogged.
    RenderStateManager::SetRenderState(kRS_FogEnable, 1);
    RenderStateManager::SetRenderState(kRS_FogColour, 0xFF0000);  // blue
    RenderStateManager::SetRenderState(kRS_FogStart, std::bit_cast<uint32_t>(16000.0f));
    RenderStateManager::SetRenderState(kRS_FogEnd, std::bit_cast<uint32_t>(16000.0f));
    TexturedQuad(nullptr, 0, 0, 16, 16, 0xFF0000FF, 0.0f);
    TexturedQuad(nullptr, 16, 0, 32, 16, 0xFF0000FF, 0.5f);
    TexturedQuad(nullptr, 32, 0, 48, 16, 0xFF0000FF, 3.0f);
    EXPECT_EQ(Rgb(8, 8), 0x0000FFu);
    const uint32_t half = Rgb(24, 8);
    EXPECT_NEAR(double(half & 0xFF), 127.5, 1.5);
    EXPECT_NEAR(double(half >> 16), 127.5, 1.5);
    EXPECT_EQ(Rgb(40, 8), 0xFF0000u) << "the factor is clamped at 1";
    RenderStateManager::SetRenderState(kRS_FogEnable, 0);
    TexturedQuad(nullptr, 0, 16, 16, 32, 0xFF0000FF, 3.0f);
    EXPECT_EQ(Rgb(8, 24), 0x0000FFu);
}

TEST_F(BuiltinShaderTest, LitColoursAreClampedAtOneAndKeepTheVertexAlpha) {
    // Diffuse 1 plus ambient 0.5 is 1.5 before the clamp; a float target keeps what the shaders give.
    D3DTexture* target = GR_Texture_CreateD3D(kW, kH, 0, kTexCreate_RenderTarget, kTexFormat_RGBA32F);
    ASSERT_TRUE(GR_Target_Push());
    ASSERT_TRUE(GR_Target_Set(0, target, nullptr));
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    RenderStateManager::SetRenderState(kRS_Lighting, 1);
    GR_D3D_SetAmbientLight(0x808080);
    GR_D3D_SetLight(0, kLight_Directional, 0, 0, 1, 0, 0xFFFFFF);
    GR_D3D_EnableLight(0, true);
    LitQuad(0, 0, 16, 16, 0x40FFFFFF, -1);
    // Unlit, the 36-byte layout draws the vertex colour as it is.
    RenderStateManager::SetRenderState(kRS_Lighting, 0);
    LitQuad(16, 0, 32, 16, 0xFF00FF00, -1);
    float lit[4], unlit[4];
    uint8_t* p = GR_Texture_ReadPixels(target, 8, 8, 1, 1);
    ASSERT_NE(p, nullptr);
    std::memcpy(lit, p, sizeof lit);
    delete[] p;
    p = GR_Texture_ReadPixels(target, 24, 8, 1, 1);
    ASSERT_NE(p, nullptr);
    std::memcpy(unlit, p, sizeof unlit);
    delete[] p;
    GR_Target_Pop();
    GR_Texture_Free(target);
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(lit[c], 1.0f) << c;
    EXPECT_NEAR(lit[3], 64 / 255.0, 1e-6) << "the alpha is the vertex's";
    EXPECT_FLOAT_EQ(unlit[0], 0.0f);
    EXPECT_FLOAT_EQ(unlit[1], 1.0f);
}

TEST_F(BuiltinShaderTest, LightsReachOnlyWhatTheyFaceAndWhatLiesInRange) {
    RenderStateManager::SetRenderState(kRS_Lighting, 1);
    GR_D3D_SetAmbientLight(0);
    struct Case {
        const char* name;
        int32_t type;
        float x, y, z, range, normal;
        int32_t red;  // -1: about 147, the cosine of the corners' angle (1 / sqrt 3)
    } cases[] = {
        {"a directional light on a normal facing against it", kLight_Directional, 0, 0, 1, 0, -1, 255},
        {"a directional light on a normal facing along it", kLight_Directional, 0, 0, 1, 0, 1, 0},
        {"a point light whose range reaches the vertices", kLight_Point, 8, 8, -10, 18, -1, -1},
        {"a point light whose range stops short of them", kLight_Point, 8, 8, -10, 17, -1, 0},
        {"a point light behind the surface", kLight_Point, 8, 8, 10, 18, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GR_ClearColour(0xFF000000);
        GR_D3D_SetLight(3, c.type, c.x, c.y, c.z, c.range, 0xFFFFFF);
        GR_D3D_EnableLight(3, true);
        // The quad's corners lie 10 from the point light's foot on each axis: at distance sqrt(300).
        LitQuad(-2, -2, 18, 18, 0xFFFFFFFF, c.normal);
        if (c.red < 0) EXPECT_NEAR(Red(8, 8), 147, 2);
        else EXPECT_EQ(Red(8, 8), c.red);
    }
    // A light switched off adds nothing.
    GR_ClearColour(0xFF000000);
    GR_D3D_SetLight(3, kLight_Directional, 0, 0, 1, 0, 0xFFFFFF);
    GR_D3D_EnableLight(3, false);
    LitQuad(-2, -2, 18, 18, 0xFFFFFFFF, -1);
    EXPECT_EQ(Red(8, 8), 0);
}

TEST_F(BuiltinShaderTest, VertexFormatsDrawWithThePairTheirUsagesSelect) {
    const uint32_t texels[1] = {0xFF00FF00u};  // green
    D3DTexture* green = GR_Texture_CreateFromPixels(texels, sizeof texels, 1, 1, kTexFormat_RGBA8);
    struct Case {
        const char* name;
        std::initializer_list<const char*> adders;
        bool lighting;
        uint32_t rgb;
    } cases[] = {
        {"position and colour: the colour pair", {"position", "colour"}, false, 0x00FFFF},
        {"with a texture coordinate: the textured pair", {"position", "colour", "texcoord"}, false, 0x00FF00},
        {"with a normal, lit: the lit pair", {"position_3d", "normal", "colour", "texcoord"}, true, 0x000000},
        {"with a normal, unlit: the normal pair", {"position_3d", "normal", "colour", "texcoord"}, false, 0x00FF00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GR_ClearColour(0xFF000000);
        RenderStateManager::SetRenderState(kRS_Lighting, c.lighting ? 1 : 0);
        GR_D3D_SetAmbientLight(0);
        const uint32_t id = Format(c.adders);
        const VertexFormat* f = VertexFormat_Find(id);
        ASSERT_NE(f, nullptr);
        // A strip over (4, 4) to (28, 28); a yellow vertex colour (times the green texel: green), a normal towards
        // the eye.
        auto* v = static_cast<uint8_t*>(GR_Batch_Alloc(kPrimitive_TriangleStrip, green, id, 4));
        const float corners[4][2] = {{4, 4}, {28, 4}, {4, 28}, {28, 28}};
        for (int k = 0; k < 4; ++k) {
            uint8_t* p = v + size_t(k) * f->stride;
            std::memset(p, 0, f->stride);
            for (const VertexFormatElement& e : f->elements) {
                const float normal[3] = {0, 0, -1};
                const uint32_t yellow = 0xFF00FFFF;
                if (e.usage == kVFUsage_Position) std::memcpy(p + e.offset, corners[k], 8);
                if (e.usage == kVFUsage_Normal) std::memcpy(p + e.offset, normal, 12);
                if (e.usage == kVFUsage_Colour) std::memcpy(p + e.offset, &yellow, 4);
            }
        }
        EXPECT_EQ(Rgb(16, 16), c.rgb);
    }
    GR_Texture_Free(green);
}

}  // namespace
