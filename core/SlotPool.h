#pragma once
// Blocks of one size in chunks of 64 slots, each new block taking the lowest free slot of the lowest chunk that has
// one: blocks made one after another sit one after another in memory, so a walk over them in the order they were
// made goes forward through memory, and a freed slot is taken again before the pool grows. A chunk left empty goes
// back unless it is the pool's only empty one. A pool's first megabytes of chunks come from the heap; past them,
// chunks are cut from large-page extents (given back when none of their chunks is left), so that a walk over a big
// pool needs few address translations. Alloc and Free may be called from any thread.
//
//   constinit SlotPool g_NodePool(sizeof(Node), 8);   // word 0 of a slot holds its chunk
//   void* p = g_NodePool.Alloc();
//   g_NodePool.Free(p);
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

struct SlotPoolStats {
    int32_t chunks;  // chunks held
    int32_t inUse;   // slots holding a block
    int32_t free;    // slots of the held chunks waiting for one
    int32_t extents; // large-page extents held
};

class SlotPool {
  public:
    static constexpr size_t kLine = 64;
    static constexpr uint32_t kSlotsPerChunk = 64;

    // blockBytes: the size of a block; blockOffset: where a block starts in its slot (at least a pointer's size,
    // and a multiple of 8): a caller picks it to put a chosen byte of its blocks at the start of a cache line.
    // Slots are whole multiples of 32 bytes from a 64-byte aligned start.
    constexpr SlotPool(size_t blockBytes, size_t blockOffset)
        : slotBytes_((blockOffset + blockBytes + 31) / 32 * 32), blockOffset_(blockOffset) {}
    // The block offset that puts the byte at fieldOffset of a block at the start of a cache line.
    static constexpr size_t OffsetPlacingAtLine(size_t fieldOffset) {
        size_t offset = (kLine - fieldOffset % kLine) % kLine;
        while (offset < sizeof(void*)) offset += kLine;
        return offset;
    }
    SlotPool(const SlotPool&) = delete;
    SlotPool& operator=(const SlotPool&) = delete;

    // A block; throws std::bad_alloc when no chunk can be had.
    void* Alloc();
    // Gives a block of this pool back; null is ignored.
    void Free(void* p);
    SlotPoolStats Stats();

  private:
    struct Chunk;
    struct Extent;
    Chunk* NewChunk();
    void ReleaseChunk(Chunk* chunk);
    char* TakeExtentSpace(Extent** from);
    size_t ChunkBytes() const { return kLine + kSlotsPerChunk * slotBytes_; }
    char* SlotAt(Chunk* chunk, uint32_t i) const;

    const size_t slotBytes_;
    const size_t blockOffset_;
    std::mutex lock_;
    // The chunks by index (null where a chunk went back to the heap), grown through the memory manager.
    Chunk** chunks_ = nullptr;
    size_t chunkCount_ = 0, chunkCapacity_ = 0;
    size_t lowest_ = 0;  // no chunk below this index has a free slot
    int32_t held_ = 0, inUse_ = 0, holes_ = 0;
    int32_t emptyChunks_ = 0;
    Extent* extents_ = nullptr;  // the extents holding chunks, each linked to the next
    int32_t extentCount_ = 0;
    bool probed_ = false;
    // Free slot bytes and unused extent bytes for the memory report, read without the lock.
    std::atomic<int64_t> freeBytes_{0};
    SlotPool* nextProbed_ = nullptr;
};
