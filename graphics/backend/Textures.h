// Back-end textures: the record every texture page, surface and internal target has, made resident on the device
// when first used (from its pixel store or its encoded source image, with mip levels made on the CPU); the
// render-target stack; binding to the pixel stages; reading pixels back. Pixel and depth writes and region copies
// are PixelTransfer.h.
//
//   D3DTexture* t = GR_Texture_CreateFromImage(png, size, &info, true);  // a record only: nothing decoded yet
//   GR_Texture_SetStage(0, t, false);                                    // decoded, uploaded and bound
//   GR_Texture_Flush(t);                                                 // off the device; the source stays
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
    // Texture blocks, one code per footprint from 4 x 4 to 12 x 12 texels (TextureBlock.h).
    kTexFormat_FootprintFirst = 20,
    kTexFormat_FootprintLast = 33,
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
    kTexFlag_OwnsSource = 0x1000,   // the source image is the texture's (freed with it); else it lies in the game
                                    // data or the built-in image table
};

// Mip modes of SetupD3DTexture and GR_Texture_Prepare: none, always, only for textures marked for mip-mapping.
enum : int32_t {
    kMipMode_None = 0,
    kMipMode_All = 1,
    kMipMode_Marked = 2,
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
    const uint8_t* source = nullptr;  // the encoded image the texture is made from, or none
    size_t sourceSize = 0;
    D3DTexture* next = nullptr;  // every texture, newest first
};

// What GR_Texture_CreateFromImage learns from an image's header.
struct GR_ImageInfo {
    int32_t width = 0, height = 0;
    int32_t bitsPerPixel = 0;  // 32 for format 6, else 16
    int32_t mipCount = 0;
    uint32_t format = 0;
};

// What the back end asks of the graphics layer above it (filled when graphics start; an entry left null does
// nothing): image decoding, the texture table's groups, run-time errors, and the quad and culling switch of the
// region copy.
struct GR_TextureHooks {
    // Width and height from the header of a PNG, GIF or JPEG image; false when they cannot be read.
    bool (*imageSize)(const void* data, size_t size, int32_t* width, int32_t* height);
    // A PNG, own-format, GIF or JPEG image decoded to 8-bit RGBA (a memory-manager block the caller frees).
    uint8_t* (*decodeImage)(const void* data, size_t size, int32_t* width, int32_t* height);
    // The name of the texture group of a texture id, null when it is in none; the group's state recomputed
    // after a residency change of one of its textures.
    const char* (*groupName)(int32_t textureId);
    void (*groupChanged)(int32_t textureId);
    // The applied mip-enable sampler state of a stage (the mip mode of a bind).
    int32_t (*stageMipMode)(int32_t stage);
    // A run-time error for the script that made the call.
    void (*runtimeError)(const char* text);
    // One textured quad (corners top-left, top-right, bottom-right, bottom-left as x, y pairs; colours per
    // corner) into the batch, and the sprite-culling switch.
    void (*drawTexturedQuad)(D3DTexture* texture, const float corners[8], float uLeft, float vTop, float uRight,
                             float vBottom, const uint32_t colours[4]);
    void (*setSpriteCulling)(bool on);
};
extern GR_TextureHooks g_TextureHooks;

// texture_debug_messages: above 0 residency changes of textures in a group are printed, above 1 also of the rest.
extern int32_t g_TextureDebugLevel;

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
// A texture holding a copy of the pixels (size bytes; rows of width x bytes per pixel), through
// Graphics::CopySurface; the info gets its size and format when given.
D3DTexture* GR_Texture_CreateFromPixels(const void* pixels, size_t size, int32_t width, int32_t height,
                                        uint32_t format, GR_ImageInfo* info = nullptr);
// A lazy texture from an encoded image ("RAW ", PNG, "fioq"/"2zoq", GIF, JPEG, "DDS ", texture block): only the
// header is read; the data are kept, not copied. None for data of another kind, for a texture block whose header
// is malformed (what was wrong on the debug console) and for one the device has no format for (said once). An
// image whose size cannot be read gives a 1 x 1 record of format 0 ("an error occured" on the debug console).
D3DTexture* GR_Texture_CreateFromImage(const void* data, size_t size, GR_ImageInfo* info, bool premultiply);
// Makes the texture resident: from the pixels given (width x height), else from its source image or its pixel
// store. False when it could not be made (it then stays not resident).
bool SetupD3DTexture(D3DTexture* texture, int32_t mipMode, const void* pixels, int32_t width, int32_t height);
// Makes it resident (again when the mip mode asks for other levels), and resolves it when asked and its
// multisampled texture was drawn to. Pixels given are uploaded in place of the texture's own.
void GR_Texture_Prepare(D3DTexture* texture, bool resolve, int32_t mipMode, const void* pixels = nullptr,
                        int32_t width = 0, int32_t height = 0);
// The number of levels SetupD3DTexture makes for a texture of that size in a mip mode.
int32_t GR_Texture_MipLevels(const D3DTexture* texture, int32_t mipMode, int32_t width, int32_t height);
void GR_Texture_MakeResident(D3DTexture* texture);
void GR_Texture_Flush(D3DTexture* texture);
void GR_Texture_Evict(D3DTexture* texture);
// Destroys the texture; false (and the run-time error raised) while it is a colour target of the target stack.
bool GR_Texture_Free(D3DTexture* texture);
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
// texture stay 0. Block-compressed textures are read decoded, 4 bytes per pixel (red, green, blue, alpha).
uint8_t* GR_Texture_ReadPixels(D3DTexture* texture, int32_t x, int32_t y, int32_t width, int32_t height);
// The same read of a rectangle of a Direct3D texture of the format (bpp bytes per pixel) and size: the texels as
// they are stored, through a staging copy.
uint8_t* GR_D3D_ReadTexture(ID3D11Texture2D* texture, DXGI_FORMAT format, uint32_t bpp, int32_t textureWidth,
                            int32_t textureHeight, int32_t x, int32_t y, int32_t width, int32_t height);
