#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "core/GameClock.h"
#include "core/Timing.h"
#include "tests/game/FakeClock.h"

namespace {
int64_t SteadyMicroseconds() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// The system clock against the monotonic clock, bracketed so that no reading order or delay of the machine can
// make it fail: Timing's interval lies within the monotonic readings taken around its two ends.
TEST(Timing, MicrosecondsTrackTheMonotonicClock) {
    int64_t s0 = SteadyMicroseconds();
    int64_t a = Timing_Microseconds();
    int64_t s1 = SteadyMicroseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    int64_t s2 = SteadyMicroseconds();
    int64_t b = Timing_Microseconds();
    int64_t s3 = SteadyMicroseconds();
    EXPECT_GE(b - a, 20000);
    EXPECT_GE(b - a, s2 - s1 - 2);  // 1 us of rounding at each end
    EXPECT_LE(b - a, s3 - s0 + 2);
    // Never backwards, read after read.
    int64_t last = Timing_Microseconds();
    for (int i = 0; i < 100000; ++i) {
        int64_t now = Timing_Microseconds();
        ASSERT_GE(now, last);
        last = now;
    }
}

TEST(Timing, InitRestartsTheCountFromZero) {
    int64_t s0 = SteadyMicroseconds();
    Timing_Init();
    int64_t t = Timing_Microseconds();
    int64_t s1 = SteadyMicroseconds();
    EXPECT_GE(t, 0);
    EXPECT_LE(t, s1 - s0 + 1);
    EXPECT_GT(Timing_StartCount(), 0);
}

// The real sleeps last at least their time (how much longer is the machine's, measured by bench_timing).
TEST(Timing, SleepLastsAtLeastItsTime) {
    for (bool precise : {true, false}) {
        int64_t begin = Timing_Microseconds();
        Timing_Sleep(3000, precise);
        EXPECT_GE(Timing_Microseconds() - begin, 3000) << (precise ? "precise" : "coarse");
    }
}

// What the sleep asks of the timer and of the clock, against a fake clock whose readings cost 10 us.
TEST(Timing, SleepSplitsIntoTheTimerWaitAndTheFinalPolling) {
    int32_t saved = g_SleepMargin;
    struct Case {
        int64_t microseconds;
        bool precise;
        int32_t margin;
        std::vector<int64_t> waits;  // timer waits asked for
    } cases[] = {
        {15000, true, 10, {5000}},    // 5 ms on the timer, the rest polling
        {15000, true, 1, {14000}},    // the margin of a lowered timer resolution
        {8000, true, 10, {}},         // within the margin: polling only
        {15000, true, -5000, {15000}},  // a negative margin: the timer waits the whole time and no longer
        {15500, true, 10, {5000}},    // whole milliseconds on the timer
        {2000, false, 10, {2000}},    // coarse: one wait of the whole time
        {5000000, false, 10, {3000000}},  // cut to 3 s
        {5000000, true, 10, {2990000}},
        {0, true, 10, {}},            // nothing at all for zero or negative times
        {-5, false, 10, {}},
    };
    for (const Case& c : cases) {
        FakeClock clock(1000000, 10);
        g_SleepMargin = c.margin;
        Timing_Sleep(c.microseconds, c.precise);
        EXPECT_EQ(clock.waits, c.waits) << c.microseconds << (c.precise ? " precise" : " coarse");
        const int64_t spent = clock.Now() - 1000000;
        const int64_t asked = std::min<int64_t>(std::max<int64_t>(c.microseconds, 0), kTimingMaxSleepMicroseconds);
        // The precise sleep returns with the first reading at or past its time.
        EXPECT_GE(spent, asked) << c.microseconds;
        EXPECT_LE(spent, asked + (c.precise && asked > 0 ? 20 : 0)) << c.microseconds;
    }
    g_SleepMargin = saved;
}

// A timer that wakes late within the margin costs the precise sleep nothing: the polling ends on time.
TEST(Timing, APreciseSleepAbsorbsALateTimerWithinTheMargin) {
    FakeClock clock(1000000, 5, 3000);  // the timer wakes 3 ms late
    int32_t saved = g_SleepMargin;
    g_SleepMargin = 10;
    Timing_Sleep(20000, true);
    EXPECT_LE(clock.Now() - 1000000, 20010);
    g_SleepMargin = saved;
}

TEST(GameSpeed, SetAndGet) {
    GameSpeed_Set(0.0);
    EXPECT_EQ(GameSpeed_Get(), 30.0);  // nothing set, no clock advance
    EXPECT_EQ(g_GameClock.clockTime.load(), 0);
    g_GameClock.microsecondsPerFrame = 16667;
    EXPECT_NEAR(GameSpeed_Get(), 60.0, 0.01);
    g_GameClock.microsecondsPerFrame = 0;

    g_GameClock.clockTotal = 99;
    g_GameClock.paused = true;
    int64_t before = Timing_Microseconds();
    GameSpeed_Set(144.5);
    EXPECT_EQ(GameSpeed_Get(), 144.5);
    EXPECT_GE(g_GameClock.clockTime.load(), before);
    EXPECT_EQ(g_GameClock.clockTotal.load(), 0);
    EXPECT_EQ(g_GameClock.microsecondsPerFrame.load(), 0);
    EXPECT_FALSE(g_GameClock.paused.load());

    GameSpeed_Set(-3.0);
    EXPECT_EQ(GameSpeed_Get(), 30.0);
    EXPECT_EQ(g_GameClock.clockTime.load(), 0);
}
