// The context of the audio core: the one record that owns the sources, the buffers and the listener, and the device
// it plays through. Its lock (recursive) guards all of them; the mixer takes the mixer lock first.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "audio/library/HostServices.h"

struct ALsource;
struct ALbuffer;
class ALCdevice_struct;

// The sources the mixer renders (playing and fading ones). Membership is recorded in the source itself, so adding,
// removing and testing take constant time and never allocate once the storage has grown.
class ActiveSet {
  public:
    void Add(ALsource* source);
    void Remove(ALsource* source);
    bool Contains(const ALsource* source) const;
    size_t Size() const { return m_items.size(); }
    ALsource* At(size_t i) const { return m_items[i]; }
    void Clear();

  private:
    std::vector<ALsource*> m_items;
};

// Ids of the buffers each reporting source has played, first in first out, until the library takes them.
class ProcessedBufferLists {
  public:
    void Append(uint32_t sourceId, uint32_t bufferId) { m_lists[sourceId].push_back(bufferId); }
    // Moves the source's ids into out (appended) and empties its list.
    void Take(uint32_t sourceId, std::vector<uint32_t>* out);
    size_t Count(uint32_t sourceId) const;
    void Clear() { m_lists.clear(); }

  private:
    std::map<uint32_t, std::deque<uint32_t>> m_lists;
};

struct ALCcontext {
    std::atomic<uint32_t> error{0};
    uint32_t distanceModel = 0;
    float listenerPosition[3] = {0, 0, 0};
    float listenerVelocity[3] = {0, 0, 0};
    float listenerUp[3] = {0, 1, 0};
    float listenerAt[3] = {0, 0, -1};
    float listenerGain = 1.0f;
    float dopplerFactor = 1.0f;
    float dopplerVelocity = 1.0f;
    float speedOfSound = 343.3f;
    uint32_t playListenerMask = 1;
    HostMutex lock;
    std::vector<ALsource*> sources;  // creation order
    uint32_t nextSourceId = 1;
    ALsource* sourceFreeList = nullptr;
    ActiveSet activeSet;
    std::vector<uint32_t> finished;  // sources stopped by the core since the last block
    ProcessedBufferLists processedBuffers;
    ALbuffer* buffersHead = nullptr;
    ALbuffer* buffersTail = nullptr;
    uint32_t nextBufferId = 1;
    ALCdevice_struct* device = nullptr;
};

// Records an error code in the process-wide word and, when given, in the context.
void AL_SetError(ALCcontext* context, uint32_t code);

