#include "audio/Audio.h"

int32_t g_AudioState = kAudioState_None;

// No audio library is connected yet: it cannot start, so the state stays "none".
bool Audio_Init() { return false; }
void Audio_Quit() {
    if (g_AudioState == kAudioState_Up) g_AudioState = kAudioState_Quit;
}
bool Audio_EngineIsAvailable() { return g_AudioState == kAudioState_Up; }
void Audio_RegisterBuiltins() {}
