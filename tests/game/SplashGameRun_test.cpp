// A game whose files hold "splash.png" shows it at start-up through the built player: five frames of the image
// fitted into the window with black bars, before the game's own first frame; "-headless" shows none.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/game/EntryRun.h"
#include "tests/game/GameRun.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/graphics/ImageTools.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ImageEncode.h"

namespace fs = std::filesystem;

namespace {

class SplashGameRun : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
        dir_ = GameRun_TestDir("tavell_splash");
        // A 64 x 48 game whose one object draws nothing, and a red splash twice as wide as it is high.
        GameDataWriter w;
        w.general.gameName = "SplashGame";
        ASSERT_TRUE(GameRun_AddOneObject(w, "", "", false, 64, 48, true));
        ASSERT_TRUE(w.WriteFile((dir_ / "splash.win").string()));
        std::vector<uint32_t> red(20 * 10, 0xFF0000FFu);
        ImageTools_Write(dir_ / "splash.png", PNG_EncodeRGBA(red.data(), 20, 10));
    }
    void TearDown() override { fs::remove_all(dir_); }
    EntryRunResult Run(std::vector<std::string> options) {
        options.insert(options.end(), {"-noaudio", "-game", (dir_ / "splash.win").string()});
        return EntryRun(options, dir_,
                        {"TAVELL_TEST_FRAME=" + (dir_ / "frame#.ppm").string(), "TAVELL_TEST_END_WHEN_LOADED=1"});
    }
    fs::path dir_;
};

TEST_F(SplashGameRun, TheSplashIsFittedWithBarsForFiveFramesBeforeTheGame) {
    const EntryRunResult r = Run({});
    ASSERT_EQ(r.status, 0) << r.output;
    // The window is relatively taller than the image: bars of (1 - (64 / 48) / 2) / 2 x 48 = 8 rows above and below.
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        const PlayerFrame f = PlayerFrame_Read(dir_ / ("frame" + std::to_string(n) + ".ppm"));
        ASSERT_EQ(f.width, 64u) << r.output;
        EXPECT_TRUE(PlayerFrame_Block(f, 0, 0, 64, 8, 0x000000)) << "the bar above";
        EXPECT_TRUE(PlayerFrame_Block(f, 0, 9, 64, 39, 0x0000FF)) << "the image";
        EXPECT_TRUE(PlayerFrame_Block(f, 0, 41, 64, 48, 0x000000)) << "the bar below";
    }
    const PlayerFrame game = PlayerFrame_Read(dir_ / "frame6.ppm");
    ASSERT_EQ(game.width, 64u) << r.output;
    EXPECT_NE(game.At(32, 24), 0x0000FFu) << "the game's own frame shows no splash";
}

TEST_F(SplashGameRun, AHeadlessRunShowsNoSplash) {
    const EntryRunResult r = Run({"-headless"});
    EXPECT_FALSE(fs::exists(dir_ / "frame1.ppm")) << r.output;
}

}  // namespace
