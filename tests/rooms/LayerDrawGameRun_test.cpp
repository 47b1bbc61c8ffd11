// Rooms with layers run through the built player: a colour background, a tilemap of a 2 x 2-tile tileset (tiles
// mirrored, flipped and turned), an instance layer and a text element are drawn in depth order, and the frame the
// player wrote shows them; position_meeting and place_meeting against the tilemap in a Step event.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>

#include "instances/CEvent.h"
#include "rooms/CTileset.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/EntryRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tests/sprites/SpriteGameRun.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"
#include "tools/lib/SpriteChunkWriter.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/TilesetChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u, kYellow = 0xFF00FFFFu,
                   kWhite = 0xFFFFFFFFu, kGrey = 0xFF404040u;

// A 32 x 16 page: the tileset's 16 x 16 image on the left (tile 0 black, 1 red, 2 green, 3 half blue on its left
// and half yellow on its right), a white 8 x 8 frame at (16, 0).
int AddPage(GameDataWriter& w) {
    std::vector<uint32_t> px(32 * 16, 0xFF000000u);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const int tile = (y / 8) * 2 + x / 8;
            const uint32_t c[4] = {0xFF000000u, kRed, kGreen, (x % 8) < 4 ? kBlue : kYellow};
            px[size_t(y) * 32 + size_t(x)] = c[tile];
        }
    for (int y = 0; y < 8; ++y)
        for (int x = 16; x < 24; ++x) px[size_t(y) * 32 + size_t(x)] = kWhite;
    return w.AddTexturePage(32, 16, PNG_EncodeRGBA(px.data(), 32, 16));
}

class LayerDrawGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = ImageTools_TempDir("tavell_layers_" +
                                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The game: the page, the tileset, a white sprite, one object (with the step script, when given, which
    // ends the game) and a 64 x 48 room of these layers.
    EntryRunResult Run(const std::vector<RoomLayerSpec>& layers, const std::string& step,
                       const std::vector<RoomInstanceSpec>& instances) {
        GameDataWriter w;
        w.general.gameName = "LayerDraw";
        const int page = AddPage(w);
        const int16_t p = int16_t(page);
        const TexturePageEntries list =
            TexturePageEntries_Add(w, {TPESpec::Rect(0, 0, 16, 16, p), TPESpec::Rect(16, 0, 8, 8, p),
                                       TPESpec::Rect(8, 8, 8, 8, p)});
        SpriteSpec white = SpriteSpec::Bitmap("spr_white", 8, 8, {1});
        white.masks = {SpriteMask_Solid(white)};
        SpriteSpec halves = SpriteSpec::Bitmap("spr_halves", 8, 8, {2});  // blue left half, yellow right half
        halves.originX = halves.originY = 4;  // the background draws from the corner all the same
        SpriteChunk_Add(w, list, {white, halves});
        TilesetChunk_Add(w, list, {TilesetSpec::Grid("ts_four", 0, 8, 8, 2, 4)});
        if (!GameRun_AddLayerRoom(w, "rm_layers", layers, step, instances)) return {};
        return GameRun_PlayFrames(w, dir_, "layers.win");
    }
    fs::path dir_;
};

RoomLayerSpec Background(int32_t depth, uint32_t colour) {
    return RoomLayerSpec::Background("Background", 1, depth, colour);
}

// An 8 x 6 map of 8-pixel cells: row 0 holds tiles 1, 2, 3, 3 mirrored, 3 flipped, 3 turned, 3 mirrored and
// flipped, and an empty cell; every other cell is empty but (0, 5), which holds tile 1.
RoomLayerSpec Tiles(int32_t depth) {
    RoomLayerSpec l = RoomLayerSpec::Of("Tiles", 2, 4, depth);
    l.tileset = 0;
    l.width = 8;
    l.height = 6;
    l.cells.assign(48, 0);
    const uint32_t row0[8] = {1, 2, 3, 3 | kTileMirror, 3 | kTileFlip, 3 | kTileRotate, 3 | kTileMirror | kTileFlip, 0};
    for (int i = 0; i < 8; ++i) l.cells[size_t(i)] = row0[i];
    l.cells[40] = 1;
    return l;
}

RoomLayerSpec Instances(int32_t depth, std::vector<int32_t> ids) {
    return RoomLayerSpec::Instances("Instances", 3, depth, std::move(ids));
}

TEST_F(LayerDrawGameRun, LayersDrawInDepthOrderWithTheirTilesTurned) {
    RoomLayerSpec text;
    text.name = "Assets";
    text.id = 4;
    text.kind = 3;
    text.depth = -100;
    RoomTextSpec t;
    t.name = "txt";
    t.x = 24;
    t.y = 20;
    t.text = "#";
    t.colour = kWhite;
    text.texts = {t};
    // The instance sits over the red tile at (0, 0) and over the green one at (8, 0): it is drawn above them.
    RoomInstanceSpec over = sprite_game_run::At(0, 4, 0, 100001);
    EntryRunResult r = Run({Background(200, kGrey), Tiles(100), Instances(0, {100001}), text}, "", {over});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 4, 8, kRed)) << "tile 1 left of the instance";
    EXPECT_TRUE(PlayerFrame_Block(f, 4, 0, 12, 8, kWhite)) << "the instance layer above the tiles";
    EXPECT_TRUE(PlayerFrame_Block(f, 12, 0, 16, 8, kGreen)) << "tile 2 right of the instance";
    EXPECT_TRUE(PlayerFrame_Block(f, 16, 0, 20, 8, kBlue)) << "tile 3: blue on the left";
    EXPECT_TRUE(PlayerFrame_Block(f, 20, 0, 24, 8, kYellow)) << "tile 3: yellow on the right";
    EXPECT_TRUE(PlayerFrame_Block(f, 24, 0, 28, 8, kYellow)) << "mirrored: yellow on the left";
    EXPECT_TRUE(PlayerFrame_Block(f, 28, 0, 32, 8, kBlue)) << "mirrored: blue on the right";
    EXPECT_TRUE(PlayerFrame_Block(f, 32, 0, 36, 8, kBlue)) << "flipped: still blue on the left";
    EXPECT_TRUE(PlayerFrame_Block(f, 40, 0, 48, 4, kBlue)) << "turned a quarter clockwise: blue on top";
    EXPECT_TRUE(PlayerFrame_Block(f, 40, 4, 48, 8, kYellow)) << "turned: yellow below";
    EXPECT_TRUE(PlayerFrame_Block(f, 48, 0, 52, 8, kYellow)) << "half turn: yellow on the left";
    EXPECT_TRUE(PlayerFrame_Block(f, 56, 0, 64, 8, kGrey)) << "an empty cell shows the background";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 40, 8, 48, kRed)) << "the bottom-left tile";
    EXPECT_TRUE(PlayerFrame_Block(f, 8, 8, 20, 40, kGrey)) << "the background layer below everything";
    // The text element: some of its pixels are white, in the area right of (24, 20).
    uint32_t whites = 0;
    for (uint32_t y = 20; y < 36; ++y)
        for (uint32_t x = 24; x < 40; ++x) whites += f.At(x, y) == (kWhite & 0xFFFFFF);
    EXPECT_GT(whites, 4u) << "the text element draws";
}

TEST_F(LayerDrawGameRun, TheDepthOfTheLayersDecidesWhatIsOnTop) {
    // The tilemap is now nearer than the instances: the tiles cover the instance.
    RoomInstanceSpec over = sprite_game_run::At(0, 4, 0, 100001);
    EntryRunResult r = Run({Background(200, kGrey), Tiles(-50), Instances(0, {100001})}, "", {over});
    EXPECT_EQ(r.status, 0) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 8, 8, kRed)) << "the tile over the instance";
    EXPECT_TRUE(PlayerFrame_Block(f, 8, 0, 16, 8, kGreen));
}

