// A source of the audio core: plays one buffer or a queue of buffers with its own pitch, gain, position and state.
// Every call of the source layer takes the context lock for its whole run; the mixer calls the internal
// operations below with the mixer and context locks held.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "audio/library/mixer/ALbuffer.h"
#include "audio/library/mixer/Spatialise.h"

struct ALbuffer;
struct ALCcontext;
class BufferQueue;
class MixerBus;

struct ALsource {
    ALbuffer* queueHead = nullptr;
    ALbuffer* queueTail = nullptr;
    BufferQueue* streamFeeder = nullptr;  // holds one reference
    uint32_t buffersQueued = 0;
    uint32_t buffersProcessed = 0;
    uint8_t reportProcessed = 0;
    uint32_t listenerMask = 1;
    uint32_t id = 0;
    uint32_t state = 0x1011;
    uint32_t pendingState = 0;
    uint8_t firstBlock = 0;
    uint8_t nonSpatial = 0;
    SpatialGains previousGains{};
    int64_t startStamp = 0;
    uint32_t startedInBlock = 0;
    float pitch = 1.0f;
    float currentGain = 1.0f;
    float targetGain = 1.0f;
    float coneOuterGain = 0.0f;
    float minGain = 0.0f;
    float maxGain = 1.0f;
    float coneInnerAngle = 360.0f;
    float coneOuterAngle = 360.0f;
    float referenceDistance = 1.0f;
    float maxDistance = 3.4028235e38f;
    float rolloffFactor = 1.0f;
    float position[3] = {0, 0, 0};
    float velocity[3] = {0, 0, 0};
    float direction[3] = {0, 0, 0};
    uint8_t relative = 0;
    uint8_t looping = 0;
    uint32_t distanceModel = 0xD002;
    uint32_t playPosition = 0;
    uint32_t fraction = 0;  // 14-bit fraction of the play position
    float dopplerFactor = 1.0f;
    ALbuffer* currentBuffer = nullptr;
    // The source's own loop range over the buffer with the id loopBufferId (0: none given; every buffer loops over
    // its whole data). Each source keeps its own, so sounds that play one buffer loop each between their own
    // points.
    uint32_t loopBufferId = 0;
    LoopRange loop;
    uint32_t sourceType = 0x1030;
    float pitchFactor = 0.0f;
    // The step the last mixed block rendered the source at, which its advance after the block uses: a pitch set
    // between the two must not move the source by frames it was not heard at (hasMixedStep: one is held).
    uint32_t mixedStep = 0;
    uint8_t hasMixedStep = 0;
    MixerBus* bus = nullptr;  // null: the main bus
    ALsource* syncLeader = nullptr;
    std::unordered_set<ALsource*> syncMembers;

    ALsource* freeNext = nullptr;  // the context's free list
    int32_t activeIndex = -1;      // place in the context's active set, -1 outside it
};

// The source of the current context with that id, or null.
ALsource* ALsource_Find(uint32_t id);

// Feeds a source at the start of a block: queues the stream's decoded blocks and starts a pending source whose data
// is ready (a whole sync group at once).
void BufferNewData(ALsource* source);
void StopSourceLocked(ALCcontext* context, ALsource* source);
void UnqueueProcessed(ALsource* source);
void TryStartSyncGroup(ALsource* leader);
void Source_ReleaseFeeder(ALsource* source);
// Takes a buffer that is being deleted out of the source's queue and current buffer. A source that was playing it
// with nothing queued after it is stopped, as at the end of its data.
void Source_DropBuffer(ALCcontext* context, ALsource* source, const ALbuffer* buffer, bool stop);
// The loop range the source plays the buffer with: its own when it was given one for that buffer (within the
// buffer's data, should the data have changed since), else the buffer's whole range.
inline LoopRange Source_LoopRange(const ALsource* s, const ALbuffer* b) {
    if (s->loopBufferId == 0 || s->loopBufferId != b->id) return LoopRange{0, b->frameCount};
    LoopRange r = s->loop;
    if (r.end > b->frameCount) r.end = b->frameCount;
    if (r.start >= r.end) r.start = r.end > 0 ? r.end - 1 : 0;
    return r;
}
// Seconds into the stream the source plays, through the buffer's position marks.
double Source_GetSecOffset(const ALsource* source);
