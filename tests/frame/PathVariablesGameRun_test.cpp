// An instance following a path, as a game reads it after each step's motion: path_position, path_speed and
// path_index, its position, and the End Of Path event, for each end action (stop, restart, continue, reverse and
// an unknown one) and for a path scaled and turned by path_scale and path_orientation. The path runs from (0, 0)
// to (40, 0) at full speed; the instance starts it at (100, 50), relative, at 10 pixels a step, in its Create;
// End Step prints "frame x y path_position path_speed path_index" and the End Of Path event "frame end".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/GameRun.h"

namespace {

struct PathCase {
    const char* name;
    int endAction;
    std::string afterStart;  // script run after path_start
    std::vector<std::string> expected;
};

std::vector<PathCase> Cases() {
    return {
        {"Stop", 0, "",
         {"1 110 50 0.25 10 0", "2 120 50 0.50 10 0", "3 130 50 0.75 10 0", "4 end", "4 140 50 1 10 -1",
          "5 140 50 1 10 -1", "6 140 50 1 10 -1"}},
        {"Restart", 1, "",
         {"1 110 50 0.25 10 0", "2 120 50 0.50 10 0", "3 130 50 0.75 10 0", "4 end", "4 100 50 0 10 0",
          "5 110 50 0.25 10 0", "6 120 50 0.50 10 0"}},
        {"Continue", 2, "",
         {"1 110 50 0.25 10 0", "2 120 50 0.50 10 0", "3 130 50 0.75 10 0", "4 end", "4 140 50 0 10 0",
          "5 150 50 0.25 10 0", "6 160 50 0.50 10 0"}},
        {"Reverse", 3, "",
         {"1 110 50 0.25 10 0", "2 120 50 0.50 10 0", "3 130 50 0.75 10 0", "4 end", "4 140 50 1 -10 0",
          "5 130 50 0.75 -10 0", "6 120 50 0.50 -10 0"}},
        {"UnknownEndAction", 7, "",
         {"1 110 50 0.25 10 0", "2 120 50 0.50 10 0", "3 130 50 0.75 10 0", "4 end", "4 140 50 1 10 -1",
          "5 140 50 1 10 -1", "6 140 50 1 10 -1"}},
        // Twice the size: an eighth of the path a step; turned a quarter, the path runs upwards.
        {"ScaledAndTurned", 0, "asm push.i 2\nasm conv.i.v\nasm pop.v.v self.path_scale\n"
                               "asm push.i 90\nasm conv.i.v\nasm pop.v.v self.path_orientation\n",
         {"1 100 40 0.12 10 0", "2 100 30 0.25 10 0", "3 100 20 0.38 10 0", "4 100 10 0.50 10 0",
          "5 100 0 0.62 10 0", "6 100 -10 0.75 10 0"}},
    };
}

class PathVariablesGameRun : public GameRun, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PathVariablesGameRun, TheInstanceOnItsPathStepByStep) {
    const PathCase& c = GetParam();
    const std::string layout = "object obj_m\n  event 0 0 m_create\n  event 3 1 m_begin\n  event 3 2 m_end\n"
                               "  event 7 8 m_path_end\nroom rm 200 100 30\n  instance obj_m 100 50\n";
    const std::string create = "frame = 0\np = path_add()\npath_set_closed(p, false)\n"
                               "path_add_point(p, 0, 0, 100)\npath_add_point(p, 40, 0, 100)\n"
                               "asm push.i 0\nasm conv.i.v\nasm push.i " +
                               std::to_string(c.endAction) +
                               "\nasm conv.i.v\nasm push.i 10\nasm conv.i.v\nasm push.v global.p\n"
                               "asm call.i path_start 4\nasm popz.v\n" + c.afterStart;
    const std::string source =
        ".code m_create\n" + ScriptText::Body(create) +
        ".code m_begin\n    push.v global.frame\n    push.i 1\n    add.i.v\n    pop.v.v global.frame\n"
        ".code m_end\n    push.v self.path_index\n    call.i real 1\n    push.v self.path_speed\n"
        "    push.v self.path_position\n    push.v self.y\n    push.v self.x\n    push.v global.frame\n"
        "    push.s \"> {0} {1} {2} {3} {4} {5}\"\n    conv.s.v\n    call.i show_debug_message 7\n    popz.v\n" +
        gamesrc::InFrame("end", 6, gamesrc::End()) + ".code m_path_end\n    push.v global.frame\n"
        "    push.s \"> {0} end\"\n    conv.s.v\n    call.i show_debug_message 2\n    popz.v\n";
    const EntryRunResult r = Play(Game("path.win", source, layout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), c.expected) << r.output;
}

INSTANTIATE_TEST_SUITE_P(EndActions, PathVariablesGameRun, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<PathCase>& info) { return info.param.name; });

}  // namespace
