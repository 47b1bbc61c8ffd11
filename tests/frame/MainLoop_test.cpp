// The main tick: the frame-wait arithmetic (speeds below 1 included), vertical-blank pacing, the
// frames-per-second window, and frame pacing at 30 and 60 frames per second, all against a fake clock (the
// pacing the machine achieves in real time is measured by bench_timing).
#include <gtest/gtest.h>

#include <cmath>

#include "game/CommandLine.h"
#include "game/Frame.h"
#include "core/GameClock.h"
#include "game/MainLoop.h"
#include "game/ProgramEntry.h"
#include "game/RoomFlow.h"
#include "core/Timing.h"
#include "graphics/backend/FramePacing.h"
#include "instances/CInstance.h"
#include "tests/game/FakeClock.h"

TEST(FrameWait, IsThePeriodLessTheElapsedTimeWithinZeroToOneSecond) {
    struct Case {
        bool speedSet;
        int32_t speed;
        int64_t elapsed, wait;
    } cases[] = {
        {true, 60, 0, 16666},
        {true, 60, 6666, 10000},
        {true, 30, 40000, 0},         // a frame longer than the period: no wait, never negative
        {false, 60, 0, 0},            // no speed set
        {true, 1, -5000000, 1000000}, // limited to one second
        {true, 0, 0, 1000000},        // below 1 frame per second counts as 1: no division by zero
        {true, -3, 0, 1000000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainLoop_FrameWait(c.speedSet, c.speed, c.elapsed), c.wait) << c.speed << " " << c.elapsed;
}

TEST(FrameWait, VerticalBlankPacesCloseWholeMultiplesBelowFive) {
    struct Case {
        float refresh;
        int32_t speed;
        int32_t swapIn;
        bool paces;
        int32_t swapOut;
    } cases[] = {
        {60, 60, 1, true, 1},   // 60 on 60 Hz
        {60, 30, 1, true, 2},   // r = 2
        {60, 25, 1, false, 1},  // r = 2.4: sleep-based
        {60, 25, 0, false, 0},  // vsync off keeps 0
        {60, 10, 1, false, 1},  // r = 6: not below 5
        {59.94f, 60, 1, true, 1},
        {144, 30, 1, false, 1}, // r = 4.8: distance 0.2
        {120, 30, 1, true, 4},
        {60, 0, 1, false, 1},   // speed below 1 counts as 1: r = 60
    };
    for (const Case& c : cases) {
        int32_t swap = c.swapIn;
        EXPECT_EQ(MainLoop_VsyncPaces(c.refresh, c.speed, &swap), c.paces) << c.refresh << "/" << c.speed;
        EXPECT_EQ(swap, c.swapOut) << c.refresh << "/" << c.speed;
    }
}

class MainLoopTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_CommandLine.noAudio = true;
        g_CommandLine.wallpaper = false;
        g_DisplayTiming = DisplayTiming{};
        g_DisplayTiming.timingMethod = 0;  // sleep-based pacing
        g_PendingRoom = -1;
        g_Running = true;
    }
    void TearDown() override {
        g_Running = false;
        GameSpeed_Set(0);
    }
};

// Every clock reading costs 7 us; the timer wakes on time, or 0.7 ms late (the precise sleep's polling
// within the margin absorbs that). Over 300 frames the period stays within the cost of the tick's own
// readings of the target, and the frame counter and the frames per second follow.
TEST_F(MainLoopTest, PacesFramesAtThirtyAndSixtyPerSecond) {
    for (int64_t oversleep : {0, 700}) {
        for (int speed : {30, 60}) {
            FakeClock clock(5000000, 7, oversleep);
            GameSpeed_Set(speed);
            MainLoop_Enter();
            MainLoop_Tick();
            const int64_t first = g_MainLoop.frameStart;
            for (int i = 0; i < 300; ++i) MainLoop_Tick();
            const double period = static_cast<double>(g_MainLoop.frameStart - first) / 300.0;
            const double target = 1000000.0 / speed;
            EXPECT_GE(period, target) << speed << " frames per second, oversleep " << oversleep;
            EXPECT_LT(period, target + 100.0) << speed << " frames per second, oversleep " << oversleep;
            EXPECT_NEAR(g_MainLoop.fps, speed, 1);
            EXPECT_EQ(g_MainLoop.frameCounter, 301);
            // Each frame asked the timer for the wait less the margin, in whole milliseconds.
            ASSERT_FALSE(clock.waits.empty());
            EXPECT_EQ(clock.waits.back() % 1000, 0);
            EXPECT_LE(clock.waits.back(), static_cast<int64_t>(target) - g_SleepMargin * 1000);
        }
    }
}

// A frame that takes longer than the period is not waited for; a shorter one waits the rest.
TEST_F(MainLoopTest, TheWaitIsThePeriodLessTheFramesOwnTime) {
    FakeClock clock(5000000, 1);
    GameSpeed_Set(50);  // 20 ms frames
    MainLoop_Enter();
    MainLoop_Tick();
    clock.Advance(25000);  // the last frame took 25 ms
    MainLoop_Tick();
    EXPECT_EQ(g_MainLoop.lastWait, 0);
    clock.Advance(4000);  // 4 ms
    MainLoop_Tick();
    EXPECT_GT(g_MainLoop.lastWait, 15900);
    EXPECT_LE(g_MainLoop.lastWait, 16000);
}

