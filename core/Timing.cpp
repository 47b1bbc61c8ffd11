/*
 * Turns the system's counter into microseconds and builds a sleep on it that waits on the timer
 * first and polls afterwards. One start and frequency pair, created on first use, serves the
 * readings, and Timing_Init moves the start to the moment it runs. Hooks replace the clock and the
 * wait separately, leaving the sleep's own logic the same.
 */
#include "core/Timing.h"

#include <algorithm>

#include "os/kernel32/OS_Time.h"

std::atomic<int32_t> g_SleepMargin{10};
void (*g_TimingPumpMessages)() = nullptr;
TimingHooks g_TimingHooks = {};

namespace {

struct ClockReading {
    int64_t start;
    int64_t frequency;  // 0: no counter, the tick count is used
};

struct TimingClock {
    std::atomic<int64_t> start;
    std::atomic<int64_t> frequency;
};

ClockReading ReadClock() {
    ClockReading c;
    int64_t frequency = 0, count = 0;
    if (OS_QueryPerformanceFrequency(&frequency) && frequency > 0 && OS_QueryPerformanceCounter(&count)) {
        c.frequency = frequency;
        c.start = count;
    } else {
        c.frequency = 0;
        // Milliseconds times 1000 put the start in microseconds, the unit in which
        // Timing_Microseconds subtracts it when the frequency is 0.
        c.start = int64_t(OS_GetTickCount64()) * 1000;
    }
    return c;
}

TimingClock& Clock() {
    static TimingClock clock = [] {
        ClockReading r = ReadClock();
        return TimingClock{r.start, r.frequency};
    }();
    return clock;
}

}  // namespace

void Timing_Init() {
    ClockReading now = ReadClock();
    Clock().frequency = now.frequency;
    Clock().start = now.start;
}

int64_t Timing_StartCount() { return Clock().start; }

int64_t Timing_Microseconds() {
    if (g_TimingHooks.microseconds) [[unlikely]]
        return g_TimingHooks.microseconds();
    TimingClock& c = Clock();
    int64_t frequency = c.frequency.load(std::memory_order_relaxed);
    int64_t start = c.start.load(std::memory_order_relaxed);
    int64_t count = 0;
    if (frequency > 0 && OS_QueryPerformanceCounter(&count)) {
        // Whole seconds and the remainder apart, so that the product never overflows.
        int64_t d = count - start;
        // At 10000000 counts a second, d = 25000000 gives 2 * 1000000 + 5000000 * 1000000 /
        // 10000000 = 2500000.
        return (d / frequency) * 1000000 + (d % frequency) * 1000000 / frequency;
    }
    return int64_t(OS_GetTickCount64()) * 1000 - start;
}

namespace {

void WaitTimer(int64_t microseconds) {
    if (g_TimingHooks.waitMicroseconds) [[unlikely]]
        return g_TimingHooks.waitMicroseconds(microseconds);
    OS_SleepRelative100ns(microseconds * 10);
}

}  // namespace

void Timing_Sleep(int64_t t, bool precise) {
    if (t <= 0) return;
    if (t > kTimingMaxSleepMicroseconds) t = kTimingMaxSleepMicroseconds;
    if (!precise) {
        WaitTimer(t);
        return;
    }
    int64_t noted = Timing_Microseconds();
    // With t = 15000 and a margin of 10 this is 5, leaving 10 ms to poll; with t = 8000 it is -2
    // and the timer wait is skipped.
    int64_t ms = (t - int64_t(g_SleepMargin.load(std::memory_order_relaxed)) * 1000) / 1000;
    // A negative margin (the game data and display_set_sleep_margin take any number) never makes the timer wait
    // past the end of the sleep.
    ms = std::min(ms, t / 1000);
    if (ms > 0) WaitTimer(ms * 1000);
    for (;;) {
        if (g_TimingPumpMessages) g_TimingPumpMessages();
        int64_t now = Timing_Microseconds();
        // noted was taken before the wait, so a timer that wakes late shortens the polling. A
        // clock that steps back ends the loop.
        if (now - noted >= t || now < noted) break;
    }
}
