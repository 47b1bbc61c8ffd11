// The microsecond clock every timing of the player uses, and the sleep of the frame wait.
//
//   int64_t t0 = Timing_Microseconds();   // microseconds since start-up, any thread
//   Timing_Sleep(15000, true);            // precise: returns 15 ms after the call
#pragma once

#include <atomic>
#include <cstdint>

// Milliseconds before the due time at which the precise sleep stops waiting and starts polling the
// clock (default 10; "-sleepmargin", the options file and the timer resolution set it).
extern std::atomic<int32_t> g_SleepMargin;

// Longest sleep: longer requests are cut to this.
constexpr int64_t kTimingMaxSleepMicroseconds = 3000000;

// The clock reading and the timer wait behind Timing_Microseconds and Timing_Sleep. Null entries (the default)
// use the system clock and timer; tests install a clock of their own, so that timing is checked against it
// rather than against the machine's speed.
struct TimingHooks {
    int64_t (*microseconds)();               // microseconds since start-up
    void (*waitMicroseconds)(int64_t time);  // one timer wait
};
extern TimingHooks g_TimingHooks;
// The main thread's message pump that the precise sleep runs while it polls the clock; the game installs it at
// start-up (null: the sleep only polls).
extern void (*g_TimingPumpMessages)();

// Records the start of the clock (start-up calls it once; before that the clock counts from its first
// use).
void Timing_Init();
// Microseconds since start-up; monotonic, from any thread.
int64_t Timing_Microseconds();
// The raw clock value read at start-up: the counter's count, or the millisecond tick count x 1000
// when there is no counter.
int64_t Timing_StartCount();
// Sleeps t microseconds (nothing for t <= 0; at most 3 s). Coarse: one timer wait. Precise: waits
// whole milliseconds up to the sleep margin, then pumps messages and polls the clock until t has passed.
void Timing_Sleep(int64_t microseconds, bool precise);
