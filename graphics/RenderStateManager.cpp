#include "graphics/RenderStateManager.h"

#include <bit>
#include <cstring>

#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"

RenderStateManager::Data RenderStateManager::s_data;

namespace {

using RSM = RenderStateManager;

constexpr uint32_t kRenderDefaults[kRenderStateCount] = {
    0,  0, 3, 2, 1, 0, 5, 6, 0, 4, 0, 5, 1, 0, 0, 0, 1, std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(1.0f), 0,
    0,  0, 0, 3, 15, 0, 1, 1, 1, 8, 0, 0xFFFFFFFFu, 0xFFFFFFFFu, 0, 5, 6, 0, 0,
};
constexpr uint32_t kSamplerDefaults[kSamplerStateCount] = {
    1, 1, 1, 1, 1, std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(16.0f), std::bit_cast<uint32_t>(0.0f), 16, 2,
};

void RecomputeAnyDirty() {
    RSM::Data& d = RSM::s_data;
    d.anyDirty = d.renderDirty | ((d.samplerDirty[0] | d.samplerDirty[1]) ? 1u : 0u);
}

}  // namespace

RenderStateManager::Data::Data() {
    for (int32_t i = 0; i < kRenderStateCount; ++i) appliedRender[i] = render[i] = kRenderDefaults[i];
    for (int32_t k = 0; k < kSamplerValueCount; ++k)
        appliedSampler[k] = sampler[k] = kSamplerDefaults[k % kSamplerStateCount];
    std::memset(stack, 0, sizeof stack);
}

uint32_t RenderStateManager::DefaultRenderState(int32_t index) {
    return index >= 0 && index < kRenderStateCount ? kRenderDefaults[index] : 0;
}

uint32_t RenderStateManager::DefaultSamplerState(int32_t state) {
    return state >= 0 && state < kSamplerStateCount ? kSamplerDefaults[state] : 0;
}

void RenderStateManager::SetRenderState(int32_t i, uint32_t v) {
    Data& d = s_data;
    if (d.render[i] == v) return;
    if (d.appliedRender[i] == v) d.renderDirty &= ~(uint64_t(1) << i);
    else d.renderDirty |= uint64_t(1) << i;
    d.render[i] = v;
    RecomputeAnyDirty();
}

void RenderStateManager::SetSamplerState(int32_t stage, int32_t state, uint32_t v) {
    if (stage < 0 || stage >= kStateStages || state < 0 || state >= kSamplerStateCount) return;
    Data& d = s_data;
    const int32_t k = stage * kSamplerStateCount + state;
    if (d.sampler[k] == v) return;
    const uint64_t bit = uint64_t(1) << (k % 64);
    if (d.appliedSampler[k] == v) d.samplerDirty[k / 64] &= ~bit;
    else d.samplerDirty[k / 64] |= bit;
    d.sampler[k] = v;
    RecomputeAnyDirty();
}

uint32_t RenderStateManager::GetRenderState(int32_t index) {
    return index >= 0 && index < kRenderStateCount ? s_data.render[index] : 0;
}

uint32_t RenderStateManager::GetSamplerState(int32_t stage, int32_t state) {
    if (stage < 0 || stage >= kStateStages || state < 0 || state >= kSamplerStateCount) return 0;
    return s_data.sampler[stage * kSamplerStateCount + state];
}

void RenderStateManager::SetBoundTexture(int32_t stage, D3DTexture* texture) {
    if (stage >= 0 && stage < kStateStages) s_data.boundTextures[stage] = texture;
}

void RenderStateManager::InitDefaults() {
    Data& d = s_data;
    // The spare slot 0 and the two blend equations keep what was applied last.
    for (int32_t i = 0; i < kRenderStateCount; ++i) {
        if (i == 0 || i == kRS_BlendEquation || i == kRS_AlphaBlendEquation) d.render[i] = d.appliedRender[i];
        else d.render[i] = d.appliedRender[i] = kRenderDefaults[i];
    }
    for (int32_t k = 0; k < kSamplerValueCount; ++k)
        d.sampler[k] = d.appliedSampler[k] = kSamplerDefaults[k % kSamplerStateCount];
    for (D3DTexture*& t : d.boundTextures) t = nullptr;
    MarkAllDirty();
}

