#pragma once
// The texture and texture-coordinate built-ins (sprite_get_texture, sprite_get_uvs, texture_get_*,
// texture_preload, texture_set_priority, texture_global_scale).
#include <cstdint>

struct TPE;

// The eight texture coordinates of an entry on its page (left, top, right, bottom, x and y offset, width and
// height ratios); [0, 0, 1, 1, 0, 0, 1, 1] without an entry or its page.
void Texture_GetUVs(const TPE* entry, double out[8]);

// The group's texture entries; tileset_get_texture and tileset_get_uvs are entered apart, by the layer
// built-ins' registrar in its place among the tilemap built-ins (LayerBuiltinHooks::registerTilesetBuiltins).
void InitTextureFunctions();
void InitTilesetTextureFunctions();
