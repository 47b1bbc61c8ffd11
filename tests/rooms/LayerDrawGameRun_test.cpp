// Rooms with layers run through the built player: a colour background, a tilemap of a 2 x 2-tile tileset (tiles
// mirrored, flipped and turned), an instance layer and a text element are drawn in depth order, and the frame the
// player wrote shows them; position_meeting and place_meeting against the tilemap in a Step event; draw_tilemap and
// draw_tile from a Step.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>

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

    // The game: the page, the tileset with its collision sprite, a white sprite, one object (with the step script,
    // when given, which ends the game unless endInStep is false: then the second frame drawn ends it) and a 64 x 48
    // room of these layers.
    // With slopeMask the collision sprite is per-pixel instead, with image 1 a slope: the lower-left half of the
    // tile (x <= y) set, every other pixel clear.
    EntryRunResult Run(const std::vector<RoomLayerSpec>& layers, const std::string& step,
                       const std::vector<RoomInstanceSpec>& instances, bool slopeMask = false,
                       bool endInStep = true) {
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
        // The tileset's collision sprite: its image, every pixel of a shown tile solid.
        SpriteSpec tiles = SpriteSpec::Bitmap("spr_tiles", 16, 16, {0});
        tiles.collisionKind = 0;
        if (slopeMask) {
            tiles.collisionKind = 1;
            tiles.masks = {SpriteMask_Make(tiles, [](int32_t x, int32_t y) { return x >= 8 && y < 8 && x - 8 <= y; })};
        }
        SpriteChunk_Add(w, list, {white, halves, tiles});
        TilesetSpec four = TilesetSpec::Grid("ts_four", 0, 8, 8, 2, 4);
        four.collisionSprite = 2;
        TilesetChunk_Add(w, list, {four});
        if (!GameRun_AddLayerRoom(w, "rm_layers", layers, step, instances, endInStep)) return {};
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

// The global tile mask masks the tiles drawn: with mask 1, tile 3 draws as tile 1 (red) and tile 2 as tile 0,
// an empty cell that shows the background; the flag bits stay, so a mirrored tile 3 draws as a mirrored tile 1.
TEST_F(LayerDrawGameRun, TheGlobalTileMaskMasksTheTilesDrawn) {
    RoomInstanceSpec away = sprite_game_run::At(0, 40, 40, 100001);
    EntryRunResult r = Run({Background(200, kGrey), Tiles(100), Instances(0, {100001})},
                           "tilemap_set_global_mask(1)\nprint(tilemap_get_global_mask())", {away}, false, false);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\n1\n"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 8, 8, kRed)) << "tile 1 stays";
    EXPECT_TRUE(PlayerFrame_Block(f, 8, 0, 16, 8, kGrey)) << "tile 2 masked to the empty tile";
    EXPECT_TRUE(PlayerFrame_Block(f, 16, 0, 32, 8, kRed)) << "tile 3, also mirrored, masked to tile 1";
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

// draw_tilemap draws the room's tilemap again with its corner at (0, 24) whatever its layer's offset, and draw_tile
// single tiles of the set, mirrored by their data word, in the draw colour; indices the set does not have draw
// nothing and say so.
TEST_F(LayerDrawGameRun, TilemapsAndTilesAreDrawnWhereTheScriptAsks) {
    const std::string step = "draw_clear(0)\n"
                             "tm = layer_tilemap_get_id(layer_get_id(\"Tiles\"))\n"
                             "print(draw_tilemap(tm, 0, 24))\n"
                             "print(draw_tile(0, " + std::to_string(3 | kTileMirror) + ", 0, 40, 40))\n"
                             "draw_set_colour(65280)\n"
                             "print(draw_tile(0, 1, 0, 52, 40))\n"
                             "draw_set_colour(16777215)\n"
                             "print(draw_tile(0, 4, 0, 20, 40))\n"
                             "print(draw_tile(5, 1, 0, 20, 40))\n"
                             "print(draw_tilemap(9999, 0, 0))\n";
    RoomInstanceSpec probe = sprite_game_run::At(0, 0, 0, 100001);
    // The layer's offset is not added to where draw_tilemap puts the map.
    RoomLayerSpec tiles = Tiles(100);
    tiles.x = 8;
    tiles.y = 4;
    EntryRunResult r = Run({tiles, Instances(0, {100001})}, step, {probe});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const std::vector<size_t> at = EntryRun_FindInOrder(
        r.output, {"\n-1\n-1\n-1\n", "draw_tile() - tile index outside tile set count\n-1\n",
                   "draw_tile() - couldn't find specified tilemap\n-1\n",
                   "draw_tilemap() - couldn't find specified tilemap\n-1\n"});
    for (size_t i = 0; i < at.size(); ++i)
        EXPECT_NE(at[i], std::string::npos) << "line " << i << " of:\n" << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir_ / "frame.ppm");
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 24, 8, 32, kRed)) << "the map's tile 1, 24 down";
    EXPECT_TRUE(PlayerFrame_Block(f, 8, 24, 16, 32, kGreen)) << "its tile 2";
    EXPECT_TRUE(PlayerFrame_Block(f, 16, 24, 20, 32, kBlue)) << "its tile 3";
    EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 64, 8, 0)) << "nothing where the layer itself draws the map";
    EXPECT_TRUE(PlayerFrame_Block(f, 40, 40, 44, 48, kYellow)) << "a mirrored tile: yellow on the left";
    EXPECT_TRUE(PlayerFrame_Block(f, 44, 40, 48, 48, kBlue)) << "blue on the right";
    EXPECT_TRUE(PlayerFrame_Block(f, 52, 40, 60, 48, 0)) << "red tile in green: black";
    EXPECT_TRUE(PlayerFrame_Block(f, 20, 40, 28, 48, 0)) << "no tile for an index past the set";
}

