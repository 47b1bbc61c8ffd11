/*
 * Tests the pooled allocator through its public calls and its statistics. Requests go to one of
 * eight element sizes or to the heap, and the tests follow blocks through allocation, reallocation
 * and freeing, then compare contents and byte counts. The manager's state belongs to the whole
 * process and operator new draws on it too, so tests compare figures before and after rather than
 * expect absolute values. Where a failed check could disturb the figures by allocating its
 * message, they are read first and checked later. The last tests cover threads and repeated
 * growth.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "script/Error.h"

namespace {

class MemoryManagerTest : public ::testing::Test {
  protected:
    // Runs before each test on the same process-wide manager, so pools keep the chunks and free
    // elements that earlier tests left.
    void SetUp() override { MemoryManager::EnablePools(); }
};

// The index runs from 0 to 7, one per element size. A refused index fails the test but still
// returns zeroed figures, so callers need no check of their own.
SmallBlockStats StatsOf(int index) {
    SmallBlockStats s{};
    EXPECT_TRUE(MemoryManager_GetClassStats(index, &s));
    return s;
}

// Finds a class by its exact element size, not by a request size: 64 is found, 40 gives -1.
int ClassIndexOf(uint32_t elementSize) {
    for (int i = 0; i < 8; ++i)
        if (StatsOf(i).elementSize == elementSize)
            return i;
    return -1;
}

// Heap bytes held outside the pools' chunks (chunks are heap blocks that are never returned).
int64_t NonChunkHeapBytes() {
    int64_t chunkBytes = 0;
    for (int i = 0; i < 8; ++i) {
        const SmallBlockStats s = StatsOf(i);
        // A chunk takes 16 bytes plus room for two elements more than it hands out. With 15
        // elements of 16384 bytes that is 16 + 17 * 16384 = 278544. Subtracting it keeps the
        // result steady when a pooled allocation happens to add a chunk, so a difference shows
        // heap blocks alone. The casts keep the products in 64 bits.
        chunkBytes += static_cast<int64_t>(s.chunks) * (16 + static_cast<int64_t>(s.elementsPerChunk + 2) * s.elementSize);
    }
    return MemoryManager::HeapBytesHeld() - chunkBytes;
}

// The hook receives a line and no context pointer, so captured lines have to go to a variable at
// file level.
std::vector<std::string> g_lines;
void CaptureLine(const char* line) { g_lines.emplace_back(line); }

// Captures console lines for as long as it lives. Captures must not overlap: they share g_lines,
// and the destructor sets the hook to null instead of restoring an earlier one.
struct ConsoleCapture {
    ConsoleCapture() {
        g_lines.clear();
        Console_SetOutputHook(CaptureLine);
    }
    ~ConsoleCapture() { Console_SetOutputHook(nullptr); }
    // Looks inside one captured line at a time, so text split over two lines is not found.
    bool Saw(const std::string& text) const {
        for (const auto& l : g_lines)
            if (l.find(text) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(MemoryManagerTest, SizeClassesAndHeapBlocks) {
    struct Case {
        uint64_t request;
        uint64_t blockSize;
        bool heap;
    };
    // Requests up to 512 bytes round up to a power of two, with 8 as the smallest. Above that,
    // exactly 16384 is pooled while its neighbours 16383 and 16385 go to the heap, where the block
    // size equals the request.
    const Case cases[] = {
        {1, 8, false},          {8, 8, false},          {9, 16, false},         {17, 32, false},
        {64, 64, false},        {65, 128, false},       {129, 256, false},      {256, 256, false},
        {257, 512, false},      {512, 512, false},      {513, 513, true},       {16383, 16383, true},
        {16384, 16384, false},  {16385, 16385, true},   {100000, 100000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const int64_t heldBefore = NonChunkHeapBytes();
        void* p = MemoryManager::Alloc(c.request, __FILE__, __LINE__, false);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(MemoryManager::BlockSize(p), c.blockSize);
        EXPECT_EQ(MemoryManager::IsHeapBlock(p), c.heap);
        if (!c.heap) {
            // Pooled elements are aligned to their own size.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.blockSize, 0u);
        } else {
            // The heap figure counts requested bytes without bookkeeping overhead: a request of
            // 513 raises it by exactly 513.
            EXPECT_EQ(NonChunkHeapBytes() - heldBefore, static_cast<int64_t>(c.request));
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
        }
        std::memset(p, 0xAB, c.request);
        MemoryManager::Free(p);
        if (c.heap) {
            EXPECT_EQ(NonChunkHeapBytes(), heldBefore);
        }
    }
}

TEST_F(MemoryManagerTest, ZeroSizes) {
    // Alloc turns a zero size into the smallest element, which must be freed like any other block.
    // The other entry points below answer null instead, and Calloc does so when either factor is
    // zero.
    void* p = MemoryManager::Alloc(0, nullptr, 0, false);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(MemoryManager::BlockSize(p), 8u);
    EXPECT_FALSE(MemoryManager::IsHeapBlock(p));
    MemoryManager::Free(p);
    EXPECT_EQ(MemoryManager::AllocChecked(0, nullptr, 0, true), nullptr);
    EXPECT_EQ(MemoryManager::AllocZeroed(0), nullptr);
    EXPECT_EQ(MemoryManager::AllocRaw(0), nullptr);
    EXPECT_EQ(MemoryManager::Calloc(0, 16), nullptr);
    EXPECT_EQ(MemoryManager::Calloc(16, 0), nullptr);
    MemoryManager::Free(nullptr);  // ignored
}

TEST_F(MemoryManagerTest, FreedElementIsReusedFirst) {
    const int cls = ClassIndexOf(64);
    // Requests of 40 and 33 both exceed 32 and so share the 64-byte class. The element freed last
    // is handed out first, which is why q must equal p.
    void* p = MemoryManager::Alloc(40, nullptr, 0, false);
    const SmallBlockStats before = StatsOf(cls);
    MemoryManager::Free(p);
    const SmallBlockStats after = StatsOf(cls);
    EXPECT_EQ(after.free, before.free + 1);
    EXPECT_EQ(after.inUse, before.inUse - 1);
    void* q = MemoryManager::Alloc(33, nullptr, 0, false);
    EXPECT_EQ(q, p);
    MemoryManager::Free(q);
}

TEST_F(MemoryManagerTest, ClearZeroesTheWholeElement) {
    void* p = MemoryManager::Alloc(100, nullptr, 0, false);
    // Dirties the whole 128-byte element, 28 bytes past the request but inside the block. The
    // later request for 70 bytes has to clear all 128, or stale 0xCD would remain beyond byte 69.
    std::memset(p, 0xCD, 128);
    MemoryManager::Free(p);
    unsigned char* q = static_cast<unsigned char*>(MemoryManager::Alloc(70, nullptr, 0, true));
    // The zero check means something only on the element that was dirtied, so the test stops if
    // another one comes back.
    ASSERT_EQ(static_cast<void*>(q), p);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(q[i], 0) << i;
    MemoryManager::Free(q);
}

TEST_F(MemoryManagerTest, FreshChunkIsFilledAndHandedOutFromItsEnd) {
    const int cls = ClassIndexOf(16384);
    std::vector<void*> held;
    // Reserved before draining because vector growth also allocates through the manager. The 8000
    // bytes for 1000 pointers are a heap block and take nothing from the drained class.
    held.reserve(1000);
    // Drain the class so that the next allocation makes a chunk.
    while (StatsOf(cls).free > 0)
        held.push_back(MemoryManager::Alloc(16384, nullptr, 0, false));
    const uint32_t chunks = StatsOf(cls).chunks;
    unsigned char* first = static_cast<unsigned char*>(MemoryManager::Alloc(16384, nullptr, 0, false));
    unsigned char* second = static_cast<unsigned char*>(MemoryManager::Alloc(16384, nullptr, 0, false));
    EXPECT_EQ(StatsOf(cls).chunks, chunks + 1);
    // The class was empty, so its free elements all come from the new chunk: 15 per chunk less the
    // two just taken.
    EXPECT_EQ(StatsOf(cls).free, 13u);
    // Elements come from the chunk's end downward.
    EXPECT_EQ(second + 16384, first);
    // Beyond the last element lie at least 16,384 bytes that no element covers.
    for (int i = 0; i < 16384; ++i)
        ASSERT_EQ(first[16384 + i], 0x78) << i;
    // An element not yet handed out: its link word, then the fill.
    for (int i = 8; i < 16384; ++i)
        ASSERT_EQ(second[-16384 + i], 0x78) << i;
    // Give back the two new elements and then the drained ones. Verify returns the number of free
    // entries it walked, so the result must be above zero here.
    MemoryManager::Free(first);
    MemoryManager::Free(second);
    for (void* p : held)
        MemoryManager::Free(p);
    EXPECT_GT(MemoryManager_Verify(), 0);
}

// A free-list entry outside every chunk of its class means the pools are corrupt: Verify stops the
// program at once.
TEST_F(MemoryManagerTest, VerifyStopsOnACorruptFreeList) {
    // The threadsafe style runs the statement in a freshly started child process. The damage to
    // the free list stays there, and the parent's pools must still verify afterwards.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            void** p = static_cast<void**>(MemoryManager::Alloc(100, nullptr, 0, false));
            MemoryManager::Free(p);
            *p = reinterpret_cast<void*>(uintptr_t{0x10});  // the freed element's link word
            MemoryManager_Verify();
        },
        "Memory pool of 128-byte blocks is corrupt");
    EXPECT_GT(MemoryManager_Verify(), 0);
}

TEST_F(MemoryManagerTest, PointerInsideAChunkThatIsNoElementIsIgnored) {
    const int cls = ClassIndexOf(32);
    char* p = static_cast<char*>(MemoryManager::Alloc(32, nullptr, 0, false));
    const SmallBlockStats before = StatsOf(cls);
    // p + 8 lies inside a 32-byte element but not at its start. Free must leave the counts alone,
    // and p stays allocated until its own Free below.
    MemoryManager::Free(p + 8);
    const SmallBlockStats after = StatsOf(cls);
    EXPECT_EQ(after.free, before.free);
    EXPECT_EQ(after.inUse, before.inUse);
    MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, Realloc) {
    // From null: zeroed memory.
    unsigned char* p = static_cast<unsigned char*>(MemoryManager::Realloc(nullptr, 600));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(p[i], 0);
    // Same size: same pointer.
    EXPECT_EQ(MemoryManager::Realloc(p, 600), p);
    // Growing keeps the contents and zero-fills the tail.
    for (int i = 0; i < 600; ++i)
        p[i] = static_cast<unsigned char>(i * 7);
    unsigned char* q = static_cast<unsigned char*>(MemoryManager::Realloc(p, 5000));
    ASSERT_NE(q, nullptr);
    // The byte pattern i * 7, cut to 8 bits, differs between neighbours, so a copy shifted by one
    // byte would show.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(q[i], static_cast<unsigned char>(i * 7)) << i;
    for (int i = 600; i < 5000; ++i)
        ASSERT_EQ(q[i], 0) << i;
    // Shrinking into a pooled element keeps the leading bytes.
    unsigned char* r = static_cast<unsigned char*>(MemoryManager::Realloc(q, 20));
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(MemoryManager::IsHeapBlock(r));
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(r[i], static_cast<unsigned char>(i * 7)) << i;
    // From a pooled element the old size is the element's size.
    unsigned char* s = static_cast<unsigned char*>(MemoryManager::Realloc(r, 40));
    // The old block counts as 32 bytes, not the 20 requested, so bytes 20 to 31 are copied with
    // whatever they held. Zeros are promised from byte 32 on, which is where the loop starts.
    for (int i = 32; i < 40; ++i)
        ASSERT_EQ(s[i], 0) << i;
    // To 0: freed, null.
    const int64_t held = NonChunkHeapBytes();
    // 3000 bytes make a heap block, so its release shows in the heap figure. The still held s is
    // pooled and does not count there.
    void* big = MemoryManager::Alloc(3000, nullptr, 0, false);
    EXPECT_EQ(MemoryManager::Realloc(big, 0), nullptr);
    EXPECT_EQ(NonChunkHeapBytes(), held);
    MemoryManager::Free(s);
}

TEST_F(MemoryManagerTest, ReallocOfAnUnknownBlockIsReportedAndAnsweredWithNull) {
    ConsoleCapture capture;
    // The pointer passed in has 64 zero bytes on either side within the array. The loop at the end
    // proves that the refused call wrote to none of them.
    alignas(16) unsigned char stackBlock[128] = {};
    EXPECT_EQ(MemoryManager::Realloc(stackBlock + 64, 100), nullptr);
    EXPECT_TRUE(capture.Saw("Why are we reallocing a block that we didn't alloc?!"));
    for (unsigned char b : stackBlock)
        ASSERT_EQ(b, 0);
}

TEST_F(MemoryManagerTest, AlignedBlocks) {
    // The sizes span a small pooled request, a larger one and a heap-sized one, each with
    // alignments below and above the size where possible. Aligned blocks go through the ordinary
    // Realloc and Free, with no separate release call.
    for (uint64_t size : {24ull, 300ull, 20000ull}) {
        for (uint64_t align : {32ull, 128ull, 4096ull}) {
            SCOPED_TRACE(std::to_string(size) + " aligned to " + std::to_string(align));
            const int64_t held = NonChunkHeapBytes();
            unsigned char* p = static_cast<unsigned char*>(MemoryManager::AllocAligned(size, align, nullptr, 0, false));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % align, 0u);
            // The block may be larger than the request, since pooled sizes round up and alignment
            // can need more room, so only a lower bound is checked.
            EXPECT_GE(MemoryManager::BlockSize(p), size);
            for (uint64_t i = 0; i < size; ++i)
                p[i] = static_cast<unsigned char>(i);
            unsigned char* q = static_cast<unsigned char*>(MemoryManager::Realloc(p, size + 1000));
            ASSERT_NE(q, nullptr);
            for (uint64_t i = 0; i < size; ++i)
                ASSERT_EQ(q[i], static_cast<unsigned char>(i));
            MemoryManager::Free(q);
            unsigned char* r = static_cast<unsigned char*>(MemoryManager::AllocAligned(size, align, nullptr, 0, true));
            MemoryManager::Free(r);
            EXPECT_EQ(NonChunkHeapBytes(), held);
        }
    }
    EXPECT_GT(MemoryManager_Verify(), 0);
}

// Blocks of 4 GiB and more keep their 64-bit size: a shrinking Realloc must copy and account them as
// what they are, not as their low 32 bits.
TEST_F(MemoryManagerTest, BlocksOfFourGibibytesAndMore) {
    // The low 32 bits of this size are 16, the very size that Realloc asks for below. A truncated
    // size would look unchanged and return the same pointer, which the check that q differs from p
    // would catch.
    const uint64_t size = (1ull << 32) + 16;
    const int64_t held = NonChunkHeapBytes();
    unsigned char* p = static_cast<unsigned char*>(MemoryManager::Alloc(size, nullptr, 0, false));
    if (p == nullptr)
        GTEST_SKIP() << "no 4 GiB of address space";
    EXPECT_EQ(MemoryManager::BlockSize(p), size);
    EXPECT_EQ(NonChunkHeapBytes() - held, static_cast<int64_t>(size));
    for (int i = 0; i < 16; ++i)
        p[i] = static_cast<unsigned char>(0xA0 + i);
    unsigned char* q = static_cast<unsigned char*>(MemoryManager::Realloc(p, 16));
    ASSERT_NE(q, nullptr);
    EXPECT_NE(q, p);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(q[i], 0xA0 + i);
    EXPECT_EQ(NonChunkHeapBytes(), held);
    MemoryManager::Free(q);
}

TEST_F(MemoryManagerTest, FailedCheckedAllocationsRaiseTheFailureMessage) {
    ErrorSuppressScope suppress;
    EXPECT_EQ(MemoryManager::AllocChecked(UINT64_MAX - 8, nullptr, 0, false), nullptr);
    EXPECT_TRUE(suppress.Raised());
    // The flag stays set once an error is raised, so it is cleared before the next case; otherwise
    // Raised would still report the earlier error.
    g_ErrorWhileSuppressed = false;
    // The product is 2^80, whose low 64 bits are zero. Without an overflow check it would pass for
    // an empty request, which also gives null, so the raised error is what tells the two apart.
    EXPECT_EQ(MemoryManager::Calloc(1ull << 40, 1ull << 40), nullptr);
    EXPECT_TRUE(suppress.Raised());
    g_ErrorWhileSuppressed = false;
    // The unchecked entry only answers null.
    EXPECT_EQ(MemoryManager::Alloc(UINT64_MAX - 8, nullptr, 0, false), nullptr);
    EXPECT_FALSE(suppress.Raised());
}

// An allocation that fails while the failure of another is being reported (memory exhausted: the report needs
// memory too) ends the process with the message, instead of raising again without end.
TEST_F(MemoryManagerTest, FailureWhileReportingAFailureEndsWithTheMessage) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The message names 18446744073709551607, which is UINT64_MAX - 8 and so the inner request
    // made by the hook; the outer one would read 18446744073709551599. Exit code 1 comes from the
    // manager, while 7 would mean that the outer call had returned.
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the message goes to standard output; the death test reads standard error
            // The failure report prints the memory figures: printing them fails to allocate in turn.
            Console_SetOutputHook([](const char*) { (void)MemoryManager::AllocChecked(UINT64_MAX - 8, nullptr, 0, false); });
            (void)MemoryManager::AllocChecked(UINT64_MAX - 16, nullptr, 0, false);
            std::_Exit(7);  // not reached
        },
        ::testing::ExitedWithCode(1), "Memory allocation failed: Attempting to allocate 18446744073709551607 bytes");
}

TEST_F(MemoryManagerTest, CallocAndStrDup) {
    unsigned char* p = static_cast<unsigned char*>(MemoryManager::Calloc(10, 70));
    ASSERT_NE(p, nullptr);
    // 10 * 70 = 700 is past the small classes, so the block lives on the heap with its exact size.
    EXPECT_EQ(MemoryManager::BlockSize(p), 700u);
    for (int i = 0; i < 700; ++i)
        ASSERT_EQ(p[i], 0);
    MemoryManager::Free(p);
    char* s = MemoryManager::StrDup("resource name");
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "resource name");
    MemoryManager::Free(s);
    char* e = MemoryManager::StrDup("");
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e[0], '\0');
    MemoryManager::Free(e);
}

TEST_F(MemoryManagerTest, ReportFiguresAddUp) {
    std::vector<void*> blocks;
    // The first hundred requests, 1000 to 1099 bytes, go to the heap; the next hundred take
    // 64-byte elements. The report therefore has both kinds to add up.
    for (int i = 0; i < 100; ++i)
        blocks.push_back(MemoryManager::Alloc(1000 + i, nullptr, 0, false));
    for (int i = 0; i < 100; ++i)
        blocks.push_back(MemoryManager::Alloc(48, nullptr, 0, false));

    // The callback records into fixed storage: nothing may allocate between the report and the checks.
    struct Figures {
        const char* names[8];
        int64_t values[8];
        int count;
    } figures{};
    MemoryManager::DumpMemory(
        [](void* context, const char* name, int64_t value) {
            auto* f = static_cast<Figures*>(context);
            if (f->count < 8) {
                f->names[f->count] = name;
                f->values[f->count] = value;
            }
            // Counts past the array's end on purpose: extra figures are not stored, but the later
            // limit on count still notices them.
            ++f->count;
        },
        &figures, true);
    const int64_t heapHeld = MemoryManager::HeapBytesHeld();
    const int64_t pooledFree = MemoryManager::PooledFreeBytes();
    const int64_t peak = MemoryManager::PeakBytes();
    ASSERT_LE(figures.count, 3);
    int64_t used = 0, freeBytes = 0, peakUsage = 0;
    for (int i = 0; i < figures.count; ++i) {
        const std::string name = figures.names[i];
        // A figure of zero is left out of the report, so fewer than three may arrive and the
        // locals keep their zeros for the missing ones.
        EXPECT_NE(figures.values[i], 0) << name;
        if (name == "totalUsed")
            used = figures.values[i];
        else if (name == "free")
            freeBytes = figures.values[i];
        else if (name == "peakUsage")
            peakUsage = figures.values[i];
        else
            ADD_FAILURE() << "unexpected figure " << name;
    }
    EXPECT_STREQ(figures.names[0], "totalUsed");
    // Used and free bytes together make up what the heap holds, since free pool elements sit
    // inside chunks that are heap blocks themselves.
    EXPECT_EQ(used + freeBytes, heapHeld);
    EXPECT_EQ(freeBytes, pooledFree);
    EXPECT_GE(peakUsage, used);
    EXPECT_EQ(peakUsage, peak);

    // Printed unless quiet.
    {
        ConsoleCapture capture;
        MemoryManager::DumpMemory(nullptr, nullptr, false);
        EXPECT_TRUE(capture.Saw("Total memory used = "));
        EXPECT_TRUE(capture.Saw("Peak memory used = "));
    }
    for (void* p : blocks)
        MemoryManager::Free(p);
}

TEST_F(MemoryManagerTest, OperatorNewAndDeleteGoThroughTheManager) {
    const int cls = ClassIndexOf(32);
    const uint32_t inUse = StatsOf(cls).inUse;
    struct Thing {
        char bytes[24];
    };
    Thing* t = new Thing();
    // 24 bytes round up to a 32-byte element, so the new expression must show as one more in use
    // in that class.
    EXPECT_EQ(StatsOf(cls).inUse, inUse + 1);
    EXPECT_EQ(MemoryManager::BlockSize(t), 32u);
    delete t;
    EXPECT_EQ(StatsOf(cls).inUse, inUse);
    // The alignment rounds the type's size up from 40 to 256, so it cannot fit the 32-byte class.
    // The alignment also exceeds the default for operator new, which selects the aligned forms of
    // new and delete.
    struct alignas(256) Aligned {
        char bytes[40];
    };
    Aligned* a = new Aligned();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 256, 0u);
    delete a;
    EXPECT_EQ(StatsOf(cls).inUse, inUse);
}

// Eight threads allocate, fill, check and free blocks of every kind at once; afterwards every pool
// element is back on its free list and the heap figure is where it began.
TEST_F(MemoryManagerTest, EightThreadStress) {
    const int64_t heldBefore = NonChunkHeapBytes();
    uint32_t inUseBefore[8];
    for (int i = 0; i < 8; ++i)
        inUseBefore[i] = StatsOf(i).inUse;
    std::atomic<int> failures{0};
    auto worker = [&failures](unsigned seed) {
        // Fixed seeds give each thread the same random sequence on every run, though the
        // interleaving of threads still varies.
        std::mt19937 rng(seed);
        const uint64_t sizes[] = {0, 5, 8, 16, 24, 31, 64, 100, 200, 256, 400, 512, 513, 2000, 16384, 16385, 40000};
        struct Held {
            unsigned char* p;
            uint64_t size;
            unsigned char tag;
        };
        std::vector<Held> held;
        for (int step = 0; step < 40000; ++step) {
            const unsigned op = rng() % 8;
            // Operations 0 to 3 allocate, with 2 asking for cleared memory and 3 for alignment; 4
            // reallocates and 5 to 7 free. An empty list forces an allocation, because there is
            // nothing to pick from.
            if (op < 4 || held.empty()) {
                const uint64_t size = sizes[rng() % (sizeof sizes / sizeof sizes[0])];
                const unsigned char tag = static_cast<unsigned char>(rng());
                unsigned char* p;
                if (op == 3)
                    p = static_cast<unsigned char*>(MemoryManager::AllocAligned(size, 64, nullptr, 0, false));
                else
                    p = static_cast<unsigned char*>(MemoryManager::Alloc(size, nullptr, 0, op == 2));
                if (p == nullptr) {
                    // Workers only count failures in an atomic; the checks wait until the threads
                    // have ended, so no message is allocated while they run.
                    ++failures;
                    continue;
                }
                std::memset(p, tag, size);
                held.push_back({p, size, tag});
            } else {
                const size_t i = rng() % held.size();
                Held h = held[i];
                // Probes at most eight bytes per block to keep the run short: 40000 bytes give a
                // step of 5001 and offsets 0, 5001 and so on up to 35007.
                for (uint64_t b = 0; b < h.size; b += 1 + h.size / 8)
                    if (h.p[b] != h.tag) {
                        ++failures;
                        break;
                    }
                if (op == 4 && h.size > 0) {
                    // The added 1 keeps the new size above zero, since Realloc to 0 frees the
                    // block and returns null, which would count as a failure. It also pushes sizes
                    // over class limits, such as 512 to 513.
                    const uint64_t newSize = sizes[rng() % (sizeof sizes / sizeof sizes[0])] + 1;
                    unsigned char* q = static_cast<unsigned char*>(MemoryManager::Realloc(h.p, newSize));
                    if (q == nullptr) {
                        ++failures;
                        continue;
                    }
                    const uint64_t kept = newSize < h.size ? newSize : h.size;
                    for (uint64_t b = 0; b < kept; ++b)
                        if (q[b] != h.tag) {
                            ++failures;
                            break;
                        }
                    // Refills the whole block, because the grown part reads zero and a later probe
                    // expects the tag in it.
                    std::memset(q, h.tag, newSize);
                    held[i] = {q, newSize, h.tag};
                    continue;
                }
                MemoryManager::Free(h.p);
                // Fills the gap with the last entry instead of shifting the rest. h is a copy, so
                // overwriting the slot loses nothing that is still needed.
                held[i] = held.back();
                held.pop_back();
            }
        }
        for (const Held& h : held)
            MemoryManager::Free(h.p);
    };
    {
        // The inner scope joins the threads and releases the vector before the figures are read,
        // so neither the workers' blocks nor the vector's storage can distort them.
        std::vector<std::thread> threads;
        for (unsigned t = 0; t < 8; ++t)
            threads.emplace_back(worker, 1234 + t);
        for (auto& t : threads)
            t.join();
    }
    // Every figure is read before any check: a failed check allocates its message.
    const int64_t heldAfter = NonChunkHeapBytes();
    SmallBlockStats after[8];
    int64_t freeEntries = 0;
    for (int i = 0; i < 8; ++i) {
        MemoryManager_GetClassStats(i, &after[i]);
        freeEntries += after[i].free;
    }
    const int64_t verified = MemoryManager_Verify();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(heldAfter, heldBefore);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(after[i].inUse, inUseBefore[i]) << after[i].elementSize;
    // Verify counts entries by walking the lists, while the statistics keep their own counts;
    // agreement means no element was lost or linked twice.
    EXPECT_EQ(verified, freeEntries);
}

// Elements freed on a thread other than the one that allocated them wait in that thread's cache: while
// it lives they are free in every figure and Verify counts them; when it ends they return to the free
// list and the figures stay the same.
TEST_F(MemoryManagerTest, ElementsFreedOnAnotherThreadAreFreeWhileCachedAndAfterItEnds) {
    const int cls = ClassIndexOf(256);
    // 300 blocks of 200 bytes use the 256-byte class. The vector's own 2400 bytes go to the heap
    // and leave that class's counts alone.
    constexpr int kBlocks = 300;
    std::vector<void*> blocks(kBlocks);
    const uint32_t inUseBefore = StatsOf(cls).inUse;
    for (auto& b : blocks) {
        b = MemoryManager::Alloc(200, nullptr, 0, false);
        std::memset(b, 0xA5, 200);
    }
    const SmallBlockStats allocated = StatsOf(cls);
    EXPECT_EQ(allocated.inUse, inUseBefore + kBlocks);

    // Stage 1 means the other thread has done its frees; stage 2 lets it end. Between the two it
    // spins, alive, so its cache still holds elements while this thread reads the figures.
    std::atomic<int> stage{0};
    std::thread other([&] {
        for (void* b : blocks)
            MemoryManager::Free(b);
        // One more round on this thread: its cache serves the allocations, the frees go back to it.
        for (int i = 0; i < 100; ++i)
            MemoryManager::Free(MemoryManager::Alloc(129, nullptr, 0, true));
        stage.store(1);
        while (stage.load() != 2)
            std::this_thread::yield();
    });
    while (stage.load() != 1)
        std::this_thread::yield();

    // Figures first, checks after: a failed check allocates its message.
    const SmallBlockStats alive = StatsOf(cls);
    int64_t freeEntries = 0;
    for (int i = 0; i < 8; ++i)
        freeEntries += StatsOf(i).free;
    const int64_t verified = MemoryManager_Verify();
    const int64_t pooledFree = MemoryManager::PooledFreeBytes();
    EXPECT_EQ(alive.inUse, inUseBefore);
    // Freeing moves elements from one count to the other without creating any, so the sum stays
    // and no chunk is added.
    EXPECT_EQ(alive.free + alive.inUse, allocated.free + allocated.inUse);
    EXPECT_EQ(alive.chunks, allocated.chunks);
    EXPECT_EQ(verified, freeEntries);
    // A lower bound, because the total also includes free elements of the other classes.
    EXPECT_GE(pooledFree, static_cast<int64_t>(alive.free) * 256);

    stage.store(2);
    // The cache is handed back as the thread ends, so the figures may be read only after the join.
    other.join();
    const SmallBlockStats ended = StatsOf(cls);
    freeEntries = 0;
    for (int i = 0; i < 8; ++i)
        freeEntries += StatsOf(i).free;
    EXPECT_EQ(ended.inUse, inUseBefore);
    EXPECT_EQ(ended.free, alive.free);
    EXPECT_EQ(MemoryManager_Verify(), freeEntries);

    // The elements are usable again from here.
    for (auto& b : blocks) {
        b = MemoryManager::Alloc(200, nullptr, 0, true);
        // Byte 199 is the last one requested, and the fill above had set it to 0xA5 in the
        // elements freed there; the clearing allocation must have reached it.
        ASSERT_EQ(static_cast<unsigned char*>(b)[199], 0);
    }
    for (void* b : blocks)
        MemoryManager::Free(b);
    EXPECT_EQ(StatsOf(cls).inUse, inUseBefore);
}

// A heap block grown by half again and again, then shrunk: the contents stay, the growth reads zero,
// the block's size and the heap figure follow every step, and freeing it gives all of it back.
TEST_F(MemoryManagerTest, ReallocOfAHeapBlockKeepsContentsAndFigures) {
    const int64_t held = NonChunkHeapBytes();
    uint64_t size = 1000;
    unsigned char* p = static_cast<unsigned char*>(MemoryManager::AllocRaw(size));
    ASSERT_NE(p, nullptr);
    for (uint64_t i = 0; i < size; ++i)
        p[i] = static_cast<unsigned char>(i * 13);
    while (size < 3000000) {
        // Sizes run 1000, 1500, 2250, 3375 and on past 3,000,000, with the half rounded down. All
        // lie on the heap, since the sequence does not hit 16384.
        const uint64_t next = size + size / 2;
        unsigned char* q = static_cast<unsigned char*>(MemoryManager::Realloc(p, next));
        ASSERT_NE(q, nullptr);
        const int64_t heldNow = NonChunkHeapBytes();
        const int64_t peak = MemoryManager::PeakBytes();
        const int64_t heapHeld = MemoryManager::HeapBytesHeld();
        ASSERT_TRUE(MemoryManager::IsHeapBlock(q));
        ASSERT_EQ(MemoryManager::BlockSize(q), next);
        // The figure rises to the new size alone, so the old block must no longer be counted once
        // Realloc returns.
        ASSERT_EQ(heldNow, held + static_cast<int64_t>(next));
        ASSERT_GE(peak, heapHeld);
        for (uint64_t i = 0; i < 1000; ++i)
            ASSERT_EQ(q[i], static_cast<unsigned char>(i * 13)) << i;
        for (uint64_t i = 1000; i < size; ++i)
            ASSERT_EQ(q[i], 0x5A) << i;
        for (uint64_t i = size; i < next; ++i)
            ASSERT_EQ(q[i], 0) << i;
        // Marks the growth only after it was seen to be zero. In the next round 0x5A identifies
        // bytes that must have been kept, while zeros identify new ones.
        std::memset(q + size, 0x5A, next - size);
        p = q;
        size = next;
    }
    // 2000 bytes still make a heap block. Its size and the heap figure must drop to exactly 2000,
    // so the shrunken block may not go on counting its former length.
    unsigned char* r = static_cast<unsigned char*>(MemoryManager::Realloc(p, 2000));
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(MemoryManager::BlockSize(r), 2000u);
    EXPECT_EQ(NonChunkHeapBytes(), held + 2000);
    for (uint64_t i = 0; i < 1000; ++i)
        ASSERT_EQ(r[i], static_cast<unsigned char>(i * 13)) << i;
    for (uint64_t i = 1000; i < 2000; ++i)
        ASSERT_EQ(r[i], 0x5A) << i;
    MemoryManager::Free(r);
    EXPECT_EQ(NonChunkHeapBytes(), held);
}

} // namespace
