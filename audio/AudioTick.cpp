#include "audio/AudioTick.h"

#include "core/ConsoleOutput.h"

// No audio library exists yet: nothing plays, so there is nothing to update.
void Audio_Tick() {}
int32_t ZQAL_SubTick() { return 0; }

void Audio_CheckResult(int32_t result) {
    if (result != 0 && result != 8) g_DebugConsole.Output("Error: %d\n", result);
}