void RenderStateManager::MarkAllDirty() {
    Data& d = s_data;
    d.renderDirty = d.samplerDirty[0] = d.samplerDirty[1] = d.anyDirty = ~uint64_t(0);
}

void RenderStateManager::ApplyStates() {
    Data& d = s_data;
    if (d.renderDirty) {
        for (int32_t i = 0; i < kRenderStateCount; ++i) {
            if (!(d.renderDirty & (uint64_t(1) << i))) continue;
            GR_RenderState_Apply(i, d.render[i]);
            d.appliedRender[i] = d.render[i];
        }
        d.renderDirty = 0;
    }
    if (!d.samplerDirty[0] && !d.samplerDirty[1]) {
        d.anyDirty = 0;
        return;
    }
    for (int32_t k = 0; k < kSamplerValueCount; ++k) {
        if (!(d.samplerDirty[k / 64] & (uint64_t(1) << (k % 64)))) continue;
        const int32_t stage = k / kSamplerStateCount, state = k % kSamplerStateCount;
        // State 9 (mip enable) reaches texture preparation, not the sampler object.
        if (state < kSS_MipEnable) GR_SamplerState_Apply(stage, state, d.sampler[k]);
        d.appliedSampler[k] = d.sampler[k];
    }
    d.samplerDirty[0] = d.samplerDirty[1] = d.anyDirty = 0;
}

void RenderStateManager::PushState() {
    Data& d = s_data;
    Entry& e = d.stack[d.count];
    std::memcpy(e.render, d.render, sizeof e.render);
    std::memcpy(e.sampler, d.sampler, sizeof e.sampler);
    std::memcpy(e.textures, d.boundTextures, sizeof e.textures);
    // Entry 31 is written again by every push beyond the limit; no pop reads it.
    if (d.count >= kStateStackSize - 1) g_DebugConsole.Output("GPU state stack has run out of space\n");
    else ++d.count;
}

void RenderStateManager::PopState(bool rebindTextures) {
    Data& d = s_data;
    if (d.count > 0) --d.count;
    else g_DebugConsole.Output("Attempting to drop below bottom of GPU state stack\n");
    const Entry& e = d.stack[d.count];
    for (int32_t i = 0; i < kRenderStateCount; ++i) SetRenderState(i, e.render[i]);
    for (int32_t s = 0; s < kStateStages; ++s)
        for (int32_t n = 0; n < kSamplerStateCount; ++n) SetSamplerState(s, n, e.sampler[s * kSamplerStateCount + n]);
    if (rebindTextures) {
        GR_Batch_Flush();
        for (int32_t s = 0; s < kStateStages; ++s) {
            SetBoundTexture(s, e.textures[s]);
            GR_Texture_SetStage(s, e.textures[s], false);
        }
    }
}

void RenderStateManager::PopToBase() {
    if (s_data.count > 1) s_data.count = 1;
    PopState(false);
}

uint32_t RenderStateManager::PeekPrevState(int32_t index) {
    const Data& d = s_data;
    if (d.count > 0 && index >= 0 && index < kRenderStateCount) return d.stack[d.count - 1].render[index];
    if (d.count <= 0)
        g_DebugConsole.Output("RenderStateManager::PeekPrevState() - state stack is empty so nothing to read\n");
    return 0;
}

void RenderStateManager::ForgetTexture(D3DTexture* texture) {
    if (!texture) return;
    Data& d = s_data;
    for (int32_t s = 0; s < kStateStages; ++s) {
        if (d.boundTextures[s] == texture) d.boundTextures[s] = nullptr;
        for (int32_t e = 0; e < d.count; ++e)
            if (d.stack[e].textures[s] == texture) d.stack[e].textures[s] = nullptr;
    }
}

void RenderStateManager::SetAllFilters(bool linear) {
    for (int32_t s = 0; s < kStateStages; ++s) {
        SetSamplerState(s, kSS_MagFilter, linear ? 1u : 0u);
        SetSamplerState(s, kSS_MinFilter, linear ? 1u : 0u);
    }
}
