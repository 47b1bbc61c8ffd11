// The memory manager: eight pooled size classes with a sorted chunk registry, heap blocks behind a
// 32-byte header, per-thread caches in front of the small classes, running figures, the memory report
// and the allocation-failure path.
#include "core/MemoryManager.h"

#include <atomic>
#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "core/ConsoleOutput.h"
#include "os/kernel32/OS_Memory.h"
#include "os/kernel32/OS_Output.h"
#include "os/kernel32/OS_Crash.h"

namespace {

// A small lock in the role of a slim reader/writer lock taken exclusively: one atomic exchange to take,
// a release store to give back; waiters spin briefly, then yield.
class MemLock {
  public:
    constexpr MemLock() = default;
    void lock() {
        for (int spins = 0; m_taken.exchange(true, std::memory_order_acquire); ++spins) {
            while (m_taken.load(std::memory_order_relaxed)) {
                if (++spins > 64)
                    std::this_thread::yield();
            }
        }
    }
    void unlock() { m_taken.store(false, std::memory_order_release); }

  private:
    std::atomic<bool> m_taken{false};
};

class LockGuard {
  public:
    explicit LockGuard(MemLock& lock) : m_lock(lock) { m_lock.lock(); }
    ~LockGuard() { m_lock.unlock(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

  private:
    MemLock& m_lock;
};

constinit MemLock g_GlobalLock;
constinit MemLock g_RegistryLock;
constinit MemLock g_Stripes[32];

constinit std::atomic<bool> g_PoolsOn{false};
constinit std::atomic<bool> g_RegistryMade{false};

// Running figures, under the global lock.
constinit int64_t g_HeapBytesHeld = 0;
constinit int64_t g_PeakBytes = 0;

// Verify's figures.
constinit std::atomic<int64_t> g_VerifiedFreeEntries{0};
constinit std::atomic<bool> g_PoolCorrupt{false};

// Serialises frees that race on one address. Without "lock" it takes nothing.
class AddressLock {
  public:
    AddressLock(const void* p, bool lock) {
        if (lock) {
            const uintptr_t a = reinterpret_cast<uintptr_t>(p);
            m_stripe = static_cast<int>((((a >> 8) ^ a) * 7) & 31);
            g_Stripes[m_stripe].lock();
        }
    }
    ~AddressLock() {
        if (m_stripe >= 0)
            g_Stripes[m_stripe].unlock();
    }
    AddressLock(const AddressLock&) = delete;
    AddressLock& operator=(const AddressLock&) = delete;

  private:
    int m_stripe = -1;
};

// Header in front of every heap block. The Part's layout keeps the size's low 32 bits at offset 8;
// the high 32 bits sit in the otherwise unused word at offset 28, so blocks of 4 GiB and more keep
// their true size.
struct HeapHeader {
    uint64_t zero0;
    uint32_t sizeLow;
    uint32_t check0;
    uint32_t check1;
    uint32_t zero1Low;  // offset 20: the u64 zero spans 20..27
    uint32_t zero1High;
    uint32_t sizeHigh;  // offset 28
};
static_assert(sizeof(HeapHeader) == MemoryManager::kHeaderSize, "the header is 32 bytes");

HeapHeader* HeaderOf(const void* p) {
    return reinterpret_cast<HeapHeader*>(const_cast<char*>(static_cast<const char*>(p)) - MemoryManager::kHeaderSize);
}
// Reads of the words around a pointer go through memcpy: the pointer being tested may be any pointer
// (into loaded data, into the middle of an array) and need not be aligned.
uint32_t WordAt(const void* p, ptrdiff_t offset) {
    uint32_t w;
    std::memcpy(&w, static_cast<const char*>(p) + offset, 4);
    return w;
}
bool HeaderMatches(const HeapHeader* h) {
    return WordAt(h, 12) == MemoryManager::kCheckWord0 && WordAt(h, 16) == MemoryManager::kCheckWord1;
}
uint64_t HeaderSize(const HeapHeader* h) { return (static_cast<uint64_t>(WordAt(h, 28)) << 32) | WordAt(h, 8); }

// The alignment offset of a block carrying the aligned-block marker, or 0.
uint32_t AlignedOffset(const void* p) {
    const uint32_t tag = WordAt(p, -8);
    const uint32_t word = WordAt(p, -4);
    if ((word & 0x80000000u) == 0 || tag != MemoryManager::kAlignedTag)
        return 0;
    return word & 0x7FFFFFFFu;
}

class SmallBlockAllocator;

// Sorted {chunk start, chunk last byte} pairs of every pool chunk, as one sorted sequence of words.
// Changes happen under the registry lock. Lookups run on every free, so they read without taking it:
// the words are atomics read relaxed, a sequence counter (odd while a change is under way) tells a
// reader to search again, and a storage array that has been outgrown is kept rather than freed, so a
// reader still searching it never touches freed memory (the arrays grow by half each time, so all of
// them together hold at most three times the live one).
struct RegistryStorage {
    RegistryStorage* outgrown;  // the storage this one replaced, kept for late readers
    uint32_t capacity;          // pairs
    std::atomic<uint64_t> words[1];
};
struct AllocatorRegistry {
    std::atomic<RegistryStorage*> storage{nullptr};
    std::atomic<uint32_t> count{0};
    std::atomic<uint64_t> sequence{0};
};
constinit AllocatorRegistry g_Registry;

RegistryStorage* Registry_NewStorage(uint32_t capacity) {
    const size_t bytes = sizeof(RegistryStorage) + (2 * static_cast<size_t>(capacity) - 1) * sizeof(uint64_t);
    void* raw = std::malloc(bytes);
    if (raw == nullptr)
        return nullptr;
    RegistryStorage* r = static_cast<RegistryStorage*>(raw);
    r->outgrown = nullptr;
    r->capacity = capacity;
    for (uint32_t i = 0; i < 2 * capacity; ++i)
        new (&r->words[i]) std::atomic<uint64_t>(0);
    return r;
}

bool Registry_Make() {
    if (g_RegistryMade.load(std::memory_order_acquire))
        return true;
    LockGuard guard(g_RegistryLock);
    if (g_Registry.storage.load(std::memory_order_relaxed) == nullptr) {
        RegistryStorage* r = Registry_NewStorage(16);
        if (r == nullptr)
            return false;
        g_Registry.storage.store(r, std::memory_order_release);
    }
    g_RegistryMade.store(true, std::memory_order_release);
    return true;
}

bool Registry_Add(uint64_t start, uint64_t last) {
    LockGuard guard(g_RegistryLock);
    RegistryStorage* r = g_Registry.storage.load(std::memory_order_relaxed);
    const uint32_t count = g_Registry.count.load(std::memory_order_relaxed);
    if (count == r->capacity) {
        RegistryStorage* grown = Registry_NewStorage(r->capacity + r->capacity / 2);
        if (grown == nullptr)
            return false;
        for (uint32_t i = 0; i < 2 * count; ++i)
            grown->words[i].store(r->words[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        // The old storage stays allocated for readers that may still be searching it.
        grown->outgrown = r;
        g_Registry.storage.store(grown, std::memory_order_release);
        r = grown;
    }
    const uint64_t seq = g_Registry.sequence.load(std::memory_order_relaxed);
    g_Registry.sequence.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    uint32_t i = count;
    while (i > 0 && r->words[2 * (i - 1)].load(std::memory_order_relaxed) > start) {
        r->words[2 * i].store(r->words[2 * (i - 1)].load(std::memory_order_relaxed), std::memory_order_relaxed);
        r->words[2 * i + 1].store(r->words[2 * i - 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
        --i;
    }
    r->words[2 * i].store(start, std::memory_order_relaxed);
    r->words[2 * i + 1].store(last, std::memory_order_relaxed);
    g_Registry.count.store(count + 1, std::memory_order_relaxed);
    g_Registry.sequence.store(seq + 2, std::memory_order_release);
    return true;
}

// The chunk that holds p, or null: a lower-bound search of p over the words; an odd index means p lies
// in (start, last byte] of the pair before it.
void* Registry_FindChunk(const void* p) {
    if (!g_RegistryMade.load(std::memory_order_acquire))
        return nullptr;
    const uint64_t a = reinterpret_cast<uintptr_t>(p);
    for (;;) {
        const uint64_t seq = g_Registry.sequence.load(std::memory_order_acquire);
        if (seq & 1)
            continue;
        const RegistryStorage* r = g_Registry.storage.load(std::memory_order_acquire);
        uint32_t n = 2 * g_Registry.count.load(std::memory_order_relaxed);
        if (n > 2 * r->capacity)
            n = 2 * r->capacity;
        uint32_t lo = 0, hi = n;
        while (lo < hi) {
            const uint32_t mid = (lo + hi) / 2;
            if (r->words[mid].load(std::memory_order_relaxed) < a)
                lo = mid + 1;
            else
                hi = mid;
        }
        const uint64_t start = (lo & 1) ? r->words[lo - 1].load(std::memory_order_relaxed) : 0;
        std::atomic_thread_fence(std::memory_order_acquire);
        if (g_Registry.sequence.load(std::memory_order_relaxed) != seq)
            continue;
        return (lo & 1) ? reinterpret_cast<void*>(static_cast<uintptr_t>(start)) : nullptr;
    }
}

// Per-thread caches in front of the classes up to 512 bytes. A cache is a null-terminated list through
// word 0 of each element, like a class's free list, so an element moves between the program and its
// thread's cache without any lock. Batches move between a cache and its class's free list under the
// class lock; a thread's caches go back to the free lists when the thread ends. Cached elements are
// free elements in every figure.
constexpr int kCachedClasses = 7;
constexpr uint32_t kCacheLimit[kCachedClasses] = {64, 64, 64, 64, 32, 32, 16};

struct ClassCache {
    void* head;
    void* tail;                   // the last element while count > 0
    std::atomic<uint32_t> count;  // changed by the owning thread only, read by the figures
    uint32_t limit;               // 0 until the thread's caches are registered and after they are flushed
};
enum : uint8_t { kCacheNew, kCacheActive, kCacheEnded };
struct ThreadCache {
    ClassCache classes[kCachedClasses];
    ThreadCache* next;
    ThreadCache* prev;
    uint8_t state;
};
constinit thread_local ThreadCache t_cache{};
// The registered caches of live threads, for the figures. Taken alone, or inside a class lock.
constinit MemLock g_CacheListLock;
constinit ThreadCache* g_CacheList = nullptr;

// Chunks that frees on this thread found, by 128 KiB region of the address: chunks are never returned
// to the heap, so a range once found stays the chunk's for good and the registry search can be skipped.
struct ChunkHint {
    uintptr_t start;
    uintptr_t last;
    uintptr_t first;  // the chunk's first element
    uintptr_t span;   // bytes of the chunk's elements
    uintptr_t mask;   // element size - 1
    SmallBlockAllocator* owner;
    int index;        // the owner's class index
};
constexpr int kChunkHints = 16;
constinit thread_local ChunkHint t_chunkHints[kChunkHints] = {};
ChunkHint& HintFor(uintptr_t a) { return t_chunkHints[(a >> 17) & (kChunkHints - 1)]; }
// True when a lies in (start, last] of the hint (an empty hint holds no address).
bool HintHolds(const ChunkHint& h, uintptr_t a) { return a - h.start - 1 < h.last - h.start; }

void RegisterThreadCache();

void*& LinkOf(void* e) { return *static_cast<void**>(e); }

// One size class. Chunk: word 0 the next chunk, word 1 the owning class, 0x78 from byte 16 on, the
// elements from the first multiple of the element size at or above chunk + 16.
class SmallBlockAllocator {
  public:
    constexpr SmallBlockAllocator(int index, uint32_t size, uint32_t perChunk)
        : m_index(index), m_size(size), m_perChunk(perChunk) {}

    // Walks the free list and the calling thread's cache; every entry must lie inside one of the class's
    // chunks. Elements cached by other live threads are counted, not walked (their lists belong to
    // threads that may be changing them).
    virtual void Verify() {
        LockGuard guard(m_lock);
        int64_t walked = WalkChecked(m_freeHead);
        if (m_index < kCachedClasses) {
            ClassCache& mine = t_cache.classes[m_index];
            if (mine.count.load(std::memory_order_relaxed) > 0)
                walked += WalkChecked(mine.head);
            walked += CachedElsewhere(&t_cache);
        }
        g_VerifiedFreeEntries.fetch_add(walked);
    }
    virtual uint32_t ElementSize() const { return m_size; }
    // Frees p when it is an element of this class; false otherwise.
    virtual bool FreeElement(void* p, void* chunk) {
        if (!IsElementStart(p, chunk))
            return false;
        Release(p);
        return true;
    }

    uint32_t Size() const { return m_size; }
    uint32_t ElementsPerChunk() const { return m_perChunk; }
    int Index() const { return m_index; }

    // An element of the class, or null after the failure path when no chunk can be made. Called when
    // the thread's cache of the class is empty; it refills the cache with a batch.
    void* Take(bool clear) {
        ClassCache* cache = nullptr;
        if (m_index < kCachedClasses) {
            if (t_cache.state == kCacheNew)
                RegisterThreadCache();
            if (t_cache.state == kCacheActive)
                cache = &t_cache.classes[m_index];
        }
        void* e;
        {
            LockGuard guard(m_lock);
            if (m_freeHead == nullptr && !AddChunk())
                e = nullptr;
            else {
                e = m_freeHead;
                m_freeHead = LinkOf(e);
                --m_free;
                ++m_inUse;
                if (cache != nullptr && m_freeHead != nullptr) {
                    // The next elements of the list, in list order, become the cache.
                    const uint32_t batch = kCacheLimit[m_index] / 2;
                    void* first = m_freeHead;
                    void* last = first;
                    uint32_t n = 1;
                    while (n < batch && LinkOf(last) != nullptr) {
                        last = LinkOf(last);
                        ++n;
                    }
                    m_freeHead = LinkOf(last);
                    LinkOf(last) = nullptr;
                    m_free -= n;
                    m_inUse += n;
                    cache->head = first;
                    cache->tail = last;
                    cache->count.store(n, std::memory_order_relaxed);
                }
            }
        }
        if (e == nullptr) {
            RaiseFailure(ChunkBytes());
            return nullptr;
        }
        if (clear)
            std::memset(e, 0, m_size);
        return e;
    }

    bool TryCache(void* p) { return TryCacheOf(m_index, p); }
    // Pushes an element (its start already checked) on the thread's cache of class index when there
    // is room.
    static bool TryCacheOf(int index, void* p) {
        if (index >= kCachedClasses)
            return false;
        ClassCache& c = t_cache.classes[index];
        const uint32_t n = c.count.load(std::memory_order_relaxed);
        if (n >= c.limit)
            return false;
        LinkOf(p) = c.head;
        if (n == 0)
            c.tail = p;
        c.head = p;
        c.count.store(n + 1, std::memory_order_relaxed);
        return true;
    }

    // Returns an element (its start already checked) to the thread's cache, or to the free list.
    [[gnu::noinline]] void Release(void* p) {
        if (TryCache(p))
            return;
        if (m_index < kCachedClasses) {
            ClassCache& c = t_cache.classes[m_index];
            if (t_cache.state == kCacheNew) {
                RegisterThreadCache();
                Release(p);
                return;
            }
            if (t_cache.state == kCacheActive) {
                // Full: the cached elements go to the free list in one batch, p stays cached.
                {
                    LockGuard guard(m_lock);
                    TakeBack(c);
                }
                LinkOf(p) = nullptr;
                c.head = p;
                c.tail = p;
                c.count.store(1, std::memory_order_relaxed);
                return;
            }
        }
        LockGuard guard(m_lock);
        LinkOf(p) = m_freeHead;
        m_freeHead = p;
        ++m_free;
        --m_inUse;
    }

    // Under the class lock: moves every element of a cache of this class to the free list.
    void TakeBack(ClassCache& c) {
        const uint32_t n = c.count.load(std::memory_order_relaxed);
        if (n == 0)
            return;
        LinkOf(c.tail) = m_freeHead;
        m_freeHead = c.head;
        m_free += n;
        m_inUse -= n;
        c.head = nullptr;
        c.tail = nullptr;
        c.count.store(0, std::memory_order_relaxed);
    }
    void Flush(ClassCache& c) {
        LockGuard guard(m_lock);
        TakeBack(c);
    }

    uint64_t ChunkBytes() const { return 16 + static_cast<uint64_t>(m_perChunk + 2) * m_size; }
    char* FirstElement(void* chunk) const {
        const uintptr_t after = reinterpret_cast<uintptr_t>(chunk) + 16;
        return reinterpret_cast<char*>((after + m_size - 1) & ~static_cast<uintptr_t>(m_size - 1));
    }
    bool IsElementStart(const void* p, void* chunk) const {
        const char* first = FirstElement(chunk);
        const char* q = static_cast<const char*>(p);
        if (q < first || q >= first + static_cast<uint64_t>(m_perChunk) * m_size)
            return false;
        return (reinterpret_cast<uintptr_t>(q) & (m_size - 1)) == 0;  // elements are aligned to their size
    }
    bool OwnsElement(const void* p) const {
        for (void* c = m_chunks; c; c = *static_cast<void**>(c))
            if (IsElementStart(p, c))
                return true;
        return false;
    }

    void GetStats(SmallBlockStats* out) {
        LockGuard guard(m_lock);
        const int64_t cached = CachedElsewhere(nullptr);
        const int64_t inUse = static_cast<int64_t>(m_inUse) - cached;
        out->elementSize = m_size;
        out->elementsPerChunk = m_perChunk;
        out->inUse = inUse > 0 ? static_cast<uint32_t>(inUse) : 0;
        out->free = m_free + static_cast<uint32_t>(cached);
        out->chunks = m_chunkCount;
    }
    int64_t FreeBytes() {
        LockGuard guard(m_lock);
        return (static_cast<int64_t>(m_free) + CachedElsewhere(nullptr)) * m_size;
    }

    static void RaiseFailure(uint64_t size);

  private:
    // Under the class lock: the number of entries from e on, each checked to be an element of the class.
    int64_t WalkChecked(void* e) const {
        int64_t walked = 0;
        for (; e; e = LinkOf(e)) {
            if (!OwnsElement(e)) {
                g_PoolCorrupt.store(true);
                // Straight to standard error: a console line could allocate from this very class.
                OS_Output_Error("Memory pool of %u-byte blocks is corrupt: free entry %p\n", m_size, e);
                std::abort();
            }
            ++walked;
        }
        return walked;
    }
    // Under the class lock: the elements of this class held in the caches of live threads other than
    // except.
    int64_t CachedElsewhere(const ThreadCache* except) const {
        if (m_index >= kCachedClasses)
            return 0;
        int64_t n = 0;
        LockGuard guard(g_CacheListLock);
        for (const ThreadCache* t = g_CacheList; t; t = t->next)
            if (t != except)
                n += t->classes[m_index].count.load(std::memory_order_relaxed);
        return n;
    }

    // Under the class lock. The chunk comes from the unchecked allocator so that the failure path runs
    // after the class lock is released (the error report may allocate from this very class).
    bool AddChunk() {
        const uint64_t bytes = ChunkBytes();
        char* chunk = static_cast<char*>(MemoryManager::Alloc(bytes, "Platform/MemoryManager", 1232, false));
        if (chunk == nullptr)
            return false;
        MemoryManager::Prefault(chunk, bytes);
        std::memset(chunk + 16, 0x78, bytes - 16);
        // The owner is in place before the chunk can be found in the registry.
        reinterpret_cast<void**>(chunk)[0] = m_chunks;
        reinterpret_cast<void**>(chunk)[1] = this;
        if (!Registry_Add(reinterpret_cast<uintptr_t>(chunk), reinterpret_cast<uintptr_t>(chunk) + bytes - 1)) {
            MemoryManager::Free(chunk, true);
            return false;
        }
        m_chunks = chunk;
        ++m_chunkCount;
        // Each element points to the one before it; the last becomes the head.
        char* e = FirstElement(chunk);
        void* prev = m_freeHead;
        for (uint32_t i = 0; i < m_perChunk; ++i, e += m_size) {
            *reinterpret_cast<void**>(e) = prev;
            prev = e;
        }
        m_freeHead = prev;
        m_free += m_perChunk;
        return true;
    }

    MemLock m_lock;
    void* m_chunks = nullptr;
    void* m_freeHead = nullptr;
    uint32_t m_inUse = 0;  // elements off the free list, cached ones included
    uint32_t m_free = 0;   // elements on the free list
    uint32_t m_chunkCount = 0;
    int m_index;
    uint32_t m_size;
    uint32_t m_perChunk;
};

constinit SmallBlockAllocator g_Classes[8] = {
    {0, 8, 16383},   {1, 16, 16383},  {2, 32, 8191},   {3, 64, 8191},
    {4, 128, 4095},  {5, 256, 4095},  {6, 512, 4095},  {7, 16384, 15},
};

int ClassIndexFor(uint64_t size) {
    if (size <= 512)
        return size <= 8 ? 0 : static_cast<int>(std::bit_width(size - 1)) - 3;
    return size == 16384 ? 7 : -1;
}
SmallBlockAllocator* ClassFor(uint64_t size) {
    const int index = ClassIndexFor(size);
    return index < 0 ? nullptr : &g_Classes[index];
}

SmallBlockAllocator* OwnerOfChunk(void* chunk) { return static_cast<SmallBlockAllocator**>(chunk)[1]; }

// Returns the thread's cached elements to their classes when the thread ends; later frees and
// allocations of the thread (other thread-local destructors) take the free lists directly.
void FlushThreadCache() {
    t_cache.state = kCacheEnded;
    for (int i = 0; i < kCachedClasses; ++i) {
        t_cache.classes[i].limit = 0;
        g_Classes[i].Flush(t_cache.classes[i]);
    }
    LockGuard guard(g_CacheListLock);
    if (t_cache.prev != nullptr)
        t_cache.prev->next = t_cache.next;
    else
        g_CacheList = t_cache.next;
    if (t_cache.next != nullptr)
        t_cache.next->prev = t_cache.prev;
    t_cache.next = t_cache.prev = nullptr;
}

struct ThreadCacheFlusher {
    ThreadCacheFlusher() { t_cache.state = kCacheActive; }
    ~ThreadCacheFlusher() { FlushThreadCache(); }
};

void RegisterThreadCache() {
    {
        LockGuard guard(g_CacheListLock);
        t_cache.prev = nullptr;
        t_cache.next = g_CacheList;
        if (g_CacheList != nullptr)
            g_CacheList->prev = &t_cache;
        g_CacheList = &t_cache;
    }
    for (int i = 0; i < kCachedClasses; ++i)
        t_cache.classes[i].limit = kCacheLimit[i];
    // Constructed on the first pass only; its destructor runs when the thread ends.
    static thread_local ThreadCacheFlusher flusher;
    (void)flusher;
}

// The chunk that holds p, or null: the thread's last chunk first, then the registry.
void* FindChunk(const void* p) {
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    ChunkHint& hint = HintFor(a);
    if (HintHolds(hint, a))
        return reinterpret_cast<void*>(hint.start);
    void* chunk = Registry_FindChunk(p);
    if (chunk != nullptr) {
        SmallBlockAllocator* owner = OwnerOfChunk(chunk);
        hint.start = reinterpret_cast<uintptr_t>(chunk);
        hint.last = hint.start + owner->ChunkBytes() - 1;
        hint.first = reinterpret_cast<uintptr_t>(owner->FirstElement(chunk));
        hint.span = static_cast<uintptr_t>(owner->ElementsPerChunk()) * owner->Size();
        hint.mask = owner->Size() - 1;
        hint.owner = owner;
        hint.index = owner->Index();
    }
    return chunk;
}

// Probes of the system's other fixed-size pools, added to the pooled free bytes of the report.
constexpr int kMaxFreeProbes = 8;
constinit std::atomic<MemoryFreeBytesProbe> g_FreeProbes[kMaxFreeProbes] = {};

// An element from the thread's cache of the class that serves size, or null.
inline void* CacheAlloc(uint64_t size, bool clear) {
    if (size > 512 || !g_PoolsOn.load(std::memory_order_relaxed))
        return nullptr;
    const int index = ClassIndexFor(size);
    ClassCache& c = t_cache.classes[index];
    const uint32_t n = c.count.load(std::memory_order_relaxed);
    if (n == 0)
        return nullptr;
    void* e = c.head;
    c.head = LinkOf(e);
    c.count.store(n - 1, std::memory_order_relaxed);
    if (clear)
        std::memset(e, 0, g_Classes[index].Size());
    return e;
}

void* PoolAlloc(uint64_t size, bool clear) {
    if (!g_PoolsOn.load(std::memory_order_relaxed))
        return nullptr;
    const int index = ClassIndexFor(size);
    if (index < 0 || !Registry_Make())
        return nullptr;
    return g_Classes[index].Take(clear);
}

void* HeapAlloc(uint64_t size, bool clear) {
    if (size > UINT64_MAX - MemoryManager::kHeaderSize || size > SIZE_MAX - MemoryManager::kHeaderSize)
        return nullptr;
    // A cleared block comes from calloc: a large one is then mapped zero pages that take memory only as they are
    // written, so a block that is mostly left zero (a big grid holding little) costs what is stored in it.
    const size_t bytes = static_cast<size_t>(size + MemoryManager::kHeaderSize);
    void* raw = clear ? std::calloc(1, bytes) : std::malloc(bytes);
    if (raw == nullptr)
        return nullptr;
    HeapHeader* h = static_cast<HeapHeader*>(raw);
    h->zero0 = 0;
    h->sizeLow = static_cast<uint32_t>(size);
    h->check0 = MemoryManager::kCheckWord0;
    h->check1 = MemoryManager::kCheckWord1;
    h->zero1Low = 0;
    h->zero1High = 0;
    h->sizeHigh = static_cast<uint32_t>(size >> 32);
    {
        LockGuard guard(g_GlobalLock);
        g_HeapBytesHeld += static_cast<int64_t>(size);
        if (g_HeapBytesHeld > g_PeakBytes)
            g_PeakBytes = g_HeapBytesHeld;
    }
    return static_cast<char*>(raw) + MemoryManager::kHeaderSize;
}

// What a pointer is to the manager.
struct BlockInfo {
    enum Kind {
        kForeign,  // not handed out by the manager: the general heap's or anybody's
        kInChunk,  // inside a pool chunk but no element (nor an aligned block carved from one)
        kPooled,
        kHeap,
    } kind = kForeign;
    uint64_t size = 0;  // usable bytes from the pointer on
    SmallBlockAllocator* owner = nullptr;
    void* chunk = nullptr;
    void* base = nullptr;  // the element or heap block the pointer was carved from
};

// A pooled element is found through the registry; a heap block by its header's check words, directly
// or through the aligned-block marker.
// p lies in chunk: an element, an aligned block carved from one, or neither.
BlockInfo IdentifyInChunk(const void* p, void* chunk) {
    BlockInfo info;
    {
        SmallBlockAllocator* owner = OwnerOfChunk(chunk);
        const void* base = p;
        uint32_t offset = 0;
        if (!owner->IsElementStart(p, chunk)) {
            offset = AlignedOffset(p);
            base = static_cast<const char*>(p) - offset;
            if (offset == 0 || offset >= owner->ElementSize() || !owner->IsElementStart(base, chunk)) {
                info.kind = BlockInfo::kInChunk;
                return info;
            }
        }
        info.kind = BlockInfo::kPooled;
        info.size = owner->ElementSize() - offset;
        info.owner = owner;
        info.chunk = chunk;
        info.base = const_cast<void*>(base);
        return info;
    }
}

// p lies in no chunk: a heap block (directly or through the aligned-block marker) or foreign.
BlockInfo IdentifyHeap(const void* p) {
    BlockInfo info;
    if (const uint32_t offset = AlignedOffset(p)) {
        const char* base = static_cast<const char*>(p) - offset;
        const HeapHeader* real = HeaderOf(base);
        if (HeaderMatches(real) && HeaderSize(real) >= offset) {
            info.kind = BlockInfo::kHeap;
            info.size = HeaderSize(real) - offset;
            info.base = const_cast<char*>(base);
            return info;
        }
    }
    if (HeaderMatches(HeaderOf(p))) {
        info.kind = BlockInfo::kHeap;
        info.size = HeaderSize(HeaderOf(p));
        info.base = const_cast<void*>(p);
    }
    return info;
}

BlockInfo Identify(const void* p) {
    void* chunk = FindChunk(p);
    return chunk != nullptr ? IdentifyInChunk(p, chunk) : IdentifyHeap(p);
}

// Returns a heap block to the general heap; its check words are cleared so that a second free of it
// is not taken for a block of ours.
void HeapRelease(void* base) {
    HeapHeader* h = HeaderOf(base);
    {
        LockGuard guard(g_GlobalLock);
        g_HeapBytesHeld -= static_cast<int64_t>(HeaderSize(h));
    }
    h->check0 = 0;
    h->check1 = 0;
    std::free(h);
}

// A plain heap block resized with the general heap's realloc, in place where the heap can: the size
// and the running figures follow, growth is zero-filled. On failure the failure path runs and the
// old block is kept. The check words are cleared across the call so that a block the heap moved does
// not leave a header that still reads as ours.
void* HeapResize(void* p, uint64_t oldSize, uint64_t newSize, bool clear) {
    HeapHeader* h = HeaderOf(p);
    void* raw = nullptr;
    if (newSize <= UINT64_MAX - MemoryManager::kHeaderSize && newSize <= SIZE_MAX - MemoryManager::kHeaderSize) {
        h->check0 = 0;
        h->check1 = 0;
        raw = std::realloc(h, static_cast<size_t>(newSize + MemoryManager::kHeaderSize));
    }
    if (raw == nullptr) {
        h->check0 = MemoryManager::kCheckWord0;
        h->check1 = MemoryManager::kCheckWord1;
        SmallBlockAllocator::RaiseFailure(newSize);
        return nullptr;
    }
    h = static_cast<HeapHeader*>(raw);
    h->sizeLow = static_cast<uint32_t>(newSize);
    h->sizeHigh = static_cast<uint32_t>(newSize >> 32);
    h->check0 = MemoryManager::kCheckWord0;
    h->check1 = MemoryManager::kCheckWord1;
    {
        LockGuard guard(g_GlobalLock);
        g_HeapBytesHeld += static_cast<int64_t>(newSize) - static_cast<int64_t>(oldSize);
        if (g_HeapBytesHeld > g_PeakBytes)
            g_PeakBytes = g_HeapBytesHeld;
    }
    char* q = static_cast<char*>(raw) + MemoryManager::kHeaderSize;
    if (clear && newSize > oldSize)
        std::memset(q + oldSize, 0, static_cast<size_t>(newSize - oldSize));
    return q;
}

} // namespace

namespace {

// Room held back from the first allocation on and given back to the heap when an allocation first fails, so
// that the error report of that failure has memory to be made in.
constexpr size_t kFailureReserveBytes = 4u << 20;
std::atomic<void*> g_FailureReserve{nullptr};
std::atomic<bool> g_FailureReserveMade{false};

void MakeFailureReserve() {
    if (g_FailureReserveMade.exchange(true, std::memory_order_acq_rel))
        return;
    void* block = std::malloc(kFailureReserveBytes);
    // Touched, so that the room is really held and not only promised.
    if (block != nullptr)
        std::memset(block, 0, kFailureReserveBytes);
    g_FailureReserve.store(block, std::memory_order_release);
}

// Set while this thread reports an allocation failure: one that fails in turn finds memory exhausted.
thread_local bool t_RaisingFailure = false;

// Memory ran out while a failure was being reported: the message is written from a buffer of the stack and the
// process ends, allocating nothing (reporting again would fail again, without end).
[[noreturn]] void EndWithoutMemory(uint64_t size) {
    char text[128];
    std::snprintf(text, sizeof text,
                  "ERROR!!! :: Memory allocation failed: Attempting to allocate %llu bytes\n"
                  "Out of memory: the game ends.\n",
                  static_cast<unsigned long long>(size));
    OS_Crash_Write(kOS_CrashStdout, text);
    OS_Crash_Exit(1);
}

} // namespace

void SmallBlockAllocator::RaiseFailure(uint64_t size) {
    if (t_RaisingFailure)
        EndWithoutMemory(size);
    t_RaisingFailure = true;
    struct Reset {
        ~Reset() { t_RaisingFailure = false; }
    } reset;
    if (void* reserve = g_FailureReserve.exchange(nullptr, std::memory_order_acq_rel))
        std::free(reserve);
    MemoryManager::DumpMemory(nullptr, nullptr, false);
    Core_RaiseError("Memory allocation failed: Attempting to allocate %llu bytes\n", static_cast<unsigned long long>(size));
}

namespace {
[[gnu::noinline]] void* AllocSlow(uint64_t size, bool clear) {
    if (void* p = PoolAlloc(size, clear))
        return p;
    return HeapAlloc(size, clear);
}
} // namespace

void* MemoryManager::Alloc(uint64_t size, const char* /*file*/, int /*line*/, bool clear) {
    if (void* p = CacheAlloc(size, clear))
        return p;
    return AllocSlow(size, clear);
}

void* MemoryManager::AllocChecked(uint64_t size, const char* file, int line, bool clear) {
    if (size == 0)
        return nullptr;
    void* p = Alloc(size, file, line, clear);
    if (p == nullptr)
        SmallBlockAllocator::RaiseFailure(size);
    return p;
}

void* MemoryManager::AllocZeroed(uint64_t size) { return AllocChecked(size, nullptr, 0, true); }
void* MemoryManager::AllocRaw(uint64_t size) { return AllocChecked(size, nullptr, 0, false); }

void* MemoryManager::Calloc(uint64_t count, uint64_t size) {
    if (count == 0 || size == 0)
        return nullptr;
    if (count > UINT64_MAX / size) {
        // The product does not exist: report the request as the largest size.
        SmallBlockAllocator::RaiseFailure(UINT64_MAX);
        return nullptr;
    }
    return AllocChecked(count * size, nullptr, 0, true);
}

char* MemoryManager::StrDup(const char* text) {
    if (text == nullptr)
        return nullptr;
    const size_t n = std::strlen(text) + 1;
    char* copy = static_cast<char*>(AllocChecked(n, nullptr, 0, true));
    if (copy != nullptr)
        std::memcpy(copy, text, n);
    return copy;
}

namespace {
[[gnu::noinline]] void FreeSlow(void* p, bool alreadyLocked) {
    if (p == nullptr)
        return;
    // Pool elements need no stripe: the registry is read without locks, the element's checks are
    // local, and the element goes to the thread's cache or, under the class lock, to the free list.
    if (void* chunk = FindChunk(p)) {
        const BlockInfo info = IdentifyInChunk(p, chunk);
        // A pointer inside a chunk that is no element was never handed out: freeing it would corrupt
        // the pool.
        if (info.kind == BlockInfo::kPooled)
            info.owner->Release(info.base);
        return;
    }
    AddressLock stripe(p, !alreadyLocked);
    const BlockInfo info = IdentifyHeap(p);
    switch (info.kind) {
    case BlockInfo::kPooled:
        break;
    case BlockInfo::kHeap:
        HeapRelease(info.base);
        break;
    case BlockInfo::kForeign:
        std::free(p);
        break;
    case BlockInfo::kInChunk:
        // Never handed out: freeing it would corrupt the pool.
        break;
    }
}
} // namespace

void MemoryManager::Free(void* p, bool alreadyLocked) {
    // The common case first: an element of a chunk this thread has seen, with room in its cache.
    const uintptr_t a = reinterpret_cast<uintptr_t>(p);
    // The hint holds the element checks of its chunk: p must be an element start of the class.
    const ChunkHint& hint = HintFor(a);
    if (a - hint.first < hint.span && (a & hint.mask) == 0 && SmallBlockAllocator::TryCacheOf(hint.index, p))
        return;
    FreeSlow(p, alreadyLocked);
}

namespace {
void* ReallocBlock(void* p, uint64_t newSize, bool clear) {
    if (p == nullptr)
        return MemoryManager::AllocChecked(newSize, nullptr, 0, clear);
    const BlockInfo info = Identify(p);
    if (info.kind != BlockInfo::kPooled && info.kind != BlockInfo::kHeap) {
        g_DebugConsole.Output("Why are we reallocing a block that we didn't alloc?!\n");
        return nullptr;
    }
    if (newSize == info.size)
        return p;
    if (newSize == 0) {
        MemoryManager::Free(p, true);
        return nullptr;
    }
    if (info.kind == BlockInfo::kHeap && info.base == p && ClassFor(newSize) == nullptr)
        return HeapResize(p, info.size, newSize, clear);
    char* q = static_cast<char*>(MemoryManager::AllocChecked(newSize, nullptr, 0, false));
    if (q == nullptr)
        return nullptr;
    const uint64_t kept = newSize < info.size ? newSize : info.size;
    std::memcpy(q, p, static_cast<size_t>(kept));
    if (clear && newSize > kept)
        std::memset(q + kept, 0, static_cast<size_t>(newSize - kept));
    MemoryManager::Free(p, true);
    return q;
}
} // namespace

void* MemoryManager::Realloc(void* p, uint64_t newSize) { return ReallocBlock(p, newSize, true); }

void* MemoryManager::ReallocUncleared(void* p, uint64_t newSize) { return ReallocBlock(p, newSize, false); }

void MemoryManager::RaiseFailure(uint64_t size) { SmallBlockAllocator::RaiseFailure(size); }

void* MemoryManager::AllocAligned(uint64_t size, uint64_t alignment, const char* file, int line, bool clear) {
    if (alignment <= 8)
        return Alloc(size, file, line, clear);
    if ((alignment & (alignment - 1)) != 0 || alignment > 0x40000000u || size > UINT64_MAX - alignment)
        return nullptr;
    char* raw = static_cast<char*>(Alloc(size + alignment - 1, file, line, clear));
    if (raw == nullptr)
        return nullptr;
    const uintptr_t r = reinterpret_cast<uintptr_t>(raw);
    char* rounded = reinterpret_cast<char*>((r + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1));
    if (rounded != raw) {
        // Blocks are at least 8-aligned, so the offset is at least 8 and the marker fits in the slack.
        uint32_t* words = reinterpret_cast<uint32_t*>(rounded);
        words[-2] = kAlignedTag;
        words[-1] = 0x80000000u + static_cast<uint32_t>(rounded - raw);
    }
    return rounded;
}

void* MemoryManager::MapExtent() {
    void* extent = OS_Extent_Map();
    if (extent == nullptr)
        return nullptr;
    LockGuard guard(g_GlobalLock);
    g_HeapBytesHeld += static_cast<int64_t>(kOS_ExtentBytes);
    if (g_HeapBytesHeld > g_PeakBytes)
        g_PeakBytes = g_HeapBytesHeld;
    return extent;
}

void MemoryManager::UnmapExtent(void* extent) {
    if (extent == nullptr)
        return;
    OS_Extent_Unmap(extent);
    LockGuard guard(g_GlobalLock);
    g_HeapBytesHeld -= static_cast<int64_t>(kOS_ExtentBytes);
}

void MemoryManager::Prefault(void* p, uint64_t size) {
    if (p != nullptr && size <= SIZE_MAX)
        OS_Memory_Prefault(p, static_cast<size_t>(size));
}

void MemoryManager::EnablePools() {
    MakeFailureReserve();
    g_PoolsOn.store(true, std::memory_order_release);
}
bool MemoryManager::PoolsEnabled() { return g_PoolsOn.load(std::memory_order_acquire); }

bool MemoryManager::IsHeapBlock(const void* p) {
    if (p == nullptr)
        return false;
    LockGuard guard(g_GlobalLock);
    return Identify(p).kind == BlockInfo::kHeap;
}

uint64_t MemoryManager::BlockSize(const void* p) { return p ? Identify(p).size : 0; }

int64_t MemoryManager::HeapBytesHeld() {
    LockGuard guard(g_GlobalLock);
    return g_HeapBytesHeld;
}

int64_t MemoryManager::PooledFreeBytes() {
    int64_t total = 0;
    for (SmallBlockAllocator& c : g_Classes)
        total += c.FreeBytes();
    for (auto& probe : g_FreeProbes)
        if (MemoryFreeBytesProbe fn = probe.load())
            total += fn();
    return total;
}

int64_t MemoryManager::PeakBytes() {
    LockGuard guard(g_GlobalLock);
    return g_PeakBytes;
}

void MemoryManager::DumpMemory(MemoryReportCallback callback, void* context, bool quiet) {
    // The pooled free bytes are gathered first: the class locks come before the global lock.
    const int64_t pooledFree = PooledFreeBytes();
    int64_t used, peak;
    {
        LockGuard guard(g_GlobalLock);
        used = g_HeapBytesHeld - pooledFree;
        if (used > g_PeakBytes)
            g_PeakBytes = used;
        peak = g_PeakBytes;
    }
    const struct {
        const char* name;
        const char* text;
        int64_t value;
    } figures[3] = {
        {"totalUsed", "Total memory used = %lld (0x%08llx) bytes %.2fMB\n", used},
        {"free", "Free memory = %lld (0x%08llx) bytes %.2fMB\n", pooledFree},
        {"peakUsage", "Peak memory used = %lld (0x%08llx) bytes %.2fMB\n", peak},
    };
    for (const auto& f : figures)
        if (callback != nullptr && f.value != 0)
            callback(context, f.name, f.value);
    if (quiet)
        return;
    for (const auto& f : figures)
        if (f.value != 0)
            g_OutputConsole.Output(f.text, static_cast<long long>(f.value), static_cast<unsigned long long>(f.value),
                                   static_cast<double>(static_cast<float>(f.value) / 1048576.0f));
}

bool MemoryManager_AddFreeBytesProbe(MemoryFreeBytesProbe probe) {
    for (auto& slot : g_FreeProbes) {
        MemoryFreeBytesProbe expected = nullptr;
        if (slot.compare_exchange_strong(expected, probe))
            return true;
    }
    return false;
}

bool MemoryManager_GetClassStats(int index, SmallBlockStats* out) {
    if (index < 0 || index >= 8 || out == nullptr)
        return false;
    g_Classes[index].GetStats(out);
    return true;
}

int64_t MemoryManager_Verify() {
    g_VerifiedFreeEntries.store(0);
    for (SmallBlockAllocator& c : g_Classes)
        c.Verify();
    return g_VerifiedFreeEntries.load();
}

// Every allocation of the program goes through the manager. Objects need at most 16-byte alignment
// from plain new; pooled elements are aligned to their class size and heap blocks to 16.
namespace {
void* NewBlock(std::size_t size) {
    void* p = MemoryManager::Alloc(size ? size : 1, nullptr, 0, false);
    if (p == nullptr) {
        SmallBlockAllocator::RaiseFailure(size);
        throw std::bad_alloc();
    }
    return p;
}
void* NewAligned(std::size_t size, std::align_val_t align) {
    void* p = MemoryManager::AllocAligned(size ? size : 1, static_cast<uint64_t>(align), nullptr, 0, false);
    if (p == nullptr) {
        SmallBlockAllocator::RaiseFailure(size);
        throw std::bad_alloc();
    }
    return p;
}
} // namespace

void* operator new(std::size_t size) { return NewBlock(size); }
void* operator new[](std::size_t size) { return NewBlock(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return MemoryManager::Alloc(size ? size : 1, nullptr, 0, false);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return MemoryManager::Alloc(size ? size : 1, nullptr, 0, false);
}
void* operator new(std::size_t size, std::align_val_t align) { return NewAligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return NewAligned(size, align); }
void operator delete(void* p) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p) noexcept { MemoryManager::Free(p, false); }
void operator delete(void* p, std::size_t) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p, std::size_t) noexcept { MemoryManager::Free(p, false); }
void operator delete(void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { MemoryManager::Free(p, false); }
void operator delete(void* p, std::align_val_t) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p, std::align_val_t) noexcept { MemoryManager::Free(p, false); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(p, false); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { MemoryManager::Free(p, false); }
