// Render states as they reach the device: each blend factor and equation of the manager's codes, stencil
// operations, culling by clockwise front faces, fill modes, scissors, depth, full and partial clears, state
// objects rebuilt only for dirty groups, and the transforms.
#include <cfloat>

#include "tests/graphics/GraphicsFixture.h"

namespace {

using RSM = RenderStateManager;

// A device that counts the state objects made through it and keeps the last sampler description.
class CountingDevice final : public ID3D11Device {
public:
    explicit CountingDevice(ID3D11Device* real) : m_real(real) {}
    HRESULT QueryInterface(REFIID riid, void** object) override { return m_real->QueryInterface(riid, object); }
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    HRESULT CreateBuffer(const D3D11_BUFFER_DESC* d, const D3D11_SUBRESOURCE_DATA* i, ID3D11Buffer** b) override {
        return m_real->CreateBuffer(d, i, b);
    }
    HRESULT CreateTexture2D(const D3D11_TEXTURE2D_DESC* d, const D3D11_SUBRESOURCE_DATA* i,
                            ID3D11Texture2D** t) override {
        return m_real->CreateTexture2D(d, i, t);
    }
    HRESULT CreateShaderResourceView(ID3D11Resource* r, const D3D11_SHADER_RESOURCE_VIEW_DESC* d,
                                     ID3D11ShaderResourceView** v) override {
        return m_real->CreateShaderResourceView(r, d, v);
    }
    HRESULT CreateRenderTargetView(ID3D11Resource* r, const D3D11_RENDER_TARGET_VIEW_DESC* d,
                                   ID3D11RenderTargetView** v) override {
        return m_real->CreateRenderTargetView(r, d, v);
    }
    HRESULT CreateDepthStencilView(ID3D11Resource* r, const D3D11_DEPTH_STENCIL_VIEW_DESC* d,
                                   ID3D11DepthStencilView** v) override {
        return m_real->CreateDepthStencilView(r, d, v);
    }
    HRESULT CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* e, UINT n, const void* b, size_t l,
                              ID3D11InputLayout** o) override {
        return m_real->CreateInputLayout(e, n, b, l, o);
    }
    HRESULT CreateVertexShader(const void* b, size_t l, ID3D11ClassLinkage* k, ID3D11VertexShader** s) override {
        return m_real->CreateVertexShader(b, l, k, s);
    }
    HRESULT CreatePixelShader(const void* b, size_t l, ID3D11ClassLinkage* k, ID3D11PixelShader** s) override {
        return m_real->CreatePixelShader(b, l, k, s);
    }
    HRESULT CreateBlendState(const D3D11_BLEND_DESC* d, ID3D11BlendState** s) override {
        ++blend;
        return m_real->CreateBlendState(d, s);
    }
    HRESULT CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* d, ID3D11DepthStencilState** s) override {
        ++depth;
        return m_real->CreateDepthStencilState(d, s);
    }
    HRESULT CreateRasterizerState(const D3D11_RASTERIZER_DESC* d, ID3D11RasterizerState** s) override {
        ++raster;
        return m_real->CreateRasterizerState(d, s);
    }
    HRESULT CreateSamplerState(const D3D11_SAMPLER_DESC* d, ID3D11SamplerState** s) override {
        ++sampler;
        lastSampler = *d;
        return m_real->CreateSamplerState(d, s);
    }
    HRESULT CheckFormatSupport(DXGI_FORMAT f, UINT* s) override { return m_real->CheckFormatSupport(f, s); }
    HRESULT CheckMultisampleQualityLevels(DXGI_FORMAT f, UINT c, UINT* l) override {
        return m_real->CheckMultisampleQualityLevels(f, c, l);
    }
    D3D_FEATURE_LEVEL GetFeatureLevel() override { return m_real->GetFeatureLevel(); }
    HRESULT GetDeviceRemovedReason() override { return m_real->GetDeviceRemovedReason(); }
    void GetImmediateContext(ID3D11DeviceContext** c) override { m_real->GetImmediateContext(c); }

    int blend = 0, depth = 0, raster = 0, sampler = 0;
    D3D11_SAMPLER_DESC lastSampler{};

private:
    ID3D11Device* m_real;
};

