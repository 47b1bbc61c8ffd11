/*
 * Sets up the shaders that draw SDF text and moves font effect settings between scripts and
 * FontEffects. Font_InitSDFShaders fills the shared s_sdf with shaders and uniform handles;
 * Font_BeginDraw then picks a shader, uploads values computed from the font and its effects, and
 * changes two sampler states. Font_EndDraw must follow before another Font_BeginDraw can take
 * effect, since it restores those states and clears the mark of an open draw. Script structs are
 * read and written through one table of field offsets.
 */
#include "sprites/FontEffects.h"

#include <algorithm>
#include <cstddef>

#include "graphics/backend/Shaders.h"
#include "graphics/backend/Textures.h"
#include "graphics/RenderStateManager.h"
#include "graphics/Shader.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "script/VariableAccess.h"
#include "sprites/CFont.h"

namespace {

// These values index kShaderNames and both arrays in SDFState, and are what
// FontSDFUniforms::shader holds, so the names must stay in this order.
enum { kPlain, kEffect, kBlur, kShaderCount };
constexpr const char* kShaderNames[kShaderCount] = {"__zq_sdf_shader", "__zq_sdf_effect_shader",
                                                    "__zq_sdf_blur_shader"};
// Must match the order of kUniformNames, because handles are looked up by name and later used by
// these indices.
enum {
    kU_DistUV,
    kU_DrawGlow,
    kU_GlowMinMax,
    kU_GlowCol,
    kU_DrawOutline,
    kU_OutlineThresh,
    kU_OutlineCol,
    kU_CoreThresh,
    kU_CoreCol,
    kU_BlurMinMax,
    kU_BlurCol,
    kUniformCount
};
constexpr const char* kUniformNames[kUniformCount] = {
    "bv_SDF_Dist_UV",        "bv_SDF_DrawGlow",    "bv_SDF_Glow_MinMax", "bv_SDF_Glow_Col",
    "bv_SDF_DrawOutline",    "bv_SDF_Outline_Thresh", "bv_SDF_Outline_Col", "bv_SDF_Core_Thresh",
    "bv_SDF_Core_Col",       "bv_SDF_Blur_MinMax", "bv_SDF_Blur_Col"};

struct SDFState {
    Shader* shaders[kShaderCount] = {};
    int32_t uniforms[kShaderCount][kUniformCount];
    int32_t set = -1; // the SDF shader BeginDraw made current, -1 none
    int32_t stage = 0;
    uint32_t saved[2] = {};
    // Handles start at -1, which Font_BeginDraw treats as absent; 0 would count as a usable
    // handle.
    SDFState() { std::fill(&uniforms[0][0], &uniforms[0][0] + int(kShaderCount) * int(kUniformCount), -1); }
};
SDFState s_sdf;

// The colour's top byte is ignored; alpha comes from its own setting.
void Colour4(float (&out)[4], uint32_t colour, float alpha) {
    out[0] = float(colour & 0xFF) / 255.0f;
    out[1] = float(colour >> 8 & 0xFF) / 255.0f;
    out[2] = float(colour >> 16 & 0xFF) / 255.0f;
    out[3] = alpha;
}

} // namespace

float Font_SDFThreshold(float thickness, float distance, int32_t spread) {
    const float w = 1.0f / (2.0f * float(spread));
    // Maps a distance to a cut-off in the field, where the glyph edge lies at 0.5. With spread 8
    // and thickness 0, distance 0 gives 0.5 and distance 4 gives 0.25: a lower threshold reaches
    // further out. Distance 8 would give 0, which the clamp raises to 0.001. The spread must not
    // be 0.
    return std::clamp(1.0f - ((thickness + distance) * w + 0.5f), 0.001f, 0.9999f);
}

