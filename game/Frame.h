#pragma once
// One frame of the game: the frame begins, a queued saved-game load runs, input is latched, then (unless the
// game pauses while its window is inactive) the step and the draw run, and the collector takes one step when no
// room change is pending.
#include <cstdint>

#include "core/GameClock.h"

// Runs in place of the whole frame while set (rollback multiplayer installs it); its argument is unused.
extern void (*g_FrameHook)(void*);

// The start of the latest frame (g_DeltaTime, the time since the one before, is the game clock's).
extern int64_t g_FrameBeginTime;
// Frames that drew; saved games store it.
extern int32_t g_DrawnFrames;
// Set for exactly one frame after the window part asked for a pause (os_is_paused).
extern bool g_Paused;

void Frame_Run();
void Frame_Begin();
void Frame_IO();
void Frame_Draw();
// The collector step of the frame (when no room change is pending).
void Frame_GCCollect();
// The frame begin time becomes now (main-loop entry).
void Frame_ResetTiming();
