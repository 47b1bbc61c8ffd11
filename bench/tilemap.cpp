// Tilemaps: the CPU cost per visible tile of a full-screen map of 16-pixel tiles seen through a 1920 x 1080 view
// that scrolls every frame (vertices go to a capture sink, no rasterisation), against the peer: the same visible
// tiles drawn one call each through the texture part drawer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "graphics/backend/Textures.h"
#include "bench/BenchGraphics.h"
#include "bench/RatioReporter.h"
#include "graphics/GR_View.h"
#include "graphics/TPE.h"
#include "graphics/TextureLoadManager.h"
#include "graphics/TexturePage.h"
#include "rooms/CTileset.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerDraw.h"
#include "sprites/LayerElementDraw.h"

namespace {

// Draws the same tiles in two ways and prints the ratio of their costs. Both benchmarks take the
// one Scene that Started builds on first use, get each frame's scroll position from ViewOf and
// count the tiles in view as items, which makes the figures comparable per tile. Started also
// installs the global quad sink, so it has to run before either benchmark draws.
constexpr int32_t kW = 1920, kH = 1080, kTile = 16, kMapW = 512, kMapH = 512;

alignas(16) uint8_t g_sinkBuffer[2730 * 6 * 24];
// Every request gets the same memory, so each batch overwrites the one before. The format argument
// serves as the bytes per vertex: at 24, 16380 vertices fill the 393120 bytes exactly and one more
// yields null.
void* CaptureSink(int32_t, D3DTexture*, uint32_t format, int32_t count) {
    return size_t(count) * format <= sizeof g_sinkBuffer ? g_sinkBuffer : nullptr;
}

// map.cells points into the storage of cells, and the global tileset table holds the address of
// tileset, so a Scene must not move and cells must not be resized once set up.
struct Scene {
    CTileset tileset;
    std::vector<uint32_t> cells;
    CLayerTilemapElement map;
    int32_t texture = -1;
};

Scene* Started() {
    // The lambda runs once. A failed start is remembered too: later calls get the same null
    // without another try.
    static Scene* scene = [] {
        if (!BenchGraphics_Start(640, 480)) return static_cast<Scene*>(nullptr);
        TextureLoadManager::Create();
        auto* s = new Scene;
        std::vector<uint32_t> px(256 * 256, 0xFFFFFFFFu);
        s->texture = GR_Texture_CreateFromData(256, 256, px.data(), px.size() * 4, kTexFormat_RGBA8);
        CTileset& t = s->tileset;
        t.textureId = s->texture;
        t.width = t.height = 256;
        t.tile_width = t.tile_height = kTile;
        t.tile_columns = 16;
        t.tile_count = 256;
        t.frame_count = 1;
        for (uint32_t i = 0; i < 256; ++i) t.frames.push_back(i);
        g_TilesetTable.items = {&t};
        g_TilesetTable.names = {"ts"};
        s->cells.resize(size_t(kMapW) * kMapH);
        // Indices run from 1 to 255, so 0 does not occur: cell 1 gets 8, cell 37 gets 5 (259 % 255
        // + 1). Every fifth cell also carries the mirror flag.
        for (size_t i = 0; i < s->cells.size(); ++i) s->cells[i] = (1 + uint32_t(i * 7 % 255)) | (i % 5 == 0 ? kTileMirror : 0);
        s->map.kind = kLayerElement_Tilemap;
        s->map.tileset = 0;
        s->map.width = kMapW;
        s->map.height = kMapH;
        s->map.cells = s->cells.data();
        Start_Frame();
        g_QuadSink = CaptureSink;
        g_QuadReturn = [](int32_t) {};
        return s;
    }();
    return scene;
}

// The view of frame n: scrolled by 3 pixels right and 2 down per frame, wrapping inside the map.
void ViewOf(int64_t n, float* x, float* y) {
    *x = float((n * 3) % (kMapW * kTile - kW));
    *y = float((n * 2) % (kMapH * kTile - kH));
}

// The end column and row are exclusive; adding one tile before the division takes in the partly
// covered last one. At x = 3, y = 2 this gives columns 0 to 120 and rows 0 to 67, so 121 * 68 =
// 8228 tiles.
int64_t VisibleTiles(float x, float y) {
    const int64_t c0 = int64_t(x) / kTile, c1 = std::min<int64_t>(kMapW, (int64_t(x) + kW + kTile) / kTile);
    const int64_t r0 = int64_t(y) / kTile, r1 = std::min<int64_t>(kMapH, (int64_t(y) + kH + kTile) / kTile);
    return (c1 - c0) * (r1 - r0);
}

void BM_TilemapScroll(benchmark::State& state) {
    Scene* s = Started();
    if (!s) return state.SkipWithError("no graphics device");
    int64_t frame = 0, tiles = 0;
    for (auto _ : state) {
        float x, y;
        ViewOf(frame++, &x, &y);
        GR_SetViewCullRect(x, y, kW, kH, 0);
        const LayerCullRect rect{x, y, x + kW, y + kH};
        Layer_DrawTilemap(rect, nullptr, &s->map, 0, 0, 0);
        tiles += VisibleTiles(x, y);
    }
    state.SetItemsProcessed(tiles);
}
BENCHMARK(BM_TilemapScroll);

// The peer: the same visible cells, each drawn with one call of the texture part drawer.
void BM_TilesOneCallEach(benchmark::State& state) {
    Scene* s = Started();
    if (!s) return state.SkipWithError("no graphics device");
    int64_t frame = 0, tiles = 0;
    for (auto _ : state) {
        float x, y;
        ViewOf(frame++, &x, &y);
        // The same bounds as in VisibleTiles. A change to one must be made in the other, or the
        // two per-tile figures stop describing the same work.
        const int32_t c0 = int32_t(x) / kTile, c1 = std::min(kMapW, (int32_t(x) + kW + kTile) / kTile);
        const int32_t r0 = int32_t(y) / kTile, r1 = std::min(kMapH, (int32_t(y) + kH + kTile) / kTile);
        for (int32_t r = r0; r < r1; ++r)
            for (int32_t c = c0; c < c1; ++c) {
                // The mask drops the mirror flag, leaving the index that picks the source square:
                // 18 lies at column 2, row 1, so at pixel (32, 16).
                const uint32_t n = s->cells[size_t(r) * kMapW + size_t(c)] & kTileIndexMask;
                GR_Texture_DrawPart(s->texture, float(n % 16 * kTile), float(n / 16 * kTile), kTile, kTile,
                                    float(c * kTile), float(r * kTile), 1, 1, 0, 0xFFFFFF, 1);
            }
        tiles += int64_t(c1 - c0) * (r1 - r0);
    }
    state.SetItemsProcessed(tiles);
}
BENCHMARK(BM_TilesOneCallEach);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("CPU per visible 16-pixel tile, 1920 x 1080 view scrolling every frame (tilemap vs one call per tile):\n");
    reporter.PrintRatio("scrolling tilemap", "BM_TilemapScroll", "BM_TilesOneCallEach");
    return 0;
}