void Font_InitSDFShaders() {
    for (int32_t i = 0; i < kShaderCount; ++i) {
        const int32_t id = Shader_Find(kShaderNames[i]);
        Shader* s = Shader_Get(id);
        // A shader that is not found keeps its null entry, and Font_BeginDraw then returns without
        // changing anything.
        if (!s)
            continue;
        s_sdf.shaders[i] = s;
        for (int32_t u = 0; u < kUniformCount; ++u)
            s_sdf.uniforms[i][u] = GR_Shader_GetUniform(s->backend, kUniformNames[u]);
    }
}

void Font_ResetSDFShaders() {
    // Also forgets a draw still open, so a following Font_EndDraw does nothing.
    s_sdf = SDFState{};
}

FontSDFUniforms Font_ComputeSDFUniforms(const CFont* font, const FontEffects& e, bool shadowPass, int32_t width,
                                        int32_t height) {
    FontSDFUniforms u;
    // With effects off the plain shader is used even in the shadow pass. A shadow pass without a
    // drop shadow uses the effect shader.
    u.shader = !e.enabled ? kPlain : (shadowPass && e.dropShadowEnable) ? kBlur : kEffect;
    const float s = float(font->sdfSpread), k = 0.4f / s, w = 1.0f / (2.0f * s);
    // Scales with the texture size: width 512 and spread 8 give 512 * 0.4 / 8 = 25.6.
    u.distUV[0] = float(width) * k;
    u.distUV[1] = float(height) * k;
    u.drawGlow = e.glowEnable ? 1.0f : 0.0f;
    // The end of the glow goes into the minimum because a greater distance gives a lower
    // threshold. With spread 8 and thickness 0, a glow from 0 to 8 gives 0.001 and 0.5.
    u.glowMinMax[0] = Font_SDFThreshold(e.thickness, e.glowEnd, font->sdfSpread);
    u.glowMinMax[1] = Font_SDFThreshold(e.thickness, e.glowStart, font->sdfSpread);
    Colour4(u.glowColour, e.glowColour, e.glowAlpha);
    u.drawOutline = e.outlineEnable ? 1.0f : 0.0f;
    u.outlineThreshold = Font_SDFThreshold(e.thickness, e.outlineDistance, font->sdfSpread);
    Colour4(u.outlineColour, e.outlineColour, e.outlineAlpha);
    u.coreThreshold = Font_SDFThreshold(e.thickness, 0, font->sdfSpread);
    Colour4(u.coreColour, e.coreColour, e.coreAlpha);
    // Softness is split evenly around the edge. With softness 4, spread 8 and thickness 0, h is 2
    // and the blur runs from 0.375 to 0.625.
    const float h = e.dropShadowSoftness * 0.5f;
    u.blurMinMax[0] = Font_SDFThreshold(e.thickness, h, font->sdfSpread);
    u.blurMinMax[1] = 1.0f - ((e.thickness - h) * w + 0.5f);
    Colour4(u.blurColour, e.dropShadowColour, e.dropShadowAlpha);
    return u;
}

