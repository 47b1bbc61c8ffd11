/*
 * Keeps the library's last error text and its clock, whose time moves on only when ZQAL_ClockTick
 * runs; the first tick also sets the origin.
 */
#include "ZQAL/src/Audio_Main.h"

#include <cstdarg>
#include <cstdio>

ZQAL_Clock g_ZQALClock;

namespace {
char s_lastError[1024];
bool s_clockStarted = false;
}  // namespace

const char* ZQAL_GetLastError() { return s_lastError; }

ZQAL_Result ZQAL_SetLastError(ZQAL_Result code, const char* format, ...) {
    va_list args;
    va_start(args, format);
    // Longer messages are cut to 1023 characters plus the terminator.
    std::vsnprintf(s_lastError, sizeof s_lastError, format, args);
    va_end(args);
    return code;
}

int64_t ZQAL_CurrentTimeNs() { return g_ZQALClock.latestTickNs; }

void ZQAL_ClockTick() {
    const int64_t now = SteadyClock_NowNs();
    if (!s_clockStarted) {
        s_clockStarted = true;
        g_ZQALClock.originNs = now;
    }
    g_ZQALClock.latestTickNs = now;
}
