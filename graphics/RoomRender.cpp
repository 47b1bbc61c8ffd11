// The renderer's side of the room drawing and the cameras: fills the hook record the rooms call through.
#include "graphics/RoomRender.h"

#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "datafile/GEN8.h"
#include "graphics/GR_Draw.h"
#include "graphics/GR_View.h"
#include "graphics/RenderStateManager.h"
#include "graphics/Shader.h"
#include "graphics/Surface.h"
#include "graphics/TexturePage.h"
#include "rooms/cameras/CameraRender.h"

namespace {

void RecordView(float x, float y, float width, float height, float angle) {
    g_View.x = x;
    g_View.y = y;
    g_View.width = width;
    g_View.height = height;
    g_View.angle = angle;
    GR_SetViewCullRect(x, y, width, height, angle);
}

void WindowSize(int32_t* w, int32_t* h) {
    *w = g_GRDisplay.windowWidth;
    *h = g_GRDisplay.windowHeight;
}

void WindowRecordSize(int32_t* w, int32_t* h) {
    *w = *h = 0;
    if (g_GraphicsHooks.windowRecord) {
        const GR_WindowRecord r = g_GraphicsHooks.windowRecord();
        if (r.width && r.height) {
            *w = *r.width;
            *h = *r.height;
        }
    }
}

void SurfaceSize(int32_t id, int32_t* w, int32_t* h) {
    *w = GR_Surface_GetWidth(id);
    *h = GR_Surface_GetHeight(id);
}

void SurfaceDelete(int32_t id) {
    GR_Surface_Free(id);
    GR_Surface_Remove(id);
}

// With these states a quad that takes texel to pixel one to one copies its texture: solid fill, every colour
// channel written, point sampling at the batch's stage.
bool StatesCopyTexels() {
    using RSM = RenderStateManager;
    const int32_t stage = GR_Batch_TextureStage();
    return RSM::GetRenderState(kRS_FillMode) == RSM::DefaultRenderState(kRS_FillMode) &&
           (RSM::GetRenderState(kRS_ColourWriteMask) & 15) == 15 && RSM::GetSamplerState(stage, kSS_MagFilter) == 0 &&
           RSM::GetSamplerState(stage, kSS_MinFilter) == 0;
}

// The application surface goes into the window as it is: no blending, depth, culling, fog, lighting, alpha test
// or stencil, and the default shader; the script's states and shader come back afterwards. A surface of the
// window's size drawn over all of it one to one is not drawn: the frame target stands for its pixels, which the
// window is then shown from.
void ComposeSurface(int32_t id, float x, float y, float width, float height) {
    Shader* before = g_ShaderState.pending;
    RenderStateManager::PushState();
    RenderStateManager::SetRenderState(kRS_CullMode, 0);
    RenderStateManager::SetRenderState(kRS_BlendEnable, 0);
    RenderStateManager::SetRenderState(kRS_DepthTest, 0);
    RenderStateManager::SetRenderState(kRS_Lighting, 0);
    RenderStateManager::SetRenderState(kRS_FogEnable, 0);
    RenderStateManager::SetRenderState(kRS_AlphaTest, 0);
    RenderStateManager::SetRenderState(kRS_StencilEnable, 0);
    Shader_SetPending(nullptr);
    Shader_Commit();
    GR_Surface_DrawStretched(id, x, y, width, height, 0xFFFFFF, 1.0f);
    if (const SurfaceEntry* s = GR_Surface_Get(id); s && StatesCopyTexels())
        GR_D3D_DeferComposite(GR_Texture_GetD3D(s->colourTexture));
    GR_Batch_Flush();
    RenderStateManager::PopState();
    RenderStateManager::MarkAllDirty();
    RenderStateManager::ApplyStates();
    Shader_SetPending(before);
    Shader_Commit();
}

void CameraDestroyed(int32_t id) {
    for (int32_t e = 0; e < g_Surfaces.stackCount; ++e)
        if (g_Surfaces.stack[e].camera == id)
            g_Surfaces.stack[e].camera = -2;
}

}  // namespace

void RoomRender_InstallHooks() {
    CameraRenderHooks& h = g_CameraRenderHooks;
    h.deviceExists = [] { return GR_D3D_Device != nullptr; };
    h.flush = GR_Batch_Flush;
    h.setMatrix = [](int32_t index, const Matrix* m) { GR_D3D_SetMatrix(index, m); };
    h.extractView = GR_ExtractViewFromMatrices;
    h.recordView = RecordView;
    h.cullRect = g_View.visible;
    h.setViewport = GR_SetViewport;
    h.clear = GR_D3D_Clear;
    h.windowSize = WindowSize;
    h.windowRecordSize = WindowRecordSize;
    h.keepAspect = [] { return (g_GeneralInfo.windowFlags & kWindowFlag_KeepAspect) != 0; };
    h.setDisplaySize = GR_SetDisplaySize;
    h.surfaceExists = GR_Surface_Exists;
    h.surfaceSize = SurfaceSize;
    h.surfaceCreate = [](int32_t w, int32_t hh) { return GR_Surface_Create(w, hh, -1, kTexFormat_RGBA8); };
    h.surfaceDelete = SurfaceDelete;
    h.surfaceResize = [](int32_t id, int32_t w, int32_t hh) { GR_Surface_Resize(id, w, hh); };
    h.pushTarget = [](int32_t id) { return GR_Surface_SetTarget(0, id, -1); };
    h.popTarget = [] { GR_Surface_ResetTarget(); };
    h.surfaceStackDepth = [] { return g_Surfaces.stackCount; };
    h.composeSurface = ComposeSurface;
    h.discardWindow = GR_D3D_DiscardFrameTarget;
    h.clearWindow = GR_D3D_ClearWindow;
    h.setDepth = GR_SetDepth;
    h.cameraDestroyed = CameraDestroyed;
}
