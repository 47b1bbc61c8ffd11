// Nine-slice sprites: the CPU cost of one 32 x 32 sprite drawn as nine slices at 100 x 50 (vertices go to a capture
// sink, no rasterisation), all stretched (built on every draw) and with repeated edges and centre (drawn from the
// geometry cache), against the peer: the same nine pieces drawn by hand with the page-entry part emitter, and, for
// the repeated form, the same number of tiles.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "bench/BenchGraphics.h"
#include "bench/RatioReporter.h"
#include "graphics/GR_View.h"
#include "graphics/TPE.h"
#include "graphics/TextureLoadManager.h"
#include "sprites/CSprite.h"
#include "sprites/NineSlice.h"
#include "sprites/SpriteStructHolder.h"

namespace {

alignas(16) uint8_t g_sinkBuffer[256 * 1024];
void* CaptureSink(int32_t, D3DTexture*, uint32_t format, int32_t count) {
    return size_t(count) * format <= sizeof g_sinkBuffer ? g_sinkBuffer : nullptr;
}

struct Scene {
    CSprite sprite;
    NineSlice* slice = nullptr;
};

Scene* Started() {
    static Scene* scene = [] {
        if (!BenchGraphics_Start(640, 480))
            return static_cast<Scene*>(nullptr);
        TextureLoadManager::Create();
        auto* s = new Scene;
        std::vector<uint32_t> px(32 * 32, 0xFFFFFFFFu);
        s->sprite.CreateFromPixels(reinterpret_cast<const uint8_t*>(px.data()), 32, 32, 1, false, false, false, 16, 16,
                                   true);
        s->slice = NineSlice_Create();
        s->slice->left = s->slice->top = s->slice->right = s->slice->bottom = 8;
        s->slice->enabled = true;
        Sprite_SetNineSliceStruct(&s->sprite, s->slice);
        GR_SetView(0, 0, 640, 480, 0);
        Start_Frame();
        g_QuadSink = CaptureSink;
        return s;
    }();
    return scene;
}

void SetModes(Scene* s, int32_t mode) {
    for (int32_t& m : s->slice->tileModes)
        m = mode;
    s->slice->geometryDirty = 1;
}

void BM_NineSliceStretched(benchmark::State& state) {
    Scene* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    SetModes(s, kNineSlice_Stretch);
    for (auto _ : state)
        s->sprite.DrawExt(0, 320, 240, 100.0f / 32, 50.0f / 32, 0, 0xFFFFFF, 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NineSliceStretched);

void BM_NineSliceRepeatedCached(benchmark::State& state) {
    Scene* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    SetModes(s, kNineSlice_Repeat);
    for (auto _ : state)
        s->sprite.DrawExt(0, 320, 240, 100.0f / 32, 50.0f / 32, 0, 0xFFFFFF, 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NineSliceRepeatedCached);

// The peers: the pieces drawn by hand with the part emitter (4 corners, edges and centre stretched; or tiled).
void BM_PartsByHand(benchmark::State& state) {
    Scene* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    TPE* e = s->sprite.FrameTPE(0);
    const float src[4] = {0, 8, 24, 32}, dst[4] = {0, 8, 92, 100}, srcY[4] = {0, 8, 24, 32}, dstY[4] = {0, 8, 42, 50};
    for (auto _ : state)
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                GR_TPE_DrawPart(e, src[c], srcY[r], src[c + 1] - src[c], srcY[r + 1] - srcY[r], 270 + dst[c],
                                215 + dstY[r], (dst[c + 1] - dst[c]) / (src[c + 1] - src[c]),
                                (dstY[r + 1] - dstY[r]) / (srcY[r + 1] - srcY[r]), 0, 0xFFFFFF, 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PartsByHand);

void BM_TilesByHand(benchmark::State& state) {
    Scene* s = Started();
    if (!s)
        return state.SkipWithError("no graphics device");
    TPE* e = s->sprite.FrameTPE(0);
    // 4 corners, 6 + 6 top and bottom copies, 3 + 3 left and right, 6 x 3 centre: 40 tiles.
    for (auto _ : state)
        for (int i = 0; i < 40; ++i)
            GR_TPE_DrawPart(e, 8, 8, 16, 16, 270 + float(i % 6) * 16, 215 + float(i / 6) * 8, 1, 1, 0, 0xFFFFFF, 1);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TilesByHand);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("CPU per nine-slice sprite drawn at 100 x 50, vertices captured (nine-slice vs pieces by hand):\n");
    reporter.PrintRatio("stretched", "BM_NineSliceStretched", "BM_PartsByHand");
    reporter.PrintRatio("repeated", "BM_NineSliceRepeatedCached", "BM_TilesByHand");
    return 0;
}
