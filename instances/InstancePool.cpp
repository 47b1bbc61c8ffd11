#include "instances/InstancePool.h"

#include <atomic>
#include <bit>
#include <mutex>
#include <new>
#include <vector>

#include "core/MemoryManager.h"
#include "instances/CInstance.h"
#include "instances/CObject.h"

namespace {

constexpr size_t kLine = 64;
constexpr uint32_t kSlotsPerChunk = 64;
constexpr uint64_t kAllFree = ~uint64_t{0};
static_assert(kSlotsPerChunk == 64, "a chunk's free slots are the bits of one word");

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kKindOffset = offsetof(CInstance, objectKind);
#pragma GCC diagnostic pop
// Where the instance starts in its slot: its object kind at the start of a cache line, and room in front of it
// for the slot's chunk pointer.
constexpr size_t kInstanceOffset = [] {
    size_t offset = (kLine - kKindOffset % kLine) % kLine;
    while (offset < sizeof(void*)) offset += kLine;
    return offset;
}();
constexpr size_t kSlotBytes = (kInstanceOffset + sizeof(CInstance) + kLine - 1) / kLine * kLine;
static_assert(alignof(CInstance) <= alignof(void*) && kInstanceOffset % alignof(CInstance) == 0,
              "an instance is aligned in its slot");
static_assert(kKindOffset + kInstanceWalkBytes <= sizeof(CInstance), "the walked bytes lie inside the instance");

// A chunk: its header line, then its slots; word 0 of a slot points back at the chunk.
struct Chunk {
    uint64_t freeMask;  // bit i set: slot i is free
    size_t index;       // the chunk's entry in the pool's table
};
constexpr size_t kChunkHeader = kLine;
static_assert(sizeof(Chunk) <= kChunkHeader, "the chunk header fits its line");
constexpr size_t kChunkBytes = kChunkHeader + kSlotsPerChunk * kSlotBytes;

char* SlotAt(Chunk* chunk, uint32_t i) { return reinterpret_cast<char*>(chunk) + kChunkHeader + i * kSlotBytes; }

struct Pool {
    // Taken by the main thread's allocations and frees and by the collector's free thread.
    std::mutex lock;
    std::vector<Chunk*> chunks;  // by index; null where a chunk was given back
    size_t lowest = 0;           // no chunk below this index has a free slot
    int32_t held = 0, inUse = 0, holes = 0;
    int32_t emptyChunks = 0;     // held chunks with no instance; one is kept for the next instance
};

// Never destroyed: instances are deleted at exit after static destructors may have run.
Pool& ThePool() {
    static Pool* pool = new Pool();
    return *pool;
}

// Free slot bytes for the memory report, read without the lock.
std::atomic<int64_t> s_freeSlots{0};
int64_t FreeSlotBytes() { return s_freeSlots.load(std::memory_order_relaxed) * static_cast<int64_t>(kSlotBytes); }

Chunk* NewChunk(Pool& pool) {
    static const bool probed = MemoryManager_AddFreeBytesProbe(FreeSlotBytes);
    (void)probed;
    auto* chunk = static_cast<Chunk*>(::operator new(kChunkBytes, std::align_val_t{kLine}));
    chunk->freeMask = kAllFree;
    for (uint32_t i = 0; i < kSlotsPerChunk; ++i) *reinterpret_cast<Chunk**>(SlotAt(chunk, i)) = chunk;
    size_t index = pool.chunks.size();
    if (pool.holes > 0) {
        for (index = 0; pool.chunks[index] != nullptr; ++index) {}
        pool.chunks[index] = chunk;
        --pool.holes;
    } else {
        try {
            pool.chunks.push_back(chunk);
        } catch (...) {
            ::operator delete(chunk, std::align_val_t{kLine});
            throw;
        }
    }
    chunk->index = index;
    if (index < pool.lowest) pool.lowest = index;
    ++pool.held;
    ++pool.emptyChunks;
    s_freeSlots.fetch_add(kSlotsPerChunk, std::memory_order_relaxed);
    return chunk;
}

}  // namespace

void* InstancePool_Alloc() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    while (pool.lowest < pool.chunks.size() &&
           !(pool.chunks[pool.lowest] && pool.chunks[pool.lowest]->freeMask != 0))
        ++pool.lowest;
    Chunk* chunk = pool.lowest < pool.chunks.size() ? pool.chunks[pool.lowest] : NewChunk(pool);
    if (chunk->freeMask == kAllFree) --pool.emptyChunks;
    const auto i = static_cast<uint32_t>(std::countr_zero(chunk->freeMask));
    chunk->freeMask &= chunk->freeMask - 1;
    ++pool.inUse;
    s_freeSlots.fetch_sub(1, std::memory_order_relaxed);
    return SlotAt(chunk, i) + kInstanceOffset;
}

void InstancePool_Free(void* p) {
    if (p == nullptr) return;
    char* slot = static_cast<char*>(p) - kInstanceOffset;
    Chunk* chunk = *reinterpret_cast<Chunk**>(slot);
    const auto i = static_cast<uint32_t>((slot - SlotAt(chunk, 0)) / kSlotBytes);
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    chunk->freeMask |= uint64_t{1} << i;
    --pool.inUse;
    s_freeSlots.fetch_add(1, std::memory_order_relaxed);
    if (chunk->index < pool.lowest) pool.lowest = chunk->index;
    if (chunk->freeMask != kAllFree) return;
    // A chunk left empty goes back to the heap unless it is the only empty one.
    if (++pool.emptyChunks == 1) return;
    --pool.emptyChunks;
    pool.chunks[chunk->index] = nullptr;
    ++pool.holes;
    --pool.held;
    s_freeSlots.fetch_sub(kSlotsPerChunk, std::memory_order_relaxed);
    ::operator delete(chunk, std::align_val_t{kLine});
}

InstancePoolStats InstancePool_Stats() {
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> guard(pool.lock);
    return {pool.held, pool.inUse, pool.held * static_cast<int32_t>(kSlotsPerChunk) - pool.inUse};
}
