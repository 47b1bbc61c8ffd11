#pragma once
// Registrars of the drawing built-ins of the "Graphic.." group, each adding its entries in registration order:
// colour and draw state, primitives, sprite drawing.
#include <cstdint>

struct RValue;
class CInstance;

void Colour_RegisterBuiltins();
void Primitive_RegisterBuiltins();
void SpriteDraw_RegisterBuiltins();

// The instance whose skeleton animation state a skeleton sprite uses while it is drawn; null when none.
extern CInstance* g_CurrentSkeletonInstance;
