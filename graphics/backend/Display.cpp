/*
 * Keeps the Direct3D 11 device, its swap chain and an off-screen frame target in step with the
 * window's size and mode. Start-up creates the device, the swap chain and the resources and then
 * sizes the window; a lost device is torn down and taken through the same creation steps. During a
 * scene, draws go to the frame target, but a full-size copy of a texture can be recorded instead
 * of drawn, and the frame can move into the back buffer while its states allow. The functions
 * share g_GRDisplay and the global device pointers, where null means there is no device to act on.
 */
#include "graphics/backend/Display.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/backend/FramePacing.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/Shaders.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "os/dwmapi/DwmApi.h"
#include "os/user32/User32.h"
#include "core/WrappingInt.h"

// The file name that device failure reports give for this source.
constexpr const char kReportFile[] = "Graphics_DisplayM.cpp";

ID3D11Device* GR_D3D_Device = nullptr;
ID3D11DeviceContext* GR_D3D_Context = nullptr;
IDXGISwapChain* g_SwapChain = nullptr;
GR_Display g_GRDisplay;

namespace {

constexpr uint32_t kDeviceCreateFlags = D3D11_CREATE_DEVICE_BGRA_SUPPORT | D3D11_CREATE_DEVICE_VIDEO_SUPPORT;
constexpr const char* kOccludedMessage =
    "Couldn't set app to fullscreen as it's occluded by something. Will try again later...\n";

// Clearing the caller's pointer makes a second release of the same object do nothing, which the
// shut-down and device-loss paths rely on.
template <class T>
void ReleaseObject(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

// The window record's fields, or stand-ins when the game gave none (a device without a game window, whose size
// limits nothing).
struct Record {
    int32_t width = 16384, height = 16384;
    uint8_t active = 1, fullscreen = 0, exclusive = 0, borderless = 0, noVsync = 0;
    int32_t savedW = -1, savedH = -1, restoreW = -1, restoreH = -1, countdown = 0;
    // The record points at the fields of its own object. A copied Record would still point into
    // the one it was copied from, so the single static instance is used in place.
    GR_WindowRecord r{&width, &height, &active, &fullscreen, &exclusive, &borderless, &noVsync,
                      &savedW, &savedH, &restoreW, &restoreH, &countdown};
};
Record g_standIn;

// The record holds pointers, so a caller that gets it by value still writes to the window's real
// fields. A null width pointer counts as no record.
GR_WindowRecord Window() {
    if (g_GraphicsHooks.windowRecord) {
        GR_WindowRecord r = g_GraphicsHooks.windowRecord();
        if (r.width) return r;
    }
    return g_standIn.r;
}

uint32_t WindowedStyle() { return g_GraphicsHooks.windowedStyle ? g_GraphicsHooks.windowedStyle() : 0u; }
uint32_t FullscreenStyle() { return g_GraphicsHooks.fullscreenStyle ? g_GraphicsHooks.fullscreenStyle() : 0u; }

// A bound view keeps its texture alive, and the context may put off destroying objects. Unbinding
// and then flushing lets go of the back buffer before the swap chain is resized or replaced.
void UnbindTargets() {
    if (!GR_D3D_Context) return;
    GR_D3D_Context->OMSetRenderTargets(0, nullptr, nullptr);
    GR_D3D_Context->Flush();
}

void FreeAllSurfaces() {
    if (g_GraphicsHooks.freeAllSurfaces) g_GraphicsHooks.freeAllSurfaces();
}

void FreeTexture(D3DTexture*& t) {
    if (t) GR_Texture_Free(t);
    t = nullptr;
}

// The monitor rectangle nearest the window, or the screen when there is none. Without a window there is no
// display to ask: the display size stands for it.
RECT MonitorRect(HWND window) {
    if (!window) return RECT{0, 0, g_GRDisplay.displayWidth, g_GRDisplay.displayHeight};
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    HMONITOR m = MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
    if (m && GetMonitorInfoW(m, &info)) return info.rcMonitor;
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Places a client area of w x h centred on the monitor nearest the window, for the style.
void CentreWindow(HWND window, int32_t w, int32_t h, uint32_t style) {
    const RECT m = MonitorRect(window);
    // Adding 1 rounds an odd gap up: on a 1920 wide monitor, widths 800 and 801 both give a left
    // edge of 560.
    const int32_t left = m.left + (m.right - m.left - w + 1) / 2;
    const int32_t top = m.top + (m.bottom - m.top - h + 1) / 2;
    RECT r = {left, top, left + w, top + h};
    // The rectangle grows by the borders of the style, so the client area is what ends up centred.
    AdjustWindowRectEx(&r, style, 0, 0);
    SetWindowPos(window, HWND_NOTOPMOST, r.left, r.top, r.right - r.left, r.bottom - r.top, 0);
}

}  // namespace

int32_t GR_MaxTextureSizeForLevel(D3D_FEATURE_LEVEL level) {
    switch (level) {
        case D3D_FEATURE_LEVEL_9_1: case D3D_FEATURE_LEVEL_9_2: return 2048;
        case D3D_FEATURE_LEVEL_9_3: return 4096;
        case D3D_FEATURE_LEVEL_10_0: case D3D_FEATURE_LEVEL_10_1: return 8192;
        case D3D_FEATURE_LEVEL_11_0: case D3D_FEATURE_LEVEL_11_1: return 16384;
        // An unknown level gets the smallest limit in the table.
        default: return 2048;
    }
}

void GR_D3D_CheckResult(HRESULT hr, const char* call, const char* file, int line) {
    // Once the device is known to be lost, further failures are expected and stay silent until
    // GR_D3D_CreateDevice clears the flag.
    if (SUCCEEDED(hr) || g_GRDisplay.deviceLost) return;
    const char* name = file ? file : "";
    // Keeps what follows the last separator, so "a/b.cpp" is reported as "b.cpp".
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    char text[1024];
    int n = String_Format(text, sizeof text, "Win32 function failed: HRESULT: 0x%x\n\nCall: %s at line %d in file %s",
                          uint32_t(hr), call ? call : "", line, name);
    // The length is used below as the place where the device-lost text is appended, so a negative
    // result must not remain.
    if (n < 0) n = 0;
    if (hr == DXGI_ERROR_DEVICE_REMOVED) {
        g_GRDisplay.deviceLost = true;
        const HRESULT reason = GR_D3D_Device ? GR_D3D_Device->GetDeviceRemovedReason() : hr;
        String_Format(text + n, sizeof text - size_t(n), "\nDevice lost - reason: 0x%x\n", uint32_t(reason));
        // A plain removal goes to the console only. Other reasons, such as a hung device, fall
        // through to the message box.
        if (reason == DXGI_ERROR_DEVICE_REMOVED) {
            g_DebugConsole.Output("%s", text);
            return;
        }
    }
    Error_MessageBox(text);
}

void GR_D3D_CreateDevice() {
    g_GRDisplay.deviceLost = false;
    static const D3D_FEATURE_LEVEL kLevels[] = {D3D_FEATURE_LEVEL_11_1, D3D_FEATURE_LEVEL_11_0, D3D_FEATURE_LEVEL_10_1,
                                                D3D_FEATURE_LEVEL_10_0, D3D_FEATURE_LEVEL_9_3,  D3D_FEATURE_LEVEL_9_2,
                                                D3D_FEATURE_LEVEL_9_1};
    HRESULT hr = E_FAIL;
    // The hardware driver is tried first; WARP, the software rasteriser, is the fallback.
    for (D3D_DRIVER_TYPE type : {D3D_DRIVER_TYPE_HARDWARE, D3D_DRIVER_TYPE_WARP}) {
        hr = D3D11CreateDevice(nullptr, type, nullptr, kDeviceCreateFlags, kLevels, 7, D3D11_SDK_VERSION,
                               &GR_D3D_Device, &g_GRDisplay.featureLevel, &GR_D3D_Context);
        // A runtime that does not know level 11.1 rejects the whole list with this code, so the
        // call is repeated with the list starting at its second entry, six levels long.
        if (hr == E_INVALIDARG)
            hr = D3D11CreateDevice(nullptr, type, nullptr, kDeviceCreateFlags, kLevels + 1, 6, D3D11_SDK_VERSION,
                                   &GR_D3D_Device, &g_GRDisplay.featureLevel, &GR_D3D_Context);
        if (SUCCEEDED(hr)) {
            g_GRDisplay.warpDevice = type == D3D_DRIVER_TYPE_WARP;
            break;
        }
    }
    GR_D3D_CheckResult(hr, "", kReportFile, __LINE__);
    if (SUCCEEDED(hr))
        g_DebugConsole.Output(g_GRDisplay.warpDevice ? "DirectX11: Using warp device\n"
                                                     : "DirectX11: Using hardware device\n");
}

// Creates the swap chain on the first call and resizes it on later ones, then builds the back
// buffer view, viewport and black clear from the result. The back buffer and its view belong to
// g_GRDisplay until the next resize, device loss or shut-down.
void GR_D3D_ResizeSwapChain(HWND window, int32_t width, int32_t height, uint32_t optionFlags) {
    GR_Display& d = g_GRDisplay;
    // The window, size and options are stored before the device check, because
    // GR_D3D_HandleDeviceLost reads them back to build a new swap chain.
    d.window = window;
    d.windowWidth = d.swapWidth = width;
    d.windowHeight = d.swapHeight = height;
    d.optionFlags = optionFlags;
    if (!GR_D3D_Device) return;
    GR_WindowRecord rec = Window();
    const bool exclusiveWanted = *rec.fullscreen && !*rec.borderlessFullscreen;
    HRESULT hr;
    if (!g_SwapChain) {
        UnbindTargets();
        IDXGIDevice* dxgi = nullptr;
        IDXGIAdapter* adapter = nullptr;
        IDXGIFactory* factory = nullptr;
        // The swap chain has to come from the factory that owns the device's adapter, so the path
        // goes from the device to its adapter and on to the factory.
        hr = GR_D3D_Device->QueryInterface(IID_IDXGIDevice, reinterpret_cast<void**>(&dxgi));
        GR_D3D_CheckResult(hr, "GR_D3D_Device->QueryInterface", kReportFile, __LINE__);
        if (dxgi) {
            hr = dxgi->GetAdapter(&adapter);
            GR_D3D_CheckResult(hr, "pDXGIDevice->GetAdapter", kReportFile, __LINE__);
        }
        if (adapter) {
            hr = adapter->GetParent(IID_IDXGIFactory, reinterpret_cast<void**>(&factory));
            GR_D3D_CheckResult(hr, "pDXGIAdapter->GetParent", kReportFile, __LINE__);
            hr = adapter->GetDesc(&d.adapterDesc);
            GR_D3D_CheckResult(hr, "pDXGIAdapter->GetDesc", kReportFile, __LINE__);
            IDXGIOutput* output = nullptr;
            if (adapter->EnumOutputs(0, &output) != DXGI_ERROR_NOT_FOUND && output) {
                DXGI_OUTPUT_DESC od{};
                if (SUCCEEDED(output->GetDesc(&od))) {
                    d.outputWidth = od.DesktopCoordinates.right;
                    d.outputHeight = od.DesktopCoordinates.bottom;
                }
            }
            ReleaseObject(output);
        }
        if (factory) {
            DXGI_SWAP_CHAIN_DESC desc{};
            desc.BufferDesc = {UINT(std::max(width, 0)), UINT(std::max(height, 0)), {0, 1}, DXGI_FORMAT_B8G8R8A8_UNORM,
                               DXGI_MODE_SCANLINE_ORDER_UNSPECIFIED, DXGI_MODE_SCALING_UNSPECIFIED};
            // Flip-model swap chains accept no multisampling and need at least two buffers.
            desc.SampleDesc = {1, 0};
            desc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
            desc.BufferCount = 2;
            desc.OutputWindow = window;
            desc.Windowed = exclusiveWanted ? FALSE : TRUE;
            desc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
            desc.Flags = DXGI_SWAP_CHAIN_FLAG_ALLOW_MODE_SWITCH;
            // DXGI_STATUS_OCCLUDED is a success code, so the result check lets it pass. The swap
            // chain then exists without exclusive fullscreen, and the window record is set to say
            // so.
            hr = factory->CreateSwapChain(GR_D3D_Device, &desc, &g_SwapChain);
            GR_D3D_CheckResult(hr, "pDXGIFactory->CreateSwapChain", kReportFile, __LINE__);
            *rec.exclusiveFullscreen = exclusiveWanted && hr != DXGI_STATUS_OCCLUDED;
            if (hr == DXGI_STATUS_OCCLUDED) g_DebugConsole.Output("%s", kOccludedMessage);
            // Keeps DXGI from switching modes on Alt+Enter by itself, which would leave the window
            // record out of date.
            factory->MakeWindowAssociation(window, DXGI_MWA_NO_ALT_ENTER);
        }
        ReleaseObject(factory);
        ReleaseObject(adapter);
        ReleaseObject(dxgi);
    } else {
        g_DebugConsole.Output("Resizing swap chain...\n");
        d.resizing = true;
        d.frameInWindow = false;
        UnbindTargets();
        // ResizeBuffers fails while references to the back buffer are held, so the view and the
        // buffer go first.
        ReleaseObject(d.backBufferView);
        ReleaseObject(d.backBuffer);
        g_SwapChain->ResizeBuffers(2, UINT(width), UINT(height), DXGI_FORMAT_B8G8R8A8_UNORM, 0);
        if (exclusiveWanted) {
            // The switch can be refused while another window is in the way. The record then says
            // not exclusive, and the resize goes on in windowed form.
            hr = g_SwapChain->SetFullscreenState(TRUE, nullptr);
            if (hr == DXGI_ERROR_NOT_CURRENTLY_AVAILABLE) {
                g_DebugConsole.Output("%s", kOccludedMessage);
                *rec.exclusiveFullscreen = 0;
            } else {
                *rec.exclusiveFullscreen = 1;
            }
        } else {
            g_SwapChain->SetFullscreenState(FALSE, nullptr);
            *rec.exclusiveFullscreen = 0;
        }
        // A flip-model swap chain needs its buffers resized after a fullscreen change before it
        // can present again, hence the second call. Its result is the one that is checked.
        hr = g_SwapChain->ResizeBuffers(2, UINT(width), UINT(height), DXGI_FORMAT_B8G8R8A8_UNORM, 0);
        d.resizing = false;
        if (hr == DXGI_ERROR_DEVICE_REMOVED) {
            // This comes back into this function with g_SwapChain null and takes the creation
            // branch. The nested call has then done the remaining steps, so this one returns.
            GR_D3D_HandleDeviceLost();
            return;
        }
        GR_D3D_CheckResult(hr, "", kReportFile, __LINE__);
    }
    if (!g_SwapChain) return;
    hr = g_SwapChain->GetBuffer(0, IID_ID3D11Texture2D, reinterpret_cast<void**>(&d.backBuffer));
    GR_D3D_CheckResult(hr, "g_SwapChain->GetBuffer", kReportFile, __LINE__);
    if (!d.backBuffer) return;
    hr = GR_D3D_Device->CreateRenderTargetView(d.backBuffer, nullptr, &d.backBufferView);
    GR_D3D_CheckResult(hr, "GR_D3D_Device->CreateRenderTargetView", kReportFile, __LINE__);
    // The viewport uses the buffer's real size, since a requested width or height of 0 makes DXGI
    // take the window's client size.
    D3D11_TEXTURE2D_DESC bd;
    d.backBuffer->GetDesc(&bd);
    const D3D11_VIEWPORT vp = {0, 0, float(bd.Width), float(bd.Height), 0, 1};
    GR_D3D_Context->RSSetViewports(1, &vp);
    GR_D3D_Context->OMSetRenderTargets(1, &d.backBufferView, nullptr);
    const float black[4] = {0, 0, 0, 1};
    if (d.backBufferView) GR_D3D_Context->ClearRenderTargetView(d.backBufferView, black);
    *rec.restoreWidth = -1;
    *rec.restoreHeight = -1;
}

void GR_D3D_CreateFrameTarget() {
    GR_Display& d = g_GRDisplay;
    // The new texture holds nothing of the old frame, so the flags that say where the frame's
    // pixels are must not outlive it.
    d.frameInWindow = false;
    d.frameBehindWindow = false;
    FreeTexture(d.frameTarget);
    FreeTexture(d.frameDepth);
    // A window without an area still gets a 1 x 1 target, since Direct3D cannot create an empty
    // texture.
    const int32_t w = std::max(d.windowWidth, 1), h = std::max(d.windowHeight, 1);
    d.frameTarget = GR_Texture_CreateD3D(w, h, 0, kTexCreate_RenderTarget, kTexFormat_RGBA8);
    GR_Texture_Prepare(d.frameTarget, true, 0);
    // Drawing straight to the frame clips through the stencil as drawing to a surface does (clipped vector
    // sprites), so the frame has a depth and stencil buffer as surfaces have; it starts cleared.
    d.frameDepth = GR_Texture_CreateD3D(w, h, 0, kTexCreate_DepthStencil, kTexFormat_Depth);
    GR_Texture_MakeResident(d.frameDepth);
    if (d.frameDepth && d.frameDepth->d3d && d.frameDepth->d3d->depthStencilView)
        GR_D3D_Context->ClearDepthStencilView(d.frameDepth->d3d->depthStencilView,
                                              D3D11_CLEAR_DEPTH | D3D11_CLEAR_STENCIL, 1.0f, 0);
}

namespace {

// The pixel (x, y) of a W x H viewport that a vertex lands on, when the current matrices keep it in the depth range;
// w is its clip-space w.
bool PixelOf(const GR_BatchVertex24& v, float W, float H, float* x, float* y, float* w) {
    const Matrix& m = g_GRState.matrices[kMatrix_WorldViewProjection];
    float p[4];
    // The vertex is a row vector multiplied from the left, with its fourth component taken as 1.
    for (int c = 0; c < 4; ++c) p[c] = v.x * m(0, c) + v.y * m(1, c) + v.z * m(2, c) + m(3, c);
    // Written as a negation so that NaN is rejected together with points at or behind the eye.
    if (!(p[3] > 0)) return false;
    // Dividing by w gives the range -1 to 1. For a 640 wide viewport x = 0 lands on pixel 320, and
    // y is flipped because pixel rows count downwards.
    const float z = p[2] / p[3];
    *x = (p[0] / p[3] + 1) * 0.5f * W;
    *y = (1 - p[1] / p[3]) * 0.5f * H;
    *w = p[3];
    return z >= 0 && z <= 1;
}

}  // namespace

// When the one pending quad would copy a frame-sized texture onto the frame texel for texel, the
// quad is dropped and the texture is recorded as frameSource. GR_D3D_ResolveFrameTarget or
// GR_D3D_FrameIntoWindow makes the copy later if it is needed. The checks come before the first
// change, so on false the quad is still there to be drawn.
bool GR_D3D_DeferComposite(D3DTexture* texture) {
    GR_Display& d = g_GRDisplay;
    D3DTexture* frame = d.frameTarget;
    D3DTexture* pendingTexture = nullptr;
    const GR_BatchVertex24* v = GR_Batch_PendingQuad(&pendingTexture);
    const GR_TargetEntry& top = GR_Target_Top();
    if (!v || !texture || pendingTexture != texture || !frame || texture == frame || d.frameInWindow ||
        top.colour[0] != frame ||
        top.colour[1] || top.colour[2] || top.colour[3])
        return false;
    // Copying a texture region needs matching sample counts and compatible formats, and equal
    // sizes make the copy cover the whole frame.
    if (texture->format != kTexFormat_RGBA8 || frame->format != kTexFormat_RGBA8 || texture->width != frame->width ||
        texture->height != frame->height || !texture->d3d || !texture->d3d->texture || texture->d3d->multisampled ||
        !frame->d3d || !frame->d3d->texture || frame->d3d->multisampled)
        return false;
    const int32_t W = frame->width, H = frame->height;
    const GR_Viewport& vp = d.viewport;
    const RECT& sc = d.scissor;
    // A smaller viewport or scissor would have left part of the frame untouched, which a full copy
    // cannot imitate.
    if (vp.x != 0 || vp.y != 0 || vp.width != W || vp.height != H || sc.left != 0 || sc.top != 0 || sc.right != W ||
        sc.bottom != H)
        return false;
    // Every corner lands on a corner of the frame, the texel corner it carries, at one clip-space w (no
    // perspective), so each pixel centre samples its own texel centre.
    constexpr float kTolerance = 1.0f / 1024.0f;
    uint32_t corners = 0;
    float w0 = 0;
    for (int k = 0; k < 4; ++k) {
        float x, y, w;
        // A vertex colour other than opaque white would tint the texels, so the result would not
        // be a plain copy.
        if (v[k].colour != 0xFFFFFFFFu || !PixelOf(v[k], float(W), float(H), &x, &y, &w)) return false;
        if (k == 0) w0 = w;
        if (std::fabs(w - w0) > kTolerance * w0 || std::fabs(x - v[k].u * float(W)) > kTolerance ||
            std::fabs(y - v[k].v * float(H)) > kTolerance)
            return false;
        const bool right = std::fabs(x - float(W)) <= kTolerance, bottom = std::fabs(y - float(H)) <= kTolerance;
        if (!right && std::fabs(x) > kTolerance) return false;
        if (!bottom && std::fabs(y) > kTolerance) return false;
        // Top left sets bit 1, top right 2, bottom left 4 and bottom right 8. Four vertices reach
        // 15 only if each takes a different corner; two on the same corner leave a bit unset.
        corners |= 1u << (int(right) + 2 * int(bottom));
    }
    if (corners != 15) return false;
    // The texture is bound as the draw would have bound it; only the pixels are not drawn.
    const int32_t stage = GR_Batch_TextureStage();
    if (g_GraphicsHooks.setBoundTexture) g_GraphicsHooks.setBoundTexture(stage, texture);
    GR_Texture_SetStage(stage, texture, false);
    GR_Batch_Clear();
    d.frameSource = texture;
    // The recorded texture covers the whole frame, so a clear still waiting would be invisible.
    d.frameClearPending = false;
    d.frameBehindWindow = false;
    return true;
}

void GR_D3D_ResolveFrameTarget() {
    GR_Display& d = g_GRDisplay;
    // Both records are read before the discard resets them. A source wins over a waiting clear
    // because it covers the whole frame.
    D3DTexture* source = d.frameSource;
    const bool clear = d.frameClearPending;
    GR_D3D_DiscardFrameTarget();
    D3DTexture* frame = d.frameTarget;
    if (!GR_D3D_Context || !frame || !frame->d3d) return;
    if (source && source->d3d && source->d3d->texture && frame->d3d->texture)
        GR_D3D_Context->CopySubresourceRegion(frame->d3d->texture, 0, 0, 0, 0, source->d3d->texture, 0, nullptr);
    else if (clear && frame->d3d->renderTargetView)
        GR_D3D_Context->ClearRenderTargetView(frame->d3d->renderTargetView, d.frameClearColour);
}

namespace {

// The built-ins through which a game reads the window's pixels back, and those through which it can blend with the
// alpha of the pixels drawn over.
constexpr const char* kWindowReaders[] = {"draw_getpixel", "draw_getpixel_ext", "screen_save", "screen_save_part"};
constexpr const char* kDestinationAlphaBlenders[] = {"gpu_set_blendmode_ext", "gpu_set_blendmode_ext_sepalpha",
                                                     "gpu_set_state"};

// Whether the game's code names one of the built-ins. A built-in is reached only through its name in the code (a
// call, or a reference that method, script_execute and the callbacks take); its bare index is the player's own.
template <size_t N>
bool CodeNamesAny(const char* const (&names)[N]) {
    // Without the hook the answer is unknown and counts as yes, which makes GR_D3D_FrameIntoWindow
    // refuse.
    if (!g_GraphicsHooks.codeNames) return true;
    for (const char* name : names)
        if (g_GraphicsHooks.codeNames(name)) return true;
    return false;
}

// Whether the committed states draw the same into the back buffer as into the frame target: they use none of the
// frame's depth and stencil buffer, which the back buffer lacks.
bool StatesFitWindow() { return !g_GRState.block.depthEnable && !g_GRState.block.stencilEnable; }

}  // namespace

// Copies the recorded source straight to the back buffer and directs the rest of the frame there.
// It refuses if the sizes differ, if the drawable is not written one to one, or if the game's code
// could tell the difference. On false nothing has changed and the frame target stays in use.
bool GR_D3D_FrameIntoWindow() {
    GR_Display& d = g_GRDisplay;
    D3DTexture* source = d.frameSource;
    D3DTexture* frame = d.frameTarget;
    const GR_TargetEntry& top = GR_Target_Top();
    // The next frame that draws must also begin with a clear of the whole window: what it leaves undrawn shows the
    // frame target, which does not get this frame's pixels from the back buffer.
    if (d.frameInWindow || !d.frameCleared || !g_GraphicsHooks.framesBeginCleared ||
        !g_GraphicsHooks.framesBeginCleared() || !source || !frame || !GR_D3D_Context || !d.backBuffer ||
        !d.backBufferView || top.colour[0] != frame || top.colour[1] || top.colour[2] || top.colour[3] ||
        !source->d3d || !source->d3d->texture || source->d3d->multisampled)
        return false;
    D3D11_TEXTURE2D_DESC bd;
    d.backBuffer->GetDesc(&bd);
    // A drawable that keeps no alpha serves a game that never reads the frame's alpha back: none reads the window
    // nor blends with what it draws over.
    bool keepsAlpha = false;
    // The order of the tests matters: keepsAlpha is filled in by the one-to-one query before the
    // last test reads it.
    if (int32_t(bd.Width) != frame->width || int32_t(bd.Height) != frame->height ||
        !OS_D3D11_WritesOneToOne(d.backBuffer, &keepsAlpha) || CodeNamesAny(kWindowReaders) ||
        (!keepsAlpha && CodeNamesAny(kDestinationAlphaBlenders)))
        return false;
    GR_D3D_Context->CopySubresourceRegion(d.backBuffer, 0, 0, 0, 0, source->d3d->texture, 0, nullptr);
    d.frameInWindow = true;
    // The flag is set first, so the targets are bound again with the frame already marked as being
    // in the window.
    GR_D3D_BindTargets();
    return true;
}

// Returns the rectangle as tightly packed RGBA bytes, or null without a back buffer or frame
// target. The caller owns the array and frees it with delete[].
uint8_t* GR_D3D_ReadWindow(int32_t x, int32_t y, int32_t width, int32_t height) {
    const GR_Display& d = g_GRDisplay;
    if (!d.backBuffer || !d.frameTarget) return nullptr;
    D3D11_TEXTURE2D_DESC bd;
    d.backBuffer->GetDesc(&bd);
    // A blue-first back buffer has the first and third byte of each texel swapped afterwards: 10
    // 20 30 40 becomes 30 20 10 40.
    uint8_t* pixels = GR_D3D_ReadTexture(d.backBuffer, bd.Format, 4, int32_t(bd.Width), int32_t(bd.Height), x, y,
                                         width, height);
    // The frame target's texels are red first.
    if (pixels && bd.Format == DXGI_FORMAT_B8G8R8A8_UNORM)
        for (size_t i = 0; i < size_t(width) * size_t(height) * 4; i += 4) std::swap(pixels[i], pixels[i + 2]);
    return pixels;
}

// The pixels replace the whole frame, so a recorded source or clear is dropped first; otherwise a
// later resolve would overwrite them. Null pixels still drop the records. Rows must be exactly
// width x 4 bytes.
void GR_D3D_TakeFramePixels(const uint8_t* pixels) {
    GR_Display& d = g_GRDisplay;
    D3DTexture* frame = d.frameTarget;
    GR_D3D_DiscardFrameTarget();
    if (pixels && frame && frame->d3d && frame->d3d->texture && GR_D3D_Context)
        GR_D3D_Context->UpdateSubresource(frame->d3d->texture, 0, nullptr, pixels, UINT(frame->width) * 4, 0);
}

void GR_D3D_FrameOutOfWindow() {
    GR_Display& d = g_GRDisplay;
    if (!d.frameInWindow) return;
    // frameInWindow is set only while a frame target exists, so its size can be read here. The
    // pixels are uploaded before the targets are bound again, so later draws land on top of them.
    uint8_t* pixels = GR_D3D_ReadWindow(0, 0, d.frameTarget->width, d.frameTarget->height);
    d.frameInWindow = false;
    GR_D3D_TakeFramePixels(pixels);
    delete[] pixels;
    GR_D3D_BindTargets();
}

void GR_D3D_BeforeDraw() {
    GR_Display& d = g_GRDisplay;
    const GR_TargetEntry& top = GR_Target_Top();
    // Decides per draw where the frame lives. Depth or stencil use forces it back to the frame
    // target; a draw without them may move a frame that still has a recorded source into the
    // window. Draws to other surfaces leave the frame where it is.
    if (top.colour[0] == d.frameTarget) {
        if (d.frameInWindow && !StatesFitWindow()) GR_D3D_FrameOutOfWindow();
        else if (!d.frameInWindow && d.frameSource && StatesFitWindow()) GR_D3D_FrameIntoWindow();
    }
    for (const D3DTexture* t : top.colour) GR_D3D_BeforeWrite(t);
}

// Drops the records of work not yet done on the frame target, leaving its pixels alone.
// frameInWindow is not touched, because it tells where finished pixels are.
void GR_D3D_DiscardFrameTarget() {
    g_GRDisplay.frameSource = nullptr;
    g_GRDisplay.frameClearPending = false;
    g_GRDisplay.frameBehindWindow = false;
}

void GR_D3D_CreateResources() {
    GR_Display& d = g_GRDisplay;
    FreeTexture(d.defaultStageTexture);
    // A white texture for stages without one of their own: sampling it gives 1 in each channel, so
    // multiplying by it changes nothing.
    d.defaultStageTexture = GR_Texture_CreateD3D(16, 16, 0, 0, kTexFormat_RGBA8);
    if (d.defaultStageTexture->pixels)
        std::memset(d.defaultStageTexture->pixels, 0xFF, d.defaultStageTexture->pixelBytes);
    SetupD3DTexture(d.defaultStageTexture, 0, nullptr, 0, 0);
    GR_D3D_CreateFrameTarget();
    GR_D3D_CreateBuiltinShaders();
    GR_D3DShader_CreateAllDeviceObjects();
    d.resourcesReady = true;
    // A new context has none of the states set before, so each group is marked for setting again.
    g_GRState.dirty = kStateGroup_All;
}

void GR_D3D_ReleaseResources() {
    GR_Display& d = g_GRDisplay;
    // The pointers are cleared without a release here because both callers release the device and
    // context first. Calling this on a live device would leak them.
    GR_D3D_Device = nullptr;
    GR_D3D_Context = nullptr;
    FreeTexture(d.defaultStageTexture);
    FreeTexture(d.frameTarget);
    FreeTexture(d.frameDepth);
    GR_Batch_Release();
    // Frozen vertex buffers hold Direct3D buffers of this device too; once released they are not drawn again.
    if (g_GraphicsHooks.releaseVertexBuffers) g_GraphicsHooks.releaseVertexBuffers();
    GR_D3DShader_ReleaseAll();
    for (D3DTexture* t = GR_Texture_First(); t; t = t->next) GR_Texture_Evict(t);
    GR_Texture_ForgetStages();
    GR_D3D_ReleaseStates();
    d.resourcesReady = false;
}

bool GR_D3D_InitDisplay(HWND window, uint32_t optionFlags) {
    GR_Display& d = g_GRDisplay;
    g_StartupLog->Output("Enable DwmEnableMMCSS\n");
    DwmEnableMMCSS(TRUE);
    GR_WindowRecord rec = Window();
    const bool inherited = g_GraphicsHooks.inheritedWindow && g_GraphicsHooks.inheritedWindow();
    // An inherited window keeps the mode in its record; otherwise the option flags decide. A
    // wallpaper is not allowed to be fullscreen.
    bool fullscreen = inherited ? *rec.fullscreen != 0 : (optionFlags & kDisplayOption_Fullscreen) != 0;
    if (g_GraphicsHooks.wallpaper && g_GraphicsHooks.wallpaper()) fullscreen = false;
    int32_t w, h;
    if (fullscreen) {
        *rec.fullscreen = 1;
        *rec.exclusiveFullscreen = *rec.borderlessFullscreen ? 0 : 1;
        // The display size is saved as the windowed size to return to, which GR_D3D_ResizeWindow
        // picks up on leaving fullscreen. An inherited window's record keeps its own saved size.
        if (!inherited) {
            *rec.savedWidth = d.displayWidth;
            *rec.savedHeight = d.displayHeight;
        }
        GR_GetMonitorSize(&w, &h);
        *rec.width = w;
        *rec.height = h;
    } else {
        *rec.fullscreen = 0;
        *rec.exclusiveFullscreen = 0;
        w = d.displayWidth;
        h = d.displayHeight;
    }
    d.storedWidth = d.displayWidth;
    d.storedHeight = d.displayHeight;
    d.multisampleCount = 0;
    g_DisplayTiming.vsync = (optionFlags & kDisplayOption_VSync) != 0;
    GR_D3D_CreateDevice();
    GR_D3D_ResizeSwapChain(window, w, h, optionFlags);
    // The feature level is known only once the device has been created.
    d.maxTextureSize = GR_MaxTextureSizeForLevel(d.featureLevel);
    if (GR_D3D_Device) GR_D3D_CreateResources();
    d.interpolate = (optionFlags & kDisplayOption_Interpolate) != 0;
    d.viewToWindow = (optionFlags & kDisplayOption_ViewToWindow) != 0;
    // The counts are powers of two, so each is its own bit. If colour supports 2, 4 and 8 the mask
    // is 14; if depth then lacks 8, it drops to 6. A count stays only when both formats support
    // it.
    d.multisampleMask = 0;
    if (GR_D3D_Device) {
        for (UINT count : {2u, 4u, 8u, 16u}) {
            UINT levels = 0;
            HRESULT hr = GR_D3D_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_R8G8B8A8_UNORM, count, &levels);
            GR_D3D_CheckResult(hr, "GR_D3D_Device->CheckMultisampleQualityLevels", kReportFile, __LINE__);
            if (levels) d.multisampleMask |= count;
        }
        for (UINT count : {2u, 4u, 8u, 16u}) {
            UINT levels = 0;
            HRESULT hr = GR_D3D_Device->CheckMultisampleQualityLevels(DXGI_FORMAT_D24_UNORM_S8_UINT, count, &levels);
            GR_D3D_CheckResult(hr, "GR_D3D_Device->CheckMultisampleQualityLevels", kReportFile, __LINE__);
            if (!levels) d.multisampleMask &= ~count;
        }
    }
    GR_D3D_ResizeWindow();
    return true;
}

// Everything that belongs to the lost device is let go before a new one is made, then the swap
// chain is rebuilt from the stored window, size and options.
void GR_D3D_HandleDeviceLost() {
    GR_Display& d = g_GRDisplay;
    ReleaseObject(d.backBufferView);
    ReleaseObject(d.backBuffer);
    ReleaseObject(g_SwapChain);
    // This needs the context, so it has to come before the context's release.
    UnbindTargets();
    FreeAllSurfaces();
    ReleaseObject(GR_D3D_Context);
    ReleaseObject(GR_D3D_Device);
    GR_D3D_ReleaseResources();
    GR_D3D_CreateDevice();
    GR_D3D_ResizeSwapChain(d.window, d.windowWidth, d.windowHeight, d.optionFlags);
    if (GR_D3D_Device) GR_D3D_CreateResources();
    // The new context starts without a scissor rectangle, which the always-on scissor test would cull everything
    // against: the current viewport and scissor are set on it again.
    const GR_Viewport vp = d.viewport;
    GR_D3D_SetViewport(vp.x, vp.y, vp.width, vp.height);
}

void GR_D3D_BeginScene() {
    GR_Display& d = g_GRDisplay;
    if (d.sceneOpen || !GR_D3D_Device) return;
    D3DTexture* stage = d.defaultStageTexture;
    // Binds the default texture to the sampler stages straight on the context. The record of bound
    // textures is then out of date, which is why it is forgotten after the loop.
    for (int32_t s = 0; s < kSamplerStages; ++s) {
        ID3D11ShaderResourceView* view = nullptr;
        if (stage) {
            GR_Texture_Prepare(stage, true, 0);
            if (stage->d3d) view = stage->d3d->shaderView;
        }
        GR_D3D_Context->PSSetShaderResources(UINT(s), 1, &view);
        ++d.textureBindings;
    }
    GR_Texture_ForgetStages();
    // Vertices still waiting belong to the old target, so they are drawn before the top entry is
    // changed.
    GR_Batch_Flush();
    GR_TargetEntry& top = GR_Target_Top();
    top.colour[0] = d.frameTarget;
    top.depth = d.frameDepth;
    // GR_D3D_FrameIntoWindow requires this flag, so a frame has to be cleared anew before it may
    // move into the window.
    d.frameCleared = false;
    // A frame finished in the back buffer that was not presented stays the frame target's.
    GR_D3D_FrameOutOfWindow();
    GR_D3D_BindTargets();
    d.sceneOpen = true;
}

void GR_D3D_EndScene() {
    GR_Display& d = g_GRDisplay;
    if (!d.sceneOpen) return;
    if (GR_D3D_Device) {
        GR_Batch_Flush();
        ++g_BatchStats.frame;
        GR_Batch_Clear();
        // The maximum is taken before the frame's count goes back to 0 for the next frame.
        g_BatchStats.largestFrameVertices = std::max(g_BatchStats.largestFrameVertices, g_BatchStats.frameVertices);
        g_BatchStats.frameVertices = 0;
    }
    // The scene is closed even without a device, so the next GR_D3D_BeginScene is not turned away
    // as already open.
    d.sceneOpen = false;
}

void GR_D3D_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The viewport is stored even without a context, so it can be set on the context of a device
    // created later.
    g_GRDisplay.viewport = GR_Viewport{x, y, width, height};
    if (!GR_D3D_Context) return;
    const D3D11_VIEWPORT vp = {float(x), float(y), float(width), float(height), 0.0f, 1.0f};
    GR_D3D_Context->RSSetViewports(1, &vp);
    // The scissor follows the viewport, so a caller that wants a smaller one must set it after
    // this call.
    GR_D3D_SetScissor(x, y, width, height);
}

