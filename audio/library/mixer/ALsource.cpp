/*
 * Runs the sources of the current context: their play states, buffer queues, properties and sync
 * groups. Play puts a source into the pending state, and BufferNewData later starts it once it has
 * a current buffer, together with its sync group if it has one. The public calls take the context
 * lock and then call helpers that expect it to be held; some paths take it twice on one thread, so
 * it must allow that. Stopping returns queued buffers to the feeder, dissolves sync links and
 * reports the source id as finished. The active set holds the sources that are to be mixed.
 */
#include "audio/library/mixer/ALsource.h"

#include <algorithm>
#include <cmath>

#include "audio/library/Audio_Main.h"
#include "audio/library/BufferQueue.h"
#include "audio/library/CheckALError.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"
#include "audio/library/mixer/ALbuffer.h"
#include "audio/library/mixer/PcmData.h"

namespace {

constexpr const char* kSourceFile = "ZQAL/src/ZQOpenAL/ALsource";

bool InRange(float v, float lo, float hi) { return v >= lo && v <= hi; }  // false for NaN
// Also false for NaN; positive infinity passes.
bool AtLeast(float v, float lo) { return v >= lo; }

// The queue links live in the buffer itself, so b must have left any earlier queue before it is
// appended.
void AppendToQueue(ALsource* s, ALbuffer* b) {
    b->queueNext = nullptr;
    b->queuePrevious = s->queueTail;
    if (s->queueTail)
        s->queueTail->queueNext = b;
    else
        s->queueHead = b;
    s->queueTail = b;
    s->buffersQueued += 1;
}

// Initial or stopped -> pending; paused -> playing; pending keeps waiting with playing as its goal.
void PlayLocked(ALCcontext* c, ALsource* s) {
    switch (s->state) {
    case AL_INITIAL:
    case AL_STOPPED:
        // Nothing enters the active set yet: the source waits until BufferNewData finds a current
        // buffer for it.
        s->state = AL_PENDING;
        s->pendingState = AL_PLAYING;
        break;
    case AL_PAUSED:
        // A paused source still has its buffer and position, so it resumes without passing through
        // pending.
        s->state = AL_PLAYING;
        c->activeSet.Add(s);
        break;
    // Returns early so that a repeated play keeps the listener mask and start stamp of the first
    // one.
    case AL_PENDING: s->pendingState = AL_PLAYING; return;
    default: return;  // playing or fading
    }
    s->listenerMask = c->playListenerMask;
    s->startStamp = ZQAL_CurrentTimeNs();
    s->firstBlock = 1;
    s->startedInBlock = 0;
}

// Pausing a pending source changes only its goal: when its data arrives it becomes paused and
// stays out of the active set.
void PauseLocked(ALCcontext* c, ALsource* s) {
    c->activeSet.Remove(s);
    if (s->state == AL_PLAYING)
        s->state = AL_PAUSED;
    else if (s->state == AL_PENDING)
        s->pendingState = AL_PAUSED;
}

void StopLocked(ALCcontext* c, ALsource* s) {
    c->activeSet.Remove(s);
    // Initial and stopped sources are passed over, so a second stop does not put the id on the
    // finished list again.
    if (s->state == AL_PLAYING || s->state == AL_PAUSED || s->state == AL_PENDING || s->state == AL_FADING)
        StopSourceLocked(c, s);
}

// Returns 1 when the source was stopped on the spot and 0 when it now fades, was already fading or
// had nothing to stop. A playing source whose current gain is 0 has nothing to fade and is stopped
// directly.
uint8_t StopFadeLocked(ALCcontext* c, ALsource* s) {
    if (s->state == AL_PLAYING && s->currentGain != 0.0f) {
        s->state = AL_FADING;
        // The fading state makes zqalSourcef ignore new gains, so this target of 0 stays in force.
        s->targetGain = 0.0f;
        return 0;
    }
    if (s->state == AL_PLAYING || s->state == AL_PAUSED || s->state == AL_PENDING) {
        StopSourceLocked(c, s);
        return 1;
    }
    return 0;
}

// Enters the started source into the active set when it now plays.
void StartPending(ALCcontext* c, ALsource* s) {
    // The goal was set by play, pause or rewind, so the new state need not be playing.
    s->state = s->pendingState;
    s->pendingState = 0;
    if (s->state == AL_PLAYING) c->activeSet.Add(s);
}

// Runs fn under one hold of the lock, so a list of sources changes state as a unit for other users
// of that lock. Unknown ids are skipped without an error, but i still counts them, which keeps
// results aligned with the ids.
template <typename Fn> void ForEachId(int32_t n, const uint32_t* ids, Fn fn) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr || ids == nullptr) return;
    HostMutexLock hold(c->lock);
    for (int32_t i = 0; i < n; ++i)
        if (ALsource* s = ALsource_Find(ids[i])) fn(c, s, i);
}

}  // namespace

