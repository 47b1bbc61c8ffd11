// The graphics device on the software rasterizer, without a display: the rebuild of the state objects of one
// dirty group at a draw, against making the same object through the Direct3D-shaped layer alone (the floor of
// the rebuild); and an empty frame (clear and present of a 640 x 480 frame) through the back end, against a
// clear and present of the swap chain through the layer alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "graphics/backend/FramePacing.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "bench/BenchGraphics.h"
#include "bench/RatioReporter.h"
#include "graphics/GR_D3D.h"
#include "graphics/RenderStateManager.h"

namespace {

bool Started() {
    static bool started = [] {
        if (!BenchGraphics_Start(640, 480)) return false;
        // Frames go out as fast as they are made.
        g_DisplayTiming.timingMethod = 2;
        return Start_Frame();
    }();
    return started;
}

struct Group {
    const char* name;
    uint32_t bits;
} const kGroups[] = {
    {"blend", kStateGroup_Blend},
    {"depth-stencil", kStateGroup_DepthStencil},
    {"rasterizer", kStateGroup_Rasterizer},
    {"sampler", kStateGroup_Sampler0},
    {"constants", kStateGroup_Matrices | kStateGroup_VertexConstants | kStateGroup_PixelConstants},
};

void BM_CommitGroup(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    const Group& g = kGroups[state.range(0)];
    state.SetLabel(g.name);
    for (auto _ : state) {
        g_GRState.dirty = g.bits;
        GR_D3D_CommitStates(true);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_CommitGroup)->DenseRange(0, 4);

// The layer alone: the same object made, bound and the previous one released.
void BM_LayerObject(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    const Group& g = kGroups[state.range(0)];
    state.SetLabel(g.name);
    ID3D11DeviceChild* previous = nullptr;
    D3D11_BLEND_DESC blend{};
    blend.RenderTarget[0] = {TRUE, D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD,
                             D3D11_BLEND_SRC_ALPHA, D3D11_BLEND_INV_SRC_ALPHA, D3D11_BLEND_OP_ADD, 15};
    const D3D11_DEPTH_STENCILOP_DESC face = {D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP, D3D11_STENCIL_OP_KEEP,
                                             D3D11_COMPARISON_ALWAYS};
    const D3D11_DEPTH_STENCIL_DESC depth = {FALSE, D3D11_DEPTH_WRITE_MASK_ALL, D3D11_COMPARISON_LESS_EQUAL, FALSE,
                                            0xFF, 0xFF, face, face};
    const D3D11_RASTERIZER_DESC raster = {D3D11_FILL_SOLID, D3D11_CULL_NONE, FALSE, 0, 0, 0, TRUE, TRUE, FALSE, FALSE};
    const D3D11_SAMPLER_DESC sampler = {D3D11_FILTER_MIN_MAG_MIP_POINT, D3D11_TEXTURE_ADDRESS_CLAMP,
                                        D3D11_TEXTURE_ADDRESS_CLAMP, D3D11_TEXTURE_ADDRESS_CLAMP, 0, 16,
                                        D3D11_COMPARISON_NEVER, {0, 0, 0, 0}, 0, 16};
    const float factor[4] = {0, 0, 0, 0};
    uint8_t constants[192] = {};
    ID3D11Buffer* buffer = nullptr;
    const D3D11_BUFFER_DESC bd = {192, D3D11_USAGE_DEFAULT, D3D11_BIND_CONSTANT_BUFFER, 0, 0, 0};
    GR_D3D_Device->CreateBuffer(&bd, nullptr, &buffer);
    for (auto _ : state) {
        switch (state.range(0)) {
            case 0: {
                ID3D11BlendState* s = nullptr;
                GR_D3D_Device->CreateBlendState(&blend, &s);
                GR_D3D_Context->OMSetBlendState(s, factor, 0xFFFFFFFFu);
                if (previous) previous->Release();
                previous = s;
                break;
            }
            case 1: {
                ID3D11DepthStencilState* s = nullptr;
                GR_D3D_Device->CreateDepthStencilState(&depth, &s);
                GR_D3D_Context->OMSetDepthStencilState(s, 0);
                if (previous) previous->Release();
                previous = s;
                break;
            }
            case 2: {
                ID3D11RasterizerState* s = nullptr;
                GR_D3D_Device->CreateRasterizerState(&raster, &s);
                GR_D3D_Context->RSSetState(s);
                if (previous) previous->Release();
                previous = s;
                break;
            }
            case 3: {
                ID3D11SamplerState* s = nullptr;
                GR_D3D_Device->CreateSamplerState(&sampler, &s);
                GR_D3D_Context->PSSetSamplers(0, 1, &s);
                if (previous) previous->Release();
                previous = s;
                break;
            }
            default:
                // The three constant buffers of those groups, each rewritten whole.
                for (int i = 0; i < 3; ++i) GR_D3D_Context->UpdateSubresource(buffer, 0, nullptr, constants, 0, 0);
                GR_D3D_Context->VSSetConstantBuffers(0, 1, &buffer);
                break;
        }
    }
    if (previous) previous->Release();
    buffer->Release();
    g_GRState.dirty = kStateGroup_All;
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LayerObject)->DenseRange(0, 4);

// One empty frame of the frame loop: the scene ended, the frame target blitted and presented, the next begun.
void BM_EmptyFrame(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    for (auto _ : state) {
        GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
        End_Frame(true);
        Start_Frame();
    }
    GR_D3D_Context->Flush();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);

// The layer alone: the swap chain's buffer cleared and presented.
void BM_LayerFrame(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    const float black[4] = {0, 0, 0, 1};
    for (auto _ : state) {
        GR_D3D_Context->ClearRenderTargetView(g_GRDisplay.backBufferView, black);
        g_SwapChain->Present(0, 0);
    }
    GR_D3D_Context->Flush();
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LayerFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    for (int i = 0; i <= 4; ++i) {
        const std::string n = "/" + std::to_string(i);
        reporter.PrintRatio(std::string("rebuild ") + kGroups[i].name, "BM_CommitGroup" + n, "BM_LayerObject" + n);
    }
    reporter.PrintRatio("empty frame", "BM_EmptyFrame", "BM_LayerFrame");
    return 0;
}
