/*
 * Creates and destroys contexts, publishes one of them as current through an atomic pointer, and
 * keeps the bookkeeping of sounding sources and played buffers. Changes to a live context's
 * device, listener mask and distance model are made under its lock. Destruction takes the context
 * out of the current slot first, then empties the lists that point at sources, and only then
 * deletes the records.
 */
#include "audio/library/mixer/ALCcontext.h"

#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALbuffer.h"
#include "audio/library/mixer/ALsource.h"

namespace {
// Set by the game thread at start-up and shut-down only; the mixing thread of an already running device reads it.
std::atomic<ALCcontext*> s_current{nullptr};
}  // namespace

void ActiveSet::Add(ALsource* source) {
    if (source->activeIndex >= 0) return;
    source->activeIndex = int32_t(m_items.size());
    m_items.push_back(source);
}

// Fills the gap with the last item, so order is not kept: removing B from A, B, C leaves A, C with
// C at index 1. A loop that removes while counting up would skip the moved item.
void ActiveSet::Remove(ALsource* source) {
    const int32_t i = source->activeIndex;
    if (i < 0) return;
    ALsource* last = m_items.back();
    m_items[size_t(i)] = last;
    last->activeIndex = i;
    m_items.pop_back();
    // Must come last: when the source is itself the last item, the line that updates
    // last->activeIndex has just written i into it.
    source->activeIndex = -1;
}

bool ActiveSet::Contains(const ALsource* source) const { return source->activeIndex >= 0; }

void ActiveSet::Clear() {
    for (ALsource* s : m_items) s->activeIndex = -1;
    m_items.clear();
}

void ProcessedBufferLists::Take(uint32_t sourceId, std::vector<uint32_t>* out) {
    auto it = m_lists.find(sourceId);
    if (it == m_lists.end()) return;
    out->insert(out->end(), it->second.begin(), it->second.end());
    it->second.clear();
}

size_t ProcessedBufferLists::Count(uint32_t sourceId) const {
    auto it = m_lists.find(sourceId);
    return it == m_lists.end() ? 0 : it->second.size();
}

ALCcontext* zqalcCreateContext(ALCdevice_struct* device) {
    auto* context = new ALCcontext();
    context->device = device;
    return context;
}

void zqalcDestroyContext(ALCcontext* context) {
    if (context == nullptr) return;
    if (s_current.load() == context) s_current.store(nullptr);
    context->processedBuffers.Clear();
    context->finished.clear();
    // Clear writes to each member source, so it has to run before the sources are deleted.
    context->activeSet.Clear();
    // Records on the free list are also in no source list; records in the list are not on the free list.
    for (ALsource* s = context->sourceFreeList; s;) {
        // Read before the delete, as the link lives inside the record.
        ALsource* next = s->freeNext;
        delete s;
        s = next;
    }
    for (ALsource* s : context->sources) delete s;
    for (ALbuffer* b = context->buffersHead; b;) {
        ALbuffer* next = b->next;
        // Data not owned by the buffer stays with whoever supplied it.
        if (b->ownsData) Host_Free(const_cast<uint8_t*>(b->data));
        delete b;
        b = next;
    }
    delete context;
}

bool zqalcMakeContextCurrent(ALCcontext* context) {
    s_current.store(context);
    return true;
}

ALCcontext* zqalcGetCurrentContext() { return s_current.load(std::memory_order_acquire); }

ALCdevice_struct* zqalcGetContextsDevice(ALCcontext* context) { return context ? context->device : nullptr; }

void zqalcSetContextsDevice(ALCcontext* context, ALCdevice_struct* device) {
    if (context == nullptr) return;
    HostMutexLock hold(context->lock);
    context->device = device;
}

void zqalcSetPlayListenerMask(uint32_t mask) {
    if (ALCcontext* c = zqalcGetCurrentContext()) {
        HostMutexLock hold(c->lock);
        c->playListenerMask = mask;
    }
}

void zqalDistanceModel(uint32_t model) {
    ALCcontext* c = zqalcGetCurrentContext();
    if (c == nullptr) return;
    HostMutexLock hold(c->lock);
    // 0 (AL_NONE) is tested apart because it lies outside the run of models. A rejected value
    // leaves the old model in force.
    if (model == 0 || (model >= AL_INVERSE_DISTANCE && model <= AL_EXPONENT_DISTANCE_FADE))
        c->distanceModel = model;
    else
        AL_SetError(c, AL_INVALID_VALUE);
}
