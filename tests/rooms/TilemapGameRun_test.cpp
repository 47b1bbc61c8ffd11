// Tilemaps and tile words in a game run through the built player: an animated tileset's tilemap advances its frame
// each step and wraps at the tileset's frame count; the global tile mask decides which words tilemap_set accepts;
// tile_set_index puts an index into a word without masking it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "instances/CEvent.h"
#include "tests/game/RoomRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tools/lib/TextureChunkWriter.h"
#include "tools/lib/TilesetChunkWriter.h"

namespace fs = std::filesystem;

namespace {

class TilemapGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_tilemaps");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // A room with a 2 x 2 tilemap layer "Tiles" of tileset 0 (4 tiles, 4 frames a tile, 8 frames a second: a quarter
    // frame a step at 32 steps a second) and one instance whose Create and Step events run the scripts.
    EntryRunResult Run(const std::string& create, const std::string& step) {
        std::string text;
        try {
            text = ".code ev_create\n" + ScriptText::Body(create) + ".code ev_step\n" + ScriptText::Body(step);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            return {};
        }
        GameDataWriter w;
        w.general.gameName = "Tilemaps";
        std::string error;
        std::map<std::string, int> code;
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        const TexturePageEntries list = TexturePageEntries_Add(w, {});
        TilesetSpec animated;
        animated.name = "ts_animated";
        animated.tileCount = 4;
        animated.frameCount = 4;
        animated.frameLength = 125000;
        TilesetChunk_Add(w, list, {animated});
        ObjectSpec o;
        o.name = "obj_tiles";
        o.events = {{EVENT_CREATE, 0, code["ev_create"]}, {EVENT_STEP, 0, code["ev_step"]}};
        ObjectChunk_Add(w, {o});
        RoomSpec room;
        room.name = "rm_tiles";
        room.width = 64;
        room.height = 48;
        RoomLayerSpec tiles = RoomLayerSpec::Of("Tiles", 1, 4, 0);
        tiles.tileset = 0;
        tiles.width = 2;
        tiles.height = 2;
        tiles.cells = {1, 2, 3, 0};
        room.layers = {tiles, RoomLayerSpec::Instances("Instances", 2, -10, {100001})};
        room.instances = {{0, 0, 0, 100001}};
        room.creationOrder = {100001};
        RoomChunk_Add(w, {room});
        w.general.roomOrder = {0};
        w.general.lastInstanceId = 100001;
        const std::string game = (dir_ / "tiles.win").string();
        EXPECT_TRUE(w.WriteFile(game));
        return EntryRun({"-noaudio", "-game", game}, dir_);
    }
    fs::path dir_;
};

// The frame position read in the Step of each frame at 32 steps a second: it goes up a quarter frame a step and
// comes round to 0 after 16 steps.
TEST_F(TilemapGameRun, AnAnimatedTilemapsFrameAdvancesEachStepAndWraps) {
    const std::string create = "game_set_speed(32, 0)\ntm = layer_tilemap_get_id(\"Tiles\")\nn = 0\n";
    const std::string step = R"(
print(tilemap_get_frame(tm))
asm push.v global.n
asm push.i 1
asm add.i.v
asm pop.v.v global.n
asm push.v global.n
asm push.i 18
asm set.i.v lt
asm bt more
game_end()
asm more:
)";
    const EntryRunResult r = Run(create, step);
    EXPECT_EQ(r.status, 0) << r.output;
    RoomRun_ExpectBlock(r, {"0.25", "0.50", "0.75", "1", "1.25", "1.50", "1.75", "2", "2.25", "2.50", "2.75", "3",
                            "3.25", "3.50", "3.75", "0", "0.25", "0.50", "###game_end###0"});
}

// The global mask takes part in tilemap_set's index test (the word is stored whole), and tile_set_index does not
// mask the index it puts in. Before the first step a tilemap's frame is 0; a tilemap that is not there is reported.
TEST_F(TilemapGameRun, TheGlobalMaskDecidesWhichWordsTilemapSetTakesAndTileSetIndexDoesNotMask) {
    const std::string create = R"(
tm = layer_tilemap_get_id("Tiles")
print(tilemap_get_global_mask())
print(tilemap_set(tm, 5, 0, 0))
print(tilemap_get(tm, 0, 0))
tilemap_set_global_mask(3)
print(tilemap_get_global_mask())
print(tilemap_set(tm, 5, 0, 0))
print(tilemap_get(tm, 0, 0))
tilemap_set_global_mask(-1)
print(tilemap_get_global_mask())
tilemap_set_global_mask(2147483647)
print(tile_set_index(0, 3))
print(tile_set_index(1610612737, 2))
print(tile_set_index(0, 524288))
print(tile_set_index(-1, 0))
print(tilemap_get_frame(tm))
print(tilemap_get_frame(999999))
print("done")
game_end()
)";
    const EntryRunResult r = Run(create, "");
    EXPECT_EQ(r.status, 0) << r.output;
    // 1610612737 is bit 30, bit 29 and index 1; -1 keeps every flag bit and bit 19.
    RoomRun_ExpectBlock(r, {"2147483647", "tilemap_set() - tile index outside tile set size", "0", "1", "3", "1", "5",
                            "4294967295", "3", "1610612738", "524288", "-524288", "0",
                            "tilemap_get_frame() - couldn't find specified tilemap", "-1", "done"});
}

}  // namespace