class StateTest : public GraphicsTest {
protected:
    void Clear(uint32_t colour) { GR_D3D_Clear(colour, 1.0f, 0, 7); }
    // A depth-stencil texture bound beside the frame target.
    D3DTexture* WithDepth() {
        D3DTexture* depth = GR_Texture_CreateD3D(kW, kH, 0, kTexCreate_DepthStencil, kTexFormat_Depth);
        GR_Target_Set(0, g_GRDisplay.frameTarget, depth);
        return depth;
    }
    // The stencil byte and the 24-bit depth of texel (x, y) of a depth texture.
    static uint32_t DepthTexel(D3DTexture* depth, int32_t x, int32_t y) {
        uint8_t* p = GR_Texture_ReadPixels(depth, x, y, 1, 1);
        uint32_t texel = 0;
        if (p) std::memcpy(&texel, p, 4);
        delete[] p;
        return texel;
    }
};

TEST_F(StateTest, TheViewMapsDisplayPixels) {
    Clear(0xFF000000);
    Quad(10, 5, 20, 15, 0xFF0000FF);
    std::vector<uint32_t> f = Frame();
    EXPECT_EQ(f[5 * kW + 10], 0xFF0000FFu);
    EXPECT_EQ(f[14 * kW + 19], 0xFF0000FFu);
    EXPECT_EQ(f[4 * kW + 10], 0xFF000000u);
    EXPECT_EQ(f[15 * kW + 19], 0xFF000000u);
    EXPECT_EQ(f[5 * kW + 20], 0xFF000000u);
}

TEST_F(StateTest, EveryBlendFactorAndEquationCode) {
    // Destination (0x40, 0x40, 0x40, 0x80), source (0xC0, 0x80, 0x40, 0x80) with blending on.
    const uint32_t dest = 0x80404040, source = 0x804080C0;
    struct Case {
        uint32_t src, dst, equation;
        uint32_t srcAlpha, dstAlpha;
        int red;  // expected red channel, within 1
    } cases[] = {
        {1, 2, 0, 2, 1, 0x40},   // zero, one
        {2, 1, 0, 2, 1, 0xC0},   // one, zero
        {3, 1, 0, 2, 1, 0x90},   // source colour: 0xC0 x 0.75
        {4, 1, 0, 2, 1, 0x30},   // inverse source colour
        {5, 6, 0, 2, 1, 0x80},   // source alpha, inverse source alpha
        {7, 1, 0, 2, 1, 0x60},   // destination alpha
        {8, 1, 0, 2, 1, 0x60},   // inverse destination alpha
        {9, 1, 0, 2, 1, 0x30},   // destination colour
        {10, 1, 0, 2, 1, 0x90},  // inverse destination colour
        {11, 1, 0, 2, 1, 0x60},  // source alpha saturated: min(a, 1 - dest a)
        {14, 1, 0, 2, 1, 0x00},  // blend factor: the back end binds (0, 0, 0, 0)
        {15, 1, 0, 2, 1, 0xC0},  // inverse blend factor
        {99, 2, 0, 2, 1, 0x40},  // an unknown code is zero
        {2, 2, 1, 2, 1, 0x00},   // reverse subtract: destination minus source
        {2, 2, 2, 2, 1, 0x80},   // subtract: source minus destination
        {2, 2, 3, 2, 1, 0x40},   // minimum
        {1, 1, 4, 2, 1, 0xC0},   // maximum (factors do not apply)
        {2, 2, 7, 2, 1, 0xFF},   // an unknown equation adds
    };
    for (const Case& c : cases) {
        RSM::SetRenderState(kRS_BlendEnable, 0);
        Clear(dest);
        Quad(0, 0, 8, 8, dest);
        RSM::SetRenderState(kRS_BlendEnable, 1);
        RSM::SetRenderState(kRS_SrcBlend, c.src);
        RSM::SetRenderState(kRS_DestBlend, c.dst);
        RSM::SetRenderState(kRS_BlendEquation, c.equation);
        RSM::SetRenderState(kRS_SrcBlendAlpha, c.srcAlpha);
        RSM::SetRenderState(kRS_DestBlendAlpha, c.dstAlpha);
        Quad(0, 0, 8, 8, source);
        EXPECT_NEAR(int(At(3, 3) & 0xFF), c.red, 1) << c.src << " " << c.dst << " " << c.equation;
    }
    // The alpha factors take the colour codes as their alpha counterparts: source colour (3) is source alpha.
    Clear(dest);
    RSM::SetRenderState(kRS_SrcBlend, 2);
    RSM::SetRenderState(kRS_DestBlend, 1);
    RSM::SetRenderState(kRS_BlendEquation, 0);
    RSM::SetRenderState(kRS_SrcBlendAlpha, 3);
    RSM::SetRenderState(kRS_DestBlendAlpha, 10);  // inverse destination colour: inverse destination alpha
    RSM::SetRenderState(kRS_AlphaBlendEquation, 0);
    Quad(0, 0, 8, 8, source);
    EXPECT_NEAR(int(At(3, 3) >> 24), 0x80 * 0x80 / 255 + 0x80 * 0x7F / 255, 1);
}