// The caller holds the context lock. Sources on the free list are not searched, so a deleted id is
// not found until the record is reused.
ALsource* ALsource_Find(uint32_t id) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr || id == 0) return nullptr;
    for (ALsource* s : c->sources)
        if (s->id == id) return s;
    return nullptr;
}

// ---- creation

void zqalGenSources(int32_t n, uint32_t* ids) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr || ids == nullptr) return;
    HostMutexLock hold(c->lock);
    for (int32_t i = 0; i < n; ++i) {
        ALsource* s = c->sourceFreeList;
        if (s) {
            // A reused record keeps its id and its field values; a new id is drawn only when the
            // free list is empty.
            c->sourceFreeList = s->freeNext;
            s->freeNext = nullptr;
        } else {
            s = new ALsource();
            s->id = c->nextSourceId++;
        }
        c->sources.push_back(s);
        ids[i] = s->id;
    }
}

void zqalDeleteSources(int32_t n, const uint32_t* ids) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr || ids == nullptr || n <= 0) return;
    HostMutexLock hold(c->lock);
    int32_t removed = 0;
    // Ends early once n sources are gone. After an erase the index stays put, because the next
    // source has moved into that slot.
    for (size_t i = 0; i < c->sources.size() && removed < n;) {
        ALsource* s = c->sources[i];
        if (std::find(ids, ids + n, s->id) != ids + n) {
            c->sources.erase(c->sources.begin() + std::ptrdiff_t(i));
            // The record is kept and not freed, which is why zqalDeleteBuffers has to visit this
            // list as well.
            s->freeNext = c->sourceFreeList;
            c->sourceFreeList = s;
            ++removed;
        } else {
            ++i;
        }
    }
}

// ---- control

void zqalSourcePlay(uint32_t id) { zqalSourcePlayv(1, &id); }
void zqalSourcePlayv(int32_t n, const uint32_t* ids) {
    ForEachId(n, ids, [](ALCcontext* c, ALsource* s, int32_t) { PlayLocked(c, s); });
}
void zqalSourcePause(uint32_t id) { zqalSourcePausev(1, &id); }
void zqalSourcePausev(int32_t n, const uint32_t* ids) {
    ForEachId(n, ids, [](ALCcontext* c, ALsource* s, int32_t) { PauseLocked(c, s); });
}
void zqalSourceStop(uint32_t id) { zqalSourceStopv(1, &id); }
void zqalSourceStopv(int32_t n, const uint32_t* ids) {
    ForEachId(n, ids, [](ALCcontext* c, ALsource* s, int32_t) { StopLocked(c, s); });
}
void zqalSourceStopFade(uint32_t id, uint8_t* stopped) {
    uint8_t local = 0;
    // The local byte stands in when the caller does not want the result.
    zqalSourceStopFadev(1, &id, stopped ? stopped : &local);
}
void zqalSourceStopFadev(int32_t n, const uint32_t* ids, uint8_t* stopped) {
    ForEachId(n, ids, [stopped](ALCcontext* c, ALsource* s, int32_t i) {
        const uint8_t r = StopFadeLocked(c, s);
        // Entries for unknown ids are not written: with ids 5, 99 and 7 and no source 99,
        // stopped[1] keeps its old value.
        if (stopped) stopped[i] = r;
    });
}

