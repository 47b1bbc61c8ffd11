/*
 * Two blocks circulate through each queue: the decoding side takes one with PopFree, fills it and
 * hands it on with PushFilled; the playing side takes it with PopFilled and gives it back through
 * ReturnBuffer by its AL buffer id. Each list change made by these calls happens under the queue's
 * lock, while the reference count is atomic and decides whether blocks still flow. The pool owns
 * its queues through m_all, and its free list merely points at those ready for Acquire.
 * DoubleAudioBuffer is independent of both and locks just its slot indices.
 */
#include "audio/library/BufferQueue.h"

#include <algorithm>
#include <cstring>

#include "audio/library/CheckALError.h"
#include "audio/library/mixer/AL.h"

namespace {
constexpr const char* kFile = "ZQAL/src/BufferQueue";
}  // namespace

BufferQueue::BufferQueue(BufferQueuePool* pool) : m_pool(pool) {
    // One allocation is cut into two halves. When it fails, both blocks are still made, with null
    // memory and size 0, so the code that indexes m_blocks[0] and [1] holds.
    m_memory = static_cast<uint8_t*>(Host_Alloc(2 * kBlockBytes));
    uint32_t ids[2] = {0, 0};
    zqalGenBuffers(2, ids);
    CheckALError("Generating buffers", kFile, "BufferQueue", 15);
    m_blocks.reserve(2);
    m_blocks.emplace_back(m_memory, m_memory ? kBlockBytes : 0, ids[0]);
    m_blocks.emplace_back(m_memory ? m_memory + kBlockBytes : nullptr, m_memory ? kBlockBytes : 0, ids[1]);
    // The lists store raw pointers into m_blocks, so the vector must not grow from here on.
    m_free.push_back(&m_blocks[0]);
    m_free.push_back(&m_blocks[1]);
}

BufferQueue::~BufferQueue() {
    const uint32_t ids[2] = {m_blocks[0].GetBufferId(), m_blocks[1].GetBufferId()};
    zqalDeleteBuffers(2, ids);
    CheckALError("Deleting buffers", kFile, "~BufferQueue", 47);
    Host_Free(m_memory);
}

void BufferQueue::AddRef() { m_refCount.fetch_add(1); }

void BufferQueue::Release() {
    // fetch_sub gives the count before the subtraction: 1 means this call let go last, while 2
    // means one holder remains.
    if (m_refCount.fetch_sub(1) != 1) return;
    // The reset comes first, because once the queue is on the pool's list another thread may
    // acquire it.
    Reset();
    if (m_pool) m_pool->ReturnQueue(this);
}

PcmData* BufferQueue::PopFree() {
    HostMutexLock hold(m_lock);
    // Null means either that both blocks are in use or that the other holder has gone.
    if (m_refCount.load() < 2 || m_free.empty()) return nullptr;
    PcmData* block = m_free.front();
    m_free.pop_front();
    return block;
}

void BufferQueue::PushFilled(PcmData* block) {
    HostMutexLock hold(m_lock);
    // With the other holder gone nobody would play the block, so it is emptied and listed as free.
    if (m_refCount.load() < 2) {
        block->Reset();
        m_free.push_back(block);
    } else {
        m_filled.push_back(block);
    }
}

void BufferQueue::PushFree(PcmData* block) {
    block->Reset();
    HostMutexLock hold(m_lock);
    m_free.push_back(block);
}

PcmData* BufferQueue::PopFilled() {
    HostMutexLock hold(m_lock);
    if (m_filled.empty()) return nullptr;
    PcmData* block = m_filled.front();
    m_filled.pop_front();
    return block;
}

// An id that belongs to neither block changes nothing.
void BufferQueue::ReturnBuffer(uint32_t bufferId) {
    HostMutexLock hold(m_lock);
    for (PcmData& block : m_blocks)
        if (block.GetBufferId() == bufferId) {
            block.Reset();
            // A block the playing side never took is already on a list; it is not listed twice.
            if (std::find(m_free.begin(), m_free.end(), &block) == m_free.end() &&
                std::find(m_filled.begin(), m_filled.end(), &block) == m_filled.end())
                m_free.push_back(&block);
            return;
        }
}

