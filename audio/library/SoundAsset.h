// The record of every playable asset (sound assets of the game data, buffer sounds, play queues, streams), the
// lookup of an id in the four tables, and the preparation of an asset's audio file image into a core buffer.
#pragma once

#include <cstdint>
#include <string>

#include "audio/library/GainFade.h"
#include "audio/library/ZQAL.h"

class AudioNoise;

class SoundAsset {
  public:
    SoundAsset() = default;
    ~SoundAsset();
    SoundAsset(const SoundAsset&) = delete;
    SoundAsset& operator=(const SoundAsset&) = delete;

    // Played through the decoding workers: streamed from a file or kept compressed.
    bool NeedsDecoder() const { return streamed || compressed; }
    // 0 when the duration is unknown; else the loop end when above 0, else the duration.
    double GetEffectiveLoopEnd() const;
    // Clip against the duration and each other (with warnings) and store.
    void SetLoopStart(double value);
    void SetLoopEnd(double value);

    std::string name;
    GainFade gain{1.0f};
    float pitch = 1.0f;
    double loopStart = 0.0;
    double loopEnd = 0.0;  // 0: the end of the sound
    const uint8_t* fileImage = nullptr;  // a u32 length, then the bytes; not owned
    uint32_t engineBufferId = 0;
    int32_t audioFileIndex = 0;
    int32_t coreBuffer = -1;
    uint8_t streamed = 0;
    uint8_t compressed = 0;
    uint8_t decompressOnLoad = 0;
    const uint8_t* compressedData = nullptr;
    uint32_t compressedLength = 0;
    std::string filePath;
    double duration = -1.0;
    uint32_t sampleRate = 0;
    uint32_t channelCount = 0;
    float startOffset = 0.0f;
    int32_t groupId = 0;
    uint32_t bytesPerSample = 0;
    uint32_t channelLayout = 0;
    AudioNoise* queueVoice = nullptr;
    uint8_t isPlayQueue = 0;
    uint8_t reportsFinishedBuffers = 0;
};

// The asset of an id, or null: negative ids, indexes past the table and empty slots name nothing. Class 1 is the
// buffer-sound table, 2 the queue table, 3 the stream table, every other class the sound-asset table.
SoundAsset* Audio_GetAssetById(uint32_t id);
inline bool Audio_IsInstanceId(uint32_t id) { return id >= kFirstSoundInstanceId; }
inline bool Audio_IsQueueId(uint32_t id) { return id >= kQueueIdBase && id < kStreamIdBase; }

void Audio_InitAsset(SoundAsset* asset, const SoundAssetDesc* desc);
void Prepare(SoundAsset* asset);
int32_t DecodeMemoryStream(SoundAsset* asset);
void FreeALBuffer(SoundAsset* asset);
void Audio_PrepareGroupAssets(int32_t groupId);
bool Audio_GroupHasNoActiveVoices(int32_t groupId);
void Audio_ProbeAssetDuration(SoundAsset* asset);
// A slot of the buffer-sound or queue table for a new asset (first empty, else appended); gives its id.
uint32_t Audio_TakeBufferSoundSlot(SoundAsset* asset);
uint32_t Audio_TakeQueueSlot(SoundAsset* asset);
// Destroys every asset of the four tables and empties them with the name table and map.
void Audio_FreeAllAssets();
