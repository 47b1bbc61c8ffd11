// DXGI in the shape the graphics back end calls it: formats, result codes, interface identifiers, the adapter,
// its outputs, the factory and the swap chain of a window.
//
//   IDXGIDevice* dxgi;  device->QueryInterface(IID_IDXGIDevice, (void**)&dxgi);
//   IDXGIAdapter* adapter;  dxgi->GetAdapter(&adapter);
//   IDXGIFactory* factory;  adapter->GetParent(IID_IDXGIFactory, (void**)&factory);
//   factory->CreateSwapChain(device, &desc, &swapChain);
//   swapChain->Present(1, 0);
//
// A swap chain keeps one back buffer (buffer 0) whose rows are stored top row first like every texture of this
// layer; Present copies it into the window. A swap chain without a window that can show it (no display, the
// offscreen video driver, a window made without OpenGL) keeps its buffer and presents nowhere.
#pragma once

#include <cstdint>

#include "os/combase/Unknwn.h"
#include "os/user32/WinUser.h"

constexpr HRESULT DXGI_STATUS_OCCLUDED = HRESULT(0x087A0001u);
constexpr HRESULT DXGI_ERROR_INVALID_CALL = HRESULT(0x887A0001u);
constexpr HRESULT DXGI_ERROR_NOT_FOUND = HRESULT(0x887A0002u);
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = HRESULT(0x887A0004u);
constexpr HRESULT DXGI_ERROR_DEVICE_REMOVED = HRESULT(0x887A0005u);
constexpr HRESULT DXGI_ERROR_DEVICE_HUNG = HRESULT(0x887A0006u);
constexpr HRESULT DXGI_ERROR_DEVICE_RESET = HRESULT(0x887A0007u);
constexpr HRESULT DXGI_ERROR_DRIVER_INTERNAL_ERROR = HRESULT(0x887A0020u);
constexpr HRESULT DXGI_ERROR_NOT_CURRENTLY_AVAILABLE = HRESULT(0x887A0022u);

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

extern const IID IID_IDXGIObject;
extern const IID IID_IDXGIDevice;
extern const IID IID_IDXGIAdapter;
extern const IID IID_IDXGIFactory;
extern const IID IID_IDXGIOutput;
extern const IID IID_IDXGISwapChain;

enum DXGI_FORMAT : uint32_t {
    DXGI_FORMAT_UNKNOWN = 0,
    DXGI_FORMAT_R32G32B32A32_FLOAT = 2,
    DXGI_FORMAT_R32G32B32_FLOAT = 6,
    DXGI_FORMAT_R16G16B16A16_FLOAT = 10,
    DXGI_FORMAT_R32G32_FLOAT = 16,
    DXGI_FORMAT_R8G8B8A8_TYPELESS = 27,
    DXGI_FORMAT_R8G8B8A8_UNORM = 28,
    DXGI_FORMAT_R8G8B8A8_UINT = 30,
    DXGI_FORMAT_R32_FLOAT = 41,
    DXGI_FORMAT_R24G8_TYPELESS = 44,
    DXGI_FORMAT_D24_UNORM_S8_UINT = 45,
    DXGI_FORMAT_R24_UNORM_X8_TYPELESS = 46,
    DXGI_FORMAT_R8G8_UNORM = 49,
    DXGI_FORMAT_R16_FLOAT = 54,
    DXGI_FORMAT_R8_UNORM = 61,
    DXGI_FORMAT_BC1_UNORM = 71,
    DXGI_FORMAT_BC2_UNORM = 74,
    DXGI_FORMAT_BC3_UNORM = 77,
    DXGI_FORMAT_B8G8R8A8_UNORM = 87,
    DXGI_FORMAT_BC7_UNORM = 98,
    DXGI_FORMAT_B4G4R4A4_UNORM = 115,
    // Blocks of 16 bytes, each over a footprint of 4 x 4 to 12 x 12 texels.
    DXGI_FORMAT_BLOCK_4X4_UNORM = 134,
    DXGI_FORMAT_BLOCK_5X4_UNORM = 138,
    DXGI_FORMAT_BLOCK_5X5_UNORM = 142,
    DXGI_FORMAT_BLOCK_6X5_UNORM = 146,
    DXGI_FORMAT_BLOCK_6X6_UNORM = 150,
    DXGI_FORMAT_BLOCK_8X5_UNORM = 154,
    DXGI_FORMAT_BLOCK_8X6_UNORM = 158,
    DXGI_FORMAT_BLOCK_8X8_UNORM = 162,
    DXGI_FORMAT_BLOCK_10X5_UNORM = 166,
    DXGI_FORMAT_BLOCK_10X6_UNORM = 170,
    DXGI_FORMAT_BLOCK_10X8_UNORM = 174,
    DXGI_FORMAT_BLOCK_10X10_UNORM = 178,
    DXGI_FORMAT_BLOCK_12X10_UNORM = 182,
    DXGI_FORMAT_BLOCK_12X12_UNORM = 186,
};

struct DXGI_SAMPLE_DESC {
    UINT Count;
    UINT Quality;
};

