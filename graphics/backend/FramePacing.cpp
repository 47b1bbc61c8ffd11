#include "graphics/backend/FramePacing.h"

#include <algorithm>
#include <cstring>

#include "graphics/backend/Display.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "core/ConsoleOutput.h"
#include "os/dwmapi/DwmApi.h"
#include "os/user32/User32.h"

DisplayTiming g_DisplayTiming;

namespace {

// The pre-blank sleep ends this long before the frame's deadline; the vertical-blank wait does the rest.
constexpr int64_t kVBlankMargin = 1500;
// A wait longer than this many refresh periods counts as long; this many long waits give up on the blanks.
constexpr float kLongWaitFactor = 1.1f;
constexpr int32_t kLongWaitLimit = 10;
constexpr int64_t kMaxPreBlankSleep = 1000000;
// After a refused present of an active window, the swap chain is rebuilt and the thread waits this long.
constexpr int64_t kInvalidCallPause = 1000000;

int64_t Now() { return g_GraphicsHooks.now ? g_GraphicsHooks.now() : 0; }

void FallBackToSleep(const char* message) {
    g_DebugConsole.Output("%s", message);
    g_DisplayTiming.vsyncTimingUnsupported = true;
    GR_D3D_ClearWaitHistory();
}

int32_t Countdown() {
    if (!g_GraphicsHooks.windowRecord) return 0;
    GR_WindowRecord r = g_GraphicsHooks.windowRecord();
    return r.displayResetCountdown ? *r.displayResetCountdown : 0;
}

HWND Window() { return g_GRDisplay.window; }

// The rate of the composition and of the window's monitor, read after every presentation.
void TrackRefreshRate() {
    DisplayTiming& t = g_DisplayTiming;
    DWM_TIMING_INFO info{};
    info.cbSize = sizeof info;
    if (DwmGetCompositionTimingInfo(nullptr, &info) == 0 && info.rateRefresh.uiDenominator != 0) {
        t.compositionRate = float(info.rateRefresh.uiNumerator) / float(info.rateRefresh.uiDenominator);
        t.refreshRate = t.compositionRate;
    }
    uint32_t frequency = 0;
    // Without a window there is no monitor to follow (and no display to start for one).
    if (HWND w = Window()) {
        HMONITOR m = MonitorFromWindow(w, MONITOR_DEFAULTTONEAREST);
        if (m != t.lastMonitor) {
            t.lastMonitor = m;
            t.vsyncTimingUnsupported = false;
            GR_D3D_ClearWaitHistory();
        }
        MONITORINFOEXW mi{};
        mi.cbSize = sizeof mi;
        DEVMODEW mode{};
        if (m && GetMonitorInfoW(m, &mi) && EnumDisplaySettingsW(mi.szDevice, ENUM_CURRENT_SETTINGS, &mode))
            frequency = mode.dmDisplayFrequency;
    }
    t.refreshRate = GR_ChooseRefreshRate(t.refreshRate, t.compositionRate, frequency);
}

}  // namespace

float GR_ChooseRefreshRate(float current, float composition, uint32_t modeFrequency) {
    float r = current;
    const float f = float(modeFrequency);
    if (modeFrequency != 0 && std::max(f, r) / std::min(f, r) > 1.01f) r = f;
    if (!(composition > r)) r = composition;
    return r;
}

void GR_D3D_ClearWaitHistory() {
    DisplayTiming& t = g_DisplayTiming;
    t.waitWrite = t.waitOldest = t.longWaits = 0;
}

