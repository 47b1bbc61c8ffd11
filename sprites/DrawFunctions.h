#pragma once
// Registrars of the drawing built-ins of the "Graphic.." group, each adding its entries in registration order:
// colour and draw state, primitives, sprite drawing.
#include <cstdint>

struct RValue;
class CInstance;

void Colour_RegisterBuiltins();
void Primitive_RegisterBuiltins();

// draw_path's reach to the paths, which live in a folder that calls the sprites: draws path index at (x, y), or
// where its points lie when absolute; false when the index names no path. The game fills it at start-up.
extern bool (*g_DrawPathHook)(int32_t path, float x, float y, bool absolute);
void SpriteDraw_RegisterBuiltins();

// The instance whose skeleton animation state a skeleton sprite uses while it is drawn; null when none.
extern CInstance* g_CurrentSkeletonInstance;
