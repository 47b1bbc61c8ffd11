/*
 * Keeps the current context's buffers in a doubly linked list and fills them with sample data. The
 * public calls take the context lock, look the buffer up by id and report failures through
 * AL_SetError, while the helpers without a lock expect the caller to hold it. Deleting a buffer
 * first detaches it from the sources, since these hold raw pointers to it. The clip functions turn
 * loop times into frame ranges that contain at least one frame when the buffer has data.
 */
#include "audio/library/mixer/ALbuffer.h"

#include <algorithm>

#include "audio/library/HostServices.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"
#include "audio/library/mixer/ALFormat.h"
#include "audio/library/mixer/ALsource.h"
#include "audio/library/mixer/PcmData.h"

// Takes no lock itself, so the caller must hold the context lock while it searches and for as long
// as it uses the result.
ALbuffer* ALbuffer_Find(uint32_t id) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr || id == 0) return nullptr;
    for (ALbuffer* b = c->buffersHead; b; b = b->next)
        if (b->id == id) return b;
    return nullptr;
}

uint32_t ALbuffer_SetData(ALbuffer* buffer, const void* data, uint32_t size, uint32_t frequency, uint32_t format) {
    const uint32_t frameSize = FormatChannels(format) * FormatBytesPerSample(format);
    // The zero test comes first because the remainder would otherwise divide by zero. For 16-bit
    // stereo a frame is 4 bytes, so 4096 bytes make 1024 frames and 4098 bytes are refused.
    if (frameSize == 0 || size % frameSize != 0) return AL_INVALID_VALUE;
    // Just the pointer is kept, so the samples must outlive their use by the buffer.
    buffer->data = static_cast<const uint8_t*>(data);
    buffer->size = size;
    buffer->format = format;
    buffer->frequency = frequency;
    buffer->frameCount = size / frameSize;
    return AL_NO_ERROR;
}

namespace {

// Frames of a time on the buffer, truncated; negative and NaN times give 0.
uint32_t FramesOf(const ALbuffer* b, double seconds) {
    const double f = seconds * double(b->frequency);
    if (!(f > 0)) return 0;
    // Converting a double beyond the 32-bit range is undefined, hence the cap before the cast.
    return f >= 4294967295.0 ? 0xFFFFFFFFu : uint32_t(f);
}

bool ValidDataFormat(uint32_t format) {
    // Compares numeric ranges, so it depends on the order of the format constants.
    return (format >= AL_FORMAT_MONO8 && format <= AL_FORMAT_STEREO16) ||
           (format >= AL_FORMAT_MONO_FLOAT32 && format <= AL_FORMAT_STEREO_DOUBLE);
}

}  // namespace

LoopRange ALbuffer_ClipLoopEnd(const ALbuffer* b, LoopRange r, double seconds) {
    uint32_t e = FramesOf(b, seconds);
    if (e == 0) e = b->frameCount;
    // Keeps one frame in the loop: at 48000 Hz with start 24000, an end of 0.25 s is frame 12000
    // and is raised to 24001.
    const uint32_t least = std::min(b->frameCount, r.start + 1);
    r.end = std::min(b->frameCount, std::max(e, least));
    return r;
}

LoopRange ALbuffer_ClipLoopStart(const ALbuffer* b, LoopRange r, double seconds) {
    const uint32_t s = FramesOf(b, seconds);
    const uint32_t end = r.end != 0 ? r.end : b->frameCount;
    // With end 24001, a start of 1 s at 48000 Hz is pulled back from 48000 to 24000. An empty
    // buffer gives 0 instead of wrapping below zero.
    r.start = std::min(end > 0 ? end - 1 : 0, s);
    return r;
}

void zqalGenBuffers(int32_t n, uint32_t* ids) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr || ids == nullptr) return;
    HostMutexLock hold(c->lock);
    for (int32_t i = 0; i < n; ++i) {
        auto* b = new ALbuffer();
        b->id = c->nextBufferId++;
        b->previous = c->buffersTail;
        if (c->buffersTail)
            c->buffersTail->next = b;
        else
            c->buffersHead = b;
        c->buffersTail = b;
        ids[i] = b->id;
    }
}

void zqalDeleteBuffers(int32_t n, const uint32_t* ids) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr || ids == nullptr) return;
    HostMutexLock hold(c->lock);
    // Walks the buffer list instead of the ids, so duplicate or unknown ids do no harm. The next
    // pointer is saved because b may be deleted in this pass.
    for (ALbuffer* b = c->buffersHead; b;) {
        ALbuffer* next = b->next;
        if (b->id != 0 && std::find(ids, ids + std::max(n, 0), b->id) != ids + std::max(n, 0)) {
            // No source may go on reading the freed record: the mixer would play from it.
            for (ALsource* s : c->sources) Source_DropBuffer(c, s, b, true);
            // Deleted sources wait here for reuse and may still refer to the buffer. They are not
            // stopped, as that would report them as finished.
            for (ALsource* s = c->sourceFreeList; s; s = s->freeNext) Source_DropBuffer(c, s, b, false);
            (b->previous ? b->previous->next : c->buffersHead) = b->next;
            (b->next ? b->next->previous : c->buffersTail) = b->previous;
            if (b->ownsData) Host_Free(const_cast<uint8_t*>(b->data));
            delete b;
        }
        b = next;
    }
}

bool zqalIsBuffer(uint32_t id) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr || id == 0) return false;
    HostMutexLock hold(c->lock);
    return ALbuffer_Find(id) != nullptr;
}

void zqalBufferData(uint32_t id, uint32_t format, const void* data, int32_t size, int32_t frequency) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    ALbuffer* b = ALbuffer_Find(id);
    if (b == nullptr || size < 1) return AL_SetError(c, AL_INVALID_VALUE);
    if (!ValidDataFormat(format)) return AL_SetError(c, AL_INVALID_ENUM);
    // A negative frequency is stored as 0, which Source_GetSecOffset checks before dividing.
    const uint32_t err = ALbuffer_SetData(b, data, uint32_t(size), uint32_t(std::max(frequency, 0)), format);
    if (err != AL_NO_ERROR) AL_SetError(c, err);
}

void zqalBufferPcmData(PcmData* block) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr || block == nullptr) return;
    HostMutexLock hold(c->lock);
    ALbuffer* b = block->GetBufferId() != 0 ? ALbuffer_Find(block->GetBufferId()) : nullptr;
    if (b == nullptr || block->GetSize() < 1 || block->GetSize() > 0xFFFFFFFFu) return AL_SetError(c, AL_INVALID_VALUE);
    if (!ValidDataFormat(block->GetFormat())) return AL_SetError(c, AL_INVALID_ENUM);
    const uint32_t err =
        ALbuffer_SetData(b, block->GetData(), uint32_t(block->GetSize()), block->GetFrequency(), block->GetFormat());
    if (err != AL_NO_ERROR) return AL_SetError(c, err);
    // Points into the block, which therefore has to stay alive while the buffer refers to its
    // marks.
    b->positionMarks = &block->GetMarks();
}

void zqalBufferSetName(uint32_t id, const char* name) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    if (ALbuffer* b = ALbuffer_Find(id)) b->name = name ? name : "";
}

void zqalBufferSetOwnsData(uint32_t id) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    if (ALbuffer* b = ALbuffer_Find(id)) b->ownsData = 1;
}
