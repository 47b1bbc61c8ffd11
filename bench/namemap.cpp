// NameMap lookup against std::unordered_map<std::string, ...>, in one run: 2,000 variable-like names,
// looked up in a shuffled order, hits and misses.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/MemoryManager.h"
#include "core/NameMap.h"

namespace {

constexpr int kNames = 2000;

struct Names {
    std::vector<std::string> keys;    // stored in the maps
    std::vector<std::string> probes;  // separate copies, as a caller's texts would be
    std::vector<std::string> misses;
    Names() {
        const char* stems[] = {"score", "hp", "speed_x", "speed_y", "target", "timer", "state", "inventory_slot"};
        for (int i = 0; i < kNames; ++i)
            keys.push_back(std::string(stems[i % 8]) + "_" + std::to_string(i));
        probes = keys;
        std::shuffle(probes.begin(), probes.end(), std::mt19937(7));
        for (int i = 0; i < kNames; ++i)
            misses.push_back(std::string("missing_") + std::to_string(i));
    }
};
const Names& TheNames() {
    static Names names;
    return names;
}

void BM_NameMapHit(benchmark::State& state) {
    const Names& n = TheNames();
    NameMap<> map;
    for (int i = 0; i < kNames; ++i)
        map.Insert(n.keys[i].c_str(), static_cast<uint32_t>(i));
    size_t i = 0;
    for (auto _ : state) {
        auto* e = map.Find(n.probes[i].c_str());
        benchmark::DoNotOptimize(e);
        if (++i == n.probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapHit(benchmark::State& state) {
    const Names& n = TheNames();
    std::unordered_map<std::string, uint32_t> map;
    for (int i = 0; i < kNames; ++i)
        map.emplace(n.keys[i], static_cast<uint32_t>(i));
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(n.probes[i]);
        benchmark::DoNotOptimize(it);
        if (++i == n.probes.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_NameMapMiss(benchmark::State& state) {
    const Names& n = TheNames();
    NameMap<> map;
    for (int i = 0; i < kNames; ++i)
        map.Insert(n.keys[i].c_str(), static_cast<uint32_t>(i));
    size_t i = 0;
    for (auto _ : state) {
        auto* e = map.Find(n.misses[i].c_str());
        benchmark::DoNotOptimize(e);
        if (++i == n.misses.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapMiss(benchmark::State& state) {
    const Names& n = TheNames();
    std::unordered_map<std::string, uint32_t> map;
    for (int i = 0; i < kNames; ++i)
        map.emplace(n.keys[i], static_cast<uint32_t>(i));
    size_t i = 0;
    for (auto _ : state) {
        auto it = map.find(n.misses[i]);
        benchmark::DoNotOptimize(it);
        if (++i == n.misses.size())
            i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_NameMapHit)->Name("Hit/NameMap");
BENCHMARK(BM_UnorderedMapHit)->Name("Hit/unordered_map");
BENCHMARK(BM_NameMapMiss)->Name("Miss/NameMap");
BENCHMARK(BM_UnorderedMapMiss)->Name("Miss/unordered_map");

class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> nsPerItem;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs) {
            auto it = r.counters.find("items_per_second");
            if (it != r.counters.end() && it->second.value > 0)
                nsPerItem[r.benchmark_name()] = 1e9 / it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    MemoryManager::EnablePools();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nNameMap time / std::unordered_map<std::string> time per lookup (target: <= 1.50)\n");
    for (const char* kind : {"Hit", "Miss"}) {
        const std::string a = std::string(kind) + "/NameMap", b = std::string(kind) + "/unordered_map";
        if (reporter.nsPerItem.count(a) && reporter.nsPerItem.count(b))
            std::printf("  %-4s NameMap %6.2f ns, unordered_map %6.2f ns, ratio %.2f\n", kind, reporter.nsPerItem[a],
                        reporter.nsPerItem[b], reporter.nsPerItem[a] / reporter.nsPerItem[b]);
    }
    benchmark::Shutdown();
    return 0;
}
