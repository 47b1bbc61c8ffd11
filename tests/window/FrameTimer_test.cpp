// The waitable timer over timerfd and the frame timer of live-wallpaper mode: one shot, due one frame period
// after arming, its routine run inside the alertable wait.
#include <gtest/gtest.h>

#include <chrono>

#include "game/FrameTimer.h"
#include "core/GameClock.h"
#include "os/kernel32/OS_WaitableTimer.h"
#include "os/user32/User32.h"

namespace {

using Clock = std::chrono::steady_clock;

int g_routineRuns = 0;
void CountRun(void*) { ++g_routineRuns; }

double MillisecondsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

TEST(WaitableTimer, FiresOnceAndRunsItsRoutineOnlyInAnAlertableWait) {
    OS_WaitableTimer* t = OS_WaitableTimer_Create(true);
    ASSERT_NE(t, nullptr);
    OS_WaitableTimer* timers[1] = {t};
    g_routineRuns = 0;

    // Not alertable: the wait reports the timer, the routine waits.
    ASSERT_EQ(OS_WaitableTimer_Set(t, -200000, CountRun, nullptr), 0);  // 20 ms
    Clock::time_point start = Clock::now();
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, timers, 1000, QS_ALLINPUT, 0), WAIT_OBJECT_0);
    EXPECT_GE(MillisecondsSince(start), 19.0);
    EXPECT_EQ(g_routineRuns, 0);
    // A manual-reset timer stays signalled until it is set again.
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, timers, 0, QS_ALLINPUT, 0), WAIT_OBJECT_0);

    // Alertable: the routine runs inside the wait, once per arming.
    ASSERT_EQ(OS_WaitableTimer_Set(t, -100000, CountRun, nullptr), 0);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, timers, 1000, QS_ALLINPUT, MWMO_ALERTABLE), WAIT_IO_COMPLETION);
    EXPECT_EQ(g_routineRuns, 1);

    // One shot: nothing more happens without arming; the wait times out.
    ASSERT_EQ(OS_WaitableTimer_Set(t, -100000, nullptr, nullptr), 0);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, timers, 200, QS_ALLINPUT, MWMO_ALERTABLE), WAIT_OBJECT_0);
    ASSERT_EQ(OS_WaitableTimer_Set(t, -50000000, nullptr, nullptr), 0);  // 5 s: not within the wait
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, timers, 30, QS_ALLINPUT, MWMO_ALERTABLE), WAIT_TIMEOUT);

    EXPECT_EQ(OS_WaitableTimer_Set(t, 10, nullptr, nullptr), EINVAL);  // absolute times are not offered
    OS_WaitableTimer_Close(t);
}

TEST(WaitableTimer, AMessageEndsTheWait) {
    OS_WaitableTimer* t = OS_WaitableTimer_Create(true);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(OS_WaitableTimer_Set(t, -50000000, nullptr, nullptr), 0);
    OS_WaitableTimer* timers[1] = {t};
    PostThreadMessageW(1024, 'A', 0);
    EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, timers, 1000, QS_ALLINPUT, MWMO_ALERTABLE), WAIT_OBJECT_0 + 1);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, 1024u);
    OS_WaitableTimer_Close(t);
}

TEST(FrameTimer, ArmsForOneFramePeriodOfTheGameSpeed) {
    // Without a timer arming does nothing.
    g_FrameTimer = nullptr;
    FrameTimer_Arm();

    g_FrameTimer = OS_WaitableTimer_Create(true);
    ASSERT_NE(g_FrameTimer, nullptr);
    OS_WaitableTimer* timers[1] = {g_FrameTimer};
    struct Case {
        double speed;
        double lowMs, highMs;
    } cases[] = {
        {25.0, 39.0, 400.0},   // 1/25 s
        {100.0, 9.0, 300.0},   // 1/100 s
        {0.25, 990.0, 2500.0}, // below one frame per second: one second
    };
    for (const Case& c : cases) {
        GameSpeed_Set(c.speed);
        Clock::time_point start = Clock::now();
        FrameTimer_Arm();
        // Not alertable, so that the completion routine (a whole main tick) does not run here.
        EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, timers, 3000, QS_ALLINPUT, 0), WAIT_OBJECT_0) << c.speed;
        double ms = MillisecondsSince(start);
        EXPECT_GE(ms, c.lowMs) << c.speed;
        EXPECT_LE(ms, c.highMs) << c.speed;
    }
    OS_WaitableTimer_Close(g_FrameTimer);
    g_FrameTimer = nullptr;
    GameSpeed_Set(0.0);
}
