// The game clock: the game speed and the clock that the main tick advances once per tick.
//
//   GameSpeed_Set(60.0);              // the game runs at 60 frames per second
//   double fps = GameSpeed_Get();     // 60.0; 30.0 when no speed has been set
#pragma once

#include <atomic>
#include <cstdint>

// Every field is read and written atomically: the frame loop writes, any thread may read.
struct GameClock {
    std::atomic<double> framesPerSecond{0.0};        // 0 or less: no speed set
    std::atomic<int64_t> clockTime{0};               // microseconds
    std::atomic<int64_t> microsecondsPerFrame{0};    // the latest advance of the clock
    std::atomic<int64_t> clockTotal{0};
    std::atomic<bool> paused{false};
};

extern GameClock g_GameClock;

// Microseconds between the starts of the last two frames (delta_time); the frame loop writes it.
extern int64_t g_DeltaTime;

// Sets the speed in frames per second and restarts the clock (clock time: now when fps > 0, else 0).
void GameSpeed_Set(double framesPerSecond);
// The speed when one is set; else 1,000,000 / microseconds per frame when that is at least 1; else 30.
double GameSpeed_Get();
