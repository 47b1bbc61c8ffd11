// The library's one state record: the asset tables, the voices and their sources, the emitters, the finished
// play-queue buffers and the library-wide settings. Filled by ZQAL_Init and the interface, emptied by ZQAL_Quit;
// game thread only.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "audio/library/ZQAL.h"

class SoundAsset;
class AudioNoise;
class AudioEmitter;
class AudioListener;

struct ZQAL_State {
    std::vector<SoundAsset*> assets;  // ids 0..
    std::vector<std::string> assetNames;
    std::unordered_map<std::string, uint32_t> nameToIndex;  // the first index entered for a name
    std::vector<SoundAsset*> bufferSounds;  // ids 100000..
    std::vector<SoundAsset*> queues;        // ids 200000..
    std::vector<SoundAsset*> streams;       // ids 300000..

    std::vector<AudioNoise*> voices;  // creation order; voice i plays on sources[i]
    uint32_t* sources = nullptr;
    uint32_t sourceCount = 0;

    std::vector<AudioEmitter*> emitters;  // never shrinks while the library runs
    AudioListener* listener = nullptr;
    std::vector<ZQAL_QueueFinishedBuffer> finishedQueueBuffers;

    uint32_t defaultListenerMask = 1;
    uint32_t falloffModel = 0;
};
extern ZQAL_State g_ZQAL;

// The next sound instance id; one counter for the whole run, never reused.
uint32_t Audio_TakeSoundInstanceId();
