// NameMap lookup against std::unordered_map<std::string, ...>, in one run: 2,000 variable-like names,
// looked up in a shuffled order, hits and misses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/MemoryManager.h"
#include "core/NameMap.h"
#include "bench/RatioReporter.h"

namespace {

// Fills a NameMap and an unordered_map with the same names and times one lookup per pass in each.
// Both draw on a single shared set of names, so they see the same keys and the same probe order.
// The hit and miss variants differ only in which probe list they walk.
constexpr int kNames = 2000;

// Keys are unique because each ends in its own index: 9 gives hp_9. Each of the 8 stems serves 250
// names. The misses start with a prefix that no stem has, so none can match a key.
struct Names {
    std::vector<std::string> keys;    // stored in the maps
    std::vector<std::string> probes;  // separate copies, as a caller's texts would be
    std::vector<std::string> misses;
    Names() {
        const char* stems[] = {"score", "hp", "speed_x", "speed_y", "target", "timer", "state", "inventory_slot"};
        for (int i = 0; i < kNames; ++i)
            keys.push_back(std::string(stems[i % 8]) + "_" + std::to_string(i));
        probes = keys;
        // The fixed seed repeats the same shuffle in each run, and lookups don't follow insertion
        // order.
        std::shuffle(probes.begin(), probes.end(), std::mt19937(7));
        for (int i = 0; i < kNames; ++i)
            misses.push_back(std::string("missing_") + std::to_string(i));
    }
};
// Built on the first call and shared from then on. Both benchmarks call it before their timed
// loop, so building the names is not measured.
const Names& TheNames() {
    static Names names;
    return names;
}

const std::vector<std::string>& Probes(bool hits) { return hits ? TheNames().probes : TheNames().misses; }

void BM_NameMap(benchmark::State& state, bool hits) {
    const Names& n = TheNames();
    NameMap<> map;
    for (int i = 0; i < kNames; ++i)
        map.Insert(n.keys[i].c_str(), static_cast<uint32_t>(i));
    const std::vector<std::string>& probes = Probes(hits);
    size_t i = 0;
    for (auto _ : state) {
        // Takes a C string, so the map gets no length from the caller.
        auto* e = map.Find(probes[i].c_str());
        benchmark::DoNotOptimize(e);
        // Wraps by comparison, which avoids a division in the timed loop.
        if (++i == probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMap(benchmark::State& state, bool hits) {
    const Names& n = TheNames();
    std::unordered_map<std::string, uint32_t> map;
    for (int i = 0; i < kNames; ++i)
        map.emplace(n.keys[i], static_cast<uint32_t>(i));
    const std::vector<std::string>& probes = Probes(hits);
    size_t i = 0;
    for (auto _ : state) {
        // The probe is already a std::string, so no temporary string is built and timed here.
        auto it = map.find(probes[i]);
        benchmark::DoNotOptimize(it);
        if (++i == probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// The bool picks the probe list, and the explicit name must match the kind + "/NameMap" string
// that main puts together.
BENCHMARK_CAPTURE(BM_NameMap, hit, true)->Name("Hit/NameMap");
BENCHMARK_CAPTURE(BM_UnorderedMap, hit, true)->Name("Hit/unordered_map");
BENCHMARK_CAPTURE(BM_NameMap, miss, false)->Name("Miss/NameMap");
BENCHMARK_CAPTURE(BM_UnorderedMap, miss, false)->Name("Miss/unordered_map");

} // namespace

int main(int argc, char** argv) {
    // Called before the benchmarks run, so pools are enabled before any map is built.
    MemoryManager::EnablePools();
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("\nNameMap time vs std::unordered_map<std::string> time per lookup (target: ratio <= 1.50)\n");
    for (const std::string kind : {"Hit", "Miss"})
        reporter.PrintRatio(kind, kind + "/NameMap", kind + "/unordered_map");
    benchmark::Shutdown();
    return 0;
}