void zqalSourceRewind(uint32_t id) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    ALsource* s = ALsource_Find(id);
    if (s == nullptr) return AL_SetError(c, AL_INVALID_NAME);
    if (s->streamFeeder) s->streamFeeder->Flush();
    // Counting the whole queue as processed makes UnqueueProcessed empty it and hand the buffers
    // back to the feeder.
    s->buffersProcessed = s->buffersQueued;
    UnqueueProcessed(s);
    s->playPosition = 0;
    s->fraction = 0;
    // The old state becomes the goal, so a playing source plays on when new data arrives and a
    // paused one returns to paused. One that is already pending keeps its goal, which would
    // otherwise be overwritten with pending itself.
    if (s->state != AL_PENDING) {
        c->activeSet.Remove(s);
        s->pendingState = s->state;
        s->state = AL_PENDING;
    }
}

void zqalSourceQueueBuffers(uint32_t id, int32_t n, const uint32_t* buffers) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr || buffers == nullptr) return;
    HostMutexLock hold(c->lock);
    ALsource* s = ALsource_Find(id);
    if (s == nullptr) return;
    for (int32_t i = 0; i < n; ++i)
        if (ALbuffer* b = buffers[i] != 0 ? ALbuffer_Find(buffers[i]) : nullptr) AppendToQueue(s, b);
    // A source that already has a current buffer keeps it; the new ones wait behind it in the
    // queue.
    if (s->currentBuffer == nullptr) s->currentBuffer = s->queueHead;
}

// ---- setters

void zqalSourcef(uint32_t id, uint32_t param, float v) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    ALsource* s = ALsource_Find(id);
    if (s == nullptr) return;
    // Stores v when it passed its range test, else raises the error and leaves the field
    // unchanged.
    auto set = [&](float& field, bool ok) {
        if (ok)
            field = v;
        else
            AL_SetError(c, AL_INVALID_VALUE);
    };
    switch (param) {
    case AL_CONE_INNER_ANGLE: return set(s->coneInnerAngle, InRange(v, 0, 360));
    case AL_CONE_OUTER_ANGLE: return set(s->coneOuterAngle, InRange(v, 0, 360));
    case AL_PITCH: return set(s->pitch, AtLeast(v, 0));
    case AL_GAIN:
        if (!AtLeast(v, 0)) return AL_SetError(c, AL_INVALID_VALUE);
        // During a fade the new gain is dropped without an error, because it would replace the
        // target of 0 that the fade runs towards.
        if (s->state != AL_FADING) s->targetGain = v;
        return;
    case AL_MIN_GAIN: return set(s->minGain, InRange(v, 0, 1));
    case AL_MAX_GAIN: return set(s->maxGain, InRange(v, 0, 1));
    case AL_REFERENCE_DISTANCE: return set(s->referenceDistance, AtLeast(v, 0));
    case AL_ROLLOFF_FACTOR: return set(s->rolloffFactor, AtLeast(v, 0));
    case AL_CONE_OUTER_GAIN: return set(s->coneOuterGain, InRange(v, 0, 1));
    case AL_MAX_DISTANCE: return set(s->maxDistance, AtLeast(v, 0));
    case AL_DOPPLER_FACTOR: return set(s->dopplerFactor, InRange(v, 0, 1));
    case AL_SEC_OFFSET:
    case AL_SAMPLE_OFFSET: {
        if (!AtLeast(v, 0)) return AL_SetError(c, AL_INVALID_VALUE);
        if (ALbuffer* b = s->currentBuffer) {
            const double frames = param == AL_SEC_OFFSET ? double(v) * double(b->frequency) : double(v);
            // At 48000 Hz, 0.5 s becomes frame 24000. A time past the end, infinity included,
            // stops at frameCount, which also keeps the cast in range. Without a current buffer
            // the call has no effect.
            s->playPosition = frames >= double(b->frameCount) ? b->frameCount : uint32_t(frames);
        }
        return;
    }
    case AL_BYTE_OFFSET:
        // The value is checked but not applied; the getter reports 0 for this property.
        if (!AtLeast(v, 0)) AL_SetError(c, AL_INVALID_VALUE);
        return;
    default: AL_SetError(c, AL_INVALID_ENUM);
    }
}

