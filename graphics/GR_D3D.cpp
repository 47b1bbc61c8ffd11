#include "graphics/GR_D3D.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "graphics/backend/FramePacing.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "graphics/AppSurfaceState.h"
#include "graphics/RoomRender.h"
#include "graphics/GR_Draw.h"
#include "graphics/BuiltinImageTable.h"
#include "graphics/GR_View.h"
#include "graphics/ImageDecode.h"
#include "graphics/RenderStateManager.h"
#include "graphics/Surface.h"
#include "graphics/VertexBuffer.h"
#include "graphics/VertexFormat.h"
#include "graphics/TPE.h"
#include "graphics/TextureGroup.h"
#include "graphics/TexturePage.h"
#include "script/Error.h"

GR_GameWindowInfo g_GameWindowInfo;

namespace {

// Engine sections of the frame's begin and end, measured while the profiler is on.
constexpr int32_t kProfileKind_Engine = 6;
constexpr int32_t kProfile_Start_Frame = 25;
constexpr int32_t kProfile_End_Frame = 26;

struct ProfiledSection {
    bool on;
    explicit ProfiledSection(int32_t id) {
        const GraphicsHooks& h = g_GraphicsHooks;
        on = h.profiling && h.profileBegin && h.profileEnd && h.profiling();
        if (on) h.profileBegin(kProfileKind_Engine, id);
    }
    ~ProfiledSection() {
        if (on) g_GraphicsHooks.profileEnd();
    }
};

// Test tooling: with TAVELL_TEST_FRAME naming a file, every frame is written there at the end of its frame as a
// binary PPM (red, green, blue), so the last frame of a run stays for a test to read. A '#' in the name stands for
// the frame's number (from 1): each frame then keeps a file of its own. A frame is written as the frame target
// holds it, or as the back buffer it was finished in holds it; while the frame target holds a frame older than the
// window shows, as the window shows it (the last frame finished in the back buffer). The frame target is left as
// it is.
void WriteFrameForTests() {
    static const char* path = std::getenv("TAVELL_TEST_FRAME");
    static uint32_t frame = 0;
    static std::vector<uint8_t> lastInWindow;
    const GR_Display& d = g_GRDisplay;
    D3DTexture* t = d.frameTarget;
    if (!path || !*path || !t) return;
    std::string name = path;
    ++frame;
    if (const size_t at = name.find('#'); at != std::string::npos) name.replace(at, 1, std::to_string(frame));
    const size_t bytes = size_t(t->width) * size_t(t->height) * 4;
    std::vector<uint8_t> pixels;
    if (d.frameBehindWindow && !d.frameInWindow && lastInWindow.size() == bytes) {
        pixels = lastInWindow;
    } else {
        uint8_t* read = GR_Texture_ReadPixels(t, 0, 0, t->width, t->height);
        if (!read) return;
        pixels.assign(read, read + bytes);
        delete[] read;
    }
    if (d.frameInWindow) lastInWindow = pixels;
    if (std::FILE* f = std::fopen(name.c_str(), "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", t->width, t->height);
        for (size_t i = 0; i < size_t(t->width) * size_t(t->height); ++i) std::fwrite(&pixels[4 * i], 1, 3, f);
        std::fclose(f);
    }
}
// Test tooling: with TAVELL_TEST_DEVICE_LOSS=n, the device is lost at the end of frame n (from 1), before its
// present, which finds the device removed and makes a new one with every resource.
void LoseDeviceForTests() {
    static const char* at = std::getenv("TAVELL_TEST_DEVICE_LOSS");
    static uint32_t frame = 0;
    if (!at || !*at) return;
    if (++frame == uint32_t(std::strtoul(at, nullptr, 10)) && GR_D3D_Device)
        OS_D3D11_SimulateDeviceRemoved(GR_D3D_Device, DXGI_ERROR_DEVICE_HUNG);
}
// The texture table's side of the back end's texture hooks.
const char* GroupNameOfTexture(int32_t id) {
    const TexturePage* page = GR_Texture_Entry(id);
    const TextureGroup* g = page ? TextureGroup_Get(page->group) : nullptr;
    return g ? (g->name ? g->name : "") : nullptr;
}
void GroupOfTextureChanged(int32_t id) {
    if (const TexturePage* page = GR_Texture_Entry(id)) TextureGroup_UpdateState(page->group);
}
int32_t StageMipMode(int32_t stage) {
    return int32_t(RenderStateManager::s_data.appliedSampler[stage * kSamplerStateCount + kSS_MipEnable]);
}
void RaiseTextureError(const char* text) { Error_Raise("%s", text); }
void DrawQuad(D3DTexture* t, const float c[8], float uL, float vT, float uR, float vB, const uint32_t colours[4]) {
    GR_DrawTexturedQuad(t, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], uL, vT, uR, vB, colours[0], colours[1],
                        colours[2], colours[3]);
}
void SetSpriteCulling(bool on) { g_DrawState.spriteCullingOff = on ? 0 : 1; }

}  // namespace

