#include "game/GraphicsHost.h"

#include "Files/Graphics_API/DirectX11/GraphicsHooks.h"
#include "debug/Profiler.h"
#include "game/ActiveLists.h"
#include "game/CommandLine.h"
#include "game/GEN8.h"
#include "game/PumpMessages.h"
#include "game/SharedTavellBlock.h"
#include "game/Timing.h"
#include "game/Window.h"
#include "graphics/GR_D3D.h"
#include "graphics/VertexBuffer.h"
#include "io/Buffer.h"
#include "io/BufferCopy.h"
#include "io/BufferTable.h"

namespace {

GR_WindowRecord Record() {
    SharedTavellBlock* b = g_SharedBlock;
    return GR_WindowRecord{&b->windowWidth,
                           &b->windowHeight,
                           &b->windowActive,
                           &b->fullscreen,
                           &b->fullscreenSwitching,
                           &b->borderlessFullscreen,
                           &b->noVsync,
                           &b->windowedWidth,
                           &b->windowedHeight,
                           &g_WindowDisplay.requestedWidth,
                           &g_WindowDisplay.requestedHeight,
                           &g_DisplayResetCountdown};
}

HWND GameWindow() { return g_Window.handle; }
// The windowed style is the bordered or borderless one the game chose; fullscreen is the borderless one.
uint32_t WindowedStyle() { return g_SharedBlock->fullscreen ? g_Window.borderedStyle : g_Window.style; }
uint32_t FullscreenStyle() { return g_Window.borderlessStyle; }
void Icons(HICON* big, HICON* small) {
    *big = g_Window.largeIcon;
    *small = g_Window.smallIcon;
}
bool Inherited() { return !g_FirstLaunch; }
bool Wallpaper() { return g_CommandLine.wallpaper; }
void Sleep(int64_t microseconds) { Timing_Sleep(microseconds, true); }

bool BinaryBuffer(int32_t id, GR_BinaryBufferView* out) {
    const Buffer* b = Buffer_Get(id);
    if (!b) return false;
    *out = GR_BinaryBufferView{b->data, b->size, b->usedSize, b->type == kBufferType_Wrap};
    return true;
}

}  // namespace

void GraphicsHost_InstallBufferHooks() {
    g_VertexBufferHooks.binaryBuffer = BinaryBuffer;
    g_VertexBufferHooks.copyFromBuffer = Buffer_CopyMemoryFromBuffer;
}

void GraphicsHost_Install() {
    GraphicsHost_InstallBufferHooks();
    GraphicsHooks& h = g_GraphicsHooks;
    h.windowRecord = Record;
    h.window = GameWindow;
    h.windowedStyle = WindowedStyle;
    h.fullscreenStyle = FullscreenStyle;
    h.windowIcons = Icons;
    h.inheritedWindow = Inherited;
    h.wallpaper = Wallpaper;
    h.pumpMessages = PumpMessages;
    h.presenting = Window_OnPresent;
    h.now = Timing_Microseconds;
    h.sleep = Sleep;
    h.runDeferredDeletes = DeferredDelete_RunBudget;
    h.profiling = Profiler_IsEnabled;
    h.profileBegin = Profiler_Begin;
    h.profileEnd = Profiler_End;
    g_GameWindowInfo.width = int32_t(g_GeneralInfo.windowWidth);
    g_GameWindowInfo.height = int32_t(g_GeneralInfo.windowHeight);
    g_GameWindowInfo.optionFlags = g_GeneralInfo.windowFlags;
}
