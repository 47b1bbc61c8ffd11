#include "debug/DebugOverlay.h"

#include "Files/Graphics_API/DirectX11/Graphics_DisplayM.h"
#include "Files/Graphics_API/DirectX11/StateManagerM.h"
#include "Files/Graphics_API/DirectX11/VertexBuilderM.h"
#include "core/Matrix.h"
#include "graphics/GR_View.h"

// No debug overlay exists yet: it is never shown, times nothing and queues nothing.
void DebugOverlay_BeginMarker(uint32_t, const char*) {}
void DebugOverlay_EndMarker() {}
void DebugOverlay_Update() {}
bool DebugOverlay_WantsKeyboard() { return false; }
bool DebugOverlay_WantsMouse() { return false; }
void DebugOverlay_RunCallbacks() {}

namespace {

// What DebugOverlay_BeginRender saved: the three matrices, the state block and the view.
struct SavedRender {
    bool saved = false;
    Matrix matrices[3];
    GR_StateBlock block;
    GR_ViewState view;
};
SavedRender s_render;

}  // namespace

void DebugOverlay_BeginRender() {
    if (!GR_D3D_Device) return;
    SavedRender& s = s_render;
    s.saved = true;
    for (int32_t m = 0; m < 3; ++m) s.matrices[m] = g_GRState.matrices[m];
    s.block = g_GRState.block;
    s.view = g_View;
    // Window pixels, drawn over everything: no depth test, no culling, no blending.
    GR_StateBlock& b = g_GRState.block;
    b.depthEnable = 0;
    b.cullMode = 0;
    b.blendEnable = 0;
    b.alphaTestEnable = 0;
    g_GRState.dirty |=
        kStateGroup_Blend | kStateGroup_DepthStencil | kStateGroup_Rasterizer | kStateGroup_PixelConstants;
    Matrix identity;
    Matrix_Identity(&identity);
    GR_D3D_SetMatrix(kMatrix_World, &identity);
    GR_SetView(0, 0, static_cast<float>(g_GRDisplay.windowWidth), static_cast<float>(g_GRDisplay.windowHeight), 0);
}

void DebugOverlay_EndRender() {
    SavedRender& s = s_render;
    if (!s.saved || !GR_D3D_Device) return;
    s.saved = false;
    GR_Batch_Flush();
    for (int32_t m = 0; m < 3; ++m) GR_D3D_SetMatrix(m, &s.matrices[m]);
    g_GRState.block = s.block;
    g_GRState.dirty = kStateGroup_All;
    g_View = s.view;
}