void Graphics_InstallBackEndHooks() {
    GR_TextureHooks& t = g_TextureHooks;
    t.imageSize = Image_GetSize;
    t.decodeImage = Image_Decode;
    t.groupName = GroupNameOfTexture;
    t.groupChanged = GroupOfTextureChanged;
    t.stageMipMode = StageMipMode;
    t.runtimeError = RaiseTextureError;
    t.drawTexturedQuad = DrawQuad;
    t.setSpriteCulling = SetSpriteCulling;
    GraphicsHooks& h = g_GraphicsHooks;
    h.applyStates = RenderStateManager::ApplyStates;
    h.stateDirty = &RenderStateManager::s_data.anyDirty;
    h.setBoundTexture = RenderStateManager::SetBoundTexture;
    h.forgetTexture = RenderStateManager::ForgetTexture;
    h.freeAllSurfaces = GR_Surface_FreeAll;
    h.setView = GR_SetView;
    h.findVertexFormat = [](uint32_t id) -> const VertexFormat* { return VertexFormat_Find(id); };
    h.releaseVertexBuffers = VertexBuffer_ReleaseGPUBuffers;
    h.raiseError = [](const char* text) { Error_Raise("%s", text); };
    RoomRender_InstallHooks();
}

bool GR_D3D_Init() {
    Graphics_InstallBackEndHooks();
    // A later pass of the restart loop starts from nothing: the device of the earlier pass (and its swap chain on
    // the window that pass destroyed) goes first, and the new window is shown at its first presentation.
    if (GR_D3D_Device || g_SwapChain) GR_D3D_Shutdown();
    g_DisplayTiming.showWindow = true;
    g_DisplayTiming.presentCount = 0;
    GR_Display& d = g_GRDisplay;
    int32_t recordW = g_GameWindowInfo.width, recordH = g_GameWindowInfo.height;
    if (g_GraphicsHooks.windowRecord) {
        GR_WindowRecord r = g_GraphicsHooks.windowRecord();
        if (r.width && r.height) {
            recordW = *r.width;
            recordH = *r.height;
        }
    }
    d.displayWidth = std::min(g_GameWindowInfo.width, recordW);
    d.displayHeight = std::min(g_GameWindowInfo.height, recordH);
    HWND window = g_GraphicsHooks.window ? g_GraphicsHooks.window() : nullptr;
    GR_D3D_InitDisplay(window, g_GameWindowInfo.optionFlags);
    Matrix identity;
    Matrix_Identity(&identity);
    if (GR_D3D_Device) {
        GR_Batch_Flush();
        GR_D3D_SetMatrix(kMatrix_World, &identity);
    }
    GR_Texture_FreeAll();
    g_DebugOverlayTexture = -1;
    RenderStateManager::InitDefaults();
    if (GR_D3D_Device) {
        g_GRState.dirty = kStateGroup_All;
        GR_Batch_SetTextureStage(0);
        RenderStateManager::SetRenderState(kRS_BlendEnable, 1);
        RenderStateManager::SetBoundTexture(0, nullptr);
        GR_Texture_SetStage(0, nullptr, false);
        RenderStateManager::SetAllFilters(d.interpolate);
        GR_Batch_Flush();
        RenderStateManager::MarkAllDirty();
        RenderStateManager::ApplyStates();
    }
    GR_D3D_Clear(0, 1.0f, 0, 7);
    if (GR_D3D_Device) {
        GR_Batch_Flush();
        GR_D3D_SetViewport(0, 0, d.windowWidth, d.windowHeight);
    }
    GR_SetView(0, 0, float(d.windowWidth), float(d.windowHeight), 0);
    GR_SetCirclePrecision(24);
    BuiltinImageTable_CreateDebugOverlayTexture();
    GR_Texture_CreateWhite();
    g_SupportedMultisampleMask = d.multisampleMask;
    // Without a device nothing could ever be drawn; the failure was reported when the device was made.
    return GR_D3D_Device != nullptr;
}

bool GR_ResetDisplay() {
    GR_Surface_FreeAll();
    GR_D3D_ResizeWindow();
    GR_D3D_Clear(0, 1.0f, 0, 7);
    RenderStateManager::MarkAllDirty();
    RenderStateManager::ApplyStates();
    return true;
}

void (*g_SceneOverlayBegin)() = nullptr;
void (*g_SceneOverlayEnd)() = nullptr;

bool Start_Frame() {
    if (!GR_D3D_Device) {
        // Without a device there is no present to pace the frames: the frame loop sleeps instead.
        g_DisplayTiming.vsyncTimingUnsupported = true;
        return false;
    }
    ProfiledSection profile(kProfile_Start_Frame);
    GR_D3D_BeginScene();
    if (g_SceneOverlayBegin) g_SceneOverlayBegin();
    return true;
}

bool End_Frame(bool present) {
    if (!GR_D3D_Device) return false;
    ProfiledSection profile(kProfile_End_Frame);
    if (g_SceneOverlayEnd) g_SceneOverlayEnd();
    GR_D3D_EndScene();
    WriteFrameForTests();
    LoseDeviceForTests();
    if (present) {
        const int64_t start = g_GraphicsHooks.now ? g_GraphicsHooks.now() : 0;
        GR_D3D_Present();
        const int64_t took = (g_GraphicsHooks.now ? g_GraphicsHooks.now() : 0) - start;
        g_DisplayTiming.lastPresentTime = took - g_DisplayTiming.lastVBlankWait;
    } else {
        GR_D3D_WaitVSync();
        g_DisplayTiming.lastPresentTime = 0;
    }
    return true;
}
