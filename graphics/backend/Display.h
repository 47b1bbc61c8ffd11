// The Direct3D 11 device, its immediate context and the swap chain of the game window, and what happens once per
// frame at the device level: the scene's begin and end into the frame target, windowed and fullscreen changes,
// resizes, the lost device and shut-down. Presentation and pacing are FramePacing.h.
//
//   GR_D3D_InitDisplay(window, optionFlags);   // device, swap chain, frame target, built-in shaders
//   GR_D3D_BeginScene();                       // the frame target bound, every stage on the default texture
//   ... drawing ...
//   GR_D3D_EndScene();
#pragma once

#include <cstdint>

#include "os/d3d11/D3D11.h"

struct D3DTexture;

extern ID3D11Device* GR_D3D_Device;
extern ID3D11DeviceContext* GR_D3D_Context;
extern IDXGISwapChain* g_SwapChain;

// Option flag bits the device reads.
enum : uint32_t {
    kDisplayOption_Fullscreen = 0x1,
    kDisplayOption_VSync = 0x2,
    kDisplayOption_Interpolate = 0x8,
    kDisplayOption_ViewToWindow = 0x10,
    kDisplayOption_ShowWindowOnce = 0x4000,
};

struct GR_Viewport {
    int32_t x, y, width, height;
};

// The device part's state, one instance.
struct GR_Display {
    D3D_FEATURE_LEVEL featureLevel = D3D_FEATURE_LEVEL(0);
    ID3D11Texture2D* backBuffer = nullptr;
    ID3D11RenderTargetView* backBufferView = nullptr;
    DXGI_ADAPTER_DESC adapterDesc{};
    bool deviceLost = false;
    bool resourcesReady = false;
    bool warpDevice = false;
    // Sizes in pixels: the window's client size W x H (swap chain and frame target), the size last given to the
    // swap chain, the default viewport and view, the output's desktop right and bottom, the windowed size to go
    // back to.
    int32_t windowWidth = 0, windowHeight = 0;
    int32_t swapWidth = 0, swapHeight = 0;
    int32_t displayWidth = 0, displayHeight = 0;
    int32_t outputWidth = 0, outputHeight = 0;
    int32_t storedWidth = -1, storedHeight = -1;
    HWND window = nullptr;
    uint32_t optionFlags = 0;
    bool interpolate = false;
    bool viewToWindow = false;
    int32_t maxTextureSize = 2048;
    uint32_t multisampleMask = 0;   // bits 2, 4, 8, 16: sample counts of colour and depth targets
    uint32_t multisampleCount = 0;  // 0 or one of the mask's counts
    D3DTexture* defaultStageTexture = nullptr;
    D3DTexture* frameTarget = nullptr;
    D3DTexture* frameDepth = nullptr;  // the frame target's depth and stencil buffer
    // While set, the frame target's pixels are this texture's: a one-to-one composite of it over the whole frame
    // target was left undrawn (GR_D3D_DeferComposite), and the copy is made when something first needs it.
    D3DTexture* frameSource = nullptr;
    // While set, the frame target's pixels are all frameClearColour (RGBA): a clear of it alone, left undone until
    // something first needs it.
    bool frameClearPending = false;
    float frameClearColour[4] = {};
    // While set, the frame is finished in the swap chain's back buffer: the composite the frame target stood for
    // was copied there, what is drawn into the frame target goes there, and the present draws nothing more
    // (GR_D3D_FrameIntoWindow). Cleared by the present.
    bool frameInWindow = false;
    // The frame began with a clear of the whole window (the room's), so the frame target holds nothing of the
    // frame before it: only such a frame may be finished in the back buffer, whose pixels the next frame loses.
    bool frameCleared = false;
    // The window shows a frame that was finished in the back buffer, and the frame target, which never got its
    // pixels, holds an older one that is still to be looked at: nothing has replaced its pixels since.
    bool frameBehindWindow = false;
    bool sceneOpen = false;
    bool keepWindowPosition = false;
    bool resizing = false;
    GR_Viewport viewport{0, 0, 0, 0};
    RECT scissor{0, 0, 0, 0};
    int64_t textureBindings = 0;
};
extern GR_Display g_GRDisplay;