void zqalSource3f(uint32_t id, uint32_t param, float x, float y, float z) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    ALsource* s = ALsource_Find(id);
    if (s == nullptr) return;
    float* target = param == AL_POSITION ? s->position
                    : param == AL_DIRECTION ? s->direction
                    : param == AL_VELOCITY  ? s->velocity
                                            : nullptr;
    // Tested before any component is written, so an unknown parameter changes nothing.
    if (target == nullptr) return AL_SetError(c, AL_INVALID_ENUM);
    target[0] = x;
    target[1] = y;
    target[2] = z;
}

void zqalSourcei(uint32_t id, uint32_t param, int32_t v) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    ALsource* s = ALsource_Find(id);
    if (s == nullptr) return;
    switch (param) {
    case AL_SOURCE_RELATIVE:
    case AL_LOOPING:
    case AL_SOURCE_REPORT_PROCESSED: {
        // These flags accept exactly 0 or 1, unlike AL_SOURCE_NON_SPATIAL below, where any nonzero
        // value counts as set.
        if (v != 0 && v != 1) return AL_SetError(c, AL_INVALID_VALUE);
        uint8_t& field = param == AL_SOURCE_RELATIVE ? s->relative
                         : param == AL_LOOPING       ? s->looping
                                                     : s->reportProcessed;
        field = uint8_t(v);
        return;
    }
    case AL_BUFFER: {
        // The buffer can be replaced only while the source is idle; a pending, playing, paused or
        // fading source refuses it.
        if (s->state != AL_STOPPED && s->state != AL_INITIAL) return AL_SetError(c, AL_INVALID_VALUE);
        // An id that is not found clears the buffer just as 0 does, without an error.
        s->currentBuffer = v == 0 ? nullptr : ALbuffer_Find(uint32_t(v));
        s->playPosition = 0;
        s->loopBufferId = 0;  // a new buffer is played whole until the source is given loop points for it
        if (s->currentBuffer == nullptr) s->buffersProcessed = 0;
        return;
    }
    case AL_SOURCE_TYPE:
        if (v != int32_t(AL_STATIC) && v != int32_t(AL_STREAMING) && v != int32_t(AL_UNDETERMINED))
            return AL_SetError(c, AL_INVALID_VALUE);
        s->sourceType = uint32_t(v);
        return;
    case AL_SOURCE_SYNC_LEADER: {
        ALsource* leader = ALsource_Find(uint32_t(v));
        if (leader == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
        // Leaves the old group first, so that a source is in one member set at a time.
        if (s->syncLeader) s->syncLeader->syncMembers.erase(s);
        // Naming the source itself is the way out of a group: source 4 joins source 3 with the
        // value 3 and leaves again with the value 4. The value 0 finds no source and is refused.
        if (leader == s) {
            s->syncLeader = nullptr;
        } else {
            s->syncLeader = leader;
            leader->syncMembers.insert(s);
        }
        return;
    }
    case AL_DISTANCE_MODEL: s->distanceModel = uint32_t(v); return;
    case AL_SOURCE_NON_SPATIAL: s->nonSpatial = v != 0; return;
    default: AL_SetError(c, AL_INVALID_ENUM);
    }
}

void zqalSourcePointer(uint32_t id, uint32_t param, void* pointer) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    ALsource* s = ALsource_Find(id);
    if (s == nullptr) return AL_SetError(c, AL_INVALID_NAME);
    if (param == AL_SOURCE_BUS) {
        s->bus = static_cast<MixerBus*>(pointer);
    } else if (param == AL_SOURCE_STREAM_FEEDER) {
        // The feeder held before is released when the source stops.
        s->streamFeeder = static_cast<BufferQueue*>(pointer);
        // The source holds a reference of its own; Source_ReleaseFeeder is the counterpart that
        // gives it up.
        if (s->streamFeeder) s->streamFeeder->AddRef();
    } else {
        AL_SetError(c, AL_INVALID_ENUM);
    }
}

// Starting from initial, stopped or paused overwrites the mask with the context's
// playListenerMask, so a mask of its own has to be set after the play call.
void zqalSourceListenerMask(uint32_t id, uint32_t mask) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    if (ALsource* s = ALsource_Find(id)) s->listenerMask = mask;
}

