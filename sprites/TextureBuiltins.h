#pragma once
// The texture and texture-coordinate built-ins (sprite_get_texture, sprite_get_uvs, texture_get_*,
// texture_preload, texture_set_priority, texture_global_scale).
#include <cstdint>

struct TPE;

// The eight texture coordinates of an entry on its page (left, top, right, bottom, x and y offset, width and
// height ratios); [0, 0, 1, 1, 0, 0, 1, 1] without an entry or its page.
void Texture_GetUVs(const TPE* entry, double out[8]);

void InitTextureFunctions();