// A per-pixel collision sprite makes a slope tile meet the precise queries of a Step event only at its full
// corner, as it is, mirrored, turned a quarter clockwise and turned half way round (mirrored and flipped); the
// same queries without precision meet its empty corner too.
TEST_F(LayerDrawGameRun, PreciseQueriesMeetASlopeTileOnlyWhereItsCollisionMaskIsSet) {
    RoomLayerSpec slopes = RoomLayerSpec::Of("Slopes", 2, 4, 100);
    slopes.tileset = 0;
    slopes.width = 8;
    slopes.height = 6;
    slopes.cells.assign(48, 0);
    // Columns 0, 2, 4 and 6 of row 0 (x 0, 16, 32 and 48).
    slopes.cells[0] = 1;
    slopes.cells[2] = 1 | kTileMirror;
    slopes.cells[4] = 1 | kTileRotate;
    slopes.cells[6] = 1 | kTileMirror | kTileFlip;
    struct Cell {
        const char* what;
        int32_t left;
        int32_t full, empty;  // corners: 0 top left, 1 top right, 2 bottom right, 3 bottom left
    };
    const Cell cells[] = {
        {"as it is", 0, 3, 1},
        {"mirrored", 16, 2, 0},
        {"turned a quarter clockwise", 32, 0, 2},
        {"turned half way", 48, 1, 3},
    };
    // Points 1.25 pixels in from the corners of a cell; a probe prints six answers for its point: the point
    // test, the precise box, ellipse and line around it, and the box and line without precision.
    const float in[4][2] = {{1.25f, 1.25f}, {6.75f, 1.25f}, {6.75f, 6.75f}, {1.25f, 6.75f}};
    std::string step = "map = layer_tilemap_get_id(layer_get_id(\"Slopes\"))\n";
    auto probe = [&](float x, float y) {
        char text[640];
        std::snprintf(text, sizeof text,
                      "print(position_meeting(%g, %g, map))\n"
                      "print(collision_rectangle(%g, %g, %g, %g, map, true, false))\n"
                      "print(collision_ellipse(%g, %g, %g, %g, map, true, false))\n"
                      "print(collision_line(%g, %g, %g, %g, map, true, false))\n"
                      "print(collision_rectangle(%g, %g, %g, %g, map, false, false))\n"
                      "print(collision_line(%g, %g, %g, %g, map, false, false))\n",
                      x, y, x - 1, y - 1, x + 1, y + 1, x - 1, y - 1, x + 1, y + 1, x + 1, y, x - 1, y, x - 1, y - 1,
                      x + 1, y + 1, x + 1, y, x - 1, y);
        step += text;
    };
    for (const Cell& c : cells) {
        probe(float(c.left) + in[c.full][0], in[c.full][1]);
        probe(float(c.left) + in[c.empty][0], in[c.empty][1]);
    }
    RoomInstanceSpec probeInstance = sprite_game_run::At(0, 20, 40, 100001);
    EntryRunResult r = Run({slopes, Instances(0, {100001})}, step, {probeInstance}, true);
    EXPECT_EQ(r.status, 0) << r.output;
    // The answers: a point test prints 1 or 0, a collision query the tilemap's handle or noone's.
    std::vector<std::string> lines;
    std::istringstream out(r.output);
    for (std::string line; std::getline(out, line);)
        if (line == "0" || line == "1" || line.find("ref ") == 0 || line == "-4") lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u * 2 * 6) << r.output;
    const std::string noone = lines[1 * 6 + 1];  // the precise box at the plain slope's empty corner
    const std::string map = lines[0 * 6 + 1];    // and at its full corner
    ASSERT_NE(map, noone) << r.output;
    size_t at = 0;
    for (const Cell& c : cells) {
        for (const bool full : {true, false}) {
            const std::string what = std::string(c.what) + (full ? ", full corner" : ", empty corner");
            EXPECT_EQ(lines[at++], full ? "1" : "0") << what << ": position_meeting";
            for (const char* form : {"precise box", "precise ellipse", "precise line"})
                EXPECT_EQ(lines[at++], full ? map : noone) << what << ": " << form;
            EXPECT_EQ(lines[at++], map) << what << ": box without precision";
            EXPECT_EQ(lines[at++], map) << what << ": line without precision";
        }
    }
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
