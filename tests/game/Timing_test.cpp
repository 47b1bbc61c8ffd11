/*
 * Checks the microsecond counter, the sleep built beside it and the game speed setting. The
 * counter is compared with the steady clock, and the sleeps are then measured with the counter
 * itself or with processor time. Lower bounds are exact, while upper bounds leave room for the
 * scheduler. The speed test works on the shared g_GameClock and depends on the order of its steps.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "game/GameClock.h"
#include "game/Timing.h"

namespace {
int64_t SteadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

TEST(Timing, MicrosecondsTrackTheMonotonicClock) {
    // Both clocks are read back to back at each end. Only differences are compared, since
    // Timing_Init can move the counter's zero.
    int64_t a = Timing_Microseconds(), sa = SteadyMicroseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int64_t b = Timing_Microseconds(), sb = SteadyMicroseconds();
    EXPECT_GE(b - a, 20000);
    EXPECT_NEAR(double(b - a), double(sb - sa), 2000.0);
    // Never backwards, read after read.
    int64_t last = Timing_Microseconds();
    for (int i = 0; i < 100000; ++i) {
        int64_t now = Timing_Microseconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Timing, InitRestartsTheCountFromZero) {
    Timing_Init();
    int64_t t = Timing_Microseconds();
    EXPECT_GE(t, 0);
    EXPECT_LT(t, 100000);
    EXPECT_GT(Timing_StartCount(), 0);
}

TEST(Timing, SleepLastsAtLeastItsTime) {
    struct Case {
        int64_t microseconds;
        bool precise;
    };
    const Case cases[] = {{15000, true}, {8000, true}, {2000, false}, {15000, false}};
    for (const Case& c : cases) {
        int64_t begin = Timing_Microseconds();
        Timing_Sleep(c.microseconds, c.precise);
        int64_t spent = Timing_Microseconds() - begin;
        EXPECT_GE(spent, c.microseconds) << c.microseconds << (c.precise ? " precise" : " coarse");
        // A sleep may overrun by up to 50 ms: 2000 asked for may take just under 52000.
        EXPECT_LT(spent, c.microseconds + 50000) << c.microseconds << (c.precise ? " precise" : " coarse");
    }
    // Nothing at all for zero or negative times.
    int64_t begin = Timing_Microseconds();
    Timing_Sleep(0, true);
    Timing_Sleep(-5, false);
    EXPECT_LT(Timing_Microseconds() - begin, 1000);
}

TEST(Timing, PreciseSleepPollsOnlyWithinTheMargin) {
    // Processor time tells the timer wait (none spent) from the final polling (all spent).
    auto cpuMicroseconds = [] { return int64_t(std::clock()) * 1000000 / CLOCKS_PER_SEC; };
    // The margin is a global, so it is put back at the end for other tests.
    int32_t saved = g_SleepMargin;

    g_SleepMargin = 1;  // 14 ms on the timer, 1 ms polling
    int64_t cpu = cpuMicroseconds();
    Timing_Sleep(15000, true);
    // About 1000 of polling is expected; 6000 is still far below the 15000 that polling throughout
    // could cost.
    EXPECT_LT(cpuMicroseconds() - cpu, 6000);

    g_SleepMargin = 10;  // 8 ms is within the margin: polling only
    cpu = cpuMicroseconds();
    Timing_Sleep(8000, true);
    // Polling could use up to 8000; asking for 2000 allows for a busy machine that gives this
    // process less.
    EXPECT_GT(cpuMicroseconds() - cpu, 2000);

    g_SleepMargin = saved;
}

TEST(Timing, LongSleepsAreCutToThreeSeconds) {
    int64_t begin = Timing_Microseconds();
    Timing_Sleep(5000000, false);
    int64_t spent = Timing_Microseconds() - begin;
    EXPECT_GE(spent, 3000000);
    EXPECT_LT(spent, 3300000);
}

TEST(GameSpeed, SetAndGet) {
    // With no speed set, the getter falls back on the frame length, 1000000 / 16667 = 59.999, and
    // on 30 when that is zero too. The first check therefore needs microsecondsPerFrame to be
    // zero.
    GameSpeed_Set(0.0);
    EXPECT_EQ(GameSpeed_Get(), 30.0);  // nothing set, no clock advance
    EXPECT_EQ(g_GameClock.clockTime.load(), 0);
    g_GameClock.microsecondsPerFrame = 16667;
    EXPECT_NEAR(GameSpeed_Get(), 60.0, 0.01);
    g_GameClock.microsecondsPerFrame = 0;

    // Stale values, so that the checks below show GameSpeed_Set clearing them.
    g_GameClock.clockTotal = 99;
    g_GameClock.paused = true;
    int64_t before = Timing_Microseconds();
    GameSpeed_Set(144.5);
    EXPECT_EQ(GameSpeed_Get(), 144.5);
    EXPECT_GE(g_GameClock.clockTime.load(), before);
    EXPECT_EQ(g_GameClock.clockTotal.load(), 0);
    EXPECT_EQ(g_GameClock.microsecondsPerFrame.load(), 0);
    EXPECT_FALSE(g_GameClock.paused.load());

    // A negative speed acts like zero: the clock time returns to 0 and the getter to 30.
    GameSpeed_Set(-3.0);
    EXPECT_EQ(GameSpeed_Get(), 30.0);
    EXPECT_EQ(g_GameClock.clockTime.load(), 0);
}
