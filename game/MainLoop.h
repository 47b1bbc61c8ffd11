#pragma once
// The main tick: frame timing, the audio tick, one frame and the room change.

// Runs one main tick.
void MainLoop_Tick();