void Font_BeginDraw(bool shadowPass, const FontEffects* effects) {
    const CFont* f = g_CurrentFont;
    if (!f)
        return;
    const int32_t texture = f->tpe ? f->tpe->texture : f->textureId;
    const TexturePage* page = GR_Texture_Entry(texture);
    // The texture's size goes into the uniforms, so without a usable page nothing is set up.
    if (!page || !page->texture || page->backendWidth == 0 || page->backendHeight == 0)
        return;
    // Has to come before the uniforms are computed, since they are derived from the font's spread.
    if (f->IsFileFont())
        Font_SyncSpread(f);
    // Effects passed by the caller replace the font's own for this draw.
    const FontEffects& e = effects ? *effects : f->effects;
    // A shader already committed stays in force, and the text is drawn with it.
    if (g_ShaderState.committed)
        return;
    const FontSDFUniforms u = Font_ComputeSDFUniforms(f, e, shadowPass, page->backendWidth, page->backendHeight);
    Shader* s = s_sdf.shaders[u.shader];
    // A draw still open is refused: continuing would save the SDF sampler settings over the ones
    // Font_EndDraw has to restore.
    if (!s || s_sdf.set >= 0)
        return;
    if (g_ShaderState.pending != s) {
        g_ShaderState.pending = s;
        g_ShaderState.dirty = true;
    }
    // The shader is made current before its uniforms are written.
    Shader_Commit();
    D3DShader* d = GR_D3DShader_Get(s->backend);
    const int32_t* h = s_sdf.uniforms[u.shader];
    auto put = [&](int32_t which, const void* data, int32_t floats) {
        // A uniform the shader does not have is skipped. The size is passed in bytes, four per
        // float.
        if (d && h[which] >= 0)
            GR_Shader_SetUniformData(d, h[which], data, floats * 4);
    };
    if (u.shader == kPlain || u.shader == kEffect)
        put(kU_DistUV, u.distUV, 2);
    if (u.shader == kEffect) {
        put(kU_DrawGlow, &u.drawGlow, 1);
        put(kU_GlowMinMax, u.glowMinMax, 2);
        put(kU_GlowCol, u.glowColour, 4);
        put(kU_DrawOutline, &u.drawOutline, 1);
        put(kU_OutlineThresh, &u.outlineThreshold, 1);
        put(kU_OutlineCol, u.outlineColour, 4);
        put(kU_CoreThresh, &u.coreThreshold, 1);
        put(kU_CoreCol, u.coreColour, 4);
    }
    if (u.shader == kBlur) {
        put(kU_BlurMinMax, u.blurMinMax, 2);
        put(kU_BlurCol, u.blurColour, 4);
    }
    const int32_t g = s->baseTexture;
    s_sdf.stage = g;
    // Stages from 8 up are not queried; 0 is recorded for them, and Font_EndDraw writes that back.
    if (g < 8) {
        s_sdf.saved[0] = RenderStateManager::GetSamplerState(g, 0);
        s_sdf.saved[1] = RenderStateManager::GetSamplerState(g, 1);
    } else {
        s_sdf.saved[0] = s_sdf.saved[1] = 0;
    }
    RenderStateManager::SetSamplerState(g, 0, 1);
    RenderStateManager::SetSamplerState(g, 1, 1);
    // Set last, so a call that returned early above opens nothing for Font_EndDraw to undo.
    s_sdf.set = u.shader;
}

void Font_EndDraw() {
    // Lets callers pair the two calls without knowing whether Font_BeginDraw took effect.
    if (s_sdf.set < 0)
        return;
    RenderStateManager::SetSamplerState(s_sdf.stage, 0, s_sdf.saved[0]);
    RenderStateManager::SetSamplerState(s_sdf.stage, 1, s_sdf.saved[1]);
    if (g_ShaderState.pending) {
        g_ShaderState.pending = nullptr;
        // With nothing pending, there is work for the commit below just when a shader is still
        // committed.
        g_ShaderState.dirty = g_ShaderState.committed != nullptr;
    }
    Shader_Commit();
    s_sdf.set = -1;
}

