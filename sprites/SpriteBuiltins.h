#pragma once
// Built-ins of the sprite drawing that are not draw_* calls.
#include <cstdint>

struct RValue;
class CInstance;

// sphere_is_visible(x, y, z, radius): whether the sphere lies inside the current view frustum.
void F_SphereIsVisible(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
