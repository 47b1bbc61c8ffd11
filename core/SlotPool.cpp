#include "core/SlotPool.h"

#include <bit>
#include <new>
#include <type_traits>

#include "core/MemoryManager.h"
#include "os/kernel32/OS_Memory.h"

static_assert(std::is_trivially_destructible_v<std::mutex> && std::is_trivially_destructible_v<std::atomic<int64_t>>,
              "a pool outlives the static destructors, as blocks are freed at exit after them");

namespace {

constexpr uint64_t kAllFree = ~uint64_t{0};
static_assert(SlotPool::kSlotsPerChunk == 64, "a chunk's free slots are the bits of one word");

// The pools in the memory report: their free slot bytes count as free memory.
std::atomic<SlotPool*> s_probed{nullptr};

}  // namespace

// A chunk: its header line, then its slots; word 0 of a slot points back at the chunk.
struct SlotPool::Chunk {
    uint64_t freeMask;  // bit i set: slot i is free
    size_t index;       // the chunk's entry in the pool's table
    Extent* extent;     // the extent the chunk was cut from, or null for a chunk of the heap
};

// An extent: its header line, then room for chunks, cut from the front and given back to a list of spaces.
struct SlotPool::Extent {
    Extent* next;
    char* freeSpace;  // spaces of chunks given back, each linked through its first word
    uint32_t carved;  // chunk spaces cut from the front
    uint32_t held;    // chunks of the pool in the extent
};

namespace {

// Chunks come from extents once the pool holds this many bytes of them: a small game's pools stay on the heap's
// pages, and an extent is only mapped for a pool that fills it.
constexpr size_t kHeapChunkBytes = kOS_ExtentBytes;
// A pool whose chunks would fill fewer spaces of an extent than this keeps to the heap.
constexpr size_t kMinSpacesPerExtent = 8;

}  // namespace

// A chunk's space in an extent with room (mapping a new one when none has), or null when the pool keeps to the
// heap; from is set to the extent.
char* SlotPool::TakeExtentSpace(Extent** from) {
    const size_t chunkBytes = ChunkBytes();
    const size_t spaces = (kOS_ExtentBytes - kLine) / chunkBytes;
    if (spaces < kMinSpacesPerExtent || static_cast<size_t>(held_) * chunkBytes < kHeapChunkBytes) return nullptr;
    Extent* extent = extents_;
    while (extent && extent->freeSpace == nullptr && extent->carved == spaces) extent = extent->next;
    if (extent == nullptr) {
        extent = static_cast<Extent*>(MemoryManager::MapExtent());
        if (extent == nullptr) return nullptr;
        static_assert(sizeof(Extent) <= kLine, "the extent header fits its line");
        *extent = Extent{extents_, nullptr, 0, 0};
        extents_ = extent;
        ++extentCount_;
        freeBytes_.fetch_add(static_cast<int64_t>(kOS_ExtentBytes), std::memory_order_relaxed);
    }
    char* space = extent->freeSpace;
    if (space != nullptr)
        extent->freeSpace = *reinterpret_cast<char**>(space);
    else
        space = reinterpret_cast<char*>(extent) + kLine + extent->carved++ * chunkBytes;
    ++extent->held;
    freeBytes_.fetch_sub(static_cast<int64_t>(chunkBytes), std::memory_order_relaxed);
    *from = extent;
    return space;
}

// Gives an emptied chunk's memory back: to the heap, or to its extent, which goes back when it holds no chunk.
void SlotPool::ReleaseChunk(Chunk* chunk) {
    Extent* extent = chunk->extent;
    if (extent == nullptr) {
        ::operator delete(chunk, std::align_val_t{kLine});
        return;
    }
    char* space = reinterpret_cast<char*>(chunk);
    *reinterpret_cast<char**>(space) = extent->freeSpace;
    extent->freeSpace = space;
    freeBytes_.fetch_add(static_cast<int64_t>(ChunkBytes()), std::memory_order_relaxed);
    if (--extent->held != 0) return;
    Extent** link = &extents_;
    while (*link != extent) link = &(*link)->next;
    *link = extent->next;
    --extentCount_;
    freeBytes_.fetch_sub(static_cast<int64_t>(kOS_ExtentBytes), std::memory_order_relaxed);
    MemoryManager::UnmapExtent(extent);
}

