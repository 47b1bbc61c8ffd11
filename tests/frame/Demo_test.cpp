// The bundled demo game runs its main loop (a report each second, the rooms in order, the game end after six
// seconds with exit status 0) and draws its rooms.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/game/EntryRun.h"
#include "tests/graphics/GameRunFixture.h"

TEST(Demo, ReportsEachSecondChangesRoomsAndEnds) {
    const std::filesystem::path demo = std::filesystem::path(TAVELL_BINARY_DIR) / "demo";
    ASSERT_TRUE(std::filesystem::exists(demo / "data.win"));
    EntryRunResult r = EntryRun({"-noaudio", "-game", (demo / "data.win").string()}, demo);
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> needles = {"entering", "second 1:", "second 2:", "entering", "second 3:", "second 4:",
                                        "entering", "second 5:", "second 6:", "the demo ends", "###game_end###0"};
    std::vector<size_t> at = EntryRun_FindInOrder(r.output, needles);
    for (size_t i = 0; i < needles.size(); ++i) EXPECT_NE(at[i], std::string::npos) << needles[i] << "\n" << r.output;
    // The balls bounced: the count of the last report is not 0.
    EXPECT_EQ(r.output.find(", 0 bounces so far", r.output.find("second 6:")), std::string::npos) << r.output;
}

// The demo's first room after two frames, by probe pixels of the frame the player wrote: the yellow frame round the
// room, the magenta disc, the white caption in the built-in font, and the ball placed at (150, 100) drawn with its
// sprite two steps of (4, 3) further on, its starting place cleared.
TEST(Demo, DrawsItsFirstRoomWithSpritesPrimitivesAndText) {
    const std::filesystem::path demo = std::filesystem::path(TAVELL_BINARY_DIR) / "demo";
    const std::filesystem::path dir = GameRun_TestDir("tavell_demo");
    EntryRunResult r = EntryRun({"-noaudio", "-game", (demo / "data.win").string()}, dir,
                                {"TAVELL_TEST_FRAME=" + (dir / "frame.ppm").string(), "TAVELL_TEST_END_WHEN_LOADED=2"});
    EXPECT_EQ(r.status, 0) << r.output;
    const PlayerFrame f = PlayerFrame_Read(dir / "frame.ppm");
    std::filesystem::remove_all(dir);
    ASSERT_EQ(f.width, 320u) << r.output;
    ASSERT_EQ(f.height, 240u);
    const uint32_t yellow = 0x00FFFF, magenta = 0xFF00FF, orange = 0x2080FF;
    EXPECT_TRUE(PlayerFrame_Block(f, 319, 60, 320, 180, yellow)) << "the frame's right side";
    EXPECT_TRUE(PlayerFrame_Block(f, 100, 239, 200, 240, yellow)) << "the frame's bottom side";
    EXPECT_TRUE(PlayerFrame_Block(f, 302, 14, 306, 18, magenta)) << "the disc at (304, 16)";
    EXPECT_TRUE(PlayerFrame_Block(f, 153, 102, 157, 106, orange)) << "the ball at (158, 106), beside its white line";
    EXPECT_TRUE(PlayerFrame_Block(f, 146, 96, 151, 100, 0)) << "where the ball started";
    int white = 0;
    for (uint32_t y = 4; y < 20; ++y)
        for (uint32_t x = 4; x < 80; ++x) white += f.At(x, y) == 0xFFFFFF;
    EXPECT_GT(white, 40) << "the caption";
}
