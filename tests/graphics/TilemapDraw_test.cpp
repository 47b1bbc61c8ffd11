// Tilemap drawing into a capture sink: the visible-tile window of a large map, empty cells costing nothing, the
// whole map with culling off, the corner mapping of turned tiles, the run blocks of the batch, and the slow path
// (a trimmed page entry) placing tiles where the fast path does.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "graphics/backend/VertexBuilder.h"
#include "graphics/GR_Draw.h"
#include "graphics/GR_View.h"
#include "graphics/backend/Textures.h"
#include "graphics/TPE.h"
#include "graphics/TexturePage.h"
#include "rooms/CTileset.h"
#include "rooms/layers/CLayer.h"
#include "rooms/layers/LayerDraw.h"
#include "sprites/LayerElementDraw.h"
#include "tests/graphics/GraphicsFixture.h"

namespace {

using V = GR_BatchVertex24;

std::vector<V> g_Vertices;
// The size of each reservation in vertices, in the order asked for, before unused ones are given
// back.
std::vector<int32_t> g_Requests;
int32_t g_Returned = 0;

// Cuts the vertices off the end, so what is given back must be the unused tail of the latest
// reservation.
void Return(int32_t count) {
    g_Returned += count;
    g_Vertices.resize(g_Vertices.size() - size_t(count));
}

// The pointer is good only until the next call, as growing the vector may move it. A reservation
// therefore has to be filled before another is requested.
void* Sink(int32_t, D3DTexture*, uint32_t, int32_t count) {
    g_Requests.push_back(count);
    const size_t at = g_Vertices.size();
    g_Vertices.resize(at + size_t(count));
    return g_Vertices.data() + at;
}

// Replaces the batch functions with the capture sink around each test. The 64 x 64 texture holds 4
// x 4 tiles of 16 pixels, so a tile spans 0.25 in u and v.
class TilemapDrawTest : public GraphicsTest {
  protected:
    void SetUp() override {
        GraphicsTest::SetUp();
        const std::vector<uint32_t> px(64 * 64, 0xFFFFFFFFu);
        texture_ = GR_Texture_CreateFromData(64, 64, px.data(), px.size() * 4, kTexFormat_RGBA8);
        ASSERT_GE(texture_, 0);
        tileset_.textureId = texture_;
        tileset_.width = tileset_.height = 64;
        tileset_.tile_width = tileset_.tile_height = 16;
        tileset_.tile_columns = 4;
        tileset_.tile_count = 16;
        tileset_.frame_count = 1;
        // The table maps each tile to itself. With more frames, one block of tile_count entries
        // follows another.
        for (uint32_t t = 0; t < 16; ++t) tileset_.frames.push_back(t);
        g_TilesetTable.items = {&tileset_};
        g_TilesetTable.names = {"ts"};
        g_View.visible[0] = 0, g_View.visible[1] = 0, g_View.visible[2] = 640, g_View.visible[3] = 480;
        g_DrawState.spriteCullingOff = 0;
        g_QuadSink = Sink;
        g_QuadReturn = Return;
        g_Returned = 0;
        g_Vertices.clear();
        g_Requests.clear();
    }
    void TearDown() override {
        // The real batch functions return before the base teardown, and the tileset table is
        // emptied because it points at a member of this fixture.
        g_QuadSink = GR_Batch_Alloc;
        g_QuadReturn = GR_Batch_Return;
        g_TilesetTable.items.clear();
        g_TilesetTable.names.clear();
        g_DrawState.spriteCullingOff = 0;
        g_View = GR_ViewState{};
        GR_Texture_Release(texture_);
        GraphicsTest::TearDown();
    }
    // The element points into cells_, so a test can edit cells after this call, but a second Map
    // call replaces the cells of the first element.
    CLayerTilemapElement Map(int32_t w, int32_t h, uint32_t fill) {
        cells_.assign(size_t(w) * size_t(h), fill);
        CLayerTilemapElement e;
        e.kind = kLayerElement_Tilemap;
        e.tileset = 0;
        e.width = w;
        e.height = h;
        e.cells = cells_.data();
        return e;
    }
    // No layer is passed, so only x and y shift the map.
    void Draw(CLayerTilemapElement& e, float x, float y, LayerCullRect rect = {0, 0, 640, 480}) {
        Layer_DrawTilemap(rect, nullptr, &e, x, y, 0);
    }
    int32_t texture_ = -1;
    CTileset tileset_;
    std::vector<uint32_t> cells_;
};

TEST_F(TilemapDrawTest, ALargeMapEmitsOnlyTheTilesInTheView) {
    CLayerTilemapElement e = Map(1000, 1000, 1);
    Draw(e, 0, 0);
    EXPECT_LE(g_Vertices.size(), size_t(41 * 31 * 6));
    // 640 / 16 + 1 = 41 columns and 480 / 16 + 1 = 31 rows give 1271 tiles of six vertices.
    EXPECT_EQ(g_Vertices.size(), size_t(41 * 31 * 6)) << "the view's 40 x 30 cells and the one beyond each edge";
    for (int32_t n : g_Requests) EXPECT_LE(n, 2730 * 6) << "each reservation under one batch";
    // The division rounds up: (1271 + 2729) / 2730 = 1, so a single reservation serves the whole
    // window.
    EXPECT_EQ(g_Requests.size(), size_t((41 * 31 + 2729) / 2730));
    EXPECT_EQ(g_Returned, 0) << "a full range fills every reservation";
    g_Vertices.clear();
    // Scrolled by half a tile: the window follows the origin.
    Draw(e, -8, -8);
    // Shifted by -8, 41 columns reach from -8 to 648 and still cover the 640 pixels of the view.
    EXPECT_EQ(g_Vertices.size(), size_t(41 * 31 * 6));
    float minX = 1e9f;
    for (const V& v : g_Vertices) minX = std::min(minX, v.x);
    EXPECT_EQ(minX, -8.0f);
}

TEST_F(TilemapDrawTest, EmptyCellsCostNothingAndCullingOffEmitsTheWholeMap) {
    CLayerTilemapElement e = Map(100, 100, 0);
    cells_[5] = 2;
    tileset_.frames[3] = 0;  // tile 3 shows nothing in this frame
    cells_[6] = 3;
    Draw(e, 0, 0);
    EXPECT_EQ(g_Vertices.size(), 6u) << "only the drawn cell keeps its vertices";
    // Nothing is reserved until the first drawn cell. Cells 0 to 4 are empty, so cell 5 asks for
    // the remaining 1271 - 5 = 1266 cells, 7596 vertices, and all but six are given back.
    EXPECT_EQ(g_Requests, (std::vector<int32_t>{6 * (41 * 31 - 5)})) << "reserved for the cells not yet visited";
    g_Vertices.clear();
    g_Requests.clear();
    std::fill(cells_.begin(), cells_.end(), 1u);
    g_DrawState.spriteCullingOff = 1;
    Draw(e, 0, 0);
    EXPECT_EQ(g_Vertices.size(), size_t(100 * 100 * 6));
    for (int32_t n : g_Requests) EXPECT_LE(n, 2730 * 6);
    // 10000 tiles need 12729 / 2730 = 4 reservations, the last one smaller.
    EXPECT_EQ(g_Requests.size(), size_t((10000 + 2729) / 2730));
    g_Vertices.clear();
    g_DrawState.spriteCullingOff = 0;
    // Indices past the tile table draw nothing rather than reading past it.
    std::fill(cells_.begin(), cells_.end(), 0x7FFFFu);
    // The index is far above tile_count, which is 16, so each cell has to be dropped before the
    // frame table is read.
    Draw(e, 0, 0);
    EXPECT_TRUE(g_Vertices.empty());
}

TEST_F(TilemapDrawTest, CornerMappingFollowsTheMirrorFlipAndRotateBits) {
    // Tile 5: column 1, row 1 of the image: u 0.25..0.5, v 0.25..0.5.
    struct Case {
        uint32_t bits;
        // Two opposite corners do not separate every case: flip and rotate have the same four
        // values here. The check of vertex 1 after the loop tells them apart.
        float tlU, tlV, brU, brV;
    } cases[] = {
        {0, 0.25f, 0.25f, 0.5f, 0.5f},
        {kTileMirror, 0.5f, 0.25f, 0.25f, 0.5f},
        {kTileFlip, 0.25f, 0.5f, 0.5f, 0.25f},
        {kTileMirror | kTileFlip, 0.5f, 0.5f, 0.25f, 0.25f},  // a half turn
        {kTileRotate, 0.25f, 0.5f, 0.5f, 0.25f},              // top-left shows the image's bottom-left
    };
    for (const Case& c : cases) {
        g_Vertices.clear();
        CLayerTilemapElement e = Map(1, 1, 5 | c.bits);
        Draw(e, 0, 0);
        ASSERT_EQ(g_Vertices.size(), 6u);
        // Vertex 0 is the top-left corner, vertex 5 the bottom-right.
        EXPECT_FLOAT_EQ(g_Vertices[0].u, c.tlU) << c.bits;
        EXPECT_FLOAT_EQ(g_Vertices[0].v, c.tlV) << c.bits;
        EXPECT_FLOAT_EQ(g_Vertices[5].u, c.brU) << c.bits;
        EXPECT_FLOAT_EQ(g_Vertices[5].v, c.brV) << c.bits;
        EXPECT_EQ(g_Vertices[0].x, 0.0f);
        EXPECT_EQ(g_Vertices[5].x, 16.0f);
    }
    // Rotated: the top-right corner shows the image's top-left.
    EXPECT_FLOAT_EQ(g_Vertices[1].u, 0.25f);
    // The vertices are still those of the last case, the rotated tile. A flipped tile would have
    // (0.5, 0.5) at this corner.
    EXPECT_FLOAT_EQ(g_Vertices[1].v, 0.25f);
}

TEST_F(TilemapDrawTest, AnAnimatedTilesetShowsTheFrameOfTheElement) {
    tileset_.frame_count = 2;
    tileset_.tile_count = 2;
    tileset_.frames = {0, 0, 4, 8};  // tile 1: image tile 4, then 8
    CLayerTilemapElement e = Map(1, 1, 1);
    // The fraction is dropped, so frame 1 is shown. Tile 1 is then entry 1 * 2 + 1 = 3 of the
    // table, image tile 8, whose v is 2 * 16 / 64 = 0.5.
    e.frame = 1.7f;
    Draw(e, 0, 0);
    ASSERT_EQ(g_Vertices.size(), 6u);
    EXPECT_FLOAT_EQ(g_Vertices[0].u, 0.0f);
    EXPECT_FLOAT_EQ(g_Vertices[0].v, 0.5f) << "image tile 8: row 2";
}

// The box (x0, y0, x1, y1) of each tile's six vertices.
std::vector<std::array<float, 4>> TileBoxes() {
    // Taking minimum and maximum makes the box independent of the order in which a path emits the
    // corners.
    std::vector<std::array<float, 4>> out;
    for (size_t i = 0; i + 6 <= g_Vertices.size(); i += 6) {
        std::array<float, 4> b{1e9f, 1e9f, -1e9f, -1e9f};
        for (size_t k = i; k < i + 6; ++k) {
            b[0] = std::min(b[0], g_Vertices[k].x), b[1] = std::min(b[1], g_Vertices[k].y);
            b[2] = std::max(b[2], g_Vertices[k].x), b[3] = std::max(b[3], g_Vertices[k].y);
        }
        out.push_back(b);
    }
    return out;
}

TEST_F(TilemapDrawTest, TheSlowPathPlacesTilesWhereTheFastPathDoes) {
    // A page entry over the whole 64 x 64 texture: untrimmed it takes the fast path, trimmed the slow one.
    TPE entry{};
    entry.width = entry.height = 64;
    entry.cropWidth = entry.cropHeight = entry.frameWidth = entry.frameHeight = 64;
    entry.texture = int16_t(texture_);
    tileset_.tpe = &entry;
    // The layer and element offsets add up: 5 + 2 = 7 and 7 + 1 = 8, the first tile's corner.
    CLayer layer;
    layer.x = 5;
    layer.y = 7;
    CLayerTilemapElement e = Map(3, 2, 0);
    e.x = 2;
    e.y = 1;
    const uint32_t words[6] = {1, 2 | kTileMirror, 3 | kTileFlip, 5 | kTileRotate, 6 | kTileMirror | kTileRotate,
                               7 | kTileFlip | kTileMirror};
    for (int i = 0; i < 6; ++i) cells_[size_t(i)] = words[i];
    g_DrawState.depth = 0;
    Layer_DrawTilemap({0, 0, 640, 480}, &layer, &e, 0, 0, 0);
    const auto fast = TileBoxes();
    ASSERT_EQ(fast.size(), 6u);
    EXPECT_EQ(fast[0], (std::array<float, 4>{7, 8, 23, 24})) << "layer + element offset";
    g_Vertices.clear();
    // The highest tile used is 7, in the second row, which ends at y = 32. The missing last row
    // cuts into none of them, so the boxes must stay the same.
    entry.cropHeight = 63;  // trimmed by one row: the slow path
    Layer_DrawTilemap({0, 0, 640, 480}, &layer, &e, 0, 0, 0);
    const auto slow = TileBoxes();
    ASSERT_EQ(slow.size(), 6u);
    // Only positions are compared; the tolerance leaves room for the slow path's different
    // arithmetic.
    for (size_t i = 0; i < 6; ++i)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(slow[i][size_t(k)], fast[i][size_t(k)], 0.01f) << "tile " << i;
    // The entry is a local variable, so the tileset must let go of it before the test returns.
    tileset_.tpe = nullptr;
}

}  // namespace
