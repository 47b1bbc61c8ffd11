// The audio library's shared conventions: the result codes of its interface, the single last-error text, and the
// library clock that stamps the sources started between two ticks.
#pragma once

#include <cstdint>

#include "audio/library/HostServices.h"

enum : ZQAL_Result {
    ZQAL_OK = 0,
    ZQAL_FAILED = 1,
    ZQAL_NOT_INITIALISED = 2,
    ZQAL_INVALID_PARAMETER = 3,
    ZQAL_INVALID_OPERATION = 4,
    ZQAL_INVALID_HANDLE = 5,
    ZQAL_INVALID_INSTANCE = 6,
    ZQAL_OUT_OF_RANGE = 7,
    ZQAL_NOTHING_PENDING = 8,
};

// The 1,024-byte text of the last failure.
const char* ZQAL_GetLastError();
// Formats the text of a failure (cut at 1,023 characters) and returns the code, so a failing operation ends with
// `return ZQAL_SetLastError(code, "...")`.
ZQAL_Result ZQAL_SetLastError(ZQAL_Result code, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The library clock, in nanoseconds of the steady clock: the first and the latest tick.
struct ZQAL_Clock {
    int64_t originNs = 0;
    int64_t latestTickNs = 0;
};
extern ZQAL_Clock g_ZQALClock;

// The library's current time: the time of the latest tick (0 before the first).
int64_t ZQAL_CurrentTimeNs();
// Records a tick at now on the steady clock (the origin on the first tick).
void ZQAL_ClockTick();