TEST_F(LayerDrawGameRun, BackgroundSpritesAreTiledOrStretched) {
    RoomLayerSpec tiled = Background(100, kWhite);
    tiled.bgSprite = 1;
    tiled.bgHtiled = true;
    tiled.x = 2;
    tiled.y = 8;
    RoomLayerSpec below = Background(200, kGrey);
    below.id = 5;
    EntryRunResult r = Run({below, tiled}, "", {});
    EXPECT_EQ(r.status, 0) << r.output;
    PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    // Copies every 8 pixels through x 2 (one to its left reaches into the view), in one row at y 8.
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 8, 2, 16, kYellow)) << "the copy at x -6";
    EXPECT_TRUE(PlayerFrame_Block(f, 2, 8, 6, 16, kBlue)) << "the copy at the layer's x";
    EXPECT_TRUE(PlayerFrame_Block(f, 6, 8, 10, 16, kYellow));
    EXPECT_TRUE(PlayerFrame_Block(f, 58, 8, 62, 16, kBlue)) << "copies until the view is covered";
    EXPECT_TRUE(PlayerFrame_Block(f, 62, 8, 64, 16, kYellow));
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 64, 8, kGrey)) << "not tiled vertically";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 16, 64, 48, kGrey));
    // Stretched over the 64 x 48 room: scale (8, 6).
    RoomLayerSpec stretched = Background(100, kWhite);
    stretched.bgSprite = 1;
    stretched.bgStretch = true;
    r = Run({below, stretched}, "", {});
    EXPECT_EQ(r.status, 0) << r.output;
    f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 32, 48, kBlue));
    EXPECT_TRUE(PlayerFrame_Block(f, 32, 0, 64, 48, kYellow));
}

TEST_F(LayerDrawGameRun, PositionAndPlaceMeetingFindTheTilesOfATilemap) {
    // The tilemap is the room's first element but for the instance: its element id is looked up among the first
    // few ids (a ref pushed by the code itself), each answer printed as a line.
    std::string step;
    for (int id = 0; id < 6; ++id) {
        char push[64];
        std::snprintf(push, sizeof push, "asm pushref.i 0x0C%06x\nasm pop.v.v global.map\n", id);
        step += push;
        step += "print(position_meeting(2, 2, map))\n";   // tile 1
        step += "print(position_meeting(60, 2, map))\n";  // the empty cell at the row's end
        step += "print(position_meeting(64, 2, map))\n";  // the map's right edge: outside
        step += "print(place_meeting(20, 30, map))\n";    // empty cells only
        step += "print(place_meeting(3, 37, map))\n";     // overlaps the tile at (0, 40)
        step += "print(place_meeting(0, 32, map))\n";     // only touches its top edge
    }
    RoomInstanceSpec probe = sprite_game_run::At(0, 20, 20, 100001);
    EntryRunResult r = Run({Tiles(100), Instances(0, {100001})}, step, {probe});
    EXPECT_EQ(r.status, 0) << r.output;
    // One id is the tilemap's; the others name no tilemap and meet nothing.
    EXPECT_NE(r.output.find("1\n0\n0\n0\n1\n0\n"), std::string::npos) << r.output;
    size_t hits = 0;
    for (size_t at = 0; (at = r.output.find("\n1\n", at)) != std::string::npos; ++at) ++hits;
    EXPECT_EQ(hits, 2u) << "nothing but the expected hits: " << r.output;
}

TEST_F(LayerDrawGameRun, TheTilesetBuiltinsAnswerFromAStepEvent) {
    // ts_four: the 16 x 16 image at the page's top-left corner, 8 x 8 tiles in 2 columns, 4 still tiles.
    const std::string step = R"(
print(tileset_get_name(0))
print(tileset_get_name(1))
info = tileset_get_info(0)
print(struct_get(info, "width"))
print(struct_get(info, "tile_width"))
print(struct_get(info, "tile_columns"))
print(struct_get(info, "tile_count"))
print(struct_get(info, "frame_count"))
print(struct_get(info, "frames"))
print(typeof(tileset_get_info(-1)))
print(typeof(tileset_get_texture(0)))
print(tileset_get_uvs(0))
)";
    RoomInstanceSpec probe = sprite_game_run::At(0, 20, 20, 100001);
    EntryRunResult r = Run({Tiles(100), Instances(0, {100001})}, step, {probe});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("Unable to find function"), std::string::npos) << r.output;
    const std::vector<size_t> at = EntryRun_FindInOrder(
        r.output, {"\nts_four\n", "<undefined>\n", "16\n", "8\n", "2\n", "4\n", "1\n", "{  }\n", "undefined\n",
                   "ptr\n", "[ 0,0,0.50,1,0,0,1,1 ]\n"});
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << "line " << i << " of:\n" << r.output;
}