TEST_F(StateTest, StencilOperationsWrap) {
    D3DTexture* depth = WithDepth();
    struct Case {
        uint32_t op;
        int32_t start;
        int draws;
        uint32_t expected;
    } cases[] = {{7, 254, 3, 1}, {8, 1, 3, 254}, {4, 254, 3, 255}, {5, 1, 3, 0}, {3, 9, 1, 42}, {2, 9, 1, 0}};
    for (const Case& c : cases) {
        RSM::SetRenderState(kRS_StencilEnable, 0);
        RSM::ApplyStates();
        GR_D3D_Clear(0xFF000000, 1.0f, c.start, 7);
        RSM::SetRenderState(kRS_StencilEnable, 1);
        RSM::SetRenderState(kRS_StencilFunc, 8);
        RSM::SetRenderState(kRS_StencilPass, c.op);
        RSM::SetRenderState(kRS_StencilRef, 42);
        for (int i = 0; i < c.draws; ++i) {
            Quad(0, 0, 16, 16, 0xFF0000FF);
            GR_Batch_Flush();
        }
        EXPECT_EQ(DepthTexel(depth, 4, 4) >> 24, c.expected) << "stencil operation " << c.op;
    }
    GR_Target_Set(0, g_GRDisplay.frameTarget, nullptr);
    GR_Texture_Free(depth);
}

TEST_F(StateTest, DepthTestsAndWritesInTheTwentyFourBitLayout) {
    D3DTexture* depth = WithDepth();
    GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
    EXPECT_EQ(DepthTexel(depth, 1, 1) & 0xFFFFFF, 0xFFFFFFu) << "cleared to 1.0";
    RSM::SetRenderState(kRS_DepthTest, 1);
    RSM::SetRenderState(kRS_DepthWrite, 1);
    RSM::SetRenderState(kRS_DepthFunc, 2);  // less
    // The orthographic view maps z 0 to depth ~0.5 and larger z further away; the nearer quad wins.
    Quad(0, 0, 16, 16, 0xFF0000FF, 100.0f);
    Quad(0, 0, 16, 16, 0xFF00FF00, 200.0f);
    EXPECT_EQ(At(4, 4), 0xFF0000FFu);
    const uint32_t d = DepthTexel(depth, 4, 4) & 0xFFFFFF;
    EXPECT_GT(d, 0u);
    EXPECT_LT(d, 0xFFFFFFu);
    // Writes off: a farther quad that passes a greater test changes colour but not depth.
    RSM::SetRenderState(kRS_DepthWrite, 0);
    RSM::SetRenderState(kRS_DepthFunc, 5);  // greater
    Quad(0, 0, 16, 16, 0xFFFF0000, 300.0f);
    EXPECT_EQ(At(4, 4), 0xFFFF0000u);
    EXPECT_EQ(DepthTexel(depth, 4, 4) & 0xFFFFFF, d);
    GR_Target_Set(0, g_GRDisplay.frameTarget, nullptr);
    GR_Texture_Free(depth);
}

TEST_F(StateTest, CullModesWithClockwiseFrontFacesAndFillModes) {
    // On screen, (0,0) -> (16,0) -> (0,16) is clockwise.
    const float clockwise[3][2] = {{0, 0}, {16, 0}, {0, 16}};
    const float counter[3][2] = {{0, 0}, {0, 16}, {16, 0}};
    struct Case {
        uint32_t cull;
        bool clockwiseDrawn, counterDrawn;
    } cases[] = {{0, true, true}, {1, false, true}, {2, true, false}, {3, true, true}};
    for (const Case& c : cases) {
        RSM::SetRenderState(kRS_CullMode, c.cull);
        Clear(0xFF000000);
        Triangle(clockwise, 0xFF0000FF);
        EXPECT_EQ(At(3, 3), c.clockwiseDrawn ? 0xFF0000FFu : 0xFF000000u) << "cull " << c.cull;
        Clear(0xFF000000);
        Triangle(counter, 0xFF0000FF);
        EXPECT_EQ(At(3, 3), c.counterDrawn ? 0xFF0000FFu : 0xFF000000u) << "cull " << c.cull;
    }
    RSM::SetRenderState(kRS_CullMode, 0);
    // Fill mode 1 or 2 draws the edges only; 3 fills.
    for (uint32_t fill : {1u, 2u, 3u}) {
        RSM::SetRenderState(kRS_FillMode, fill);
        Clear(0xFF000000);
        Quad(4, 4, 40, 40, 0xFF00FF00);
        EXPECT_EQ(At(20, 30), fill == 3 ? 0xFF00FF00u : 0xFF000000u) << "fill " << fill;
    }
}

