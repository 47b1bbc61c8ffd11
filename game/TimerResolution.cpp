/*
 * Keeps at most one timer period in force and lends it to g_SleepMargin for that time.
 * SetTimerResolution first undoes the earlier period, so periods do not nest and the margin saved
 * is not one that an earlier period had lowered.
 */
#include "game/TimerResolution.h"

#include "core/ConsoleOutput.h"
#include "core/Timing.h"

namespace {

// The monotonic clock and its sleeps resolve far below a millisecond: the device reports 1 ms at best.
constexpr int32_t kDeviceMinimumMs = 1;
constexpr int32_t kDeviceMaximumMs = 1000000;

bool g_set = false;
int32_t g_period = 0;
int32_t g_savedMargin = 0;

}  // namespace

int32_t TimerResolution_DeviceMinimum() { return kDeviceMinimumMs; }
int32_t TimerResolution_DeviceMaximum() { return kDeviceMaximumMs; }
int32_t TimerResolution_Current() { return g_set ? g_period : 0; }

void SetTimerResolution(int32_t periodMs) {
    if (g_set) {
        g_DebugConsole.Output("Unsetting previous scheduler resolution of %d\n", g_period);
        g_set = false;
        g_period = 0;
        g_SleepMargin = g_savedMargin;
    }
    if (periodMs <= 0) return;
    if (periodMs < kDeviceMinimumMs) periodMs = kDeviceMinimumMs;
    if (periodMs > kDeviceMaximumMs) periodMs = kDeviceMaximumMs;
    g_set = true;
    g_period = periodMs;
    g_DebugConsole.Output("Setting scheduler resolution to %d\n", periodMs);
    g_savedMargin = g_SleepMargin;
    // The margin can only shrink here: from 5, a period of 1 makes it 1, and a period of 10 leaves
    // it at 5.
    if (periodMs < g_SleepMargin) g_SleepMargin = periodMs;
}