void zqalSourceLoopPoint(uint32_t id, uint32_t param, double seconds) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    ALsource* s = ALsource_Find(id);
    if (s == nullptr) return;
    if (param != AL_LOOP_POINT_START && param != AL_LOOP_POINT_END) return AL_SetError(c, AL_INVALID_ENUM);
    if (ALbuffer* b = s->currentBuffer) {
        // Each point is clipped against the other one, so the order of calls matters. To move a
        // loop from 0-1 s to 2-3 s, set the end first; a start of 2 s would be pulled back to the
        // last frame before the 1 s end.
        const LoopRange r = Source_LoopRange(s, b);
        s->loop = param == AL_LOOP_POINT_START ? ALbuffer_ClipLoopStart(b, r, seconds)
                                               : ALbuffer_ClipLoopEnd(b, r, seconds);
        // Ties the range to this buffer; AL_BUFFER resets the id so that the range does not carry
        // over to another one.
        s->loopBufferId = b->id;
    }
}

// ---- getters

double Source_GetSecOffset(const ALsource* s) {
    const ALbuffer* b = s->currentBuffer;
    if (b == nullptr || s->state == AL_INITIAL || s->state == AL_STOPPED || s->state == AL_FADING) return 0.0;
    if (b->frequency == 0) return 0.0;
    if (s->sourceType != AL_STATIC && b->positionMarks && !b->positionMarks->empty()) {
        const auto& marks = *b->positionMarks;
        // Uses the last mark at or before the position, which relies on marks in ascending order;
        // a position before the first mark is counted back from that one. With marks (0, 96000)
        // and (1000, 0), frame 500 gives 96500 and frame 1500 gives 500, which is then divided by
        // the frequency.
        const std::pair<int64_t, int64_t>* use = &marks.front();
        for (const auto& m : marks)
            if (m.first <= int64_t(s->playPosition)) use = &m;
        return double(int64_t(s->playPosition) - use->first + use->second) / double(b->frequency);
    }
    return double(s->playPosition) / double(b->frequency);
}

namespace {

// The value of a property as a double, or false when the property has no value of that kind.
bool SourceProperty(const ALsource* s, uint32_t param, bool integer, double* out) {
    // The return value says which getter may read the property: integer restricts it to
    // zqalGetSourcei, !integer to zqalGetSourcef, and true allows both. The value is written even
    // when the answer is false, so callers must test the result before using it.
    switch (param) {
    case AL_SOURCE_RELATIVE: *out = s->relative; return integer;
    case AL_CONE_INNER_ANGLE: *out = s->coneInnerAngle; return true;
    case AL_CONE_OUTER_ANGLE: *out = s->coneOuterAngle; return true;
    case AL_PITCH: *out = s->pitch; return !integer;
    case AL_LOOPING: *out = s->looping; return integer;
    // Tells whether there is a current buffer, not which one.
    case AL_BUFFER: *out = s->currentBuffer ? 1 : 0; return integer;
    // Reads the current gain, whereas the setter writes the target gain, so a value just set may
    // not be read back at once.
    case AL_GAIN: *out = s->currentGain; return !integer;
    case AL_MIN_GAIN: *out = s->minGain; return !integer;
    case AL_MAX_GAIN: *out = s->maxGain; return !integer;
    case AL_SOURCE_STATE: *out = s->state; return integer;
    case AL_BUFFERS_QUEUED: *out = s->buffersQueued; return integer;
    case AL_BUFFERS_PROCESSED: *out = s->buffersProcessed; return integer;
    case AL_PENDING_STATE: *out = s->pendingState; return integer;
    case AL_REFERENCE_DISTANCE: *out = s->referenceDistance; return true;
    case AL_ROLLOFF_FACTOR: *out = s->rolloffFactor; return true;
    case AL_CONE_OUTER_GAIN: *out = s->coneOuterGain; return !integer;
    case AL_MAX_DISTANCE: *out = s->maxDistance; return true;
    case AL_SEC_OFFSET: *out = Source_GetSecOffset(s); return true;
    // Unlike AL_SEC_OFFSET this is 0 while the source is pending.
    case AL_SAMPLE_OFFSET:
        *out = (s->state == AL_PLAYING || s->state == AL_PAUSED) ? s->playPosition : 0;
        return true;
    case AL_BYTE_OFFSET: *out = 0; return true;
    case AL_SOURCE_TYPE: *out = s->sourceType; return integer;
    case AL_SOURCE_SYNC_LEADER: *out = s->syncLeader ? double(s->syncLeader->id) : -1.0; return integer;
    case AL_SOURCE_REPORT_PROCESSED: *out = s->reportProcessed; return integer;
    case AL_DOPPLER_FACTOR: *out = s->dopplerFactor; return true;
    case AL_DISTANCE_MODEL: *out = s->distanceModel; return integer;
    default: return false;
    }
}

int32_t TruncateToInt(double v) {
    // The negated comparison catches NaN as well, which becomes 0. Out-of-range values are clamped
    // because casting them would be undefined.
    if (!(v > -2147483648.0)) return v != v ? 0 : INT32_MIN;
    if (v >= 2147483647.0) return INT32_MAX;
    return int32_t(v);
}

}  // namespace

