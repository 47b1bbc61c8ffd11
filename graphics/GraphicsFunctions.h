#pragma once
// Built-in registrars of the graphics back end: "3D..", vertex buffers, shaders and vertex formats.

void Init3DFunctions();
void InitVertexFunctions();
void InitShaderFunctions();
void InitVertexFormatFunctions();
