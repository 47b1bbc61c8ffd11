#pragma once
// The engine's audio glue: the audio library's start and end, and the audio built-ins.
#include <cstdint>

// The audio-initialised state.
enum : int32_t {
    kAudioState_None = 0,
    kAudioState_Up = 1,
    kAudioState_Quit = 2,
};
extern int32_t g_AudioState;

// Gives the audio library its host services and starts it; the state becomes up on success.
bool Audio_Init();
// Shuts the audio library down once; the state becomes quit.
void Audio_Quit();
// Whether the audio engine is up.
bool Audio_EngineIsAvailable();
// "Warning: Prevented call into an uninitialised zqal from <caller>" on the debug console, once per caller and
// run: a step calls the audio library after every phase, and one line says what every other would.
void Audio_WarnUninitialised(const char* caller);
// A new run warns again.
void Audio_ResetWarnings();
// Built-in registrar of the "Sound.." group.
void Audio_RegisterBuiltins();
