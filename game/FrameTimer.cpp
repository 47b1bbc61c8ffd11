/*
 * Drives frames from a one-shot timer: the tick runs first and the timer is armed after it, so
 * ticks never overlap.
 */
#include "game/FrameTimer.h"

#include <algorithm>
#include <cmath>

#include "core/ConsoleOutput.h"
#include "core/GameClock.h"
#include "game/MainLoop.h"
#include "os/kernel32/OS_WaitableTimer.h"
#include "os/user32/User32.h"

OS_WaitableTimer* g_FrameTimer = nullptr;
bool g_FrameTimerDrivesFrames = false;

namespace {

constexpr DWORD kFrameTimerWaitMilliseconds = 33;

void Completion(void*) { FrameTimer_Callback(); }

}  // namespace

void FrameTimer_Arm() {
    if (!g_FrameTimer) return;
    double speed = GameSpeed_Get();
    // The speed is cut to a whole number from 1 to 10,000,000, which keeps the due time below
    // zero.
    int64_t whole = std::isfinite(speed) && speed >= 1.0 ? int64_t(std::min(speed, 1.0e7)) : 1;
    // Negative means relative, in 100 ns units: speed 60 gives -166666, about 16.7 ms.
    int64_t due = -10000000 / whole;
    int error = OS_WaitableTimer_Set(g_FrameTimer, due, Completion, nullptr);
    if (error != 0) g_OutputConsole.Output("Unable to setup timer %08x\n", unsigned(error));
}

void FrameTimer_Callback() {
    MainLoop_Tick();
    FrameTimer_Arm();
}

void FrameTimer_Wait() {
    OS_WaitableTimer* timers[1] = {g_FrameTimer};
    MsgWaitForMultipleObjectsEx(g_FrameTimer ? 1 : 0, timers, kFrameTimerWaitMilliseconds, QS_ALLINPUT, MWMO_ALERTABLE);
}
