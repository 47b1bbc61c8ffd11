#include "game/MainLoop.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "graphics/backend/FramePacing.h"
#include "graphics/backend/Display.h"
#include "audio/AudioTick.h"
#include "core/JobManager.h"
#include "game/TestHooks.h"
#include "debug/DebugOverlay.h"
#include "debug/DebugServer.h"
#include "debug/Profiler.h"
#include "game/ActiveLists.h"
#include "game/CommandLine.h"
#include "game/Frame.h"
#include "core/GameClock.h"
#include "game/ProgramEntry.h"
#include "game/RoomFlow.h"
#include "game/Startup.h"
#include "core/Timing.h"
#include "game/Window.h"
#include "graphics/GR_D3D.h"
#include "input/VirtualKeys.h"
#include "game/GlobalVariables.h"
#include "instances/TimeSource.h"
#include "io/BufferTable.h"
#include "script/Error.h"
#include "script/TempString.h"
#include "script/ZQBVLException.h"

MainLoopState g_MainLoop;

namespace {

constexpr uint32_t kColourTimingWait = 0xFF804040;

// The covered-window test of the live-wallpaper mode. The desktop offers no window stacking to inspect here,
// so the game window always counts as visible.
bool WindowCovered_Test() { return false; }

// The game has ended (game_end, or an error that ends it): the frame in progress is its last.
bool GameEnding() { return g_PendingRoom == -100 || g_PendingRoom == -400; }

}  // namespace

void MainLoop_Enter() {
    const int64_t now = Timing_Microseconds();
    g_MainLoop = MainLoopState{};
    g_MainLoop.entered = true;
    g_MainLoop.frameStart = now;
    g_MainLoop.secondWindowStart = now;
    g_MainLoop.previousTickTime = now;
    g_FramesPerSecond = 0;
    Frame_ResetTiming();
}

int64_t MainLoop_FrameWait(bool speedSet, int32_t speed, int64_t elapsed) {
    if (!speedSet) return 0;
    const float period = 1000000.0f / static_cast<float>(std::max(speed, 1));
    float w = std::max(period - static_cast<float>(elapsed), 0.0f);
    w = static_cast<float>(static_cast<int64_t>(w));
    w = std::min(w, 1000000.0f);
    return static_cast<int64_t>(w);
}

bool MainLoop_VsyncPaces(float refreshRate, int32_t speed, int32_t* swapInterval) {
    const float r = refreshRate / static_cast<float>(std::max(speed, 1));
    const float below = r - std::floor(r), above = 1.0f - below;
    const float n = below > above ? std::ceil(r) : std::floor(r);
    const float d = std::min(below, above);
    if (d < 0.1f && n < 5.0f) {
        *swapInterval = std::max(*swapInterval, static_cast<int32_t>(n));
        return true;
    }
    return false;
}