bool GR_D3D_WaitVSync() {
    DisplayTiming& t = g_DisplayTiming;
    if (t.timingMethod == 2) return true;
    const int64_t previous = t.lastVBlank;
    const int64_t now = Now();
    if (t.lastVBlank == -1) t.lastVBlank = now;
    const float refreshPeriod = 1000000.0f / t.refreshRate;
    const int64_t framePeriod = 1000000 / std::max(t.frameRate, 1);
    bool noWait = true;
    if (Countdown() != 1 && t.swapInterval > 0) {
        const int64_t elapsed = now - t.lastVBlank;
        if (elapsed - t.correction < framePeriod) {
            const float s = float(framePeriod - kVBlankMargin - elapsed + t.correction);
            int64_t sleep = std::clamp<int64_t>(int64_t(s), 0, kMaxPreBlankSleep);
            if (g_GraphicsHooks.runDeferredDeletes) sleep = g_GraphicsHooks.runDeferredDeletes(sleep);
            if (sleep > 0 && g_GraphicsHooks.sleep) g_GraphicsHooks.sleep(sleep);
            const int64_t before = Now();
            if (!g_GraphicsHooks.waitForVBlank || !g_GraphicsHooks.waitForVBlank()) {
                FallBackToSleep(
                    "Vsync timing not supported in this output configuration - reverting to sleep-based timing\n");
            } else {
                const int64_t wait = Now() - before;
                const float longWait = kLongWaitFactor * refreshPeriod;
                const int32_t next = (t.waitWrite + 1) % kVSyncWaitHistory;
                if (next == t.waitOldest) {
                    if (float(t.waits[t.waitOldest]) > longWait) --t.longWaits;
                    t.waitOldest = (t.waitOldest + 1) % kVSyncWaitHistory;
                }
                t.waits[t.waitWrite] = wait;
                if (float(wait) > longWait) ++t.longWaits;
                t.waitWrite = next;
                if (t.longWaits >= kLongWaitLimit)
                    FallBackToSleep("Vsync wait times out of bounds - reverting to sleep based timing\n");
            }
            noWait = false;
        }
    }
    t.lastVBlank = Now();
    if (previous != -1) {
        const int64_t p = int64_t(refreshPeriod);
        t.correction = std::clamp<int64_t>(t.correction + framePeriod - (t.lastVBlank - previous), -p, p);
    }
    return noWait;
}

void GR_D3D_BlitFrameTarget() {
    GR_Display& d = g_GRDisplay;
    GR_Target_Push();
    GR_TargetEntry& top = GR_Target_Top();
    top = GR_TargetEntry{};
    GR_D3D_BindTargets();
    const Matrix view = g_GRState.matrices[kMatrix_View], projection = g_GRState.matrices[kMatrix_Projection],
                 world = g_GRState.matrices[kMatrix_World];
    Matrix identity;
    Matrix_Identity(&identity);
    GR_D3D_SetMatrix(kMatrix_View, &identity);
    GR_D3D_SetMatrix(kMatrix_Projection, &identity);
    GR_D3D_SetMatrix(kMatrix_World, &identity);
    const GR_StateBlock saved = g_GRState.block;
    GR_StateBlock& b = g_GRState.block;
    b.blendEnable = 0;
    b.colourWriteMask = 15;
    b.alphaTestEnable = 0;
    b.cullMode = 0;
    b.depthEnable = 0;
    g_GRState.dirty |=
        kStateGroup_Blend | kStateGroup_DepthStencil | kStateGroup_Rasterizer | kStateGroup_PixelConstants;
    GR_D3D_SetViewport(0, 0, d.swapWidth, d.swapHeight);
    struct Vertex {
        float u, v;
        uint32_t colour;
        float x, y, z;
    };
    // The frame target, or the texture whose pixels it stands for.
    if (d.frameClearPending) GR_D3D_ResolveFrameTarget();
    D3DTexture* frame = d.frameSource ? d.frameSource : d.frameTarget;
    Vertex* v = static_cast<Vertex*>(GR_Batch_Alloc(kPrimitive_TriangleStrip, frame, 24, 4));
    v[0] = {0, 1, 0xFFFFFFFFu, -1, -1, 0};
    v[1] = {0, 0, 0xFFFFFFFFu, -1, 1, 0};
    v[2] = {1, 1, 0xFFFFFFFFu, 1, -1, 0};
    v[3] = {1, 0, 0xFFFFFFFFu, 1, 1, 0};
    GR_Batch_Flush();
    GR_D3D_SetMatrix(kMatrix_View, &view);
    GR_D3D_SetMatrix(kMatrix_Projection, &projection);
    GR_D3D_SetMatrix(kMatrix_World, &world);
    g_GRState.block = saved;
    g_GRState.dirty = kStateGroup_All;
    // The render-state manager applies the real value at the next frame start.
    g_GRState.block.blendEnable = 1;
    GR_D3D_SetViewport(0, 0, d.windowWidth, d.windowHeight);
    GR_Target_Pop();
}

