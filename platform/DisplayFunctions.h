#pragma once
// The GUI size and application-surface built-ins of the misc group, and where the application surface lies in
// the back buffer.
#include <cstdint>

#include "script/Function.h"

// {x1, y1, x2, y2} of the application surface drawn into the back buffer: the whole back buffer, or with the
// game's keep-aspect setting the centred part of the surface's shape (its edges rounded to nearest, ties to even).
void Display_GetApplicationPosition(int32_t out[4]);

BuiltinFunction F_DisplaySetGuiSize, F_DisplaySetGuiMaximise, F_DisplayGetGuiWidth, F_DisplayGetGuiHeight,
    F_ApplicationSurfaceDrawEnable, F_ApplicationSurfaceEnable, F_ApplicationSurfaceIsEnabled,
    F_ApplicationGetPosition;
