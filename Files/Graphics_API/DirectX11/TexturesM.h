// Back-end textures: the record every texture page, surface and internal target has, made resident on the device
// when first used; the render-target stack; binding to the pixel stages; reading pixels back.
//
// Made here so far: textures from pixels and render targets (colour and depth), the target stack, stage binding and
// pixel read-back. Textures from encoded images, mip levels, pixel and depth writes and region copies are not
// built yet.
#pragma once

#include <cstddef>
#include <cstdint>

#include "os/d3d11/D3D11.h"

// Engine texture format codes.
enum : uint32_t {
    kTexFormat_BC1 = 1,
    kTexFormat_BC1b = 2,
    kTexFormat_BC2 = 3,
    kTexFormat_BC2b = 4,
    kTexFormat_BC3 = 5,
    kTexFormat_RGBA8 = 6,
    kTexFormat_Depth = 8,
    kTexFormat_R16F = 9,
    kTexFormat_R32F = 10,
    kTexFormat_RGBA4 = 11,
    kTexFormat_R8 = 12,
    kTexFormat_RG8 = 13,
    kTexFormat_RGBA16F = 14,
    kTexFormat_RGBA32F = 15,
    kTexFormat_BC7 = 16,
};

// Create flags of GR_Texture_CreateD3D.
enum : uint32_t {
    kTexCreate_RenderTarget = 2,
    kTexCreate_DepthStencil = 4,
    kTexCreate_MarkMips = 32,
    kTexCreate_Keep = 64,
};

// D3DTexture flags.
enum : uint32_t {
    kTexFlag_NoPremultiply = 0x2,
    kTexFlag_MarkedForMips = 0x10,
    kTexFlag_HasMips = 0x20,
    kTexFlag_Resident = 0x80,
    kTexFlag_Keep = 0x100,
    kTexFlag_DepthStencil = 0x200,
    kTexFlag_ExplicitMips = 0x400,
    kTexFlag_RenderTarget = 0x800,  // made as a render target (no pixel store)
};

// Flags of the Direct3D objects block.
enum : uint32_t {
    kD3DFlag_NeedsResolve = 0x1,
    kD3DFlag_Multisampled = 0x2,
    kD3DFlag_MipsGenerable = 0x4,
    kD3DFlag_MipsUploaded = 0x8,
};

struct D3DTextureObjects {
    ID3D11Texture2D* texture = nullptr;
    ID3D11ShaderResourceView* shaderView = nullptr;
    ID3D11Texture2D* multisampled = nullptr;
    ID3D11RenderTargetView* renderTargetView = nullptr;
    ID3D11DepthStencilView* depthStencilView = nullptr;
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    uint32_t flags = 0;
};

struct D3DTexture {
    uint32_t format = 0;
    int32_t width = 0, height = 0;
    int32_t mipLevels = 0;
    int32_t textureId = -1;
    int32_t multisampleCount = 1;
    uint32_t flags = 0;
    D3DTextureObjects* d3d = nullptr;
    uint8_t* pixels = nullptr;  // owned pixel store; none for render targets and depth textures
    size_t pixelBytes = 0;
    D3DTexture* next = nullptr;  // every texture, newest first
};

constexpr int32_t kTargetSlots = 4;
constexpr int32_t kTargetStackSize = 9;

struct GR_TargetEntry {
    D3DTexture* colour[kTargetSlots];
    D3DTexture* depth;
};

// The newest texture; the rest follow through next.
D3DTexture* GR_Texture_First();

// The DXGI format and bytes per pixel of an engine format code (format 0 and 1 byte for unknown codes).
DXGI_FORMAT GR_Texture_DXGIFormat(uint32_t code);
uint32_t GR_Texture_BytesPerPixel(uint32_t code);

D3DTexture* GR_Texture_CreateD3D(int32_t width, int32_t height, int32_t mipLevels, uint32_t createFlags,
                                 uint32_t format);
// A texture holding a copy of the pixels (size bytes; rows of width x bytes per pixel).
D3DTexture* GR_Texture_CreateFromPixels(const void* pixels, size_t size, int32_t width, int32_t height,
                                        uint32_t format);
// Makes the texture resident (pixels or none: its own pixel store). False when it could not be made.
bool SetupD3DTexture(D3DTexture* texture, int32_t mipMode, const void* pixels, int32_t width, int32_t height);
// Makes it resident when it is not, and resolves it when asked and its multisampled texture was drawn to.
void GR_Texture_Prepare(D3DTexture* texture, bool resolve, int32_t mipMode);
void GR_Texture_MakeResident(D3DTexture* texture);
void GR_Texture_Flush(D3DTexture* texture);
void GR_Texture_Evict(D3DTexture* texture);
void GR_Texture_Free(D3DTexture* texture);
// Binds a texture (none: the default stage texture) for the pixel shader at stage 0 to 7.
void GR_Texture_SetStage(int32_t stage, D3DTexture* texture, bool force);
// The texture recorded at a stage, and whether one is.
D3DTexture* GR_Texture_GetStage(int32_t stage);
bool GR_Texture_StageBound(int32_t stage);
// Forgets the stage records of every stage (the next bind binds again).
void GR_Texture_ForgetStages();

// The target stack: entry 0 holds the frame target at every scene begin; surfaces push above it.
GR_TargetEntry& GR_Target_Top();
int32_t GR_Target_TopIndex();
bool GR_Target_Push();
bool GR_Target_Set(int32_t slot, D3DTexture* colour, D3DTexture* depth);
// Lowers the top index (never below 0) and binds.
void GR_Target_Pop();
// Empties every entry and puts the top back to 0.
void GR_Target_Reset();
void GR_D3D_BindTargets();

// A new block of width x height x bytes per pixel (the caller frees it with delete[]), or none; pixels outside the
// texture stay 0.
uint8_t* GR_Texture_ReadPixels(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