void zqalGetSourcef(uint32_t id, uint32_t param, float* out) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    if (out == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
    ALsource* s = ALsource_Find(id);
    if (s == nullptr) return AL_SetError(c, AL_INVALID_NAME);
    double v = 0;
    // The value goes through a local, so *out keeps its old content on any error.
    if (!SourceProperty(s, param, false, &v)) return AL_SetError(c, AL_INVALID_ENUM);
    *out = float(v);
}

void zqalGetSourcei(uint32_t id, uint32_t param, int32_t* out) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    if (out == nullptr) return AL_SetError(c, AL_INVALID_VALUE);
    ALsource* s = ALsource_Find(id);
    if (s == nullptr) return AL_SetError(c, AL_INVALID_NAME);
    double v = 0;
    if (!SourceProperty(s, param, true, &v)) return AL_SetError(c, AL_INVALID_ENUM);
    // The leader of none reads as 0xFFFFFFFF; state words and ids fit in 32 bits as they are.
    *out = param == AL_SOURCE_SYNC_LEADER && v < 0 ? int32_t(0xFFFFFFFFu)
           : v >= 2147483648.0 && v <= 4294967295.0 ? int32_t(uint32_t(v))
                                                   : TruncateToInt(v);
}

// ---- internal operations of the mixer

void BufferNewData(ALsource* s) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    if (s->streamFeeder) {
        while (PcmData* block = s->streamFeeder->PopFilled()) {
            zqalBufferPcmData(block);
            CheckALError("Buffering data", kSourceFile, "BufferNewData", 1342);
            // Looked up by id because zqalBufferPcmData returns nothing; a block whose buffer is
            // gone is not queued.
            if (ALbuffer* b = ALbuffer_Find(block->GetBufferId())) AppendToQueue(s, b);
            if (s->currentBuffer == nullptr) s->currentBuffer = s->queueHead;
            CheckALError("Queueing buffer", kSourceFile, "BufferNewData", 1346);
        }
    }
    // A source in a group does not start alone: a member that is ready asks for the whole group
    // through its leader.
    if (s->syncLeader || !s->syncMembers.empty()) {
        if (s->syncLeader && s->state == AL_PENDING && s->currentBuffer) TryStartSyncGroup(s->syncLeader);
        return;
    }
    if (s->state == AL_PENDING && s->currentBuffer) StartPending(c, s);
}

void TryStartSyncGroup(ALsource* leader) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    // All or nothing: the leader and each member must be pending with a current buffer before the
    // first one is started. The lock is held over both loops, so the group enters the active set
    // together.
    if (leader->state != AL_PENDING || leader->currentBuffer == nullptr) return;
    for (ALsource* m : leader->syncMembers)
        if (m->state != AL_PENDING || m->currentBuffer == nullptr) return;
    StartPending(c, leader);
    for (ALsource* m : leader->syncMembers) StartPending(c, m);
}

