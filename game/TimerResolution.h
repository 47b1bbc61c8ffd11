#pragma once
// The system timer resolution of the frame wait. While a resolution is in force, the sleep margin of the
// precise sleep is lowered to it; ending it restores the margin.
#include <cstdint>

// Ends a resolution in force ("Unsetting previous scheduler resolution of %d\n"), then, for a period above
// 0, clamps it to the device's range and sets it ("Setting scheduler resolution to %d\n").
void SetTimerResolution(int32_t periodMs);
// The timer device's minimum and maximum periods in milliseconds.
int32_t TimerResolution_DeviceMinimum();
int32_t TimerResolution_DeviceMaximum();
// The period in force, or 0.
int32_t TimerResolution_Current();
