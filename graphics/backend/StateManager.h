// The back end's half of the fixed-function state: the three transforms and their products, the back end's copy
// of every render and sampler state with the Direct3D state objects made from it (rebuilt only for the groups
// marked dirty, just before a draw), and the clearing of the current render target.
//
//   GR_D3D_SetMatrix(kMatrix_World, &world);     // flushes the batch, recomputes the products
//   GR_RenderState_Apply(12, 1);                 // blending on: the blend group is rebuilt at the next draw
//   GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);        // colour, depth and stencil of the current target
#pragma once

#include <cstdint>

#include "core/Matrix.h"

enum : int32_t {
    kMatrix_View = 0,
    kMatrix_Projection = 1,
    kMatrix_World = 2,
    kMatrix_WorldView = 3,
    kMatrix_WorldViewProjection = 4,
    kMatrixCount = 5,
};

// Dirty groups: set bits are rebuilt before the next draw.
enum : uint32_t {
    kStateGroup_Matrices = 0x1,
    kStateGroup_Blend = 0x2,
    kStateGroup_DepthStencil = 0x4,
    kStateGroup_Rasterizer = 0x8,
    kStateGroup_Sampler0 = 0x10,  // << stage
    kStateGroup_Samplers = 0xFF0,
    kStateGroup_PixelConstants = 0x1000,
    kStateGroup_VertexConstants = 0x2000,
    kStateGroup_Lights = 0x4000,
    kStateGroup_All = 0x7FFF,
    // The groups a clear or a blit puts back: everything but the transforms and the lights.
    kStateGroup_AllButMatricesAndLights = kStateGroup_All & ~(kStateGroup_Matrices | kStateGroup_Lights),
};

constexpr int32_t kSamplerStages = 8;

// The nine sampler values of a stage that make its sampler object (floats as their bits).
struct GR_SamplerValues {
    uint32_t magFilter, minFilter, addressU, addressV, mipFilter, minMip, maxMip, mipBias, maxAniso;
};

// The back end's copy of the render states; a copy of it can be saved and restored whole.
struct GR_StateBlock {
    uint8_t blendEnable;
    uint32_t srcBlend, destBlend, srcBlendAlpha, destBlendAlpha, blendOp, blendOpAlpha, colourWriteMask;
    uint8_t depthEnable, depthWrite;
    uint32_t depthFunc;
    uint8_t stencilEnable;
    uint32_t stencilReadMask, stencilWriteMask, stencilFail, stencilDepthFail, stencilPass, stencilFunc, stencilRef;
    uint32_t fillMode, cullMode;
    uint8_t alphaTestEnable;
    uint32_t alphaRef;
    uint8_t fogEnable;
    uint32_t fogColour;
    uint8_t lightingEnable;
    float fogStart, fogEnd;
    GR_SamplerValues samplers[kSamplerStages];
    uint8_t litShader;  // the batch picks the lit built-in pair when set
};

// Six planes (a, b, c, d), a·x + b·y + c·z + d >= 0 inside: left, right, top, bottom, near, far.
struct GR_Frustum {
    float planes[6][4];
};
// The same planes as four rows of eight lanes (a, b, c, d of planes 0 to 5, then planes 0 and 1 again), so that a
// test can take every plane at once and compute each exactly as it would one by one.
struct GR_FrustumLanes {
    alignas(32) float rows[4][8];
};

constexpr int32_t kLightCount = 8;
enum : int32_t { kLight_Directional = 0, kLight_Point = 1 };

// The back end's copy of a light for the built-in lit shader.
struct GR_Light {
    float colour[4] = {0, 0, 0, 0};  // red, green, blue (bytes / 255), 1
    int32_t type = kLight_Directional;
    float vector[3] = {0, 0, 0};  // the normalised direction (directional) or the position (point)
    float range = 0;               // point lights
    uint8_t enabled = 0;
};
struct GR_Lights {
    float ambient[4] = {0, 0, 0, 1};
    uint32_t ambientColour = 0xFF000000u;  // as given, alpha byte included (script shaders receive all four)
    GR_Light lights[kLightCount];
};

