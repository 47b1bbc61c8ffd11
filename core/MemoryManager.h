// The single allocator of the player: pooled size classes for small blocks, the general heap behind a
// 32-byte header for everything else, running totals and a peak for the memory report.
#pragma once

#include <cstddef>
#include <cstdint>

// Callback of the memory report: (context, figure name, value).
using MemoryReportCallback = void (*)(void* context, const char* name, int64_t value);

class MemoryManager {
  public:
    // Size of the header in front of every heap block.
    static constexpr uint64_t kHeaderSize = 32;
    static constexpr uint32_t kCheckWord0 = 0xDEADC0DE;
    static constexpr uint32_t kCheckWord1 = 0xBAADB00B;
    // Marker of a block rounded up to an alignment: tag at -8, 0x80000000 + offset at -4.
    static constexpr uint32_t kAlignedTag = 0x1234ABCD;

    // Pointer or null; small sizes come from the pools once they are on. file and line are unused.
    static void* Alloc(uint64_t size, const char* file, int line, bool clear);
    // As Alloc, but size 0 gives null, and a failure prints the report and raises the failure message.
    static void* AllocChecked(uint64_t size, const char* file, int line, bool clear);
    static void* AllocZeroed(uint64_t size);
    static void* AllocRaw(uint64_t size);
    // A block of size bytes (sign-extended), not cleared; null for size 0; a failure prints the report and
    // raises the failure message (the string allocator and the extension service table use it).
    static void* AllocRaw32(int32_t size);
    // count x size bytes, cleared; a product of 0 (or one that overflows) gives null.
    static void* Calloc(uint64_t count, uint64_t size);
    static char* StrDup(const char* text);
    // Returns the block to its pool or to the heap; null is ignored. alreadyLocked skips the address stripe.
    static void Free(void* p, bool alreadyLocked = false);
    // A block of newSize holding the old contents, growth zero-filled. Null for newSize 0 (the block is
    // freed), on failure (the old block is kept), and for a block that the manager did not hand out.
    static void* Realloc(void* p, uint64_t newSize);
    // As Realloc, but the growth is left as it is (for a caller that fills it, or clears only what it uses).
    static void* ReallocUncleared(void* p, uint64_t newSize);
    // The failure path of the checked allocations, for a caller whose unchecked allocation or reallocation of
    // size bytes failed: the memory report and the run-time error.
    static void RaiseFailure(uint64_t size);
    // Reports "totalUsed", "free" and "peakUsage" to the callback (non-zero figures only) and, unless
    // quiet, prints them on the output console.
    static void DumpMemory(MemoryReportCallback callback, void* context, bool quiet);

    // A block of size bytes aligned to alignment (a power of two), carrying the aligned-block marker when
    // the rounded pointer differs from the allocation; Free and Realloc accept it.
    static void* AllocAligned(uint64_t size, uint64_t alignment, const char* file, int line, bool clear);

    // An extent of kOS_ExtentBytes from the system (os/kernel32/OS_Memory.h), counted in the held bytes, or null
    // when there is none; UnmapExtent gives it back (null is ignored).
    static void* MapExtent();
    static void UnmapExtent(void* extent);
    // Gives the pages of a block its caller is about to fill whole their memory in one call (os/kernel32/OS_Memory.h)
    // rather than a fault per page as the fill reaches each.
    static void Prefault(void* p, uint64_t size);

    // Switches the pools on (early start-up); never switched off.
    static void EnablePools();
    static bool PoolsEnabled();

    // True when p is a heap block of the manager (its header's check words match, directly or through the
    // aligned-block marker), tested under the global lock.
    static bool IsHeapBlock(const void* p);
    // The size the manager gave p: the class size of a pooled element, the requested size of a heap
    // block; 0 for a pointer it did not hand out.
    static uint64_t BlockSize(const void* p);

    // Figures for the memory-usage probe.
    static int64_t HeapBytesHeld();     // bytes held in heap blocks (requested sizes) and extents
    static int64_t PooledFreeBytes();   // free elements x element size over the classes and the probes
    static int64_t PeakBytes();
};

// A probe of another fixed-size pool of the system: the bytes it holds free. Added to the report's
// "free" figure (and taken off "totalUsed"). At most 8; false when the table is full.
using MemoryFreeBytesProbe = int64_t (*)();
bool MemoryManager_AddFreeBytesProbe(MemoryFreeBytesProbe probe);

// Pool figures of one size class, for tests and the report.
struct SmallBlockStats {
    uint32_t elementSize;
    uint32_t elementsPerChunk;
    uint32_t inUse;
    uint32_t free;
    uint32_t chunks;
};
// Index 0..7 over the classes 8, 16, 32, 64, 128, 256, 512 and 16384; false past the last.
bool MemoryManager_GetClassStats(int index, SmallBlockStats* out);
// Walks every class's free list and returns the number of free entries; an entry outside its class's
// chunks means the pools are corrupt, and the program is stopped at once.
int64_t MemoryManager_Verify();
