// The lighting built-ins (ambient colour, eight directional or point lights, the lighting switch) and the two
// flushes: draw_flush submits the pending batch, draw_texture_flush also takes every texture that can be made again
// off the device.
#include <cmath>
#include <cstdint>

#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/Builtins3D.h"
#include "graphics/Lights.h"
#include "graphics/RenderStateManager.h"
#include "graphics/TextureHost.h"
#include "script/Error.h"
#include "script/RValue.h"
#include "script/ScriptArray.h"

LightState g_LightState;

namespace {

#define LIGHT_BUILTIN(name)                                                                                            \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int32_t argc,                  \
              [[maybe_unused]] RValue* args)

constexpr float kByteToUnit = 0.003921569f;
constexpr int32_t kNoticeKind_Graphics = 4;

// These built-ins read a fixed number of arguments; other counts are refused before any is read.
bool CountIs(int32_t argc, int32_t expected, const char* name) {
    if (argc == expected)
        return true;
    Error_Raise("%s() - wrong number of arguments (takes %d)", name, expected);
    return false;
}

bool LightIndex(RValue* args, int32_t* index) {
    *index = Arg_GetInt32(args, 0);
    if (*index >= 0 && *index < kLightCount)
        return true;
    Error_Raise("Light index out of range - must be between 0 and 7 (inclusive)");
    return false;
}

void ColourToUnits(uint32_t colour, float out[4]) {
    for (int32_t i = 0; i < 4; ++i)
        out[i] = float((colour >> (8 * i)) & 0xFF) * kByteToUnit;
}

LIGHT_BUILTIN(F_DrawSetLighting) {
    if (!CountIs(argc, 1, "draw_set_lighting"))
        return;
    const bool on = Arg_GetBool(args, 0);
    g_LightState.lighting = on ? 1 : 0;
    RenderStateManager::SetRenderState(kRS_Lighting, on ? 1 : 0);
}

LIGHT_BUILTIN(F_DrawGetLighting) {
    result = RValue_Real(g_LightState.lighting ? 1 : 0);
}

LIGHT_BUILTIN(F_DrawLightDefineAmbient) {
    if (!CountIs(argc, 1, "draw_light_define_ambient"))
        return;
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 0));
    g_LightState.ambient = colour;
    GR_D3D_SetAmbientLight(colour | 0xFF000000u);
}

LIGHT_BUILTIN(F_DrawLightDefineDirection) {
    if (!CountIs(argc, 5, "draw_light_define_direction"))
        return;
    int32_t index;
    if (!LightIndex(args, &index))
        return;
    const float dx = Arg_GetFloat(args, 1), dy = Arg_GetFloat(args, 2), dz = Arg_GetFloat(args, 3);
    // A zero direction gives non-finite components; it is stored as computed.
    const float length = std::sqrt(dx * dx + dy * dy + dz * dz);
    const float n[3] = {dx / length, dy / length, dz / length};
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 4)) | 0xFF000000u;
    LightRecord& l = g_LightState.lights[index];
    l.type = kLight_Directional;
    for (int32_t i = 0; i < 4; ++i)
        l.position[i] = 0;
    l.direction[0] = -n[0];
    l.direction[1] = -n[1];
    l.direction[2] = -n[2];
    l.direction[3] = 1.0f;
    ColourToUnits(colour, l.colour);
    GR_D3D_SetLight(index, kLight_Directional, n[0], n[1], n[2], 0, colour);
}

LIGHT_BUILTIN(F_DrawLightDefinePoint) {
    if (!CountIs(argc, 6, "draw_light_define_point"))
        return;
    int32_t index;
    if (!LightIndex(args, &index))
        return;
    const float x = Arg_GetFloat(args, 1), y = Arg_GetFloat(args, 2), z = Arg_GetFloat(args, 3);
    const float range = Arg_GetFloat(args, 4);
    const uint32_t colour = uint32_t(Arg_GetInt32(args, 5)) | 0xFF000000u;
    LightRecord& l = g_LightState.lights[index];
    l.type = kLight_Point;
    for (int32_t i = 0; i < 4; ++i)
        l.direction[i] = 0;
    l.position[0] = x;
    l.position[1] = y;
    l.position[2] = z;
    l.position[3] = range;
    ColourToUnits(colour, l.colour);
    GR_D3D_SetLight(index, kLight_Point, x, y, z, range, colour);
}

LIGHT_BUILTIN(F_DrawLightEnable) {
    if (!CountIs(argc, 2, "draw_light_enable"))
        return;
    int32_t index;
    if (!LightIndex(args, &index))
        return;
    const bool on = Arg_GetBool(args, 1);
    g_LightState.lights[index].enabled = on ? 1.0f : 0.0f;
    GR_D3D_EnableLight(index, on);
}

LIGHT_BUILTIN(F_DrawLightGetAmbient) {
    result = RValue_Real(double(g_LightState.ambient));
}

LIGHT_BUILTIN(F_DrawLightGet) {
    if (argc != 1) {
        Error_Raise("draw_light_get() - wrong number of arguments - should take light index");
        return;
    }
    const int32_t index = Arg_GetInt32(args, 0);
    if (index < 0 || index >= kLightCount) {
        Error_Raise("draw_light_get() - light index out of range");
        return;
    }
    const LightRecord& l = g_LightState.lights[index];
    double v[7] = {l.enabled, double(l.type), 0, 0, 0, 0, 0};
    if (l.type == kLight_Directional) {
        for (int32_t i = 0; i < 3; ++i)
            v[2 + i] = -l.direction[i];
        v[5] = 1;
    } else {
        for (int32_t i = 0; i < 4; ++i)
            v[2 + i] = l.position[i];
    }
    uint32_t colour = 0;
    for (int32_t i = 0; i < 4; ++i)
        colour |= (uint32_t(int32_t(l.colour[i] * 255.0f)) & 0xFF) << (8 * i);
    v[6] = double(colour);
    RValue_Free(&result);
    Array_CreateReals(&result, 7, v);
}

LIGHT_BUILTIN(F_DrawFlush) {
    result = RValue_Real(0);
    GR_Batch_Flush();
}

LIGHT_BUILTIN(F_DrawTextureFlush) {
    result = RValue_Real(0);
    GR_Batch_Flush();
    for (D3DTexture* t = GR_Texture_First(); t; t = t->next) {
        if (t->flags & kTexFlag_Keep)
            continue;
        // Render targets and depth textures hold what was drawn into them and nothing to remake them from.
        if (t->flags & (kTexFlag_RenderTarget | kTexFlag_DepthStencil))
            continue;
        if (!t->source && !t->pixels)
            continue;
        GR_Texture_Evict(t);
    }
    if (g_TextureHost.debuggerNotice)
        g_TextureHost.debuggerNotice(kNoticeKind_Graphics, "Flushed all textures");
}

} // namespace

const Builtin3D kLightBuiltins[] = {
    {"draw_texture_flush", F_DrawTextureFlush},
    {"draw_flush", F_DrawFlush},
    {"draw_light_define_ambient", F_DrawLightDefineAmbient},
    {"draw_light_define_direction", F_DrawLightDefineDirection},
    {"draw_light_define_point", F_DrawLightDefinePoint},
    {"draw_light_enable", F_DrawLightEnable},
    {"draw_set_lighting", F_DrawSetLighting},
    {"draw_light_get_ambient", F_DrawLightGetAmbient},
    {"draw_light_get", F_DrawLightGet},
    {"draw_get_lighting", F_DrawGetLighting},
    {nullptr, nullptr},
};
