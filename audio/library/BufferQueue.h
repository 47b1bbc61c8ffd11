// The hand-over of decoded blocks between a streamed voice's decoding task and its source: two blocks of 16,384
// bytes, each with its own AL buffer, that travel between a free list and a filled list. The reference count says
// whether both sides still hold the queue; a queue nobody holds goes back to its pool. DoubleAudioBuffer is the
// two-slot hand-over of the mixer output to the debug overlay.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <vector>

#include "audio/library/HostServices.h"
#include "audio/library/mixer/AudioMixer.h"
#include "audio/library/mixer/PcmData.h"

class BufferQueuePool;

class BufferQueue {
  public:
    static constexpr uint32_t kBlockBytes = 16384;

    explicit BufferQueue(BufferQueuePool* pool);
    ~BufferQueue();
    BufferQueue(const BufferQueue&) = delete;
    BufferQueue& operator=(const BufferQueue&) = delete;

    void AddRef();
    // At 0 the queue is reset and returned to its pool.
    void Release();
    uint64_t GetRefCount() const { return m_refCount.load(); }

    // Decoding side.
    PcmData* PopFree();
    void PushFilled(PcmData* block);
    void PushFree(PcmData* block);
    // Playing side.
    PcmData* PopFilled();
    void ReturnBuffer(uint32_t bufferId);
    void Flush();

    void SetBufferNames(const char* name);
    void Reset();

    // For tests and the debug overlay: list lengths read under the lock.
    size_t FreeCount();
    size_t FilledCount();
    PcmData* Block(int i) { return &m_blocks[i]; }

  private:
    BufferQueuePool* m_pool;
    uint8_t* m_memory;
    std::deque<PcmData*> m_free;
    std::deque<PcmData*> m_filled;
    std::vector<PcmData> m_blocks;  // always two
    HostMutex m_lock;
    std::atomic<uint64_t> m_refCount{0};
};

class BufferQueuePool {
  public:
    static constexpr uint32_t kInitialQueues = 64;

    BufferQueuePool();
    ~BufferQueuePool();
    BufferQueuePool(const BufferQueuePool&) = delete;
    BufferQueuePool& operator=(const BufferQueuePool&) = delete;

    // Never refuses: an empty free list makes a new queue.
    BufferQueue* Acquire();
    // Grows or shrinks the pool to n queues, all free. Only while no queue is held.
    void SetCount(size_t n);
    // Called by a queue whose last holder let go.
    void ReturnQueue(BufferQueue* queue);

    size_t Count();
    size_t FreeCount();

  private:
    std::deque<BufferQueue*> m_free;
    std::vector<BufferQueue*> m_all;
    HostMutex m_lock;
};

class DoubleAudioBuffer {
  public:
    // Copies the block into the write slot, and swaps slots when nobody reads.
    void Write(const AudioBuffer& block);
    const AudioBuffer& BeginRead();
    void EndRead();
    int32_t ReadSlot() const { return m_readSlot; }
    int32_t WriteSlot() const { return m_writeSlot; }

  private:
    AudioBuffer m_slots[2];
    HostMutex m_lock;
    int32_t m_readSlot = -1;
    int32_t m_writeSlot = 0;
};
