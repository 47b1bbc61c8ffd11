// Draw submission: the one pending batch every immediate-mode draw reserves its vertices in, the draw routine, and
// the built-in shader pairs with their constants.
//
//   float* v = (float*)GR_Batch_Alloc(kPrimitive_TriangleStrip, nullptr, 16, 4);  // {x, y, z, colour} x 4
//   ... fill the 64 bytes ...
//   GR_Batch_Flush();                                                           // draws, then applies the states
//
// Built here so far: the batch over the built-in layouts of 16 and 24 bytes (and 36, drawn with the normal pair)
// with one dynamic vertex buffer rewritten at every flush, and the colour, textured and normal pairs with fog and
// the alpha test. The ring of vertex buffers, fans, vertex formats, script shaders and lighting are not built yet.
#pragma once

#include <cstdint>

struct D3DTexture;
struct ID3D11Buffer;

enum : int32_t {
    kPrimitive_None = -1,
    kPrimitive_PointList = 1,
    kPrimitive_LineList = 2,
    kPrimitive_LineStrip = 3,
    kPrimitive_TriangleList = 4,
    kPrimitive_TriangleStrip = 5,
    kPrimitive_TriangleFan = 6,
};

struct GR_BatchStats {
    int64_t drawCalls = 0;  // draw calls since the counter was reset
    int64_t requests = 0;
    int64_t frameVertices = 0;
    int64_t largestFrameVertices = 0;
    uint64_t frame = 0;     // raised at every scene end
};
extern GR_BatchStats g_BatchStats;

// Room for count vertices of the layout word (16, 24 or 36 bytes), drawn as type with the texture (or none);
// valid until the next request or flush.
void* GR_Batch_Alloc(int32_t type, D3DTexture* texture, uint32_t format, int32_t count);
// Draws what is pending, then applies the render-state manager's dirty states.
void GR_Batch_Flush();
// Issues one draw of count vertices at byte offset of the buffer with the layout word's built-in pair.
void GR_Batch_Draw(int32_t type, int32_t count, int32_t offset, uint32_t format, ID3D11Buffer* buffer);
// The texture stage the batch binds its texture to (0 unless a shader says otherwise).
void GR_Batch_SetTextureStage(int32_t stage);
// Forgets a texture that is going away as the batch's texture.
void GR_Batch_ForgetTexture(D3DTexture* texture);
// Drops the pending batch without drawing it (scene end).
void GR_Batch_Clear();
// Releases the vertex buffer and the built-in shaders and layouts.
void GR_Batch_Release();

void GR_D3D_CreateBuiltinShaders();
// Uploads the constant buffers of the dirty groups for a draw with a built-in pair.
void GR_BuiltinConstants_Upload(uint32_t dirty);