void GR_D3D_SetScissor(int32_t x, int32_t y, int32_t width, int32_t height) {
    // The rectangle holds edges, not a size: x 10 and width 100 give a right edge of 110. The sums
    // go through the wrapping helper because overflow in a plain signed addition is undefined.
    g_GRDisplay.scissor = RECT{x, y, Int32_WrapAdd(x, width), Int32_WrapAdd(y, height)};
    if (GR_D3D_Context) GR_D3D_Context->RSSetScissorRects(1, &g_GRDisplay.scissor);
}

void GR_SetViewport(int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!GR_D3D_Device) return;
    // Vertices already batched must be drawn under the old viewport.
    GR_Batch_Flush();
    GR_D3D_SetViewport(x, y, width, height);
}

void GR_SetDisplaySize(int32_t width, int32_t height) {
    GR_Display& d = g_GRDisplay;
    GR_WindowRecord rec = Window();
    width = std::min(width, *rec.width);
    height = std::min(height, *rec.height);
    if (width == d.displayWidth && height == d.displayHeight) return;
    d.displayWidth = width;
    d.displayHeight = height;
    if (GR_D3D_Device) {
        GR_Batch_Flush();
        GR_D3D_SetViewport(0, 0, width, height);
    }
    if (g_GraphicsHooks.setView) g_GraphicsHooks.setView(0, 0, float(width), float(height), 0.0f);
}

