#pragma once
// The engine's audio glue: the audio library's start and end with the engine's host services, the engine's audio
// state, the guard through which every call into the library goes, and the check of the library's results.
//
//   Audio_Init();                          // Game_Prepare: host services, ZQAL_Init, the main bus struct
//   if (Audio_Guard("Audio_SoundStop")) Audio_CheckResult(ZQAL_AudioStop(id));
#include <cstdint>

#include "audio/library/ZQAL.h"

// The audio-initialised state.
enum : int32_t {
    kAudioState_None = 0,
    kAudioState_Up = 1,
    kAudioState_Quit = 2,
};
extern int32_t g_AudioState;

// What the audio glue needs of the running game, filled at start-up. Null entries: no event is posted (the map is
// destroyed by the caller's hook alone), no debug word.
struct AudioHooks {
    bool noAudio = false;  // "-noaudio": the library is never started and the guard refuses silently
    void (*postEventMap)(int32_t map, int32_t kind) = nullptr;
    void (*postEventMapBuffer)(int32_t map, int32_t buffer, int32_t kind) = nullptr;
    uint32_t* debugOptionWord = nullptr;  // replaced by audio_debug
    bool wallpaper = false;               // "-wallpaper": recording is refused
};
extern AudioHooks g_AudioHooks;

// Asynchronous event kinds the glue posts.
constexpr int32_t kAsyncKind_SaveLoad = 72;
constexpr int32_t kAsyncKind_AudioRecording = 73;
constexpr int32_t kAsyncKind_AudioPlayback = 74;
constexpr int32_t kAsyncKind_AudioPlaybackEnded = 80;

// Gives the audio library its host services and starts it; true (state up) unless audio is off.
bool Audio_Init();
// Shuts the library down once; the state becomes quit.
void Audio_Quit();
// Whether a guarded operation may call the library: false silently with no audio, false with the warning while the
// library is not running.
bool Audio_Guard(const char* operation);
// 0 and 8 pass; 1, 2, 3 and 6 print the last error; 4, 5 and 7 raise it when audio_throw_on_error is on.
ZQAL_Result Audio_CheckResult(ZQAL_Result code);
extern bool g_AudioThrowOnError;
// "Warning: Prevented call into an uninitialised zqal from <caller>" on the debug console, once per caller and
// run: a step calls the audio library after every phase, and one line says what every other would.
void Audio_WarnUninitialised(const char* caller);
// A new run warns again.
void Audio_ResetWarnings();
// Whether the audio engine is up (audio_system_is_available).
bool Audio_EngineIsAvailable();
// Built-in registrar of the "Sound.." group.
void Audio_RegisterBuiltins();
// The chunk readers of SOND, AGRP and AUDO.
void Audio_RegisterChunks();
// Frees the sounds and audio groups those chunks made (their images point into the game data) while the library is
// not running; the running library keeps them until Audio_Quit, which frees them.
void Audio_FreeGameData();

// Guarded operations used by the built-ins and other subsystems.
int32_t Audio_SoundPlay(const ZQAL_PlayParams& params);
void Audio_SoundStopAll(uint8_t immediate);
bool Audio_GroupLoad(uint32_t groupId);
// The streamed assets whose file was found (plays of them skip the file test).
void Audio_MarkStreamChecked(uint32_t assetId, bool checked);
void Audio_RegisterQueueBuiltins();
