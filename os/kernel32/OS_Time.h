// Clocks and sleeps of the platform: a monotonic performance counter in nanoseconds, the millisecond
// tick count, a relative sleep in 100-ns units, and the number of logical processors.
#pragma once

#include <cstdint>

// The monotonic counter (CLOCK_MONOTONIC, nanoseconds); false when the clock cannot be read.
bool OS_QueryPerformanceCounter(int64_t* count);
// Counts per second of OS_QueryPerformanceCounter; false when there is no counter.
bool OS_QueryPerformanceFrequency(int64_t* frequency);
// Milliseconds of the monotonic clock.
uint64_t OS_GetTickCount64();
// Sleeps for a relative time in 100-ns units (values <= 0 return at once); interrupted sleeps resume
// until the due time.
void OS_SleepRelative100ns(int64_t hundredNanoseconds);
// Seconds since the epoch.
int64_t OS_TimeSeconds();
// The number of logical processors the process may run on (at least 1).
int32_t OS_GetLogicalProcessorCount();