// Brings the source to the stopped state and clears what belongs to this playback; the caller
// holds the lock. Properties such as pitch and gain limits are kept for the next start.
void StopSourceLocked(ALCcontext* c, ALsource* s) {
    if (s->sourceType == AL_STREAMING) {
        // Hands back the whole queue, played or not. This must come before the feeder is released,
        // because UnqueueProcessed returns the buffers through it.
        s->buffersProcessed = s->buffersQueued;
        UnqueueProcessed(s);
        Source_ReleaseFeeder(s);
    } else {
        s->currentBuffer = nullptr;
    }
    s->state = AL_STOPPED;
    s->pendingState = 0;
    s->playPosition = 0;
    s->fraction = 0;
    // Reset only after the streaming test above, which still needs the old type.
    s->sourceType = AL_UNDETERMINED;
    s->bus = nullptr;
    // Leaving the leader's member set too: a stopped member would otherwise hold the group back at its next start.
    if (s->syncLeader) s->syncLeader->syncMembers.erase(s);
    s->syncLeader = nullptr;
    // Stopping a leader dissolves its group: the members keep their state but no longer wait for
    // it.
    for (ALsource* m : s->syncMembers) m->syncLeader = nullptr;
    s->syncMembers.clear();
    c->activeSet.Remove(s);
    c->finished.push_back(s->id);
}

// Takes the processed buffers off the head of the queue, oldest first: with 4 queued and 2
// processed, 2 stay queued and the processed count ends at 0. The caller holds the lock.
void UnqueueProcessed(ALsource* s) {
    ALCcontext* c = zqalcGetCurrentContext();
    while (s->buffersProcessed > 0 && s->queueHead) {
        ALbuffer* b = s->queueHead;
        s->queueHead = b->queueNext;
        if (s->queueHead)
            s->queueHead->queuePrevious = nullptr;
        else
            s->queueTail = nullptr;
        // Cleared so that the source does not go on with a buffer that the feeder may refill.
        if (s->currentBuffer == b) s->currentBuffer = nullptr;
        // Unlinked before ReturnBuffer, so the buffer is free for another queue by the time it is
        // handed back.
        b->queueNext = b->queuePrevious = nullptr;
        s->buffersQueued -= 1;
        s->buffersProcessed -= 1;
        if (s->streamFeeder) s->streamFeeder->ReturnBuffer(b->id);
        if (s->reportProcessed && c) c->processedBuffers.Append(s->id, b->id);
    }
    // A count that outran the queue cannot name buffers any more.
    if (s->queueHead == nullptr) s->buffersProcessed = 0;
}

// Removes one buffer from a source before the record is deleted, both from the queue and as the
// current buffer. The stop flag allows the source to be stopped when nothing is left to play.
void Source_DropBuffer(ALCcontext* c, ALsource* s, const ALbuffer* b, bool stop) {
    ALbuffer* following = nullptr;
    uint32_t index = 0;
    for (ALbuffer* q = s->queueHead; q; q = q->queueNext, ++index) {
        if (q != b) continue;
        following = q->queueNext;
        (q->queuePrevious ? q->queuePrevious->queueNext : s->queueHead) = q->queueNext;
        (q->queueNext ? q->queueNext->queuePrevious : s->queueTail) = q->queuePrevious;
        q->queueNext = q->queuePrevious = nullptr;
        s->buffersQueued -= 1;
        // The processed buffers are the first ones in the queue. With 3 queued and 2 processed,
        // dropping index 0 lowers the count to 1, while dropping index 2 leaves it at 2.
        if (index < s->buffersProcessed) s->buffersProcessed -= 1;
        break;
    }
    if (s->currentBuffer != b) return;
    // Play goes on with the next queued buffer from its first frame. A current buffer that was not
    // in the queue has no successor, so this becomes null.
    s->currentBuffer = following;
    s->playPosition = 0;
    s->fraction = 0;
    // A pending source is not stopped, since it can still be given data and start then.
    if (following == nullptr && stop &&
        (s->state == AL_PLAYING || s->state == AL_PAUSED || s->state == AL_FADING))
        StopSourceLocked(c, s);
}

void Source_ReleaseFeeder(ALsource* s) {
    if (s->streamFeeder) s->streamFeeder->Release();
    // Set to null so that a second call does not release the same reference again.
    s->streamFeeder = nullptr;
}
