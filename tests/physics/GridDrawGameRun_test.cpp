// mp_grid_draw in a game run through the player: free cells dark green, forbidden cells red, on the frame it wrote.
// And the grid built-ins whose numbers are read from a struct whose valueOf destroys the grid.
#include <gtest/gtest.h>

#include "tests/game/ScriptGame.h"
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

// The valueOf destroys another grid and the grid g the call names, and makes g2 of the same size, which takes the
// other's slot and may take g's records: the call writes nothing and reads nothing of g2, whose cells stay free,
// and a read of g answers as for a missing grid. A call that kept the grid it looked up before the read would
// forbid g2's cells or read them.
TEST(GridDrawGameRun, ACallWhoseNumberDestroysTheGridLeavesTheNextGridAlone) {
    ASSERT_TRUE(fs::exists(EntryRun_PlayerPath())) << "the player is built before its tests";
    const fs::path dir = GameRun_TestDir("tavell_mpgrid");
    const std::string scripts = ".code bvl_Script_remake\n.script bvl_Script_remake\n" +
                                ScriptText::Body("mp_grid_destroy(other)\nmp_grid_destroy(g)\n"
                                                 "g2 = mp_grid_create(0, 0, 10, 10, 16, 16)\n"
                                                 "asm push.i 1\nasm conv.i.v\nasm ret.v\n");
    struct Case {
        const char* call;
        const char* answer;
    };
    const Case cases[] = {
        {"mp_grid_add_cell(g, V, 1)\nprint(mp_grid_get_cell(g2, 1, 1))", "0"},
        {"mp_grid_add_rectangle(g, 0, 0, V, 1)\nprint(mp_grid_get_cell(g2, 0, 0))", "0"},
        {"print(mp_grid_get_cell(g, V, 1))", "-1"},
    };
    const std::string path = (dir / "data.win").string();
    for (const Case& c : cases) {
        const std::string script = "other = mp_grid_create(0, 0, 10, 10, 16, 16)\n"
                                   "g = mp_grid_create(0, 0, 10, 10, 16, 16)\n"
                                   "V = @@NewObject@@(\"valueOf\", method(-1, 100000))\n" +
                                   std::string(c.call) + "\nprint(\"done\")\n";
        ASSERT_TRUE(ScriptGame_Write(path, script, scripts));
        const EntryRunResult r = EntryRun({"-headless", "-game", path}, dir);
        EXPECT_EQ(r.status, 0) << c.call << "\n" << r.output;
        EXPECT_NE(r.output.find(std::string("\n") + c.answer + "\ndone\n"), std::string::npos)
            << c.call << "\n" << r.output;
    }
    fs::remove_all(dir);
}

}  // namespace