char* SlotPool::SlotAt(Chunk* chunk, uint32_t i) const {
    return reinterpret_cast<char*>(chunk) + kLine + i * slotBytes_;
}

SlotPool::Chunk* SlotPool::NewChunk() {
    static_assert(sizeof(Chunk) <= kLine, "the chunk header fits its line");
    if (!probed_) {
        probed_ = true;
        nextProbed_ = s_probed.load();
        while (!s_probed.compare_exchange_weak(nextProbed_, this)) {}
        static const bool added = MemoryManager_AddFreeBytesProbe([] {
            int64_t bytes = 0;
            for (SlotPool* p = s_probed.load(); p; p = p->nextProbed_) bytes += p->freeBytes_.load();
            return bytes;
        });
        (void)added;
    }
    if (holes_ == 0 && chunkCount_ == chunkCapacity_) {
        const size_t capacity = chunkCapacity_ ? chunkCapacity_ * 2 : 16;
        auto* grown = static_cast<Chunk**>(::operator new(capacity * sizeof(Chunk*)));
        for (size_t k = 0; k < chunkCount_; ++k) grown[k] = chunks_[k];
        ::operator delete(chunks_);
        chunks_ = grown;
        chunkCapacity_ = capacity;
    }
    Extent* extent = nullptr;
    char* space = TakeExtentSpace(&extent);
    auto* chunk = reinterpret_cast<Chunk*>(space ? space : ::operator new(ChunkBytes(), std::align_val_t{kLine}));
    chunk->freeMask = kAllFree;
    chunk->extent = extent;
    for (uint32_t i = 0; i < kSlotsPerChunk; ++i) *reinterpret_cast<Chunk**>(SlotAt(chunk, i)) = chunk;
    size_t index = chunkCount_;
    if (holes_ > 0) {
        for (index = 0; chunks_[index] != nullptr; ++index) {}
        --holes_;
    } else {
        ++chunkCount_;
    }
    chunks_[index] = chunk;
    chunk->index = index;
    if (index < lowest_) lowest_ = index;
    ++held_;
    ++emptyChunks_;
    freeBytes_.fetch_add(static_cast<int64_t>(kSlotsPerChunk * slotBytes_), std::memory_order_relaxed);
    return chunk;
}

void* SlotPool::Alloc() {
    std::lock_guard<std::mutex> guard(lock_);
    while (lowest_ < chunkCount_ && !(chunks_[lowest_] && chunks_[lowest_]->freeMask != 0)) ++lowest_;
    Chunk* chunk = lowest_ < chunkCount_ ? chunks_[lowest_] : NewChunk();
    if (chunk->freeMask == kAllFree) --emptyChunks_;
    const auto i = static_cast<uint32_t>(std::countr_zero(chunk->freeMask));
    chunk->freeMask &= chunk->freeMask - 1;
    ++inUse_;
    freeBytes_.fetch_sub(static_cast<int64_t>(slotBytes_), std::memory_order_relaxed);
    return SlotAt(chunk, i) + blockOffset_;
}

void SlotPool::Free(void* p) {
    if (p == nullptr) return;
    char* slot = static_cast<char*>(p) - blockOffset_;
    Chunk* chunk = *reinterpret_cast<Chunk**>(slot);
    const auto i = static_cast<uint32_t>(static_cast<size_t>(slot - SlotAt(chunk, 0)) / slotBytes_);
    std::lock_guard<std::mutex> guard(lock_);
    chunk->freeMask |= uint64_t{1} << i;
    --inUse_;
    freeBytes_.fetch_add(static_cast<int64_t>(slotBytes_), std::memory_order_relaxed);
    if (chunk->index < lowest_) lowest_ = chunk->index;
    if (chunk->freeMask != kAllFree || ++emptyChunks_ == 1) return;
    --emptyChunks_;
    chunks_[chunk->index] = nullptr;
    ++holes_;
    --held_;
    freeBytes_.fetch_sub(static_cast<int64_t>(kSlotsPerChunk * slotBytes_), std::memory_order_relaxed);
    ReleaseChunk(chunk);
}

SlotPoolStats SlotPool::Stats() {
    std::lock_guard<std::mutex> guard(lock_);
    return {held_, inUse_, held_ * static_cast<int32_t>(kSlotsPerChunk) - inUse_, extentCount_};
}