struct DXGI_RATIONAL {
    UINT Numerator;
    UINT Denominator;
};

enum DXGI_MODE_SCANLINE_ORDER : uint32_t { DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED = 0 };
enum DXGI_MODE_SCALING : uint32_t { DXGI_MODE_SCALING_UNSPECIFIED = 0 };
enum DXGI_MODE_ROTATION : uint32_t { DXGI_MODE_ROTATION_UNSPECIFIED = 0, DXGI_MODE_ROTATION_IDENTITY = 1 };

struct DXGI_MODE_DESC {
    UINT Width;
    UINT Height;
    DXGI_RATIONAL RefreshRate;
    DXGI_FORMAT Format;
    DXGI_MODE_SCANLINE_ORDER ScanlineOrdering;
    DXGI_MODE_SCALING Scaling;
};

enum : UINT {
    DXGI_USAGE_SHADER_INPUT = 0x10,
    DXGI_USAGE_RENDER_TARGET_OUTPUT = 0x20,
};

enum DXGI_SWAP_EFFECT : uint32_t {
    DXGI_SWAP_EFFECT_DISCARD = 0,
    DXGI_SWAP_EFFECT_SEQUENTIAL = 1,
    DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL = 3,
    DXGI_SWAP_EFFECT_FLIP_DISCARD = 4,
};

enum : UINT {
    DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH = 2,
    DXGI_MWA_NO_WINDOW_CHANGES = 1,
    DXGI_MWA_NO_ALT_ENTER = 2,
    DXGI_MWA_NO_PRINT_SCREEN = 4,
};

struct DXGI_SWAP_CHAIN_DESC {
    DXGI_MODE_DESC BufferDesc;
    DXGI_SAMPLE_DESC SampleDesc;
    UINT BufferUsage;
    UINT BufferCount;
    HWND OutputWindow;
    BOOL Windowed;
    DXGI_SWAP_EFFECT SwapEffect;
    UINT Flags;
};

struct LUID {
    uint32_t LowPart;
    int32_t HighPart;
};

struct DXGI_ADAPTER_DESC {
    char16_t Description[128];
    UINT VendorId;
    UINT DeviceId;
    UINT SubSysId;
    UINT Revision;
    uint64_t DedicatedVideoMemory;
    uint64_t DedicatedSystemMemory;
    uint64_t SharedSystemMemory;
    LUID AdapterLuid;
};

struct DXGI_OUTPUT_DESC {
    char16_t DeviceName[32];
    RECT DesktopCoordinates;
    BOOL AttachedToDesktop;
    DXGI_MODE_ROTATION Rotation;
    HMONITOR Monitor;
};

struct IDXGIObject : IUnknown {
    virtual HRESULT GetParent(REFIID riid, void** parent) = 0;
};

// A display attached to the adapter. WaitForVBlank returns at the display's next vertical blank, which this
// platform gives no event for: the blanks are taken at whole multiples of the display mode's refresh period on
// the monotonic clock (60 Hz when the mode reports none).
struct IDXGIOutput : IDXGIObject {
    virtual HRESULT GetDesc(DXGI_OUTPUT_DESC* desc) = 0;
    virtual HRESULT WaitForVBlank() = 0;
};

struct IDXGIAdapter : IDXGIObject {
    // Output 0 is the display of the desktop; without a display every index gives DXGI_ERROR_NOT_FOUND.
    virtual HRESULT EnumOutputs(UINT output, IDXGIOutput** out) = 0;
    virtual HRESULT GetDesc(DXGI_ADAPTER_DESC* desc) = 0;
};

struct IDXGIDevice : IDXGIObject {
    virtual HRESULT GetAdapter(IDXGIAdapter** adapter) = 0;
};

struct IDXGISwapChain : IDXGIObject {
    // SyncInterval 0 presents at once, 1 to 4 after that many vertical blanks (as far as the window system
    // offers it); above 4 gives DXGI_ERROR_INVALID_CALL.
    virtual HRESULT Present(UINT syncInterval, UINT flags) = 0;
    virtual HRESULT GetBuffer(UINT buffer, REFIID riid, void** surface) = 0;
    virtual HRESULT SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) = 0;
    virtual HRESULT GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) = 0;
    virtual HRESULT GetDesc(DXGI_SWAP_CHAIN_DESC* desc) = 0;
    // Refused with DXGI_ERROR_INVALID_CALL while anything still holds the back buffer (a view of it included).
    virtual HRESULT ResizeBuffers(UINT bufferCount, UINT width, UINT height, DXGI_FORMAT format, UINT flags) = 0;
    virtual HRESULT GetContainingOutput(IDXGIOutput** output) = 0;
};

struct IDXGIFactory : IDXGIObject {
    virtual HRESULT MakeWindowAssociation(HWND window, UINT flags) = 0;
    // device is the ID3D11Device the buffers belong to. A swap chain asked for fullscreen that cannot have it
    // is made windowed and the result is DXGI_STATUS_OCCLUDED.
    virtual HRESULT CreateSwapChain(IUnknown* device, DXGI_SWAP_CHAIN_DESC* desc, IDXGISwapChain** swapChain) = 0;
};
