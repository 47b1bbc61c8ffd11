#pragma once
// The main tick: resets the per-tick scratch memory, advances the clocks, waits until the next frame is due
// (spending the wait on main-thread jobs and deferred deletions before sleeping), counts frames per second, and
// under the buffer-table lock runs one frame and acts on a pending room change.
//
//   MainLoop_Enter();                  // entering the main loop: frame start and fps window are now
//   while (g_Running) { MainLoop_Tick(); PumpMessages(); }
#include <cstdint>

struct MainLoopState {
    bool entered = false;
    int64_t tickTime = 0;            // clock at the start of the latest tick
    int64_t previousTickTime = 0;
    int64_t frameStart = 0;          // clock right after the frame wait of the latest tick that ran a frame
    int64_t lastOverhead = 0;        // profiler overhead of the last frame
    int64_t secondWindowStart = 0;
    int32_t framesInWindow = 0;
    int32_t fps = 0;                 // frames started in the previous whole second
    int64_t frameCounter = 0;
    bool covered = false;            // live wallpaper: hidden behind other windows
    int64_t coveredTestCounter = 0;
    int64_t lastWait = 0;            // the frame wait computed by the latest tick (µs), before it was spent
};
extern MainLoopState g_MainLoop;

// Entering the main loop: the frame start, the frame begin time and the frames-per-second window become now;
// fps and the window's count become 0.
void MainLoop_Enter();
// Runs one main tick.
void MainLoop_Tick();

// The frame wait for an integer speed and the elapsed time of the last frame: 1,000,000 / speed - elapsed, in
// single precision, limited to 0..1,000,000 µs (0 when no speed is set). Speeds below 1 count as 1.
int64_t MainLoop_FrameWait(bool speedSet, int32_t speed, int64_t elapsed);
// Vertical-blank pacing: when the refresh rate lies within 0.1 of a whole multiple n < 5 of the speed, the swap
// interval becomes at least n and true is returned (no sleep).
bool MainLoop_VsyncPaces(float refreshRate, int32_t speed, int32_t* swapInterval);