void GR_GetMonitorSize(int32_t* width, int32_t* height) {
    // A monitor left of the main one has negative coordinates, so the size is the difference of
    // the edges: -1920 to 0 is 1920 wide.
    const RECT r = MonitorRect(g_GRDisplay.window);
    *width = r.right - r.left;
    *height = r.bottom - r.top;
}

// Brings window style, size, position and swap chain into line with the mode and sizes in the
// window record, then rebuilds the frame target. A restore size of 0 or more is a waiting size
// request; -1 means none.
void GR_D3D_ResizeWindow() {
    GR_Display& d = g_GRDisplay;
    GR_WindowRecord rec = Window();
    HWND window = d.window;
    g_DisplayTiming.vsyncTimingUnsupported = false;
    const bool fs = *rec.fullscreen != 0, bl = *rec.borderlessFullscreen != 0;
    // These refer to the record's own fields, and GR_D3D_ResizeSwapChain sets those to -1. The
    // requested size therefore has to be used before that call.
    int32_t& restoreW = *rec.restoreWidth;
    int32_t& restoreH = *rec.restoreHeight;
    bool was = *rec.exclusiveFullscreen != 0;
    // A saved size with fullscreen off means the window is leaving fullscreen. With 1280 x 720
    // saved and no other request, that becomes the restore size, and the saved size is reset to -1
    // so that this happens once.
    if (!fs && *rec.savedWidth > 0 && *rec.savedHeight > 0) {
        was = true;
        if (restoreW < 0 || restoreH < 0) {
            restoreW = *rec.savedWidth;
            restoreH = *rec.savedHeight;
        }
        *rec.savedWidth = *rec.savedHeight = -1;
    }
    // Fullscreen is wanted and the window is already exclusive: its style and size are left alone,
    // and a waiting size is not used as the target.
    const bool stay = fs && was;
    const bool pending = restoreW >= 0 && restoreH >= 0;
    const int32_t targetW = (pending && !stay) ? restoreW : d.windowWidth;
    const int32_t targetH = (pending && !stay) ? restoreH : d.windowHeight;
    const bool same = (targetW == d.windowWidth && targetH == d.windowHeight) || stay;
    if (same) d.keepWindowPosition = true;
    if (!fs) {
        if (was) {
            // Setting the style replaces all of its bits, so the visible bit is added to keep the
            // window shown.
            SetWindowLongPtrW(window, GWL_STYLE, WindowedStyle() | WS_VISIBLE);
            if (!pending && !same) {
                *rec.width = d.storedWidth;
                *rec.height = d.storedHeight;
            }
            HICON big = nullptr, small = nullptr;
            if (g_GraphicsHooks.windowIcons) g_GraphicsHooks.windowIcons(&big, &small);
            SendMessageW(window, WM_SETICON, ICON_BIG, LPARAM(reinterpret_cast<intptr_t>(big)));
            SendMessageW(window, WM_SETICON, ICON_SMALL, LPARAM(reinterpret_cast<intptr_t>(small)));
        }
    } else if (!stay) {
        SetWindowLongPtrW(window, GWL_STYLE, FullscreenStyle() | WS_VISIBLE);
        int32_t mw, mh;
        GR_GetMonitorSize(&mw, &mh);
        // On entering fullscreen the window, the record and the output size take on the monitor's
        // size together.
        d.windowWidth = *rec.width = d.outputWidth = mw;
        d.windowHeight = *rec.height = d.outputHeight = mh;
        // An unchanged size may have asked to keep the position, but a borderless window must be
        // moved to cover the monitor.
        if (bl) d.keepWindowPosition = false;
    }
    if (!fs && !stay && pending) {
        d.windowWidth = restoreW;
        d.windowHeight = restoreH;
    }
    if (fs) {
        // A size requested on the way into fullscreen is not applied now; it is stored for the
        // return to a window.
        if (pending && !stay) {
            d.storedWidth = restoreW;
            d.storedHeight = restoreH;
        }
        if (!d.keepWindowPosition && window) {
            g_DebugConsole.Output("Resizing fullscreen window...");
            CentreWindow(window, d.windowWidth, d.windowHeight, 0);
        }
        GR_D3D_ResizeSwapChain(window, d.windowWidth, d.windowHeight, d.optionFlags);
    } else {
        int32_t useW = d.storedWidth, useH = d.storedHeight;
        if (pending) {
            // The size is stored as well, so a later call without a request still knows the
            // windowed size.
            useW = d.storedWidth = restoreW;
            useH = d.storedHeight = restoreH;
        }
        if (!same && useW > 0 && useH > 0) {
            d.windowWidth = *rec.width = useW;
            d.windowHeight = *rec.height = useH;
        }
        GR_D3D_ResizeSwapChain(window, d.windowWidth, d.windowHeight, d.optionFlags);
        if (window) {
            const uint32_t style = WindowedStyle();
            // Keeps the top left corner of the window and changes only its outer size, computed
            // from the client size. With borders of 8 on both sides, a client width of 800 gives
            // 816.
            if (d.keepWindowPosition) {
                RECT outer{};
                GetWindowRect(window, &outer);
                RECT r = {outer.left, outer.top, outer.left + *rec.width, outer.top + *rec.height};
                AdjustWindowRectEx(&r, style, 0, 0);
                SetWindowPos(window, HWND_NOTOPMOST, outer.left, outer.top, r.right - r.left, r.bottom - r.top, 0);
            } else {
                g_DebugConsole.Output("Resizing window...");
                CentreWindow(window, *rec.width, *rec.height, style);
            }
            // A window off every monitor is pulled onto the nearest one.
            if (!MonitorFromWindow(window, MONITOR_DEFAULTTONULL)) {
                RECT client{};
                POINT origin = {0, 0};
                GetClientRect(window, &client);
                ClientToScreen(window, &origin);
                const RECT m = MonitorRect(window);
                int32_t x = origin.x, y = origin.y;
                // A client rectangle starts at 0, 0, so its right and bottom are the width and
                // height; the position on screen comes from ClientToScreen.
                const int32_t cw = client.right, ch = client.bottom;
                // The two axes are handled separately, and one that still overlaps the monitor
                // keeps its value. On a monitor from 0 to 1920, an 800 wide window at 2000 moves
                // to 1120.
                if (x + cw <= m.left) x = m.left;
                else if (x >= m.right) x = m.right - cw;
                if (y + ch <= m.top) y = m.top;
                else if (y >= m.bottom) y = m.bottom - ch;
                SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                d.keepWindowPosition = true;
            }
        }
    }
    // The request to keep the position holds for one call.
    d.keepWindowPosition = false;
    if (GR_D3D_Device) GR_D3D_CreateFrameTarget();
    // The display size is limited by the record's size, so the record has to be up to date by now.
    GR_SetDisplaySize(d.windowWidth, d.windowHeight);
    GR_D3D_Clear(0, 1.0f, 0, 7);
    // The swap chain resize clears the request only once it has a back buffer; this covers its
    // early returns. When staying in fullscreen, a request that survived them is kept.
    if (!stay) restoreW = restoreH = -1;
}

