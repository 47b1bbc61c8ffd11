#include "audio/Audio.h"

#include <cstring>
#include <vector>

#include "core/ConsoleOutput.h"

int32_t g_AudioState = kAudioState_None;

// No audio library is connected yet: it cannot start, so the state stays "none".
bool Audio_Init() { return false; }
void Audio_Quit() {
    if (g_AudioState == kAudioState_Up) g_AudioState = kAudioState_Quit;
}
bool Audio_EngineIsAvailable() { return g_AudioState == kAudioState_Up; }
void Audio_RegisterBuiltins() {}

namespace {

std::vector<const char*> s_warnedCallers;  // callers already warned in this run (names are literals)

}  // namespace

void Audio_WarnUninitialised(const char* caller) {
    for (const char* c : s_warnedCallers)
        if (std::strcmp(c, caller) == 0) return;
    s_warnedCallers.push_back(caller);
    g_DebugConsole.Output("Warning: Prevented call into an uninitialised zqal from %s\n", caller);
}

void Audio_ResetWarnings() { s_warnedCallers.clear(); }
