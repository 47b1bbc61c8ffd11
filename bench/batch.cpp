// The batch on the software rasterizer, without a display: 100,000 textured quads a frame (six 24-byte vertices
// each, as the quad emitters write them) reserved in the batch, flushed into the ring of dynamic vertex buffers and
// drawn, against a hand-written sprite batch over the Direct3D-shaped layer alone that writes the same vertices
// straight into a mapped dynamic buffer (the floor of any batch over this layer). Figures are CPU time per quad of
// the main thread. The software rasterizer shades and bins vertices on the thread that draws, which dwarfs the
// batch; the "batch alone" pair runs both over a context that forwards every call but the draw itself, so that what
// remains is the batch's own work (reservation, vertex writes, the ring, mapping and copying, state commits). The
// frame benchmarks add the rasterizer's work on every thread (wall time, until the frame's pixels are there).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>

#include "graphics/backend/FramePacing.h"
#include "graphics/backend/GraphicsHooks.h"
#include "graphics/backend/Display.h"
#include "graphics/backend/StateManager.h"
#include "graphics/backend/Textures.h"
#include "graphics/backend/VertexBuilder.h"
#include "bench/BenchGraphics.h"
#include "bench/DrawlessContext.h"
#include "bench/RatioReporter.h"
#include "graphics/GR_D3D.h"

namespace {

constexpr int32_t kQuads = 100000;

D3DTexture* g_texture = nullptr;

bool Started() {
    static bool started = [] {
        if (!BenchGraphics_Start(640, 480)) return false;
        g_DisplayTiming.timingMethod = 2;
        uint32_t texels[16 * 16];
        for (uint32_t& t : texels) t = 0xFF8040C0u;
        g_texture = GR_Texture_CreateFromPixels(texels, sizeof texels, 16, 16, kTexFormat_RGBA8);
        return Start_Frame();
    }();
    return started;
}

using Vertex = GR_BatchVertex24;

// Quad i of a frame: 8 x 8 pixels on a grid over the 640 x 480 frame, in the order the emitters write.
inline void WriteQuad(Vertex* v, int32_t i) {
    const float x = float((i * 8) % 632), y = float((i / 79 * 8) % 472);
    const uint32_t c = 0xFFFFFFFFu;
    v[0] = {0, 0, c, x, y, 0};
    v[1] = {1, 0, c, x + 8, y, 0};
    v[2] = {1, 1, c, x + 8, y + 8, 0};
    v[3] = {1, 1, c, x + 8, y + 8, 0};
    v[4] = {0, 1, c, x, y + 8, 0};
    v[5] = {0, 0, c, x, y, 0};
}

// Waits for the frame's pixels: a one-pixel read of the frame target waits for every draw before it.
void WaitForPixels() {
    uint8_t* p = GR_Texture_ReadPixels(g_GRDisplay.frameTarget, 0, 0, 1, 1);
    delete[] p;
}

void BatchFrame() {
    for (int32_t i = 0; i < kQuads; ++i)
        WriteQuad(static_cast<Vertex*>(GR_Batch_Alloc(kPrimitive_TriangleList, g_texture, 24, 6)), i);
    GR_D3D_EndScene();
    Start_Frame();
}

// The hand-written batch: a ring of dynamic buffers of 16,383 vertices, written in place (discarding a buffer at
// its first use in a frame), one draw per full buffer, with the batch's own layout and shaders.
struct LayerBatch {
    static constexpr int32_t kVertices = 16383;
    static constexpr int32_t kBuffers = 40;
    ID3D11Buffer* buffers[kBuffers] = {};

    bool Make() {
        for (ID3D11Buffer*& b : buffers) {
            const D3D11_BUFFER_DESC d = {kVertices * 24, D3D11_USAGE_DYNAMIC, D3D11_BIND_VERTEX_BUFFER,
                                         D3D11_CPU_ACCESS_WRITE, 0, 0};
            if (FAILED(GR_D3D_Device->CreateBuffer(&d, nullptr, &b))) return false;
        }
        return true;
    }
    void Frame() {
        // State, layout and shaders as the batch leaves them for this layout: one batch draw sets them up.
        WriteQuad(static_cast<Vertex*>(GR_Batch_Alloc(kPrimitive_TriangleList, g_texture, 24, 6)), 0);
        GR_Batch_Flush();
        int32_t quad = 0, buffer = 0;
        while (quad < kQuads) {
            ID3D11Buffer* b = buffers[buffer++ % kBuffers];
            D3D11_MAPPED_SUBRESOURCE m{};
            if (FAILED(GR_D3D_Context->Map(b, 0, D3D11_MAP_WRITE_DISCARD, 0, &m))) return;
            auto* v = static_cast<Vertex*>(m.pData);
            int32_t n = 0;
            for (; n + 6 <= kVertices && quad < kQuads; n += 6) WriteQuad(v + n, quad++);
            GR_D3D_Context->Unmap(b, 0);
            const UINT stride = 24, offset = 0;
            GR_D3D_Context->IASetVertexBuffers(0, 1, &b, &stride, &offset);
            GR_D3D_Context->Draw(UINT(n), 0);
        }
        GR_D3D_EndScene();
        Start_Frame();
    }
    ~LayerBatch() {
        for (ID3D11Buffer* b : buffers)
            if (b) b->Release();
    }
};

void BM_BatchQuads(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    for (auto _ : state) BatchFrame();
    WaitForPixels();
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_BatchQuads)->Unit(benchmark::kMillisecond);

void BM_LayerQuads(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    LayerBatch layer;
    if (!layer.Make()) {
        state.SkipWithError("no vertex buffers");
        return;
    }
    for (auto _ : state) layer.Frame();
    WaitForPixels();
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_LayerQuads)->Unit(benchmark::kMillisecond);

void BM_BatchAlone(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    Drawless drawless;
    for (auto _ : state) BatchFrame();
    state.counters["draws/frame"] = double(drawless.context.draws) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_BatchAlone)->Unit(benchmark::kMillisecond);

void BM_LayerAlone(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    LayerBatch layer;
    if (!layer.Make()) {
        state.SkipWithError("no vertex buffers");
        return;
    }
    Drawless drawless;
    for (auto _ : state) layer.Frame();
    state.counters["draws/frame"] = double(drawless.context.draws) / double(state.iterations());
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_LayerAlone)->Unit(benchmark::kMillisecond);

// The whole frame on the rasterizer: the quads drawn and their pixels in the frame target.
void BM_BatchFrame(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    for (auto _ : state) {
        BatchFrame();
        WaitForPixels();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_BatchFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LayerFrame(benchmark::State& state) {
    if (!Started()) {
        state.SkipWithError("no graphics device");
        return;
    }
    LayerBatch layer;
    if (!layer.Make()) {
        state.SkipWithError("no vertex buffers");
        return;
    }
    for (auto _ : state) {
        layer.Frame();
        WaitForPixels();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kQuads);
}
BENCHMARK(BM_LayerFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("per quad (target: the batch under 15 ns of CPU):\n");
    reporter.PrintRatio("batch alone", "BM_BatchAlone", "BM_LayerAlone");
    reporter.PrintRatio("with draws", "BM_BatchQuads", "BM_LayerQuads");
    reporter.PrintRatio("frame", "BM_BatchFrame/real_time", "BM_LayerFrame/real_time");
    return 0;
}
