// The bundled demo game as the build wrote it, loaded in this process: every asset kind that make_demo writes
// reads back whole (a chunk out of place would fail the load or leave an asset behind).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "audio/Audio.h"
#include "audio/library/ZQAL.h"
#include "datafile/GameData.h"
#include "game/FONT.h"
#include "game/GameLoad.h"
#include "game/SPRT.h"
#include "game/Startup.h"
#include "game/TXTR.h"
#include "particles/ParticleAssets.h"
#include "rooms/CTileset.h"
#include "rooms/RoomChunk.h"
#include "sequences/SequenceModel.h"
#include "sprites/CFont.h"
#include "sprites/CSprite.h"
#include "sprites/SpriteTable.h"
#include "ui/UILayer.h"

namespace {

TEST(EntryDemo, TheBundledDemoLoadsWithEveryAsset) {
    std::filesystem::path demo = std::filesystem::path(TAVELL_BINARY_DIR) / "demo" / "data.win";
    ASSERT_TRUE(std::filesystem::exists(demo)) << "the demo game is built with the player";
    std::ifstream in(demo, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The readers of the chunks the demo writes, as start-up registers them.
    Audio_RegisterChunks();
    Room_RegisterChunk();
    Texture_RegisterChunks();
    Sprite_RegisterChunk();
    ParticleAssets_RegisterChunks();
    Sequence_RegisterChunks();
    Tileset_RegisterChunk();
    Font_RegisterChunk();
    UILayer_RegisterChunk();
    ASSERT_TRUE(GameData_LoadBuffer(bytes.data(), bytes.size())) << GameData_FailText();
    // The player's six frames, the coin's four.
    for (auto [name, frames] : {std::pair<const char*, int32_t>{"spr_player", 6}, {"spr_coin", 4}, {"spr_box", 1}}) {
        const int32_t index = Sprite_Find(name);
        ASSERT_GE(index, 0) << name;
        ASSERT_NE(Sprite_Data(index), nullptr) << name;
        EXPECT_EQ(Sprite_Data(index)->frameCount, frames) << name;
    }
    // Both fonts hold every printable ASCII character; the title's lines are the taller.
    const CFont* hud = Font_Get(0);
    const CFont* title = Font_Get(1);
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(hud->glyphCount, 95);
    EXPECT_EQ(title->glyphCount, 95);
    EXPECT_GT(title->lineHeight, hud->lineHeight);
    EXPECT_GT(hud->lineHeight, 10);
    const CTileset* tiles = Tileset_Get(0);
    ASSERT_NE(tiles, nullptr);
    EXPECT_EQ(tiles->tile_width, 16);
    EXPECT_EQ(tiles->tile_height, 16);
    const Sequence* seq = Sequence_Get(0);
    ASSERT_NE(seq, nullptr);
    ASSERT_NE(seq->name, nullptr);
    EXPECT_STREQ(seq->name, "seq_title");
    EXPECT_EQ(seq->tracks.size(), 1u) << "the title's text track";
    for (int32_t i : {0, 1})
        ASSERT_NE(ParticleSystemAsset_Get(i), nullptr) << i;
    EXPECT_STREQ(ParticleSystemAsset_Get(0)->name, "ps_glow");
    EXPECT_STREQ(ParticleSystemAsset_Get(1)->name, "ps_coin");
    EXPECT_EQ(g_UILayerArray.size(), 1u);
    Shutdown_FreeGame();
    // The sounds and audio groups went to the audio library, which this test never started: its shut-down frees
    // them, as the player's does.
    ZQAL_Quit();
}

} // namespace
