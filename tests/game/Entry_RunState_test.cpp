// What one game run leaves behind for the next: a game run by -exit after one that ended, game_restart with
// scheduled calls, the temporary directory, the audio warnings, game_change's hand-over.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/game/GameRun.h"

using namespace gamesrc;
namespace fs = std::filesystem;

namespace {

using RunState = GameRun;

// Prints the game-state values and the working directory, changes them, and ends.
constexpr const char* kStateSource = R"(
.code ctl_create
    push.v builtin.working_directory
    push.v builtin.caption_health
    push.v builtin.show_health
    push.v builtin.lives
    push.v builtin.score
    push.v builtin.health
    push.s "> health {0} score {1} lives {2} show_health {3} caption {4} folder {5}"
    conv.s.v
    call.i show_debug_message 7
    popz.v
    push.i 5
    conv.i.v
    pop.v.v builtin.health
    push.i 50
    conv.i.v
    pop.v.v builtin.score
    push.i 2
    conv.i.v
    pop.v.v builtin.lives
    push.i 1
    conv.i.v
    pop.v.v builtin.show_health
    push.s "Hit points: "
    conv.s.v
    pop.v.v builtin.caption_health
    push.i 0
    conv.i.v
    call.i game_end 1
    popz.v
)";

TEST_F(RunState, AGameRunByExitStartsCleanAfterOneThatEnded) {
    std::string first = Game("first/one.win", kStateSource, kControllerRoom, "One");
    std::string second = Game("second/two.win", kStateSource, kControllerRoom, "Two");
    // The first game's options file names a debugger address, which its pass reports; the second game has none.
    std::ofstream(dir / "first" / "options.ini") << "[DEFAULT]\ndebugIP=10.1.2.3:6510\n";
    EntryRunResult r = Play(first, {"-exit", second});
    EXPECT_EQ(r.status, 0) << r.output;
    std::string defaults = "health 100 score 0 lives -1 show_health 0 caption Health:  folder ";
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{defaults + (dir / "first").string() + "/",
                                                          defaults + (dir / "second").string() + "/"}))
        << r.output;
    size_t secondPass = r.output.find("Script_Free called with");  // the first pass's shut-down
    ASSERT_NE(secondPass, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("debugIP=10.1.2.3 Port=6510"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("debugIP=", secondPass), std::string::npos) << "the second game read the first one's options\n"
                                                                       << r.output;
    EXPECT_EQ(r.output.find("Game ended before loading first room"), std::string::npos) << r.output;
}

// alarm[0] = frames.
std::string SetAlarm(int frames) {
    return "    push.i " + std::to_string(frames) + "\n    conv.i.v\n    push.i 0\n    pop.v.v self.alarm[]\n";
}

// One room holding a controller whose Create and Alarm 0 events run ctl_create and ctl_alarm.
constexpr const char* kAlarmLayout = R"(
object obj_ctl
  event 0 0 ctl_create
  event 2 0 ctl_alarm
room rm 64 64 30
  instance obj_ctl 0 0
)";

// Pass 1 schedules a call two frames ahead and restarts the game at once; pass 2 runs eight frames and ends.

std::string RestartSource() {
    return R"(
.code bvl_Script_late
.script bvl_Script_late
)" + Say("late call") +
           R"(
    push.i 0
    conv.i.v
    ret.v
.code ctl_create
    ; global.pass is read only once it was set: a read before throws and starts the first pass
    push.i -1
    conv.i.v
    push.i @first
    conv.i.v
    call.i @@try_hook@@ 2
    popz.v
    push.g.v global.pass
    popz.v
    call.i @@try_unhook@@ 0
    popz.v
    b again
first:
    popz.v
    call.i @@try_unhook@@ 0
    popz.v
    call.i @@finish_catch@@ 0
    popz.v
    push.i 1
    conv.i.v
    pop.v.v global.pass
)" + Say("first pass") +
           R"(
    push.b false
    conv.b.v
    push.i 100000
    conv.i.v
    push.i 1
    conv.i.v
    push.i 2
    conv.i.v
    call.i call_later 4
    popz.v
    call.i game_restart 0
    popz.v
    exit.i
