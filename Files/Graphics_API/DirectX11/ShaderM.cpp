#include "Files/Graphics_API/DirectX11/ShaderM.h"

namespace {
int32_t g_committed = -1;
}  // namespace

// The shader table holds nothing yet: there are no Direct3D objects to release or make.
void GR_D3DShader_ReleaseAll() {}
void GR_D3DShader_CreateAllDeviceObjects() {}

int32_t GR_Shader_Committed() { return g_committed; }

int32_t GR_Shader_SelectNone() {
    int32_t previous = g_committed;
    g_committed = -1;
    return previous;
}

void GR_Shader_Select(int32_t shader) { g_committed = shader; }

// No script shader is ever committed yet, so there is no uniform to upload to.
void GR_Shader_UploadMatrices(const Matrix*) {}
