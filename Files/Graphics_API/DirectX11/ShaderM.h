// Back-end shaders of the game's shader programs, and which one the batch draws with.
//
// Not built yet: no game shader program is made into a back-end shader, so the table stays empty and no script
// shader is ever committed; what the device layer and the state half call of it does nothing.
#pragma once

#include <cstdint>

struct Matrix;

// Releases the Direct3D objects of every back-end shader, and makes them again (device loss).
void GR_D3DShader_ReleaseAll();
void GR_D3DShader_CreateAllDeviceObjects();
// The committed script shader's back-end index (-1 for none). SelectNone puts none in its place and returns
// what was committed, for Select to put back.
int32_t GR_Shader_Committed();
int32_t GR_Shader_SelectNone();
void GR_Shader_Select(int32_t shader);
// Uploads the five transforms to the committed script shader's matrix uniform.
void GR_Shader_UploadMatrices(const Matrix* block);
