#pragma once
// Built-in registrars of the graphics back end: "3D.." (matrices, gpu_* state, lights and flushes), the surface
// built-ins of "Graphic..", vertex buffers, shaders and vertex formats.
#include <cstdint>

// One entry of the "3D.." group: its script name and the count the function table records (-1: any).
struct Entry3D {
    const char* name;
    int32_t argCount;
};
// The "3D.." group in its registration order. Names that share a built-in are aliases.
constexpr int32_t k3DOrderCount = 127;
extern const Entry3D k3DOrder[k3DOrderCount];

void Init3DFunctions();
void InitSurfaceFunctions();
void InitVertexFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
