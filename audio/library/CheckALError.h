// Reads and clears the audio core's error after a step and logs a failure with where it happened; the caller's
// result never depends on it.
#pragma once

#include <cstdint>

// The code read (0 when there was none).
uint32_t CheckALError(const char* step, const char* file, const char* function, int32_t line);
