#pragma once
// Built-ins of the sprite drawing that are not draw_* calls.
#include <cstdint>

struct RValue;
class CInstance;

// sphere_is_visible(x, y, z, radius): whether the sphere lies inside the current view frustum.
void F_SphereIsVisible(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// The vector sprites' anti-aliasing built-ins (draw_enable_swf_aa, draw_set_swf_aa_level, draw_get_swf_aa_level
// and the svg forms); the levels are kept within 0 to 1.
void Vector_RegisterBuiltins();
