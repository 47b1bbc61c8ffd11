// A voice: one core source for its whole life, playing one sound instance at a time. The play request a voice is
// set up from, the configuration of its source from the voice, its asset, its emitter and its audio group, and the
// effective gain, pitch and loop points that follow from them.
#pragma once

#include <cstdint>

#include "audio/library/GainFade.h"
#include "audio/library/ZQAL.h"

class SoundAsset;
class AudioEmitter;
class MixerBus;

struct PlayRequest {
    int32_t kind = 0;  // 0 plain, 1 at a position, 2 on an emitter
    float x = 0, y = 0, z = 0;
    float falloffReference = 0;
    float falloffMax = 1;
    float falloffFactor = 1;
    SoundAsset* asset = nullptr;
    uint32_t assetId = 0xFFFFFFFFu;
    AudioEmitter* emitter = nullptr;
    int32_t emitterIndex = -1;
    float priority = 0;
    uint8_t loop = 0;
    float gain = 1.0f;
    float startOffset = -1.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;

    PlayRequest() = default;
    // A plain request (queues and sync groups).
    PlayRequest(uint32_t assetId, double priority, uint8_t loop);
    void Init(uint32_t assetId, int32_t emitterIndex, double priority, uint8_t loop);
    static PlayRequest FromPlayParams(const ZQAL_PlayParams& params);
    // Logs why (level 2) for a missing group or emitter; a missing asset is refused silently.
    bool IsInvalid() const;
};

class AudioNoise {
  public:
    AudioNoise();
    ~AudioNoise() = default;
    AudioNoise(const AudioNoise&) = delete;
    AudioNoise& operator=(const AudioNoise&) = delete;

    // Takes a new instance id, copies the request and configures the source (the caller sets in use).
    void Setup(const PlayRequest& request);
    float GetEffectiveGain() const;
    float GetEffectivePitch() const;
    float GetStartOffset() const;
    MixerBus* GetBus() const;
    uint32_t GetListenerMask() const { return listenerMask; }
    // The stored values while the voice plays (in use, not stopping, with a source); 0 otherwise.
    double GetLoopStart() const;
    double GetLoopEnd() const;
    uint8_t GetLoop() const;
    double GetEffectiveLoopEnd() const;
    void SetLoopStart(double seconds);
    void SetLoopEnd(double seconds);
    void SetLoopState(uint8_t loop);
    bool IsLive() const { return inUse && !stopping && sourceIndex != -1; }
    uint32_t Source() const;

    uint8_t inUse = 0;
    uint8_t stopping = 0;
    uint8_t streaming = 0;
    int32_t sourceIndex = -1;
    uint32_t soundInstanceId = 0;
    uint32_t assetId = 0;
    float priority = 1.0f;
    uint8_t looping = 0;
    GainFade gain{1.0f};
    float startOffset = 0.0f;
    float pitch = 1.0f;
    uint32_t listenerMask = 1;
    AudioEmitter* emitter = nullptr;
    double loopStart = 0.0;
    double loopEnd = 0.0;
};

void ConfigureSource(AudioNoise* voice, const PlayRequest& request);
// The core's distance model of a falloff model number (0..8); logs and gives 0xFFFFFFFF for any other.
uint32_t Audio_FalloffModelToAL(uint32_t model);

// The voice pool.
void Audio_CreateSources(uint32_t count);
void Audio_DeleteSources(const char* function);
AudioNoise* Audio_GetSoundSourceToPlay(uint32_t assetId, float priority);
bool Audio_StartSoundNoise(SoundAsset* asset, AudioNoise* voice);
void Audio_StopSoundNoise(AudioNoise* voice, uint8_t immediate);
void Audio_ReleaseNoise(AudioNoise* voice);
void Audio_PauseSoundNoise(AudioNoise* voice);
void Audio_ResumeSoundNoise(AudioNoise* voice);
bool Audio_NoiseIsPlaying(const AudioNoise* voice);
bool Audio_NoiseIsPaused(const AudioNoise* voice);
AudioNoise* Audio_FindSoundInstance(uint32_t soundInstanceId);
AudioNoise* Audio_FindAssetVoice(uint32_t assetId);
uint32_t Audio_PlaySound(const PlayRequest& request);
// Destroys every voice (their fades leave the list) and empties the voice list.
void Audio_DestroyVoices();
// Frees the buffer sounds of the blocks the queue's voice has played and records them for the engine.
void Audio_ProcessQueueBuffers(AudioNoise* voice, uint32_t queueId, uint8_t shutdown);
