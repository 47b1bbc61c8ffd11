// The value-stack pool and stack growth.
#include <atomic>
#include <cstring>
#include <mutex>

#include "core/MemoryManager.h"
#include "script/vm/VM.h"

namespace {

constexpr uint64_t kChunkSize = 1081360;  // 16-byte header, then 33 blocks' worth of bytes
constexpr int kBlocksPerChunk = 31;

struct StackChunk {
    StackChunk* next;
    uint64_t reserved;
};

struct VMStackPool {
    std::mutex lock;
    StackChunk* chunks = nullptr;
    uint8_t* freeList = nullptr;  // each free block's first 8 bytes link to the next
    int64_t inUse = 0;
    // Changed under the lock; read without it by the memory report, which may run while the lock is held (a chunk
    // whose allocation fails reports the figures).
    std::atomic<int64_t> freeCount{0};
};

VMStackPool& Pool()
{
    static VMStackPool pool;
    return pool;
}

// Under the pool's lock.
void AddFree(VMStackPool& p, int64_t n)
{
    p.freeCount.store(p.freeCount.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
}

bool InChunk(const StackChunk* c, const uint8_t* block)
{
    const uint8_t* start = reinterpret_cast<const uint8_t*>(c) + sizeof(StackChunk);
    const uint8_t* end = reinterpret_cast<const uint8_t*>(c) + kChunkSize;
    return block >= start && block + kVMStackSize <= end;
}

void AddChunk(VMStackPool& p)
{
    // The free blocks count as free memory in the memory report, not as memory in use.
    static const bool probed = MemoryManager_AddFreeBytesProbe(
        [] { return Pool().freeCount.load(std::memory_order_relaxed) * int64_t(kVMStackSize); });
    (void)probed;
    uint8_t* mem = static_cast<uint8_t*>(MemoryManager::AllocChecked(kChunkSize, __FILE__, __LINE__, false));
    memset(mem, 0x78, kChunkSize);
    StackChunk* c = reinterpret_cast<StackChunk*>(mem);
    c->next = p.chunks;
    p.chunks = c;
    uintptr_t first = (reinterpret_cast<uintptr_t>(mem) + sizeof(StackChunk) + kVMStackSize - 1) & ~(uintptr_t)(kVMStackSize - 1);
    for (int i = kBlocksPerChunk - 1; i >= 0; i--) {
        uint8_t* block = reinterpret_cast<uint8_t*>(first + (uintptr_t)i * kVMStackSize);
        memcpy(block, &p.freeList, sizeof(uint8_t*));
        p.freeList = block;
        AddFree(p, 1);
    }
}

constexpr uint64_t kVMStackMaxSize = 0x7fff0000ull;

// Moves the frame's stack into a block at least `bytes` larger; positions kept as distances from the top stay
// valid. The block at least doubles, so that deep recursion copies each byte a bounded number of times (growing
// by a fixed step would copy the whole stack at every step: quadratic time in the depth).
uint8_t* GrowBy(uint8_t* sp, VMFrame* f, uint64_t bytes)
{
    uint64_t newSize = (uint64_t)f->stackSize + bytes;
    if (newSize > kVMStackMaxSize) {
        VM_Error(f, "Stack overflow: the value stack cannot grow to %llu bytes", (unsigned long long)newSize);
        return sp;
    }
    if (bytes < f->stackSize && (uint64_t)f->stackSize * 2 <= kVMStackMaxSize) {
        bytes = f->stackSize;
        newSize = (uint64_t)f->stackSize * 2;
    }
    uint8_t* old = f->stack;
    uint8_t* block = static_cast<uint8_t*>(MemoryManager::AllocChecked(newSize, __FILE__, __LINE__, false));
    memcpy(block + bytes, old, f->stackSize);
    ptrdiff_t delta = (block + bytes) - old;
    uint8_t* oldEnd = old + f->stackSize;
    auto inOld = [&](const void* p) { return (const uint8_t*)p >= old && (const uint8_t*)p <= oldEnd; };
    if (f->callRecord && inOld(f->callRecord))
        f->callRecord = reinterpret_cast<VMCallRecord*>(reinterpret_cast<uint8_t*>(f->callRecord) + delta);
    if (g_VMArgs && inOld(g_VMArgs)) g_VMArgs = reinterpret_cast<RValue*>(reinterpret_cast<uint8_t*>(g_VMArgs) + delta);
    VMFrame_SetStack(f, block, (uint32_t)newSize);
    if (!VMStack_Release(old)) MemoryManager::Free(old);
    return sp + delta;
}

} // namespace

uint8_t* VMStack_Acquire()
{
    VMStackPool& p = Pool();
    std::lock_guard<std::mutex> g(p.lock);
    if (!p.freeList) AddChunk(p);
    uint8_t* block = p.freeList;
    memcpy(&p.freeList, block, sizeof(uint8_t*));
    AddFree(p, -1);
    p.inUse++;
    return block;
}

bool VMStack_Release(uint8_t* block)
{
    if (!block) return false;
    VMStackPool& p = Pool();
    std::lock_guard<std::mutex> g(p.lock);
    if (((uintptr_t)block & (kVMStackSize - 1)) != 0) return false;
    for (StackChunk* c = p.chunks; c; c = c->next) {
        if (!InChunk(c, block)) continue;
        memcpy(block, &p.freeList, sizeof(uint8_t*));
        p.freeList = block;
        AddFree(p, 1);
        p.inUse--;
        return true;
    }
    return false;
}

void VMStack_Counts(int64_t* inUse, int64_t* freeCount)
{
    VMStackPool& p = Pool();
    std::lock_guard<std::mutex> g(p.lock);
    *inUse = p.inUse;
    *freeCount = p.freeCount.load(std::memory_order_relaxed);
}

int64_t VMStack_Verify()
{
    VMStackPool& p = Pool();
    std::lock_guard<std::mutex> g(p.lock);
    int64_t n = 0;
    for (uint8_t* b = p.freeList; b; n++) {
        bool found = false;
        for (StackChunk* c = p.chunks; c && !found; c = c->next) found = InChunk(c, b);
        if (!found || n > p.freeCount.load(std::memory_order_relaxed)) return -1;
        memcpy(&b, b, sizeof(uint8_t*));
    }
    return n;
}

uint8_t* VM_GrowStack(uint8_t* sp, VMFrame* frame, uint32_t bytes)
{
    if (sp >= frame->stack + kVMStackMargin) return sp;
    return GrowBy(sp, frame, bytes);
}

uint8_t* VM_EnsureStack(uint8_t* sp, VMFrame* frame, uint64_t bytes)
{
    if ((uint64_t)(sp - frame->stack) >= bytes + kVMStackMargin) return sp;
    uint64_t grow = (bytes + kVMStackMargin + kVMStackGrowth - 1) / kVMStackGrowth * kVMStackGrowth;
    return GrowBy(sp, frame, grow);
}
