// Presentation and frame pacing: the finished frame target drawn into the swap chain's back buffer and presented
// with a sync interval the pacing chooses, the vertical-blank wait that ends a margin before the frame's deadline
// with its drift correction, the history of waits that falls back to sleep-based timing, and the refresh rate read
// again after every presentation.
//
//   g_DisplayTiming.swapInterval = 1;   // the frame loop, every tick
//   GR_D3D_Present();                   // End_Frame of a frame that is shown
//   GR_D3D_WaitVSync();                 // End_Frame of a frame that is not
#pragma once

#include <cstdint>

#include "os/user32/WinUser.h"

struct OS_Monitor;

constexpr int32_t kVSyncWaitHistory = 60;

// The timing settings the frame loop reads and writes and the pacing state, one instance.
struct DisplayTiming {
    bool frameWaitEnabled = true;       // the debugger and the desktop-mouse subscription turn it off
    int32_t timingMethod = 1;           // 0 sleep, 1 vertical-blank timing, 2 none
    bool vsync = true;                  // option bit 1, later display_reset
    bool vsyncTimingUnsupported = false;  // the sleep fallback
    float refreshRate = 60.0f;          // Hz
    float compositionRate = 60.0f;      // Hz, the desktop composition's
    int32_t swapInterval = 1;           // 0: no wait for the vertical blank
    int32_t frameRate = 60;             // the game speed
    bool drawEventsEnabled = true;      // draw_enable_drawevent
    // Vertical-blank stamps (microseconds, -1 none) and the drift carried from frame to frame.
    int64_t lastVBlank = -1;
    int64_t correction = 0;
    // The waits of the last vertical blanks (a ring) and how many of them were long.
    int64_t waits[kVSyncWaitHistory] = {};
    int32_t waitWrite = 0, waitOldest = 0, longWaits = 0;
    OS_Monitor* lastMonitor = nullptr;
    uint32_t presentCount = 0;
    int64_t lastVBlankWait = 0;   // microseconds, for the debug overlay
    int64_t lastPresentTime = 0;
    bool showWindow = true;       // the first presentation shows the window
};
extern DisplayTiming g_DisplayTiming;

// Blits the frame target, presents, handles failures and follows the refresh rate.
void GR_D3D_Present();
// The pacing wait; true when no wait was made.
bool GR_D3D_WaitVSync();
void GR_D3D_BlitFrameTarget();
// Empties the wait history.
void GR_D3D_ClearWaitHistory();
// The refresh rate after a presentation: start from the rate so far (the composition's when it was read), take
// the display mode's frequency when it differs by more than 1 %, and never go above the composition's rate.
float GR_ChooseRefreshRate(float current, float composition, uint32_t modeFrequency);