void MainLoop_Tick() {
    // The first tick of a run enters the loop when start-up has not done so.
    if (!g_MainLoop.entered) MainLoop_Enter();
    MainLoopState& s = g_MainLoop;

    // 1. The temporary-string arena starts over.
    TempString_Reset();

    // 2. Profiled frame.
    const bool profiled = Profiler_FrameStart(g_DebuggerPaused, &s.lastOverhead);

    // 3. Clock, and the elapsed time for the tick-fed root time sources.
    s.tickTime = Timing_Microseconds();
    if (s.frameStart > s.tickTime) s.frameStart = s.tickTime;
    const int64_t sinceTick = std::max<int64_t>(s.tickTime - s.previousTickTime, 0);
    s.previousTickTime = s.tickTime;
    TimeSource_AddTickTime(static_cast<uint64_t>(sinceTick));

    // 4. The game clock.
    const double fpsSetting = g_GameClock.framesPerSecond.load();
    const int64_t oldTime = g_GameClock.clockTime.load();
    const int64_t newTime = fpsSetting > 0 ? oldTime - static_cast<int64_t>((-1.0 / fpsSetting) * 1000000.0) : s.tickTime;
    g_GameClock.microsecondsPerFrame.store(newTime - oldTime);
    g_GameClock.clockTime.store(newTime);

    // 5. Speed.
    const bool speedSet = fpsSetting > 0;
    int32_t speed = 60;
    if (speedSet) {
        // A speed beyond the 32-bit integers (it may be infinite) counts as the largest one.
        const double gameSpeed = GameSpeed_Get();
        speed = gameSpeed >= 2147483647.0 ? INT32_MAX : std::max(static_cast<int32_t>(gameSpeed), 1);
    }
    g_DisplayTiming.frameRate = speed;

    // 6-7. The frame wait.
    int64_t elapsed = s.tickTime - s.frameStart;
    if (profiled) elapsed -= s.lastOverhead;
    int64_t wait = MainLoop_FrameWait(speedSet, speed, elapsed);

    // 8. Spending the wait. A game that has already ended (in its start-up, say) runs its last frame at once.
    if (GameEnding()) wait = 0;
    if (g_DisplayTiming.frameWaitEnabled && g_DisplayTiming.timingMethod != 2) {
        if (g_DisplayTiming.timingMethod == 1 && !g_DisplayTiming.vsyncTimingUnsupported) {
            g_DisplayTiming.swapInterval = g_DisplayTiming.vsync ? 1 : 0;
            if (speedSet && MainLoop_VsyncPaces(g_DisplayTiming.refreshRate, speed, &g_DisplayTiming.swapInterval))
                wait = 0;
        }
        s.lastWait = wait;
        DebugOverlay_BeginMarker(kColourTimingWait, "TimingWait");
        if (profiled) Profiler_Begin(kProfileKind_Engine, kProfile_RoomSpeedSync);
        if (g_JobManager) wait = g_JobManager->RunMainThreadJobs(wait);
        if (wait != 0) wait = DeferredDelete_RunBudget(wait);
        Timing_Sleep(wait, true);
        if (profiled) Profiler_End();
        DebugOverlay_EndMarker();
    } else {
        s.lastWait = 0;
    }

    // Errors that other threads (jobs of the wait, the collector's thread) raised reach the game here; one
    // that no script can catch ends it through the unhandled report, as on the main thread.
    if (Error_DeferredCount() > 0) Exception_Guard([] { Error_RaiseDeferred(); });

    // 9. The game stopped during the wait.
    if (!g_Running) {
        Profiler_EndFrame();
        g_MainLoop.entered = false;  // a next run of the game enters the loop afresh
        return;
    }

    // 10. Frames per second.
    s.frameStart = Timing_Microseconds();
    if (s.frameStart < s.secondWindowStart) s.secondWindowStart = s.frameStart;
    if (s.frameStart / 1000000 > s.secondWindowStart / 1000000) {
        s.fps = s.framesInWindow;
        g_FramesPerSecond = s.fps;
        s.framesInWindow = 0;
        s.secondWindowStart = s.frameStart;
    }
    ++s.framesInWindow;
    ++s.frameCounter;

    // 11. Live wallpaper: while covered, only the audio tick and a sleep of one frame period.
    if (g_CommandLine.wallpaper) {
        ++s.coveredTestCounter;
        if ((!s.covered && s.coveredTestCounter % 60 == 0) || (s.covered && s.coveredTestCounter % 10 == 0))
            s.covered = WindowCovered_Test();
        if (s.covered) {
            Audio_Tick();
            Profiler_EndFrame();
            Timing_Sleep(1000000 / speed, false);
            return;
        }
    }

    // 12-21. Under the buffer-table lock: the audio tick, one frame and the room change.
    std::unique_lock<std::recursive_mutex> bufferTable(BufferTableLock());
    Audio_Tick();
    if (g_DebuggerPaused) {
        Profiler_EndFrame();
        Debug_Tick();
        return;
    }
    if (g_DisplayResetCountdown > 1) {
        GR_Window_ApplySize();
        --g_DisplayResetCountdown;
    } else if (g_DisplayResetCountdown == 1) {
        GR_ResetDisplay();
        g_DisplayResetCountdown = 0;
    }
    Start_Frame();
    if (profiled) Profiler_StepBegin();
    Frame_Run();
    if (profiled) Profiler_StepEnd();
    VirtualKeys_Draw();
    TestHooks_FrameEnd();
    // The last frame of a game is shown without waiting for a vertical blank: no frame follows to keep time with.
    const int32_t swapInterval = g_DisplayTiming.swapInterval;
    if (GameEnding()) g_DisplayTiming.swapInterval = 0;
    End_Frame(g_PendingRoom < 0 && g_DisplayTiming.drawEventsEnabled);
    g_DisplayTiming.swapInterval = swapInterval;
    if (Frame_ProcessPendingRoom()) {
        g_MainLoop.entered = false;
        return;
    }
    Profiler_EndFrame();
    Debug_Tick();
}
