// A pool of blocks past its first megabytes: chunks cut from large-page extents, each block its own bytes, extents
// given back when emptied, a pool that keeps its extents while blocks come and go, and a memory report that counts
// the blocks, not the extents.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <vector>

#include "core/MemoryManager.h"
#include "core/SlotPool.h"
#include "os/kernel32/OS_Memory.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define LEAK_CHECKED 1
#endif

namespace {

// Blocks the size of an instance: 640-byte slots, 51 chunks of 64 to an extent.
constexpr size_t kBlockBytes = 632;
constexpr size_t kSlotBytes = 640;
constexpr size_t kChunkBytes = SlotPool::kLine + SlotPool::kSlotsPerChunk * kSlotBytes;
constexpr int kBlocksPerExtent = static_cast<int>((kOS_ExtentBytes - SlotPool::kLine) / kChunkBytes) * 64;
// The blocks of the chunks a pool takes from the heap before it maps an extent.
constexpr int kHeapBlocks = static_cast<int>((kOS_ExtentBytes + kChunkBytes - 1) / kChunkBytes) * 64;

int64_t BytesUsed() { return MemoryManager::HeapBytesHeld() - MemoryManager::PooledFreeBytes(); }

std::vector<char*> Take(SlotPool& pool, int n) {
    std::vector<char*> blocks(n);
    for (char*& p : blocks) p = static_cast<char*>(pool.Alloc());
    return blocks;
}

void Give(SlotPool& pool, const std::vector<char*>& blocks) {
    for (char* p : blocks) pool.Free(p);
}

uintptr_t ExtentOf(const void* p) { return reinterpret_cast<uintptr_t>(p) & ~uintptr_t{kOS_ExtentBytes - 1}; }

TEST(OSExtent, IsAlignedToItsSizeZeroFilledAndWritable) {
    std::vector<char*> extents;
    for (int k = 0; k < 3; ++k) {
        auto* e = static_cast<char*>(OS_Extent_Map());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(e) % kOS_ExtentBytes, 0u);
        EXPECT_TRUE(std::all_of(e, e + kOS_ExtentBytes, [](char c) { return c == 0; }));
        std::memset(e, 0x5a, kOS_ExtentBytes);
        extents.push_back(e);
    }
    for (char* e : extents) EXPECT_EQ(e[kOS_ExtentBytes - 1], 0x5a);
    for (char* e : extents) OS_Extent_Unmap(e);
    OS_Extent_Unmap(nullptr);
}

// A prefault leaves every byte as it was, zero where nothing was written, whatever range it is given: whole pages,
// a range with partial pages at both ends, one inside a single page, an empty one; the memory stays writable.
TEST(OSPrefault, KeepsWhatTheMemoryHolds) {
    auto* e = static_cast<char*>(OS_Extent_Map());
    ASSERT_NE(e, nullptr);
    std::memset(e, 0x5a, kOS_ExtentBytes / 2);
    const struct {
        size_t from, bytes;
    } ranges[] = {{0, kOS_ExtentBytes}, {100, kOS_ExtentBytes / 2}, {kOS_ExtentBytes / 2 - 300, 600}, {5, 17},
                  {kOS_ExtentBytes - 1, 0}};
    for (const auto& r : ranges) {
        OS_Memory_Prefault(e + r.from, r.bytes);
        EXPECT_TRUE(std::all_of(e, e + kOS_ExtentBytes / 2, [](char c) { return c == 0x5a; })) << r.from;
        EXPECT_TRUE(std::all_of(e + kOS_ExtentBytes / 2, e + kOS_ExtentBytes, [](char c) { return c == 0; })) << r.from;
    }
    OS_Memory_Prefault(nullptr, 0);
    std::memset(e, 0x33, kOS_ExtentBytes);
    EXPECT_EQ(e[kOS_ExtentBytes - 1], 0x33);
    OS_Extent_Unmap(e);
}

