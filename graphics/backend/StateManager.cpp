/*
 * Holds the pipeline state as plain values in g_GRState with a mask of dirty groups, and turns it
 * into Direct3D 11 state objects only when a draw needs them. Setters store a value and mark its
 * group; GR_D3D_CommitStates then translates the codes, makes and binds objects for the marked
 * groups and clears their marks. Transform and light setters flush the batch before they write, so
 * geometry already batched is drawn with the old values, while the render and sampler state
 * setters leave flushing to their caller. A change of transform also refreshes the matrix products
 * at once, but the view frustum only when it is next asked for. A clear of part of a target
 * borrows this same state to draw a quad, then puts it back.
 */
#include "graphics/backend/StateManager.h"

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "graphics/backend/Display.h"
#include "graphics/backend/Shaders.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"

// The file name that device failure reports give for this source.
constexpr const char kReportFile[] = "StateManagerM.cpp";

GR_StateManager g_GRState;

namespace {

// Nulls the pointer as well, so a repeated release does nothing and a failed creation afterwards
// does not leave a pointer to a released object.
template <class T>
void ReleaseObject(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// After a change of the transforms: the products, the script shader's copy, the dirty marks.
void MatricesChanged(bool viewOrProjection) {
    Matrix* m = g_GRState.matrices;
    Matrix identity;
    Matrix_Identity(&identity);
    const float* w = m[kMatrix_World].m;
    // Length of column j of the upper 3x3; the translation row is left out. A world that scales
    // the axes by 2, 3 and 1 gives those three lengths, and worldScale becomes 3.
    auto column = [&](int j) { return std::sqrt(w[j] * w[j] + w[4 + j] * w[4 + j] + w[8 + j] * w[8 + j]); };
    g_GRState.worldKnown = true;
    // A comparison of bytes, not of values: an element of -0.0 makes the world count as not
    // identity.
    g_GRState.worldIdentity = std::memcmp(w, identity.m, sizeof identity.m) == 0;
    g_GRState.worldScale = std::fmax(column(0), std::fmax(column(1), column(2)));
    // The order matters: the second product is built from the first. Vectors are rows here, so
    // world stands on the left.
    Matrix_Multiply(&m[kMatrix_WorldView], &m[kMatrix_World], &m[kMatrix_View]);
    Matrix_Multiply(&m[kMatrix_WorldViewProjection], &m[kMatrix_WorldView], &m[kMatrix_Projection]);
    GR_Shader_UploadMatrices(m);
    g_GRState.dirty |= kStateGroup_Matrices;
    // The planes come from view times projection alone, so a change of world leaves them valid.
    if (viewOrProjection) g_GRState.frustumStale = true;
    // The planes are in world space, so they fit untransformed vertices only while world is the
    // identity. With a stale frustum this stays false until GR_GetViewFrustum rebuilds the planes.
    g_GRState.planesInLanes = g_GRState.worldIdentity && !g_GRState.frustumStale;
}

// Replaces the three transforms with one flush and one refresh of the products, instead of one per
// matrix. The flush has to precede the first write.
void SetAllMatrices(const Matrix* view, const Matrix* projection, const Matrix* world) {
    GR_Batch_Flush();
    g_GRState.matrices[kMatrix_View] = *view;
    g_GRState.matrices[kMatrix_Projection] = *projection;
    g_GRState.matrices[kMatrix_World] = *world;
    MatricesChanged(true);
}

// Marks every group fed by the block, because the objects on the device may have been made from
// the values being replaced. Matrices and lights live outside the block and are not restored here.
void RestoreBlock(const GR_StateBlock& saved) {
    g_GRState.block = saved;
    g_GRState.dirty |= kStateGroup_AllButMatricesAndLights;
}

}  // namespace

// Starts from zeros, and some defaults rest on that: blend operation 0 becomes ADD in
// GR_BlendEquation, cull mode 0 becomes no culling, and depth test, stencil, fog and lighting are
// off.
GR_StateBlock GR_StateBlock_Defaults() {
    GR_StateBlock b{};
    b.blendEnable = 1;
    b.srcBlend = 5;
    b.destBlend = 6;
    b.srcBlendAlpha = 5;
    b.destBlendAlpha = 6;
    b.colourWriteMask = 15;
    b.depthWrite = 1;
    b.depthFunc = 4;
    b.stencilReadMask = b.stencilWriteMask = 0xFFFFFFFFu;
    b.stencilFail = b.stencilDepthFail = b.stencilPass = 1;
    b.stencilFunc = 8;
    b.fillMode = 3;
    b.fogEnd = 1.0f;
    // The level-of-detail values are stored as the bits of floats, the form GR_SamplerState_Apply
    // receives and GR_D3D_CommitStates casts back.
    for (GR_SamplerValues& s : b.samplers)
        s = GR_SamplerValues{1, 1, 1, 1, 1, std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(16.0f), std::bit_cast<uint32_t>(0.0f), 16};
    return b;
}

// Accepted codes are already D3D11_BLEND values and pass unchanged. 12 and 13 are gaps in that
// enumeration; they, 0 and the dual-source factors from 16 up become ZERO, so the cast at commit
// gets a valid factor.
uint32_t GR_BlendFactor(uint32_t code) {
    return ((code >= 2 && code <= 11) || code == 14 || code == 15) ? code : 1u;  // D3D11_BLEND_ZERO
}

// Direct3D 11 refuses colour factors in the alpha half of a blend state, so they become their
// alpha counterparts: 9 (DEST_COLOR) gives 7 (DEST_ALPHA), 4 (INV_SRC_COLOR) gives 6
// (INV_SRC_ALPHA).
uint32_t GR_AlphaBlendFactor(uint32_t code) {
    switch (code) {
        case 3: return 5;
        case 4: return 6;
        case 9: return 7;
        case 10: return 8;
        case 2: case 5: case 6: case 7: case 8: case 11: case 14: case 15: return code;
        default: return 1;
    }
}

// These codes are not D3D11_BLEND_OP values and must not be cast: code 1 is reverse subtract,
// which Direct3D numbers 3. Code 0 and unknown codes add.
uint32_t GR_BlendEquation(uint32_t code) {
    switch (code) {
        case 1: return D3D11_BLEND_OP_REV_SUBTRACT;
        case 2: return D3D11_BLEND_OP_SUBTRACT;
        case 3: return D3D11_BLEND_OP_MIN;
        case 4: return D3D11_BLEND_OP_MAX;
        default: return D3D11_BLEND_OP_ADD;
    }
}

// Codes 1 to 7 are D3D11_COMPARISON_FUNC values as they stand; 8 is ALWAYS itself, and 0 or
// anything larger also ends there.
uint32_t GR_Comparison(uint32_t code) { return (code >= 1 && code <= 7) ? code : uint32_t(D3D11_COMPARISON_ALWAYS); }

// Codes 2 to 8 are D3D11_STENCIL_OP values; 1 is KEEP itself, and 0 or 9 and up fall back to it.
uint32_t GR_StencilOp(uint32_t code) { return (code >= 2 && code <= 8) ? code : uint32_t(D3D11_STENCIL_OP_KEEP); }

// Without a device the matrix is dropped, not stored for later. Indices above kMatrix_World are
// refused.
void GR_D3D_SetMatrix(int32_t index, const Matrix* matrix) {
    if (!GR_D3D_Device || index < 0 || index > kMatrix_World || !matrix) return;
    GR_Batch_Flush();
    g_GRState.matrices[index] = *matrix;
    MatricesChanged(index == kMatrix_View || index == kMatrix_Projection);
}

namespace {

// Red is in the low byte and the top byte is ignored, with alpha fixed at 1: 0x000080FF gives 1.0,
// 0.502, 0.0, 1.0.
void ColourToFloats(uint32_t colour, float* out) {
    out[0] = float(colour & 0xFF) / 255.0f;
    out[1] = float((colour >> 8) & 0xFF) / 255.0f;
    out[2] = float((colour >> 16) & 0xFF) / 255.0f;
    out[3] = 1.0f;
}

}  // namespace

void GR_D3D_SetAmbientLight(uint32_t colour) {
    GR_Batch_Flush();
    ColourToFloats(colour, g_GRState.lights.ambient);
    g_GRState.lights.ambientColour = colour;
    g_GRState.dirty |= kStateGroup_Lights;
}

// Leaves the enabled flag alone, so a light set up while off stays off until GR_D3D_EnableLight.
// The vector is stored as given, whatever the type, without being normalised.
void GR_D3D_SetLight(int32_t index, int32_t type, float x, float y, float z, float range, uint32_t colour) {
    if (index < 0 || index >= kLightCount) return;
    GR_Batch_Flush();
    GR_Light& l = g_GRState.lights.lights[index];
    l.type = type;
    l.vector[0] = x;
    l.vector[1] = y;
    l.vector[2] = z;
    l.range = range;
    ColourToFloats(colour, l.colour);
    g_GRState.dirty |= kStateGroup_Lights;
}

// Touches only the flag; a light switched off and on again comes back with the values of its last
// GR_D3D_SetLight.
void GR_D3D_EnableLight(int32_t index, bool enabled) {
    if (index < 0 || index >= kLightCount) return;
    GR_Batch_Flush();
    g_GRState.lights.lights[index].enabled = enabled ? 1 : 0;
    g_GRState.dirty |= kStateGroup_Lights;
}

// With row vectors, clip x is the point times column 0 and clip w the point times column 3, so -w
// <= x becomes c3 + c0 >= 0. The planes are left, right, top, bottom, near, far, with normals
// pointing inwards. The identity gives (1, 0, 0, 1) for the left plane, that is x >= -1.
void GR_ExtractFrustumPlanes(const Matrix* m, GR_Frustum* out) {
    auto column = [m](int j, float* c) {
        for (int r = 0; r < 4; ++r) c[r] = m->m[4 * r + j];
    };
    float c0[4], c1[4], c2[4], c3[4];
    column(0, c0);
    column(1, c1);
    column(2, c2);
    column(3, c3);
    for (int i = 0; i < 4; ++i) {
        out->planes[0][i] = c3[i] + c0[i];
        out->planes[1][i] = c3[i] - c0[i];
        out->planes[2][i] = c3[i] - c1[i];
        out->planes[3][i] = c3[i] + c1[i];
        // The near plane is column 2 alone because Direct3D's clip depth runs from 0 to w, not
        // from -w.
        out->planes[4][i] = c2[i];
        out->planes[5][i] = c3[i] - c2[i];
    }
    // Dividing the fourth component along with the normal makes a plane's product with a point a
    // true distance.
    for (auto& p : out->planes) {
        const float length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
        // A degenerate matrix gives planes without a normal; they stay as they are rather than divide by zero.
        if (length > 0.0f)
            for (float& v : p) v /= length;
    }
}

// Rebuilds the planes only after view or projection changed, and returns a pointer into the shared
// state, whose contents a later call may replace.
const GR_Frustum* GR_GetViewFrustum() {
    if (g_GRState.frustumStale) {
        Matrix viewProjection;
        Matrix_Multiply(&viewProjection, &g_GRState.matrices[kMatrix_View], &g_GRState.matrices[kMatrix_Projection]);
        GR_ExtractFrustumPlanes(&viewProjection, &g_GRState.frustum);
        // Row i holds component i of the planes, one plane per lane. Six planes do not fill eight
        // lanes, so lanes 6 and 7 repeat planes 0 and 1, which adds no new condition to a test
        // across all eight.
        for (int lane = 0; lane < 8; ++lane)
            for (int i = 0; i < 4; ++i) g_GRState.frustumLanes.rows[i][lane] = g_GRState.frustum.planes[lane % 6][i];
        g_GRState.frustumStale = false;
        // worldKnown is checked too because worldIdentity is worked out only when a transform is
        // set.
        g_GRState.planesInLanes = g_GRState.worldKnown && g_GRState.worldIdentity;
    }
    return &g_GRState.frustum;
}

// Stores the value unchecked; codes are brought into range by the translation functions at commit.
// A new state must mark the group that consumes it, or its change does not reach the device until
// something else marks that group.
void GR_RenderState_Apply(int32_t index, uint32_t value) {
    GR_StateBlock& b = g_GRState.block;
    uint32_t& dirty = g_GRState.dirty;
    const uint8_t flag = value != 0;
    switch (index) {
        case 1: b.depthEnable = flag; dirty |= kStateGroup_DepthStencil; break;
        case 2: b.fillMode = value; dirty |= kStateGroup_Rasterizer; break;
        case 4: b.depthWrite = flag; dirty |= kStateGroup_DepthStencil; break;
        case 5: b.alphaTestEnable = flag; dirty |= kStateGroup_PixelConstants; break;
        case 6: b.srcBlend = value; dirty |= kStateGroup_Blend; break;
        case 7: b.destBlend = value; dirty |= kStateGroup_Blend; break;
        case 8: b.cullMode = value; dirty |= kStateGroup_Rasterizer; break;
        case 9: b.depthFunc = value; dirty |= kStateGroup_DepthStencil; break;
        case 10: b.alphaRef = value; dirty |= kStateGroup_PixelConstants; break;
        case 12: b.blendEnable = flag; dirty |= kStateGroup_Blend; break;
        // The fog switch feeds the constants of both stages, while fog start and end feed only the
        // vertex stage and the colour only the pixel stage.
        case 13: b.fogEnable = flag; dirty |= kStateGroup_PixelConstants | kStateGroup_VertexConstants; break;
        case 15: b.fogColour = value; dirty |= kStateGroup_PixelConstants; break;
        // The value carries the bits of a float: 0x3F800000 is a start of 1.0, not a large
        // integer.
        case 17: b.fogStart = std::bit_cast<float>(value); dirty |= kStateGroup_VertexConstants; break;
        case 18: b.fogEnd = std::bit_cast<float>(value); dirty |= kStateGroup_VertexConstants; break;
        case 21: b.lightingEnable = b.litShader = flag; dirty |= kStateGroup_VertexConstants; break;
        case 24: b.colourWriteMask = value; dirty |= kStateGroup_Blend; break;
        case 25: b.stencilEnable = flag; dirty |= kStateGroup_DepthStencil; break;
        case 26: b.stencilFail = value; dirty |= kStateGroup_DepthStencil; break;
        case 27: b.stencilDepthFail = value; dirty |= kStateGroup_DepthStencil; break;
        case 28: b.stencilPass = value; dirty |= kStateGroup_DepthStencil; break;
        case 29: b.stencilFunc = value; dirty |= kStateGroup_DepthStencil; break;
        case 30: b.stencilRef = value; dirty |= kStateGroup_DepthStencil; break;
        case 31: b.stencilReadMask = value; dirty |= kStateGroup_DepthStencil; break;
        case 32: b.stencilWriteMask = value; dirty |= kStateGroup_DepthStencil; break;
        case 34: b.srcBlendAlpha = value; dirty |= kStateGroup_Blend; break;
        case 35: b.destBlendAlpha = value; dirty |= kStateGroup_Blend; break;
        case 36: b.blendOp = value; dirty |= kStateGroup_Blend; break;
        case 37: b.blendOpAlpha = value; dirty |= kStateGroup_Blend; break;
        default: break;  // 3, 11, 14, 16, 19, 20, 22, 23, 33 and anything out of range change nothing here
    }
}

// The state number indexes the table of fields below, so the table's order and the upper limit of
// 8 have to change together. Bad stages and states are ignored.
void GR_SamplerState_Apply(int32_t stage, int32_t state, uint32_t value) {
    if (stage < 0 || stage >= kSamplerStages || state < 0 || state > 8) return;
    GR_SamplerValues& s = g_GRState.block.samplers[stage];
    uint32_t* fields[9] = {&s.magFilter, &s.minFilter, &s.addressU, &s.addressV, &s.mipFilter,
                           &s.minMip,    &s.maxMip,    &s.mipBias,  &s.maxAniso};
    *fields[state] = value;
    // On a stage without a texture the value is kept but not marked, so this call causes no
    // sampler object to be made for it.
    if (GR_Texture_StageBound(stage)) g_GRState.dirty |= kStateGroup_Sampler0 << stage;
}

// builtin tells whether the built-in shaders draw next. Returning early without a device keeps the
// marks, so the changes are still committed once there is one.
void GR_D3D_CommitStates(bool builtin) {
    GR_StateManager& st = g_GRState;
    if (st.dirty == 0 || !GR_D3D_Device) return;
    const GR_StateBlock& b = st.block;
    // Needs the mask as the setters left it, so it runs before the sampler loop starts clearing
    // bits.
    if (builtin) GR_BuiltinConstants_Upload(st.dirty);
    if (st.dirty & kStateGroup_Blend) {
        // The context holds its own reference to the bound object, so that one lives until the new
        // one is set. Should creation fail, null is bound, which means Direct3D's default state.
        ReleaseObject(st.blendState);
        D3D11_BLEND_DESC d{};
        // Only target 0 is described: IndependentBlendEnable stays FALSE, so its settings apply to
        // the other targets as well.
        d.RenderTarget[0] = {b.blendEnable ? TRUE : FALSE,
                             D3D11_BLEND(GR_BlendFactor(b.srcBlend)),
                             D3D11_BLEND(GR_BlendFactor(b.destBlend)),
                             D3D11_BLEND_OP(GR_BlendEquation(b.blendOp)),
                             D3D11_BLEND(GR_AlphaBlendFactor(b.srcBlendAlpha)),
                             D3D11_BLEND(GR_AlphaBlendFactor(b.destBlendAlpha)),
                             D3D11_BLEND_OP(GR_BlendEquation(b.blendOpAlpha)),
                             uint8_t(b.colourWriteMask & 0xF)};
        GR_D3D_CheckResult(GR_D3D_Device->CreateBlendState(&d, &st.blendState), "GR_D3D_Device->CreateBlendState",
                           kReportFile, __LINE__);
        // With a constant factor of zero, codes 14 and 15 multiply by 0 and 1.
        const float factor[4] = {0, 0, 0, 0};
        GR_D3D_Context->OMSetBlendState(st.blendState, factor, 0xFFFFFFFFu);
    }
    if (st.dirty & kStateGroup_DepthStencil) {
        ReleaseObject(st.depthStencilState);
        // One description serves front and back faces, as the block has a single set of stencil
        // operations.
        const D3D11_DEPTH_STENCILOP_DESC face = {D3D11_STENCIL_OP(GR_StencilOp(b.stencilFail)),
                                                 D3D11_STENCIL_OP(GR_StencilOp(b.stencilDepthFail)),
                                                 D3D11_STENCIL_OP(GR_StencilOp(b.stencilPass)),
                                                 D3D11_COMPARISON_FUNC(GR_Comparison(b.stencilFunc))};
        D3D11_DEPTH_STENCIL_DESC d = {b.depthEnable ? TRUE : FALSE,
                                      b.depthWrite ? D3D11_DEPTH_WRITE_MASK_ALL : D3D11_DEPTH_WRITE_MASK_ZERO,
                                      D3D11_COMPARISON_FUNC(GR_Comparison(b.depthFunc)),
                                      b.stencilEnable ? TRUE : FALSE,
                                      uint8_t(b.stencilReadMask & 0xFF),
                                      uint8_t(b.stencilWriteMask & 0xFF),
                                      face,
                                      face};
        GR_D3D_CheckResult(GR_D3D_Device->CreateDepthStencilState(&d, &st.depthStencilState),
                           "GR_D3D_Device->CreateDepthStencilState", kReportFile, __LINE__);
        // The reference value is not part of the object but an argument of the bind, which is why
        // changing it marks this group.
        GR_D3D_Context->OMSetDepthStencilState(st.depthStencilState, b.stencilRef);
    }
    if (st.dirty & kStateGroup_Rasterizer) {
        ReleaseObject(st.rasterizerState);
        D3D11_RASTERIZER_DESC d{};
        d.FillMode = (b.fillMode == 1 || b.fillMode == 2) ? D3D11_FILL_WIREFRAME : D3D11_FILL_SOLID;
        // Clockwise triangles are front faces here, so code 1 drops clockwise ones, code 2
        // counter-clockwise ones, and other codes draw both.
        d.CullMode = b.cullMode == 1 ? D3D11_CULL_FRONT : b.cullMode == 2 ? D3D11_CULL_BACK : D3D11_CULL_NONE;
        d.FrontCounterClockwise = FALSE;
        d.DepthClipEnable = TRUE;
        // Scissoring is on in every rasterizer state made here, so drawing is cut to the context's
        // scissor rectangle and an empty one shows nothing.
        d.ScissorEnable = TRUE;
        GR_D3D_CheckResult(GR_D3D_Device->CreateRasterizerState(&d, &st.rasterizerState),
                           "GR_D3D_Device->CreateRasterizerState", kReportFile, __LINE__);
        GR_D3D_Context->RSSetState(st.rasterizerState);
    }
    if (st.dirty & kStateGroup_Samplers) {
        int32_t highest = -1;
        for (int32_t s = 0; s < kSamplerStages; ++s) {
            if (!(st.dirty & (kStateGroup_Sampler0 << s))) continue;
            const GR_SamplerValues& v = b.samplers[s];
            ReleaseObject(st.samplerStates[s]);
            D3D11_SAMPLER_DESC d{};
            // Mip filter 2 selects anisotropic filtering and overrides the minifying and
            // magnifying filters.
            if (v.mipFilter == 2) {
                d.Filter = D3D11_FILTER_ANISOTROPIC;
            } else {
                // Sets the linear bits of D3D11_FILTER one by one: all three give 0x15, linear
                // throughout, while min and mag alone give 0x14, linear with point mips.
                uint32_t f = 0;
                if (v.minFilter == 1) f |= 0x10;
                if (v.magFilter == 1) f |= 0x4;
                if (v.mipFilter == 1) f |= 0x1;
                d.Filter = D3D11_FILTER(f);
            }
            d.AddressU = v.addressU ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
            d.AddressV = v.addressV ? D3D11_TEXTURE_ADDRESS_CLAMP : D3D11_TEXTURE_ADDRESS_WRAP;
            d.AddressW = D3D11_TEXTURE_ADDRESS_CLAMP;
            d.MipLODBias = std::bit_cast<float>(v.mipBias);
            d.MaxAnisotropy = v.maxAniso;
            d.ComparisonFunc = D3D11_COMPARISON_NEVER;
            d.MinLOD = std::bit_cast<float>(v.minMip);
            // Feature levels below 10_0 accept no upper limit on the mip level, so the stored
            // maximum is passed over there.
            d.MaxLOD = g_GRDisplay.featureLevel < D3D_FEATURE_LEVEL_10_0 ? FLT_MAX : std::bit_cast<float>(v.maxMip);
            GR_D3D_CheckResult(GR_D3D_Device->CreateSamplerState(&d, &st.samplerStates[s]), "", kReportFile, __LINE__);
            st.dirty &= ~(kStateGroup_Sampler0 << s);
            highest = s;
        }
        // Binds from slot 0 through the highest stage remade. If only stages 1 and 3 were marked,
        // four slots are set, with 0 and 2 given the objects they already hold.
        if (highest >= 0) GR_D3D_Context->PSSetSamplers(0, UINT(highest + 1), st.samplerStates);
    }
    // A script shader's draw leaves the built-in shaders' constants to be uploaded when they draw again.
    const uint32_t constants =
        kStateGroup_Matrices | kStateGroup_PixelConstants | kStateGroup_VertexConstants | kStateGroup_Lights;
    st.dirty = builtin ? 0u : (st.dirty & constants);
}

// Keeps the stored values but does not mark their groups; a commit makes new objects only for
// groups that are marked when it runs.
void GR_D3D_ReleaseStates() {
    GR_StateManager& st = g_GRState;
    for (ID3D11Buffer*& b : st.constantBuffers) ReleaseObject(b);
    ReleaseObject(st.blendState);
    ReleaseObject(st.depthStencilState);
    ReleaseObject(st.rasterizerState);
    for (ID3D11SamplerState*& s : st.samplerStates) ReleaseObject(s);
}

namespace {

// The colour word (red in the low byte, alpha in the high one) as the RGBA of a clear.
void ClearColour(uint32_t colour, float rgba[4]) {
    for (int i = 0; i < 4; ++i) rgba[i] = float((colour >> (8 * i)) & 0xFF) / 255.0f;
}

}  // namespace

// Puts off the colour clear when the frame target is the only colour target and the viewport
// covers it: depth and stencil are cleared now, and the colour is only recorded as pending. In
// other cases everything is cleared at once.
void GR_D3D_ClearWindow(uint32_t colour) {
    GR_Display& d = g_GRDisplay;
    const GR_TargetEntry& top = GR_Target_Top();
    const GR_Viewport& vp = d.viewport;
    D3DTexture* frame = d.frameTarget;
    if (!GR_D3D_Device || !frame || top.colour[0] != frame || top.colour[1] || top.colour[2] || top.colour[3] ||
        vp.x != 0 || vp.y != 0 || vp.width != frame->width || vp.height != frame->height) {
        GR_D3D_Clear(colour, 1.0f, 0, 7);
        return;
    }
    // Flags 6 leave out colour, so this call does not prepare the frame target's pixels for a
    // write. The pending colour is recorded only after the old contents are discarded.
    GR_D3D_Clear(colour, 1.0f, 0, 6);
    GR_D3D_DiscardFrameTarget();
    d.frameClearPending = true;
    d.frameCleared = true;
    ClearColour(colour, d.frameClearColour);
}

// Flag 1 clears colour, 2 depth and 4 stencil. A viewport that covers the target uses Direct3D's
// clear calls, which ignore viewport and scissor; a smaller one is cleared by drawing a quad.
void GR_D3D_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags) {
    if (!GR_D3D_Device || flags == 0) return;
    // The views of the top target-stack entry, or the swap chain's back buffer when it holds none.
    ID3D11RenderTargetView* views[kTargetSlots] = {};
    D3DTexture* viewTextures[kTargetSlots] = {};
    int32_t count = 0, width = 0, height = 0;
    const GR_TargetEntry& top = GR_Target_Top();
    for (int32_t slot = 0; slot < kTargetSlots; ++slot) {
        D3DTexture* t = top.colour[slot];
        if (!t) continue;
        GR_Texture_MakeResident(t);
        if (!t->d3d || !t->d3d->renderTargetView) continue;
        // The first usable target gives the size the viewport is compared with. Empty or viewless
        // slots are skipped, so views and viewTextures stay packed and share an index.
        if (count == 0) {
            width = t->width;
            height = t->height;
        }
        viewTextures[count] = t;
        // The frame that is finished in the back buffer is cleared there.
        const bool window = t == g_GRDisplay.frameTarget && g_GRDisplay.frameInWindow;
        views[count++] = window ? g_GRDisplay.backBufferView : t->d3d->renderTargetView;
    }
    ID3D11DepthStencilView* depthView = nullptr;
    if (top.depth) {
        GR_Texture_MakeResident(top.depth);
        if (top.depth->d3d) depthView = top.depth->d3d->depthStencilView;
    }
    // The back buffer is cleared without a depth view, even if the entry held one, so the depth
    // and stencil flags have no effect on the clear calls then.
    if (count == 0) {
        if (g_GRDisplay.backBufferView) views[count++] = g_GRDisplay.backBufferView;
        width = g_GRDisplay.windowWidth;
        height = g_GRDisplay.windowHeight;
        depthView = nullptr;
    }
    const GR_Viewport& vp = g_GRDisplay.viewport;
    const bool whole = vp.x == 0 && vp.y == 0 && vp.width == width && vp.height == height;
    float rgba[4];
    ClearColour(colour, rgba);
    // A clear of every frame pixel replaces what the frame target stands for; any other colour clear first gives it
    // its pixels.
    if (flags & 1)
        for (int32_t i = 0; i < count; ++i) {
            if (viewTextures[i] == g_GRDisplay.frameTarget && whole) GR_D3D_DiscardFrameTarget();
            else GR_D3D_BeforeWrite(viewTextures[i]);
        }
    if (whole) {
        const GR_StateBlock saved = g_GRState.block;
        g_GRState.block.colourWriteMask = 15;
        if (flags & 1)
            for (int32_t i = 0; i < count; ++i) GR_D3D_Context->ClearRenderTargetView(views[i], rgba);
        if ((flags & 6) && depthView)
            GR_D3D_Context->ClearDepthStencilView(depthView, ((flags & 2) ? D3D11_CLEAR_DEPTH : 0u) |
                                                                 ((flags & 4) ? D3D11_CLEAR_STENCIL : 0u),
                                                  depth, uint8_t(stencil));
        // Besides putting the write mask back, this marks the block's groups, so the next commit
        // makes and binds their objects again.
        RestoreBlock(saved);
        return;
    }
    // An empty viewport has no pixel to clear (the display's is empty at start-up, before the first frame).
    if (vp.width <= 0 || vp.height <= 0) return;
    // Only the viewport: a quad over it with the state of a clear.
    const Matrix view = g_GRState.matrices[kMatrix_View], projection = g_GRState.matrices[kMatrix_Projection],
                 world = g_GRState.matrices[kMatrix_World];
    Matrix identity;
    Matrix_Identity(&identity);
    // Identity transforms let the quad's corners be given in clip space. The call also flushes,
    // and so must come before the block is altered, or geometry already batched would be drawn
    // with the state of the clear.
    SetAllMatrices(&identity, &identity, &identity);
    const GR_StateBlock saved = g_GRState.block;
    GR_StateBlock& b = g_GRState.block;
    b.cullMode = 0;
    b.alphaTestEnable = 0;
    b.blendEnable = 0;
    // Without the colour flag the quad still runs but writes only depth or stencil.
    b.colourWriteMask = (flags & 1) ? 15 : 0;
    // Disabling the depth test also stops depth writes, so depthWrite below matters only when
    // depth is being cleared.
    b.depthEnable = (flags & 2) ? 1 : 0;
    b.depthFunc = 8;
    b.depthWrite = 1;
    b.stencilEnable = (flags & 4) ? 1 : 0;
    b.stencilFunc = 8;
    b.stencilReadMask = b.stencilWriteMask = 0xFFFFFFFFu;
    // 3 is D3D11_STENCIL_OP_REPLACE. Stencil and depth comparisons are both 8, which lets every
    // pixel pass, so the reference value is written across the quad.
    b.stencilPass = 3;
    b.stencilRef = uint32_t(stencil);
    // The block was written directly, not through GR_RenderState_Apply, so the groups have to be
    // marked by hand.
    g_GRState.dirty |=
        kStateGroup_Blend | kStateGroup_DepthStencil | kStateGroup_Rasterizer | kStateGroup_PixelConstants;
    const GR_ShaderSelection shader = GR_Shader_SelectNone();
    const bool several = count > 1;
    // With several targets, each gets a quad of its own while bound to slot 0 of a pushed entry;
    // the pop brings back the caller's targets.
    if (several) GR_Target_Push();
    for (int32_t i = 0; i < count; ++i) {
        if (several) {
            GR_Batch_Flush();
            GR_Target_Set(0, viewTextures[i], nullptr);
        }
        // A vertex is 16 bytes, three floats of position and the packed colour, so vertex 2 starts
        // at v[8].
        float* v = static_cast<float*>(GR_Batch_Alloc(kPrimitive_TriangleStrip, nullptr, 16, 4));
        const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
        for (int k = 0; k < 4; ++k) {
            v[k * 4 + 0] = corners[k][0];
            v[k * 4 + 1] = corners[k][1];
            v[k * 4 + 2] = depth;
            // Copied as bytes, since converting the packed colour to a float would change its
            // bits.
            std::memcpy(&v[k * 4 + 3], &colour, 4);
        }
        // The quad has to be drawn before the loop moves to the next target and before the
        // caller's state returns.
        GR_Batch_Flush();
    }
    if (several) GR_Target_Pop();
    SetAllMatrices(&view, &projection, &world);
    RestoreBlock(saved);
    GR_Shader_Select(shader);
}