again:
)" + Say("second pass") +
           SetAlarm(8) + R"(
.code ctl_alarm
)" + Say("second pass ends") +
           End();
}

TEST_F(RunState, GameRestartDropsTheScheduledCalls) {
    EntryRunResult r = Play(Game("restart.win", RestartSource(), kAlarmLayout));
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{"first pass", "second pass", "second pass ends"}))
        << r.output;
}

constexpr const char* kEndingSource = R"(
.code ctl_create
    push.i 0
    conv.i.v
    call.i game_end 1
    popz.v
)";

TEST_F(RunState, TheTemporaryDirectoryGoesAtShutDown) {
    fs::path temp = dir / "tmp";
    fs::create_directories(temp);
    std::string game = Game("temp.win", kEndingSource, kControllerRoom);
    const char* saved = std::getenv("TMPDIR");
    std::string keep = saved ? saved : "";
    setenv("TMPDIR", temp.c_str(), 1);
    // A game that fails at start-up ends through the unhandled report; a missing game ends before loading.
    std::string failing = Game("fail.win", ".code bvl_GlobalScript_fail\n.global\n    push.i 1\n    push.i 0\n"
                                           "    div.i.i\n    popz.i\n    exit.i\n");
    EntryRunResult r = Play(game);
    EntryRunResult headless = Play(game, {"-headless"});
    EntryRunResult failed = Play(failing, {"-headless"});
    EntryRunResult missing = Play((dir / "missing.win").string(), {"-headless"});
    if (saved) setenv("TMPDIR", keep.c_str(), 1);
    else unsetenv("TMPDIR");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(headless.status, 0) << headless.output;
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_EQ(missing.status, 1) << missing.output;
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(temp)) left.push_back(e.path().filename().string());
    EXPECT_TRUE(left.empty()) << left.front();
}

// Twenty frames without an audio library: one warning per call site, not one per step phase.
std::string FramesSource() {
    return R"(
.code ctl_create
)" + SetAlarm(20) +
           R"(
.code ctl_alarm
)" + End();
}

size_t Count(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

TEST_F(RunState, TheAudioLibraryRunsThroughEveryFrameWithoutWarnings) {
    std::string game = Game("frames.win", FramesSource(), kAlarmLayout);
    EntryRunResult r = EntryRun({"-game", game}, dir, {"SDL_AUDIODRIVER=dummy"});
    EXPECT_EQ(r.status, 0) << r.output;
    // The tick, the sub-ticks of every step, the stop at the end of the run and the shut-down all reach the
    // running library.
    EXPECT_EQ(Count(r.output, "Warning: Prevented call into an uninitialised zqal from "), 0u) << r.output;
}

// game_change: the first game starts the second in a folder of its own and ends once it shows its window.
std::string ChangingSource() {
    return R"(
.code ctl_create
    push.s "-noaudio -game two.win"
    conv.s.v
    push.s "second/"
    conv.s.v
    call.i game_change 2
    popz.v
)" + Say("game_change returned: not reached");
}
std::string SecondSource() {
    return R"(
.code ctl_create
    push.v builtin.working_directory
)" + Print() +
           SetAlarm(3) + R"(
.code ctl_alarm
)" + Say("second game ends") +
           End();
}

TEST_F(RunState, GameChangeHandsOverToTheSecondGame) {
    std::string first = Game("one.win", ChangingSource(), kControllerRoom, "One");
    Game("second/two.win", SecondSource(), kAlarmLayout, "Two");
    EntryRunResult r = Play(first);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(Marked(r.output), (std::vector<std::string>{(dir / "second").string() + "/", "second game ends"}))
        << r.output;
}

}  // namespace
