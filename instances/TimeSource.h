#pragma once
// Time sources: the tree of timers under the global, game and call-later roots.

// Creates the three root time sources.
void TimeSource_InitSystem();
// Frees the root time sources and the time-source table.
void TimeSource_FreeAll();
// Built-in registrar of the "Time.." group.
void InitTimeFunctions();