// Past the heap's share, three extents' worth of blocks lie in three extents; every block keeps what was written
// into it; the report's used bytes grow by the slots and a line or two a chunk, not by the extents; freed in any
// order, the extents go back (but for one that may hold the empty chunk the pool keeps), and a second round ends
// where the first did.
TEST(SlotPool, BigPoolsCutChunksFromExtentsAndGiveThemBack) {
    static constinit SlotPool pool(kBlockBytes, 8);
    const int n = kHeapBlocks + 3 * kBlocksPerExtent;
    std::mt19937 random(7);
    std::vector<char*> blocks(n);
    int64_t usedAfterFirstRound = 0;
    for (int round = 0; round < 2; ++round) {
        const int64_t usedBefore = BytesUsed();
        for (char*& p : blocks) p = static_cast<char*>(pool.Alloc());
        const SlotPoolStats full = pool.Stats();
        EXPECT_EQ(full.inUse, n);
        if (round == 0) {
            EXPECT_EQ(full.extents, 3);
            std::set<uintptr_t> extents;
            for (int k = kHeapBlocks; k < n; ++k) extents.insert(ExtentOf(blocks[k]));
            EXPECT_EQ(extents.size(), 3u);
        } else {
            // The kept empty chunk may lie in an extent, which then holds fewer new chunks.
            EXPECT_LE(full.extents, 4);
        }
        for (int k = 0; k < n; ++k) std::memset(blocks[k], k & 0xff, kBlockBytes);
        for (int k = 0; k < n; ++k)
            ASSERT_TRUE(std::all_of(blocks[k], blocks[k] + kBlockBytes, [k](char c) { return c == char(k & 0xff); }))
                << "block " << k;
        const int64_t grown = BytesUsed() - usedBefore;
        const int64_t slots = int64_t{n} * int64_t{kSlotBytes};
        EXPECT_GE(grown, slots);
        EXPECT_LE(grown, slots + int64_t{full.chunks} * int64_t{2 * SlotPool::kLine} + 4096);
        std::shuffle(blocks.begin(), blocks.end(), random);
        Give(pool, blocks);
        const SlotPoolStats after = pool.Stats();
        EXPECT_EQ(after.inUse, 0);
        EXPECT_LE(after.chunks, 1);
        EXPECT_LE(after.extents, 1);
        if (round == 0) usedAfterFirstRound = BytesUsed();
    }
    // The two rounds may keep their empty chunk in different places (the heap's block or an extent's space).
    EXPECT_NEAR(BytesUsed(), usedAfterFirstRound, 2 * SlotPool::kLine);
}

// A game that keeps a big pool's worth of blocks and makes more each frame, freeing each frame's three frames
// later: once the holes the frees leave have settled, the pool never holds more chunks or extents than it did in the
// first frames.
TEST(SlotPool, KeepsItsExtentsWhileBlocksComeAndGo) {
    static constinit SlotPool pool(kBlockBytes, 8);
    const std::vector<char*> kept = Take(pool, kHeapBlocks + kBlocksPerExtent / 2);
    std::vector<std::vector<char*>> living;
    SlotPoolStats most{};
    for (int frame = 0; frame < 400; ++frame) {
        living.push_back(Take(pool, 700));
        if (living.size() > 3) {
            Give(pool, living.front());
            living.erase(living.begin());
        }
        const SlotPoolStats now = pool.Stats();
        if (frame < 100) {
            most.chunks = std::max(most.chunks, now.chunks);
            most.extents = std::max(most.extents, now.extents);
        } else {
            ASSERT_LE(now.chunks, most.chunks) << "frame " << frame;
            ASSERT_LE(now.extents, most.extents) << "frame " << frame;
        }
    }
    EXPECT_GE(most.extents, 1);
    for (const auto& blocks : living) Give(pool, blocks);
    Give(pool, kept);
    EXPECT_EQ(pool.Stats().inUse, 0);
    EXPECT_LE(pool.Stats().extents, 1);
}

#if defined(LEAK_CHECKED)
// The leak checker sees the heap blocks whose only pointers lie in blocks of an extent.
TEST(SlotPool, HeapBlocksPointedToFromExtentsAreNoLeaks) {
    static constinit SlotPool pool(kBlockBytes, 8);
    std::vector<char*> blocks = Take(pool, kHeapBlocks + kBlocksPerExtent);
    ASSERT_GE(pool.Stats().extents, 1);
    for (char* b : blocks) *reinterpret_cast<int**>(b) = new int[4]{1, 2, 3, 4};
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0);
    for (char* b : blocks) delete[] *reinterpret_cast<int**>(b);
    Give(pool, blocks);
}
#endif

}  // namespace
