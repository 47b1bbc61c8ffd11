/*
 * Restarting the clock also clears microsecondsPerFrame, so with no speed set GameSpeed_Get falls
 * back to 30 until a new advance is stored; an advance of 20000 then reads as 50.
 */
#include "core/GameClock.h"

#include "core/Timing.h"

GameClock g_GameClock;
int64_t g_DeltaTime = 0;

void GameSpeed_Set(double framesPerSecond) {
    g_GameClock.framesPerSecond.store(framesPerSecond);
    g_GameClock.clockTotal.store(0);
    g_GameClock.clockTime.store(framesPerSecond > 0.0 ? Timing_Microseconds() : 0);
    g_GameClock.microsecondsPerFrame.store(0);
    g_GameClock.paused.store(false);
}

double GameSpeed_Get() {
    double fps = g_GameClock.framesPerSecond.load();
    if (fps > 0.0) return fps;
    int64_t perFrame = g_GameClock.microsecondsPerFrame.load();
    if (perFrame >= 1) return 1000000.0 / double(perFrame);
    return 30.0;
}