struct ID3D11BlendState;
struct ID3D11DepthStencilState;
struct ID3D11RasterizerState;
struct ID3D11SamplerState;
struct ID3D11Buffer;

// The state half of the back end, one instance.
struct GR_StateManager {
    Matrix matrices[kMatrixCount];
    // What culling needs of the world matrix, kept by every change of the transforms: whether it is the identity,
    // and the largest length of its first three columns (how much it scales a radius). Unknown until the first
    // change.
    bool worldKnown = false, worldIdentity = false;
    float worldScale = 0;
    bool frustumStale = true;
    // worldKnown && worldIdentity && !frustumStale, in one byte for the sprite culling's lane test.
    bool planesInLanes = false;
    GR_Frustum frustum{};
    GR_FrustumLanes frustumLanes{};  // kept with frustum
    GR_StateBlock block{};
    GR_Lights lights{};
    uint32_t dirty = kStateGroup_All;
    ID3D11BlendState* blendState = nullptr;
    ID3D11DepthStencilState* depthStencilState = nullptr;
    ID3D11RasterizerState* rasterizerState = nullptr;
    ID3D11SamplerState* samplerStates[kSamplerStages] = {};
    // The built-in shaders' constant buffers: matrices, vertex material, lights, pixel material.
    ID3D11Buffer* constantBuffers[4] = {};
};
extern GR_StateManager g_GRState;

// The state block with every render and sampler state at its default.
GR_StateBlock GR_StateBlock_Defaults();

// Sets view, projection or world (index 0 to 2) and recomputes world x view and world x view x projection.
void GR_D3D_SetMatrix(int32_t index, const Matrix* matrix);
// The six planes of view x projection, recomputed when view or projection changed.
const GR_Frustum* GR_GetViewFrustum();
// The planes of a matrix (row vectors; columns c0..c3): left c3+c0, right c3-c0, top c3-c1, bottom c3+c1, near c2,
// far c3-c2, each divided by the length of its normal.
void GR_ExtractFrustumPlanes(const Matrix* m, GR_Frustum* out);
// The lights of the built-in lit shader; each flushes the batch first and marks the lights group dirty. Colours
// are colour words (red in the low byte); a light index outside 0 to 7 is ignored.
void GR_D3D_SetAmbientLight(uint32_t colour);
void GR_D3D_SetLight(int32_t index, int32_t type, float x, float y, float z, float range, uint32_t colour);
void GR_D3D_EnableLight(int32_t index, bool enabled);

// The back end's setter of render state index (1 to 37; others are ignored).
void GR_RenderState_Apply(int32_t index, uint32_t value);
// The back end's setter of sampler state n (0 to 8) of a stage; the stage's sampler object is rebuilt when a
// texture is bound there.
void GR_SamplerState_Apply(int32_t stage, int32_t state, uint32_t value);
// Rebuilds and binds every dirty group just before a draw (built-in: with one of the built-in shader pairs).
void GR_D3D_CommitStates(bool builtin);
void GR_D3D_ReleaseStates();
// Clears the current render target: flags bit 0 colour (red in the low byte), bit 1 depth, bit 2 stencil.
void GR_D3D_Clear(uint32_t colour, float depth, int32_t stencil, uint32_t flags);
// The room's clear of the window to a colour word, depth 1 and stencil 0: with the frame target bound alone and
// the viewport over all of it, its colour clear is left undone until something needs its pixels (the application
// surface's composite usually replaces them all).
void GR_D3D_ClearWindow(uint32_t colour);

// The Direct3D codes the stored state values become (unknown values as the back end takes them).
uint32_t GR_BlendFactor(uint32_t code);
uint32_t GR_AlphaBlendFactor(uint32_t code);
uint32_t GR_BlendEquation(uint32_t code);
uint32_t GR_Comparison(uint32_t code);
uint32_t GR_StencilOp(uint32_t code);
