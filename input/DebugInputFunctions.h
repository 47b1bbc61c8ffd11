#pragma once
// The debug_input_* built-ins ("Nubo.." group): record, save and play back the debug input recorder.

void InitDebugInputFunctions();