TEST_F(StateTest, ScissorAndViewportLimitDrawing) {
    Clear(0xFF000000);
    GR_D3D_SetScissor(8, 4, 8, 8);
    Quad(0, 0, kW, kH, 0xFF0000FF);
    std::vector<uint32_t> f = Frame();
    EXPECT_EQ(f[4 * kW + 8], 0xFF0000FFu);
    EXPECT_EQ(f[11 * kW + 15], 0xFF0000FFu);
    EXPECT_EQ(f[3 * kW + 8], 0xFF000000u);
    EXPECT_EQ(f[4 * kW + 16], 0xFF000000u);
    GR_D3D_SetScissor(0, 0, kW, kH);
}

TEST_F(StateTest, FullAndPartialClearsGiveTheSameColourWhereTheyReach) {
    Clear(0xFF102030);
    std::vector<uint32_t> f = Frame();
    EXPECT_EQ(f[0], 0xFF102030u);
    EXPECT_EQ(f[kW * kH - 1], 0xFF102030u);
    // A smaller viewport clears only its rectangle, to the colour a full clear gives.
    GR_SetViewport(10, 8, 20, 12);
    GR_D3D_Clear(0x80C0B0A0, 1.0f, 0, 1);
    GR_SetViewport(0, 0, kW, kH);
    f = Frame();
    EXPECT_EQ(f[8 * kW + 10], 0x80C0B0A0u);
    EXPECT_EQ(f[19 * kW + 29], 0x80C0B0A0u);
    EXPECT_EQ(f[7 * kW + 10], 0xFF102030u);
    EXPECT_EQ(f[8 * kW + 30], 0xFF102030u);
    Clear(0x80C0B0A0);
    EXPECT_EQ(At(0, 0), 0x80C0B0A0u);
    // Depth only without a depth buffer: nothing, with either viewport (the quad writes no colour).
    Clear(0xFF102030);
    GR_D3D_Clear(0xFFFFFFFF, 0.5f, 0, 2);
    EXPECT_EQ(At(20, 20), 0xFF102030u);
    GR_SetViewport(10, 8, 20, 12);
    GR_D3D_Clear(0xFFFFFFFF, 0.5f, 0, 2);
    GR_SetViewport(0, 0, kW, kH);
    EXPECT_EQ(At(20, 20), 0xFF102030u);
    // An empty viewport (the display's at start-up) has no pixel to clear, and nothing is drawn for it.
    for (const auto& [width, height] : {std::pair{0, 12}, std::pair{20, 0}}) {
        GR_SetViewport(10, 8, width, height);
        const uint64_t calls = OS_D3D11_GetCounts().glCalls;
        GR_D3D_Clear(0xFFFFFFFF, 1.0f, 0, 7);
        GR_Batch_Flush();
        EXPECT_EQ(OS_D3D11_GetCounts().glCalls, calls) << width << " x " << height;
        GR_SetViewport(0, 0, kW, kH);
        EXPECT_EQ(At(10, 8), 0xFF102030u);
    }
    // The states in force before a clear are in force after it.
    RSM::SetRenderState(kRS_ColourWriteMask, 1);  // red only
    Clear(0xFF000000);
    Quad(0, 0, 8, 8, 0xFFFFFFFF);
    EXPECT_EQ(At(2, 2), 0xFF0000FFu);
}

