#pragma once
// Built-in registrars of the graphics back end: "3D.." (matrices, gpu_* state, lights and flushes), the surface
// built-ins of "Graphic..", vertex buffers, shaders and vertex formats.

void Init3DFunctions();
void InitSurfaceFunctions();
void InitVertexFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