TEST_F(MainLoopTest, FirstTicksCountTheFramesOfEachWholeSecond) {
    FakeClock clock(5000000, 3);
    GameSpeed_Set(1000);  // 1 ms frames
    MainLoop_Enter();
    EXPECT_EQ(g_MainLoop.fps, 0);
    const int64_t start = Timing_Microseconds();
    while (Timing_Microseconds() / 1000000 == start / 1000000) MainLoop_Tick();
    MainLoop_Tick();
    // The first tick in the new second closed the window it started in: a thousand frames of 1 ms, less the
    // few that the readings' cost (3 us each) pushes into the next second.
    EXPECT_GE(g_MainLoop.fps, 950);
    EXPECT_LE(g_MainLoop.fps, 1000);
    EXPECT_LE(g_MainLoop.framesInWindow, 2);
}

TEST_F(MainLoopTest, TheGameClockAdvancesByTheFramePeriod) {
    FakeClock clock(5000000, 1);
    GameSpeed_Set(0.5);  // below one frame per second
    MainLoop_Enter();
    const int64_t before = g_GameClock.clockTime.load();
    g_DisplayTiming.frameWaitEnabled = false;  // no two-second waits in a test
    MainLoop_Tick();
    EXPECT_EQ(g_GameClock.microsecondsPerFrame.load(), 2000000);
    EXPECT_EQ(g_GameClock.clockTime.load(), before + 2000000);
    EXPECT_EQ(g_MainLoop.lastWait, 0);
}

TEST_F(MainLoopTest, StoppedDuringTheWaitRunsNoFrame) {
    FakeClock clock(5000000, 1);
    GameSpeed_Set(60);
    MainLoop_Enter();
    g_Running = false;
    const int32_t drawn = g_DrawnFrames;
    MainLoop_Tick();
    EXPECT_EQ(g_MainLoop.frameCounter, 0);
    EXPECT_EQ(g_DrawnFrames, drawn);
}

TEST_F(MainLoopTest, TimingMethodTwoDoesNotWait) {
    FakeClock clock(5000000, 1);
    GameSpeed_Set(10);
    MainLoop_Enter();
    g_DisplayTiming.timingMethod = 2;
    MainLoop_Tick();
    MainLoop_Tick();
    EXPECT_TRUE(clock.waits.empty());
    EXPECT_LT(clock.Now() - 5000000, 10000);  // only the readings' cost, no 100 ms frame wait
    EXPECT_EQ(g_DisplayTiming.swapInterval, 1);  // untouched
}

TEST_F(MainLoopTest, VerticalBlankTimingLeavesThePacingToThePresent) {
    FakeClock clock(5000000, 1);
    GameSpeed_Set(30);
    MainLoop_Enter();
    g_DisplayTiming.timingMethod = 1;
    g_DisplayTiming.refreshRate = 60;
    MainLoop_Tick();
    EXPECT_EQ(g_DisplayTiming.swapInterval, 2);
    EXPECT_TRUE(g_DisplayTiming.vsyncTimingUnsupported);
    EXPECT_EQ(g_MainLoop.lastWait, 0);
    g_DisplayTiming.refreshRate = 50;  // r = 1.67: sleep-based, swap interval 1 with vsync on
    g_DisplayTiming.vsyncTimingUnsupported = false;  // no device here: each frame reverts to sleeping
    MainLoop_Tick();
    EXPECT_EQ(g_DisplayTiming.swapInterval, 1);
    EXPECT_GT(g_MainLoop.lastWait, 0);
}

// A game that ended before its frame (game_end in a Create event of its start-up, or an error that ends it) runs
// that last frame without the frame wait, and the game stops after it; a game going on waits as usual.
TEST_F(MainLoopTest, AGameThatHasEndedRunsItsLastFrameWithoutWaiting) {
    struct Case {
        int32_t pending;
        bool waits;
    } cases[] = {{-1, true}, {-100, false}, {-400, false}};
    for (const Case& c : cases) {
        FakeClock clock(5000000, 1);
        GameSpeed_Set(1);  // a wait of one second when there is one
        MainLoop_Enter();
        g_Running = true;
        g_PendingRoom = c.pending;
        MainLoop_Tick();
        EXPECT_EQ(!clock.waits.empty(), c.waits) << c.pending;
        EXPECT_EQ(g_MainLoop.lastWait > 0, c.waits) << c.pending;
        EXPECT_EQ(g_MainLoop.frameCounter, 1) << c.pending << ": the frame runs";
        EXPECT_EQ(g_Running, c.waits) << c.pending;
        EXPECT_EQ(g_DisplayTiming.swapInterval, 1) << c.pending << ": the next run's pacing is untouched";
    }
    g_PendingRoom = -1;
}

// A speed beyond the 32-bit integers (game_set_speed(1e10, 0), or one microsecond per frame and less) runs the
// frames without a wait, as its period of well under a microsecond says, and is the vertical-blank frame rate's
// largest value.
TEST_F(MainLoopTest, ASpeedBeyondTheIntegersRunsWithoutWaiting) {
    for (double speed : {2147483648.0, 1e10, HUGE_VAL}) {
        FakeClock clock(5000000, 1);
        GameSpeed_Set(speed);
        MainLoop_Enter();
        MainLoop_Tick();
        MainLoop_Tick();
        EXPECT_TRUE(clock.waits.empty()) << speed;
        EXPECT_EQ(g_MainLoop.lastWait, 0) << speed;
        EXPECT_EQ(g_DisplayTiming.frameRate, 2147483647) << speed;
    }
}
