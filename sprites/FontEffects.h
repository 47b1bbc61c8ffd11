#pragma once
// Effects of signed-distance-field fonts (a thicker or thinner core, glow, outline and a soft drop shadow) and the
// three SDF shaders of the game data that draw them: found by name once the game data is read, made current with
// their uniforms and linear sampling around each drawing pass.
//
//   CFont::BeginDraw(false, nullptr);   // one pass with the current font's own effects
//   ... the lines ...
//   CFont::EndDraw();
#include <cstdint>

struct RValue;
class CFont;

struct FontEffects {
    uint8_t enabled = 0;
    float thickness = 0;
    uint32_t coreColour = 0xFFFFFFFFu;
    float coreAlpha = 1.0f;
    uint8_t glowEnable = 0;
    float glowStart = 0, glowEnd = 32.0f;
    uint32_t glowColour = 0xFFFFFFFFu;
    float glowAlpha = 1.0f;
    uint8_t outlineEnable = 0;
    float outlineDistance = 1.0f;
    uint32_t outlineColour = 0xFFFFFFFFu;
    float outlineAlpha = 1.0f;
    uint8_t dropShadowEnable = 0;
    float dropShadowSoftness = 0, dropShadowOffsetX = 0, dropShadowOffsetY = 0;
    uint32_t dropShadowColour = 0xFF000000u;
    float dropShadowAlpha = 1.0f;
};

// Looks the SDF shaders and their uniforms up in the shader table (after the game data is read).
void Font_InitSDFShaders();
// Forgets the shaders (the game data is going away).
void Font_ResetSDFShaders();
// Prepares one pass of SDF drawing with the current font; null effects mean the font's own.
void Font_BeginDraw(bool shadowPass, const FontEffects* effects);
void Font_EndDraw();
// The SDF threshold of a distance for the spread and thickness: 1 - ((thickness + d) / (2 spread) + 0.5), clamped.
float Font_SDFThreshold(float thickness, float distance, int32_t spread);
// Copies the keys present in a script struct into the effects (clamped as scripts may give them).
void Font_SetEffects(FontEffects* effects, RValue* params);
// A new struct of the 18 effect keys.
void Font_GetEffectParams(const FontEffects& effects, RValue* result);

// The uniform values of a pass, as BeginDraw uploads them (kept for tests).
struct FontSDFUniforms {
    int32_t shader = -1; // 0 plain, 1 effect, 2 blur, -1 none
    float distUV[2] = {};
    float drawGlow = 0, glowMinMax[2] = {}, glowColour[4] = {};
    float drawOutline = 0, outlineThreshold = 0, outlineColour[4] = {};
    float coreThreshold = 0, coreColour[4] = {};
    float blurMinMax[2] = {}, blurColour[4] = {};
};
// Computes the uniforms of a pass for a font with the given texture size.
FontSDFUniforms Font_ComputeSDFUniforms(const CFont* font, const FontEffects& e, bool shadowPass, int32_t width,
                                        int32_t height);
