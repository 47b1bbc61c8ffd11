#include "graphics/DisplayTiming.h"

DisplayTiming g_DisplayTiming;

// No graphics device exists yet: there is no frame to begin, present or time. Without a present there are no
// vertical blanks to count either, so the frame timing falls back to sleeping.
bool Start_Frame() {
    g_DisplayTiming.vsyncTimingUnsupported = true;
    return false;
}
void End_Frame(bool) {}
