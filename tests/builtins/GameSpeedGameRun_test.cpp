// game_set_speed and game_get_speed in a played game: both units, an unknown unit, a speed of 0 and a negative
// speed, each read back in frames per second and in microseconds per frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

using GameSpeedRun = GameRun;

TEST_F(GameSpeedRun, SpeedsSetInBothUnitsReadBackAndBadOnesChangeNothing) {
    const std::string show =
        ScriptText::Body(R"(show_debug_message("> {0} {1}", game_get_speed(0), game_get_speed(1)))");
    const std::string source =
        ".code ctl_create locals=1\n" + ScriptText::Body("game_set_speed(60, 0)") + show +
        ScriptText::Body("game_set_speed(20000, 1)") + show + ScriptText::Body("game_set_speed(30, 7)") + show +
        gamesrc::TryPrintError("t", ScriptText::Body("game_set_speed(-1, 0)")) + show +
        ScriptText::Body("game_set_speed(0, 0)") + show + ScriptText::Body("game_set_speed(0, 1)") + show +
        gamesrc::End();
    const EntryRunResult r = Play(Game("speed.win", source, gamesrc::kControllerRoom));
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output),
              (std::vector<std::string>{"60 16666.67", "50 20000", "50 20000",
                                        "caught: game_set_speed() - game time can't run backwards", "50 20000", "0 0",
                                        "0 0"}))
        << r.output;
}

}  // namespace
