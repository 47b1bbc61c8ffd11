// mp_grid_draw in a game run through the player: free cells dark green, forbidden cells red, on the frame it wrote.
#include <gtest/gtest.h>

#include "tests/graphics/GameRunFixture.h"

namespace fs = std::filesystem;

namespace {

TEST(GridDrawGameRun, CellsAreDrawnInTheirColours) {
    ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
    const fs::path dir = GameRun_TestDir("tavell_mpgrid");
    GameDataWriter w;
    w.general.gameName = "GridDraw";
    ASSERT_TRUE(GameRun_AddOneObject(w, "g = mp_grid_create(0, 0, 8, 6, 8, 8)\nmp_grid_add_cell(g, 1, 1)\n"
                                        "mp_grid_add_rectangle(g, 40, 32, 47, 47)",
                                     "mp_grid_draw(g)"));
    const std::string game = (dir / "grid.win").string();
    ASSERT_TRUE(w.WriteFile(game));
    const std::string frame = (dir / "frame.ppm").string();
    EntryRunResult r = EntryRun({"-noaudio", "-game", game}, dir, {"TAVELL_TEST_FRAME=" + frame, "TAVELL_GL_DEBUG=1"});
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(r.output.find("GL error"), std::string::npos) << r.output;
    const PlayerFrame f = PlayerFrame_Read(frame);
    ASSERT_EQ(f.width, 64u) << r.output;
    EXPECT_TRUE(PlayerFrame_Block(f, 10, 10, 15, 15, 0x0000FFu)) << "the forbidden cell (1, 1)";
    EXPECT_TRUE(PlayerFrame_Block(f, 42, 34, 47, 47, 0x0000FFu)) << "the forbidden rectangle";
    EXPECT_TRUE(PlayerFrame_Block(f, 2, 2, 7, 7, 0x008000u)) << "a free cell";
    EXPECT_TRUE(PlayerFrame_Block(f, 58, 2, 63, 7, 0x008000u)) << "the last column";
    fs::remove_all(dir);
}

}  // namespace
