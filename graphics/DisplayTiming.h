#pragma once
// The display-timing settings that the main tick reads and writes, and the begin and end of a graphics frame.
#include <cstdint>

struct DisplayTiming {
    bool frameWaitEnabled = true;       // the debugger and the desktop-mouse subscription turn it off
    int32_t timingMethod = 1;           // 0 sleep, 1 count vertical blanks, 2 paced by the present
    bool vsync = true;                  // display_reset's second argument
    bool vsyncTimingUnsupported = false;
    float refreshRate = 60.0f;          // Hz, from the desktop composition timing
    int32_t swapInterval = 1;           // read by the present
    int32_t frameRate = 60;             // the vertical-blank wait's frame rate
    bool drawEventsEnabled = true;      // draw_enable_drawevent
    int32_t displayWidth = 0, displayHeight = 0;
};
extern DisplayTiming g_DisplayTiming;

// Begins the graphics frame; false when there is no device.
bool Start_Frame();
// Ends the graphics frame: with present it presents with the swap interval, without it only keeps the timing.
void End_Frame(bool present);