namespace {

enum FieldKind { kReal, kColour, kBoolean };
struct EffectKey {
    const char* key;
    const char* altKey; // the "Color" spelling of a colour key
    FieldKind kind;
    float low, high; // clamp range of reals (low > high: any)
    // Byte position of the field in FontEffects. The kind decides the type used for access there:
    // float for reals, 32-bit word for colours, one byte for booleans. A kind that does not match
    // the field would corrupt its neighbours or read the wrong bytes.
    size_t offset;
};
#define EK(k, a, kind, lo, hi, field) {k, a, kind, lo, hi, offsetof(FontEffects, field)}
// A new setting needs one row here and a larger array size; reading and writing then both pick it
// up.
const EffectKey kKeys[18] = {
    EK("thickness", nullptr, kReal, -32, 32, thickness),
    EK("coreColour", "coreColor", kColour, 0, 0, coreColour),
    EK("coreAlpha", nullptr, kReal, 0, 1, coreAlpha),
    EK("glowEnable", nullptr, kBoolean, 0, 0, glowEnable),
    EK("glowStart", nullptr, kReal, 0, 64, glowStart),
    EK("glowEnd", nullptr, kReal, 0, 64, glowEnd),
    EK("glowColour", "glowColor", kColour, 0, 0, glowColour),
    EK("glowAlpha", nullptr, kReal, 0, 1, glowAlpha),
    EK("outlineEnable", nullptr, kBoolean, 0, 0, outlineEnable),
    EK("outlineDistance", nullptr, kReal, 0, 64, outlineDistance),
    EK("outlineColour", "outlineColor", kColour, 0, 0, outlineColour),
    EK("outlineAlpha", nullptr, kReal, 0, 1, outlineAlpha),
    EK("dropShadowEnable", nullptr, kBoolean, 0, 0, dropShadowEnable),
    EK("dropShadowSoftness", nullptr, kReal, 0, 64, dropShadowSoftness),
    EK("dropShadowOffsetX", nullptr, kReal, 1, 0, dropShadowOffsetX),
    EK("dropShadowOffsetY", nullptr, kReal, 1, 0, dropShadowOffsetY),
    EK("dropShadowColour", "dropShadowColor", kColour, 0, 0, dropShadowColour),
    EK("dropShadowAlpha", nullptr, kReal, 0, 1, dropShadowAlpha),
};
#undef EK

// A key that is there but undefined or unset counts as missing. The caller must free out whichever
// answer it gets.
bool Present(ScriptObject* obj, const char* key, RValue* out) {
    *out = RValue_Undefined();
    if (!Variable_GetByName(obj, key, out))
        return false;
    const uint32_t kind = out->kind & kRValueKindMask;
    return kind != RVK_Undefined && kind != RVK_Unset;
}

} // namespace

void Font_SetEffects(FontEffects* effects, RValue* params) {
    if (!params || (params->kind & kRValueKindMask) != RVK_Struct || !params->obj)
        return;
    ScriptObject* obj = params->obj;
    auto* base = reinterpret_cast<uint8_t*>(effects);
    for (const EffectKey& k : kKeys) {
        RValue v;
        bool found = Present(obj, k.key, &v);
        // The "Colour" spelling wins when both are given. The first value is freed before the
        // second lookup overwrites it.
        if (!found && k.altKey) {
            RValue_Free(&v);
            found = Present(obj, k.altKey, &v);
        }
        if (found) {
            switch (k.kind) {
            case kReal: {
                float f = Arg_GetFloat(&v, 0);
                // The shadow offsets are listed with 1 and 0, so they skip the clamp and may be
                // negative; a glowAlpha of 2 becomes 1.
                if (k.low <= k.high)
                    f = std::clamp(f, k.low, k.high);
                *reinterpret_cast<float*>(base + k.offset) = f;
                break;
            }
            case kColour:
                *reinterpret_cast<uint32_t*>(base + k.offset) = Arg_GetUInt32(&v, 0);
                break;
            case kBoolean:
                *(base + k.offset) = Arg_GetBool(&v, 0) ? 1 : 0;
                break;
            }
        }
        RValue_Free(&v);
    }
}

void Font_GetEffectParams(const FontEffects& effects, RValue* result) {
    RValue_SetObject(result, ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct));
    Struct_Init(result);
    const auto* base = reinterpret_cast<const uint8_t*>(&effects);
    // Writes the full set of keys, colours under the "Colour" spelling alone. The struct can be
    // passed back to Font_SetEffects.
    for (const EffectKey& k : kKeys) {
        RValue v;
        switch (k.kind) {
        case kReal:
            v = RValue_Real(*reinterpret_cast<const float*>(base + k.offset));
            break;
        case kColour:
            v = RValue_Real(double(*reinterpret_cast<const uint32_t*>(base + k.offset)));
            break;
        case kBoolean:
            v = RValue_Bool(*(base + k.offset) != 0);
            break;
        }
        // The value is a number or a boolean, with nothing of its own to free.
        Variable_SetByName(result->obj, k.key, &v);
    }
}
