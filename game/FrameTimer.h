// The frame timer of live-wallpaper mode: with the "desktop_mouse" subscription a one-shot timer, due one frame
// period after it is armed, runs one main tick from its completion routine and is armed again after that tick,
// while the main loop waits for input or the timer.
//
//   g_FrameTimer = OS_WaitableTimer_Create(true);  // the subscription makes the timer,
//   g_FrameTimerDrivesFrames = true;               // switches the loop to timer mode
//   FrameTimer_Arm();                              // and arms it
#pragma once

struct OS_WaitableTimer;

// Null unless the subscription made it.
extern OS_WaitableTimer* g_FrameTimer;
// The main loop waits (FrameTimer_Wait) instead of running the tick itself.
extern bool g_FrameTimerDrivesFrames;

// Arms the timer to fire once after one frame (1,000,000 / the game speed microseconds; speeds below 1 frame
// per second count as 1). A failure prints "Unable to setup timer %08x\n" on the output console.
void FrameTimer_Arm();
// The completion routine: one main tick, then the timer is armed again.
void FrameTimer_Callback();
// The main loop's wait in timer mode: up to 33 ms for input or the timer, running the routine when it fires.
void FrameTimer_Wait();
