#pragma once
// The per-frame audio work: the audio tick of the main tick and the audio library's sub-tick.
#include <cstdint>

// The per-frame audio update (end-of-playback and queue events).
void Audio_Tick();
// The audio library's sub-tick, run by every active-list update; returns the library's result code.
int32_t ZQAL_SubTick();
// Codes 0 and 8 pass; any other is reported.
void Audio_CheckResult(int32_t result);
