// Pooled small-block allocation against glibc malloc, in one run. Two patterns per size: a free right
// after each allocation, and a batch of 1,000 live blocks freed in allocation order.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "bench/RatioReporter.h"

namespace {

// Blocks alive at once in BM_Batch, and also the factor that turns its iterations into items.
constexpr int kBatch = 1000;

// The two Api structs give both allocators the same static names, so one template times either,
// with the choice made at compile time and no indirect call in the loop.
struct PoolApi {
    static void* Alloc(size_t n) { return MemoryManager::Alloc(n, nullptr, 0, false); }
    static void Free(void* p) { MemoryManager::Free(p, false); }
};
struct MallocApi {
    static void* Alloc(size_t n) { return std::malloc(n); }
    static void Free(void* p) { std::free(p); }
};

// One item is an allocation with its free, so the reported time covers both.
template <typename Api> void BM_Pair(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        void* p = Api::Alloc(size);
        // Without this the compiler may remove a malloc and free whose block is not used.
        benchmark::DoNotOptimize(p);
        Api::Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

template <typename Api> void BM_Batch(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    // Made before the timed loop, so the table of pointers costs the figures nothing.
    std::vector<void*> blocks(kBatch);
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            blocks[i] = Api::Alloc(size);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = 0; i < kBatch; ++i)
            Api::Free(blocks[i]);
    }
    // Counting 1,000 items per iteration gives a time per alloc and free, on the same scale as
    // BM_Pair.
    state.SetItemsProcessed(state.iterations() * kBatch);
}

struct PoolGrowApi {
    static void* Realloc(void* p, size_t n) { return MemoryManager::Realloc(p, n); }
    static void Free(void* p) { MemoryManager::Free(p, false); }
};
struct MallocGrowApi {
    static void* Realloc(void* p, size_t n) { return std::realloc(p, n); }
    static void Free(void* p) { std::free(p); }
};

// An array that grows by half from 1 KiB to 1 MiB and more, then is freed: the time of one growth.
template <typename Api> void BM_Grow(benchmark::State& state) {
    // One iteration holds many growths, so they are counted by hand and used as the items.
    int64_t growths = 0;
    for (auto _ : state) {
        size_t size = 1024;
        // Starting from a null pointer makes the first call a plain allocation; it is timed but
        // not counted as a growth.
        void* p = Api::Realloc(nullptr, size);
        while (size < (1u << 20)) {
            // 1,024 becomes 1,536, then 2,304 and so on; 1,008,895 is still under 1 MiB, so an
            // 18th growth ends at 1,513,342 bytes.
            size += size / 2;
            p = Api::Realloc(p, size);
            benchmark::DoNotOptimize(p);
            ++growths;
        }
        Api::Free(p);
    }
    state.SetItemsProcessed(growths);
}

// Keep these sizes the same as the list in main, which looks the results up by size; a size that
// did not run prints no line.
void Sizes(benchmark::internal::Benchmark* b) {
    for (int s : {8, 16, 32, 64, 128, 256})
        b->Arg(s);
}

BENCHMARK_TEMPLATE(BM_Pair, PoolApi)->Name("Pair/pool")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Pair, MallocApi)->Name("Pair/malloc")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Batch, PoolApi)->Name("Batch/pool")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Batch, MallocApi)->Name("Batch/malloc")->Apply(Sizes);
BENCHMARK_TEMPLATE(BM_Grow, PoolGrowApi)->Name("Grow/pool");
BENCHMARK_TEMPLATE(BM_Grow, MallocGrowApi)->Name("Grow/malloc");

} // namespace

int main(int argc, char** argv) {
    // Comes before the benchmarks run, so that the first timed block is already allocated with
    // this call made.
    MemoryManager::EnablePools();
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("\npool time vs malloc time per alloc+free (target: ratio <= 1.00 for blocks up to 256 bytes)\n");
    for (const char* pattern : {"Pair", "Batch"})
        for (int s : {8, 16, 32, 64, 128, 256}) {
            // The library appends the argument to the name, so size 8 is looked up as
            // "Pair/pool/8" and "Pair/malloc/8".
            const std::string tail = "/" + std::to_string(s);
            reporter.PrintRatio(std::string(pattern) + tail + " bytes", std::string(pattern) + "/pool" + tail,
                                std::string(pattern) + "/malloc" + tail);
        }
    std::printf("\nRealloc of a heap array growing by half from 1 KiB to 1 MiB, per growth, vs the C library's realloc\n");
    reporter.PrintRatio("Grow", "Grow/pool", "Grow/malloc");
    benchmark::Shutdown();
    return 0;
}
