#include "graphics/DisplayTiming.h"

DisplayTiming g_DisplayTiming;

// No graphics device exists yet: there is no frame to begin, present or time.
bool Start_Frame() { return false; }
void End_Frame(bool) {}
