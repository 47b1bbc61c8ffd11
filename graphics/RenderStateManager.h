// The single holder of the fixed-function GPU state as scripts and the engine see it: 38 render states and 10
// sampler states for each of 8 stages, with dirty masks, a stack of 32 saved states and the texture bound at each
// stage. Setting a state only records it; the batch's flush hands the dirty values to the back end.
//
//   RenderStateManager::SetRenderState(kRS_BlendEnable, 0);  // dirty unless it already was 0
//   RenderStateManager::PushState();                         // gpu_push_state
//   RenderStateManager::ApplyStates();                       // the batch flush: dirty values reach the back end
#pragma once

#include <cstdint>

struct D3DTexture;

// Render-state indices.
enum : int32_t {
    kRS_DepthTest = 1,
    kRS_FillMode = 2,
    kRS_DepthWrite = 4,
    kRS_AlphaTest = 5,
    kRS_SrcBlend = 6,
    kRS_DestBlend = 7,
    kRS_CullMode = 8,
    kRS_DepthFunc = 9,
    kRS_AlphaRef = 10,
    kRS_AlphaFunc = 11,
    kRS_BlendEnable = 12,
    kRS_FogEnable = 13,
    kRS_FogColour = 15,
    kRS_FogStart = 17,
    kRS_FogEnd = 18,
    kRS_Lighting = 21,
    kRS_ColourWriteMask = 24,
    kRS_StencilEnable = 25,
    kRS_StencilFail = 26,
    kRS_StencilDepthFail = 27,
    kRS_StencilPass = 28,
    kRS_StencilFunc = 29,
    kRS_StencilRef = 30,
    kRS_StencilReadMask = 31,
    kRS_StencilWriteMask = 32,
    kRS_SeparateAlpha = 33,
    kRS_SrcBlendAlpha = 34,
    kRS_DestBlendAlpha = 35,
    kRS_BlendEquation = 36,
    kRS_AlphaBlendEquation = 37,
    kRenderStateCount = 38,
};

// Sampler-state numbers of a stage.
enum : int32_t {
    kSS_MagFilter = 0,
    kSS_MinFilter = 1,
    kSS_AddressU = 2,
    kSS_AddressV = 3,
    kSS_MipFilter = 4,
    kSS_MinMip = 5,
    kSS_MaxMip = 6,
    kSS_MipBias = 7,
    kSS_MaxAniso = 8,
    kSS_MipEnable = 9,
    kSamplerStateCount = 10,
    kStateStages = 8,
    kSamplerValueCount = kStateStages * kSamplerStateCount,
    kStateStackSize = 32,
};

class RenderStateManager {
public:
    struct Entry {
        uint32_t render[kRenderStateCount];
        uint32_t sampler[kSamplerValueCount];
        D3DTexture* textures[kStateStages];
    };
    // The manager's data, in the order it keeps it.
    struct Data {
        uint64_t renderDirty = ~uint64_t(0);
        uint64_t samplerDirty[2] = {~uint64_t(0), ~uint64_t(0)};
        uint32_t appliedRender[kRenderStateCount];
        uint32_t appliedSampler[kSamplerValueCount];
        D3DTexture* boundTextures[kStateStages] = {};
        uint32_t render[kRenderStateCount];
        uint32_t sampler[kSamplerValueCount];
        uint64_t anyDirty = ~uint64_t(0);
        Entry stack[kStateStackSize];
        int32_t count = 0;
        Data();
    };

    // index 0 to 37; the caller guarantees the range.
    static void SetRenderState(int32_t index, uint32_t value);
    // A stage above 7 or a state above 9 is ignored.
    static void SetSamplerState(int32_t stage, int32_t state, uint32_t value);
    static uint32_t GetRenderState(int32_t index);
    static uint32_t GetSamplerState(int32_t stage, int32_t state);
    static void SetBoundTexture(int32_t stage, D3DTexture* texture);
    static void InitDefaults();
    static void ApplyStates();
    static void MarkAllDirty();
    static void PushState();
    static void PopState(bool rebindTextures = false);
    // Drops every level saved above the base entry and restores the base, without rebinding textures.
    static void PopToBase();
    static uint32_t PeekPrevState(int32_t index);
    static void ForgetTexture(D3DTexture* texture);
    static void SetAllFilters(bool linear);
    static bool IsDirty() { return s_data.anyDirty != 0; }

    // The whole state (tests reset it; the batch reads the any-dirty word through the back end's hooks).
    static Data s_data;

    static uint32_t DefaultRenderState(int32_t index);
    static uint32_t DefaultSamplerState(int32_t state);
};