TEST_F(StateTest, CommitRebuildsOnlyTheDirtyGroups) {
    ID3D11Device* real = GR_D3D_Device;
    CountingDevice counting(real);
    GR_D3D_Device = &counting;
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    GR_Batch_Flush();
    counting.blend = counting.depth = counting.raster = counting.sampler = 0;
    // A run of blend changes between two draws: one blend object, nothing else.
    RSM::SetRenderState(kRS_SrcBlend, 2);
    RSM::SetRenderState(kRS_DestBlend, 1);
    RSM::SetRenderState(kRS_ColourWriteMask, 7);
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    GR_Batch_Flush();
    EXPECT_EQ(counting.blend, 1);
    EXPECT_EQ(counting.depth + counting.raster + counting.sampler, 0);
    // Nothing dirty: nothing rebuilt.
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    GR_Batch_Flush();
    EXPECT_EQ(counting.blend, 1);
    // A change and its undo before the next draw: no work at all.
    RSM::SetRenderState(kRS_CullMode, 1);
    RSM::SetRenderState(kRS_CullMode, 0);
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    GR_Batch_Flush();
    EXPECT_EQ(counting.raster, 0);
    // A sampler change reaches a stage only once a texture is bound there; below feature level 10_0 the maximum
    // level is unbounded.
    D3DTexture* t = GR_Texture_CreateD3D(4, 4, 0, 0, kTexFormat_RGBA8);
    RSM::SetSamplerState(0, kSS_MaxMip, 0x40000000u);  // 2.0
    RSM::ApplyStates();
    EXPECT_EQ(counting.sampler, 0);
    GR_Texture_SetStage(0, t, false);
    const D3D_FEATURE_LEVEL level = g_GRDisplay.featureLevel;
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    GR_Batch_Flush();
    EXPECT_EQ(counting.sampler, 1);
    EXPECT_EQ(counting.lastSampler.MaxLOD, 2.0f);
    g_GRDisplay.featureLevel = D3D_FEATURE_LEVEL_9_3;
    RSM::SetSamplerState(0, kSS_MipFilter, 2);
    RSM::ApplyStates();
    GR_Texture_SetStage(0, t, false);  // the untextured draw left the stage empty
    Quad(0, 0, 4, 4, 0xFFFFFFFF);
    GR_Batch_Flush();
    EXPECT_EQ(counting.lastSampler.MaxLOD, FLT_MAX);
    EXPECT_EQ(counting.lastSampler.Filter, D3D11_FILTER_ANISOTROPIC) << "mip filter 2 overrides the other two";
    g_GRDisplay.featureLevel = level;
    GR_Texture_SetStage(0, nullptr, false);
    GR_Texture_Free(t);
    GR_D3D_Device = real;
}

TEST_F(StateTest, TransformsAndTheFrustum) {
    GR_GetViewFrustum();
    EXPECT_FALSE(g_GRState.frustumStale);
    Matrix m;
    Matrix_Identity(&m);
    GR_D3D_SetMatrix(kMatrix_World, &m);
    EXPECT_FALSE(g_GRState.frustumStale) << "the world is not part of the frustum";
    GR_D3D_SetMatrix(kMatrix_Projection, &m);
    EXPECT_TRUE(g_GRState.frustumStale);
    GR_D3D_SetMatrix(kMatrix_View, &m);
    // With identity view and projection the planes are x = -1 and 1, y = 1 and -1, z = 0 and 1.
    const GR_Frustum* f = GR_GetViewFrustum();
    const float left[4] = {1, 0, 0, 1}, far[4] = {0, 0, -1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(f->planes[0][i], left[i]);
        EXPECT_FLOAT_EQ(f->planes[5][i], far[i]);
    }
    // The products follow the three transforms.
    Matrix scale;
    Matrix_Identity(&scale);
    scale.m[0] = 2;
    GR_D3D_SetMatrix(kMatrix_World, &scale);
    EXPECT_FLOAT_EQ(g_GRState.matrices[kMatrix_WorldViewProjection].m[0], 2.0f);
}

TEST(MaxTextureSize, ByFeatureLevel) {
    struct Case {
        D3D_FEATURE_LEVEL level;
        int32_t size;
    } cases[] = {{D3D_FEATURE_LEVEL_9_1, 2048},   {D3D_FEATURE_LEVEL_9_2, 2048},   {D3D_FEATURE_LEVEL_9_3, 4096},
                 {D3D_FEATURE_LEVEL_10_0, 8192},  {D3D_FEATURE_LEVEL_10_1, 8192},  {D3D_FEATURE_LEVEL_11_0, 16384},
                 {D3D_FEATURE_LEVEL_11_1, 16384}, {D3D_FEATURE_LEVEL(0x1234), 2048}};
    for (const Case& c : cases) EXPECT_EQ(GR_MaxTextureSizeForLevel(c.level), c.size) << std::hex << c.level;
}

}  // namespace