// Blocks already taken with PopFilled are not touched here; they come back through ReturnBuffer.
void BufferQueue::Flush() {
    HostMutexLock hold(m_lock);
    while (!m_filled.empty()) {
        PcmData* block = m_filled.front();
        m_filled.pop_front();
        block->Reset();
        m_free.push_back(block);
    }
}

void BufferQueue::SetBufferNames(const char* name) {
    zqalBufferSetName(m_blocks[0].GetBufferId(), name);
    zqalBufferSetName(m_blocks[1].GetBufferId(), name);
}

// The free list is rebuilt from m_blocks whatever was popped before, so no side may still be using
// a block.
void BufferQueue::Reset() {
    m_free.clear();
    m_filled.clear();
    for (PcmData& block : m_blocks) {
        block.Reset();
        m_free.push_back(&block);
    }
    m_refCount.store(0);
}

size_t BufferQueue::FreeCount() {
    HostMutexLock hold(m_lock);
    return m_free.size();
}

size_t BufferQueue::FilledCount() {
    HostMutexLock hold(m_lock);
    return m_filled.size();
}

// ---- pool

BufferQueuePool::BufferQueuePool() {
    for (uint32_t i = 0; i < kInitialQueues; ++i) {
        m_all.push_back(new BufferQueue(this));
        m_free.push_back(m_all.back());
    }
}

BufferQueuePool::~BufferQueuePool() {
    for (BufferQueue* q : m_all) delete q;
    m_all.clear();
    m_free.clear();
}

// The queue comes with a reference count of 0, so each holder has to call AddRef, and the pool
// keeps ownership.
BufferQueue* BufferQueuePool::Acquire() {
    HostMutexLock hold(m_lock);
    if (!m_free.empty()) {
        BufferQueue* q = m_free.front();
        m_free.pop_front();
        return q;
    }
    m_all.push_back(new BufferQueue(this));
    return m_all.back();
}

void BufferQueuePool::ReturnQueue(BufferQueue* queue) {
    HostMutexLock hold(m_lock);
    m_free.push_back(queue);
}

void BufferQueuePool::SetCount(size_t n) {
    HostMutexLock hold(m_lock);
    // Emptied before the deletions, so that no pointer to a deleted queue stays listed.
    m_free.clear();
    while (m_all.size() < n) m_all.push_back(new BufferQueue(this));
    while (m_all.size() > n) {
        delete m_all.back();
        m_all.pop_back();
    }
    for (BufferQueue* q : m_all) m_free.push_back(q);
}

size_t BufferQueuePool::Count() {
    HostMutexLock hold(m_lock);
    return m_all.size();
}

size_t BufferQueuePool::FreeCount() {
    HostMutexLock hold(m_lock);
    return m_free.size();
}

// ---- double buffer

void DoubleAudioBuffer::Write(const AudioBuffer& block) {
    // Filled outside the lock, since BeginRead hands out the other slot.
    AudioBuffer& slot = m_slots[m_writeSlot];
    slot.Resize(block.GetChannels(), block.GetFrames());
    if (slot.GetData() && block.GetData())
        std::memcpy(slot.GetData(), block.GetData(), size_t(block.GetChannels()) * block.GetFrames() * sizeof(float));
    HostMutexLock hold(m_lock);
    // During a read the slots stay put and later writes overwrite the same slot: after a write to
    // slot 0 the reader gets 0, and writes go to 1 until EndRead.
    if (m_readSlot == -1) m_writeSlot = 1 - m_writeSlot;
}

const AudioBuffer& DoubleAudioBuffer::BeginRead() {
    HostMutexLock hold(m_lock);
    m_readSlot = 1 - m_writeSlot;
    return m_slots[m_readSlot];
}

void DoubleAudioBuffer::EndRead() {
    HostMutexLock hold(m_lock);
    m_readSlot = -1;
}