// The bounds of the white pixels inside a rectangle: {x0, y0, x1, y1} (inclusive), all -1 when there are none.
std::array<int, 4> WhiteBounds(const PlayerFrame& f, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    std::array<int, 4> b = {-1, -1, -1, -1};
    for (uint32_t y = y0; y < y1; ++y)
        for (uint32_t x = x0; x < x1; ++x) {
            if (f.At(x, y) != (kWhite & 0xFFFFFF)) continue;
            if (b[0] < 0 || int(x) < b[0]) b[0] = int(x);
            if (b[1] < 0 || int(y) < b[1]) b[1] = int(y);
            b[2] = std::max(b[2], int(x));
            b[3] = std::max(b[3], int(y));
        }
    return b;
}

RoomTextSpec Text(int32_t x, int32_t y, const std::string& text) {
    RoomTextSpec t;
    t.name = "txt";
    t.x = x;
    t.y = y;
    t.text = text;
    t.colour = kWhite;
    return t;
}

// Text elements: wrapped text that overflows its frame is clipped to it through the stencil buffer, while text
// that fits its frame and text that does not wrap are not; character spacing widens a line and line spacing
// moves the next line down.
TEST_F(LayerDrawGameRun, TextElementsClipToTheirFrameAndTakeTheirSpacing) {
    RoomLayerSpec text;
    text.name = "Assets";
    text.id = 4;
    text.kind = 3;
    text.depth = -100;
    RoomTextSpec clipped = Text(0, 0, "## ## ## ## ##");  // one word per line in a 14-pixel frame: 5 lines
    clipped.wrap = true;
    clipped.frameWidth = 14;
    clipped.frameHeight = 12;
    RoomTextSpec unwrapped = clipped;  // the same words and frame on one line, not clipped
    unwrapped.text = "## ## ##";
    unwrapped.y = 36;
    unwrapped.wrap = false;
    RoomTextSpec spaced = Text(24, 0, "##");
    spaced.charSpacing = 3;
    RoomTextSpec plain = Text(24, 16, "##");
    RoomTextSpec lines = Text(46, 0, "#\n#");
    lines.lineSpacing = 3;
    RoomTextSpec tight = Text(56, 0, "#\n#");
    text.texts = {clipped, unwrapped, spaced, plain, lines, tight};
    EntryRunResult r = Run({Background(200, 0xFF000000u), text}, "", {});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    const std::array<int, 4> c = WhiteBounds(f, 0, 0, 24, 36);
    ASSERT_GE(c[0], 0) << "the clipped text draws inside its frame";
    EXPECT_LE(c[2], 14) << "nothing right of the frame (width + 1)";
    EXPECT_LE(c[3], 12) << "nothing below the frame (height + 1)";
    const std::array<int, 4> u = WhiteBounds(f, 0, 36, 64, 48);
    EXPECT_GT(u[2], 20) << "the unwrapped line runs past its frame";
    const std::array<int, 4> sp = WhiteBounds(f, 24, 0, 46, 16), pl = WhiteBounds(f, 24, 16, 46, 36);
    ASSERT_GE(sp[0], 0);
    ASSERT_GE(pl[0], 0);
    EXPECT_EQ(sp[2] - sp[0], pl[2] - pl[0] + 3) << "the spacing after the first character";
    const std::array<int, 4> ls = WhiteBounds(f, 46, 0, 56, 36), lt = WhiteBounds(f, 56, 0, 64, 36);
    ASSERT_GE(ls[0], 0);
    ASSERT_GE(lt[0], 0);
    EXPECT_EQ(ls[3] - ls[1], lt[3] - lt[1] + 3) << "the spacing between the lines";
}

}  // namespace