void GR_D3D_Present() {
    DisplayTiming& t = g_DisplayTiming;
    GR_Display& d = g_GRDisplay;
    HWND window = Window();
    if (t.showWindow) {
        if (window) {
            const int times = (d.optionFlags & kDisplayOption_ShowWindowOnce) ? 1 : 10;
            for (int i = 0; i < times; ++i) {
                ShowWindow(window, SW_SHOW);
                UpdateWindow(window);
                if (g_GraphicsHooks.pumpMessages) g_GraphicsHooks.pumpMessages();
            }
        }
        t.showWindow = false;
    }
    if (!GR_D3D_Device || !g_SwapChain) return;
    // The second presentation of a run shows a handed-over window and releases the player that started this one;
    // the window part keeps that count.
    if (g_GraphicsHooks.presenting && Countdown() != 1) g_GraphicsHooks.presenting();
    // No frame has been drawn since the one the window shows, which was finished in the back buffer: the frame
    // target holds an older one, so nothing is presented and the window keeps its frame (at the game's end or
    // restart, whose frames present what the frame target holds).
    if (d.frameBehindWindow && !d.frameInWindow) {
        GR_D3D_WaitVSync();
        return;
    }
    // A swap chain that shows nothing (no window can show the device's pictures) is given no frame; a frame
    // finished in the back buffer is there already.
    if (!d.frameInWindow && g_SwapChain->Present(0, DXGI_PRESENT_TEST) != DXGI_STATUS_OCCLUDED)
        GR_D3D_BlitFrameTarget();
    d.frameBehindWindow = d.frameInWindow;
    d.frameInWindow = false;
    t.lastVBlankWait = 0;
    if (Countdown() != 1) {
        UINT interval;
        if (t.timingMethod == 1 && !t.vsyncTimingUnsupported) {
            const int64_t before = Now();
            const bool noWait = GR_D3D_WaitVSync();
            t.lastVBlankWait = Now() - before;
            interval = !noWait ? 1u : (t.swapInterval == 0 ? 0u : 1u);
        } else {
            bool noVsync = false;
            if (g_GraphicsHooks.windowRecord) {
                GR_WindowRecord r = g_GraphicsHooks.windowRecord();
                noVsync = r.noVsync && *r.noVsync;
            }
            interval = (!t.vsync || noVsync) ? 0u : 1u;
        }
        const HRESULT hr = g_SwapChain->Present(interval, 0);
        ++t.presentCount;
        if (hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET) {
            GR_D3D_HandleDeviceLost();
        } else if (hr == DXGI_ERROR_INVALID_CALL) {
            bool active = true;
            if (g_GraphicsHooks.windowRecord) {
                GR_WindowRecord r = g_GraphicsHooks.windowRecord();
                active = r.windowActive && *r.windowActive;
            }
            if (active) {
                GR_D3D_ResizeSwapChain(d.window, d.windowWidth, d.windowHeight, d.optionFlags);
                GR_D3D_CreateFrameTarget();
                if (g_GraphicsHooks.sleep) g_GraphicsHooks.sleep(kInvalidCallPause);
            }
        } else {
            GR_D3D_CheckResult(hr, "", __FILE__, __LINE__);
        }
    }
    TrackRefreshRate();
}
