// The collector in a running game: dispose hooks run, and the background free thread takes the frees.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/GameRun.h"

using namespace gamesrc;

namespace {

using Collector = GameRun;

constexpr const char* kLayout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 2 0 ctl_alarm
room rm 64 64 30
  instance obj_ctl 0 0
)";

// A struct whose dispose hook is the built-in game_end (the method value that a never-assigned global of that
// name reads as) is dropped at once; the frame's collector steps find it unreachable and run the hook, which
// ends the game. Without the hook the alarm ends it with status 3 after two seconds of frames.
std::string DisposeSource() {
    return R"(
.code ctl_create
    push.v global.game_end
    push.s "@@Dispose@@"
    conv.s.v
    call.i @@NewObject@@ 2
    popz.v
    push.i 60
    conv.i.v
    push.i 0
    pop.v.v self.alarm[]
.code ctl_alarm
)" + Say("the dispose hook never ran") + "    push.i 3\n    conv.i.v\n    call.i game_end 1\n    popz.v\n";
}

TEST_F(Collector, ADisposeHookRunsInARunningGame) {
    EntryRunResult r = Play(Game("dispose.win", DisposeSource(), kLayout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("###game_end###0"), std::string::npos) << r.output;
    EXPECT_TRUE(Marked(r.output).empty()) << r.output;
}

// Many structs and arrays made and dropped every frame for a second: the collector frees them on its thread
// while the game goes on, and the game ends normally.
std::string ChurnSource() {
    return R"(
.code ctl_create
    push.i 30
    conv.i.v
    push.i 0
    pop.v.v self.alarm[]
.code ctl_step locals=2
    push.i 0
    pop.v.i local.i
loop:
    push.s "text"
    conv.s.v
    push.i 1
    conv.i.v
    call.i @@NewBVLArray@@ 2
    push.s "items"
    conv.s.v
    call.i @@NewObject@@ 2
    pop.v.v local.s
    push.l.v local.i
    push.i 1
    add.i.v
    pop.v.v local.i
    push.l.v local.i
    push.i 200
    set.i.v lt
    bt loop
.code ctl_alarm
)" + Say("done") + End();
}

constexpr const char* kChurnLayout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 3 0 ctl_step
  event 2 0 ctl_alarm
room rm 64 64 30
  instance obj_ctl 0 0
)";

TEST_F(Collector, DroppedObjectsAreFreedWhileTheGameRuns) {
    EntryRunResult r = Play(Game("churn.win", ChurnSource(), kChurnLayout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"done"})) << r.output;
    EXPECT_EQ(r.output.find("Invalid rval found in decref list"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("in free list"), std::string::npos) << r.output;
}

// The collector is on in a normal run and off in a "-headless" one, and gc_is_enabled answers the number it holds.
TEST_F(Collector, ItIsOnUnlessTheRunIsHeadless) {
    const std::string source = R"(
.code ctl_create
    call.i gc_is_enabled 0
)" + Print() + End();
    const std::string game = Game("enabled.win", source, R"(
object obj_ctl
  event 0 0 ctl_create
room rm 64 64 30
  instance obj_ctl 0 0
)");
    for (bool headless : {false, true}) {
        EntryRunResult r = headless ? Play(game, {"-headless"}) : Play(game);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(Marked(r.output), (std::vector<std::string>{headless ? "0" : "1"})) << r.output;
    }
}

}  // namespace