// Applies a waiting size to a windowed window and the display size without touching the swap
// chain. The request is not cleared, so the next GR_D3D_ResizeWindow still finds it and resizes
// the buffers.
void GR_Window_ApplySize() {
    GR_WindowRecord rec = Window();
    const int32_t w = *rec.restoreWidth, h = *rec.restoreHeight;
    if (*rec.fullscreen || *rec.exclusiveFullscreen || w <= 0 || h <= 0) return;
    HWND window =
        g_GRDisplay.window ? g_GRDisplay.window : (g_GraphicsHooks.window ? g_GraphicsHooks.window() : nullptr);
    if (window) {
        RECT outer{};
        GetWindowRect(window, &outer);
        // Only the size of the adjusted rectangle is used; the window keeps its top left corner.
        RECT r = {outer.left, outer.top, outer.left + w, outer.top + h};
        AdjustWindowRectEx(&r, WindowedStyle(), 0, 0);
        SetWindowPos(window, HWND_NOTOPMOST, outer.left, outer.top, r.right - r.left, r.bottom - r.top, 0);
    }
    GR_SetDisplaySize(w, h);
}

void GR_D3D_Shutdown() {
    GR_Display& d = g_GRDisplay;
    // Textures, batch and states are freed while the device still exists; the device and context
    // go last.
    FreeTexture(d.defaultStageTexture);
    FreeTexture(d.frameTarget);
    FreeTexture(d.frameDepth);
    GR_Batch_Release();
    GR_D3D_ReleaseStates();
    ReleaseObject(d.backBufferView);
    ReleaseObject(d.backBuffer);
    ReleaseObject(g_SwapChain);
    if (GR_D3D_Context && GR_D3D_Device) {
        UnbindTargets();
        FreeAllSurfaces();
        ReleaseObject(GR_D3D_Context);
        ReleaseObject(GR_D3D_Device);
        // Textures freed above are null by now, so the repeated frees in this call skip them.
        GR_D3D_ReleaseResources();
    }
    // GR_D3D_BeginScene put the frame target in the top entry, and that texture has been freed.
    GR_Target_Reset();
    d.sceneOpen = false;
}
