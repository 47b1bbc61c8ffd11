// Game_Prepare sets the window cursor from the options chunk's cursor switch alone.
#include "GameDataTest.h"
#include "datafile/GEN8.h"
#include "datafile/OPTN.h"
#include "game/Startup.h"
#include "game/Window.h"

class GamePrepareTest : public GameDataTest {
  protected:
    void SetUp() override {
        GameDataTest::SetUp();
        g_CommandLine.noAudio = true;
        GameDataWriter w;
        ASSERT_TRUE(Load(w)) << GameData_FailText();
    }
    void TearDown() override {
        g_GameOptions.showCursor = true;
        GameDataTest::TearDown();
    }
};

TEST_F(GamePrepareTest, TheOptionsCursorSwitchPicksTheArrowOrNone) {
    // The window flag is the window part's business: without it the code is still the options' choice.
    g_GeneralInfo.windowFlags &= ~kWindowFlag_ShowCursor;
    g_GameOptions.showCursor = true;
    g_Window.cursorCode = 7;
    ASSERT_TRUE(Game_Prepare());
    EXPECT_EQ(g_Window.cursorCode, 0) << "the default arrow";

    g_GeneralInfo.windowFlags |= kWindowFlag_ShowCursor;
    g_GameOptions.showCursor = false;
    ASSERT_TRUE(Game_Prepare());
    EXPECT_EQ(g_Window.cursorCode, -1) << "no cursor";
}