// The largest texture side of a feature level.
int32_t GR_MaxTextureSizeForLevel(D3D_FEATURE_LEVEL level);

// Creates device, swap chain and resources; the display size must be set before. Always true.
bool GR_D3D_InitDisplay(HWND window, uint32_t optionFlags);
void GR_D3D_CreateDevice();
void GR_D3D_ResizeSwapChain(HWND window, int32_t width, int32_t height, uint32_t optionFlags);
void GR_D3D_CreateResources();
void GR_D3D_ReleaseResources();
// Frees the frame target and makes it again at the window size.
void GR_D3D_CreateFrameTarget();
void GR_D3D_HandleDeviceLost();
// The pending batch is one quad of the texture over the whole frame target, which it is bound alone to, taking
// texel to pixel one to one with point sampling, in white at full alpha, with blending, culling, depth and stencil
// tests off and the default shader (the caller vouches for the states): then the quad is not drawn, the frame
// target stands for the texture's pixels, and the result is true. Otherwise nothing changes.
bool GR_D3D_DeferComposite(D3DTexture* texture);
// Puts the pixels the frame target stands for into it (nothing when it holds its own, or an older frame than the
// window shows: that frame is what it is drawn over).
void GR_D3D_ResolveFrameTarget();
// What the frame target holds is not looked at before it is cleared whole: the copy or clear it stands for is
// dropped, and no older frame in it is left to be shown.
void GR_D3D_DiscardFrameTarget();
// The frame target stands for pixels it does not hold yet, or holds a frame older than the window shows.
inline bool GR_D3D_FramePending() {
    return g_GRDisplay.frameSource || g_GRDisplay.frameClearPending || g_GRDisplay.frameBehindWindow;
}
// Before the texture is drawn into, cleared, written or freed: the frame target gets the pixels it stands for when
// it or their texture is the one (the frame target needs none while the frame is finished in the back buffer).
inline void GR_D3D_BeforeWrite(const D3DTexture* t) {
    const GR_Display& d = g_GRDisplay;
    if (t && GR_D3D_FramePending() && (t == d.frameSource || (t == d.frameTarget && !d.frameInWindow)))
        GR_D3D_ResolveFrameTarget();
}
// Before a draw into the targets of the top target-stack entry with the committed states. A draw into the frame
// target while it stands for a composite moves the frame into the back buffer (GR_D3D_FrameIntoWindow) when its
// states need no depth or stencil buffer, which the back buffer lacks; a draw there whose states need one brings
// the frame back into the frame target.
void GR_D3D_BeforeDraw();
// The frame target stands for a composite, is bound alone and is about to be drawn into: when the frame began with
// a clear of the whole window, as every frame that draws a room does, the back buffer is written one to one and
// has its size, and no game code can read the window's pixels after the swap (whose back buffer is then undefined)
// nor, when the back buffer keeps no alpha, blend with the frame's alpha, the composite is copied into the back
// buffer, which is bound in the frame target's place until the present, and the result is true. Otherwise nothing
// changes.
bool GR_D3D_FrameIntoWindow();
// The frame target gets the pixels of the frame finished so far in the back buffer and is bound again.
void GR_D3D_FrameOutOfWindow();
// The frame target gets the pixels, a whole frame as GR_D3D_ReadWindow gives it, and holds them itself.
void GR_D3D_TakeFramePixels(const uint8_t* pixels);
// A copy of a rectangle of the frame that is being finished in the back buffer, as GR_Texture_ReadPixels gives it.
uint8_t* GR_D3D_ReadWindow(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_BeginScene();
void GR_D3D_EndScene();
void GR_D3D_ResizeWindow();
void GR_Window_ApplySize();
void GR_SetDisplaySize(int32_t width, int32_t height);
void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_D3D_SetScissor(int32_t x, int32_t y, int32_t width, int32_t height);
void GR_GetMonitorSize(int32_t* width, int32_t* height);
// Reports a failed Direct3D or DXGI call (call written as text, the source file and line); ignored while the
// device is lost.
void GR_D3D_CheckResult(HRESULT hr, const char* call, const char* file, int line);
void GR_D3D_Shutdown();
