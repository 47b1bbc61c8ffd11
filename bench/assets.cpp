// Asset lookup by name (asset_get_index's lookup) against one std::unordered_map of every asset name, in one run:
// 200 sprites and 200 rooms made at run time with the whole built-in table registered. A sprite is found through
// the sprite name map; a room only after the object, tile-set, path, font, timeline, script and built-in steps,
// which scan their tables; a miss scans every step.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/RatioReporter.h"
#include "builtins/Asset.h"
#include "game/InitBVLFunctions.h"
#include "rooms/CRoom.h"
#include "script/Function.h"
#include "sprites/SpriteTable.h"

namespace {

constexpr int kEach = 200;

struct Assets {
    std::vector<std::string> sprites, rooms;
    std::unordered_map<std::string, std::pair<int32_t, int32_t>> peer;
    Assets() {
        InitBVLFunctions();
        for (int i = 0; i < kEach; ++i) {
            const int32_t s = Sprite_CreateNew();
            sprites.push_back(Sprite_GetName(s));
            const int32_t r = Room_Add();
            rooms.push_back(Room_GetName(r));
            peer[sprites.back()] = {kAsset_Sprite, s};
            peer[rooms.back()] = {kAsset_Room, r};
        }
        for (int32_t i = 0; i < BuiltinFunctionCount; ++i)
            peer.emplace(BuiltinFunctionTable[i].name, std::pair<int32_t, int32_t>{kAsset_Script, i});
    }
};
const Assets& TheAssets() {
    static Assets a;
    return a;
}

enum Probe { kSprites, kRooms, kMisses };

const std::vector<std::string>& Names(Probe p) {
    static std::vector<std::string> misses = [] {
        std::vector<std::string> m;
        for (int i = 0; i < kEach; ++i) m.push_back("missing_" + std::to_string(i));
        return m;
    }();
    return p == kSprites ? TheAssets().sprites : p == kRooms ? TheAssets().rooms : misses;
}

void BM_Tavell(benchmark::State& state, Probe p) {
    const std::vector<std::string>& names = Names(p);
    size_t i = 0;
    for (auto _ : state) {
        int32_t kind = -1;
        benchmark::DoNotOptimize(Asset_FindByName(names[i].c_str(), &kind));
        if (++i == names.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Peer(benchmark::State& state, Probe p) {
    const std::vector<std::string>& names = Names(p);
    const auto& peer = TheAssets().peer;
    size_t i = 0;
    for (auto _ : state) {
        // The caller's text, as asset_get_index has it.
        auto it = peer.find(std::string(names[i].c_str()));
        benchmark::DoNotOptimize(it);
        if (++i == names.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK_CAPTURE(BM_Tavell, sprite, kSprites);
BENCHMARK_CAPTURE(BM_Peer, sprite, kSprites);
BENCHMARK_CAPTURE(BM_Tavell, room, kRooms);
BENCHMARK_CAPTURE(BM_Peer, room, kRooms);
BENCHMARK_CAPTURE(BM_Tavell, miss, kMisses);
BENCHMARK_CAPTURE(BM_Peer, miss, kMisses);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("\nAsset_FindByName against std::unordered_map of every asset name (time ratio):\n");
    for (const char* p : {"sprite", "room", "miss"})
        reporter.PrintRatio(p, std::string("BM_Tavell/") + p, std::string("BM_Peer/") + p);
    return 0;
}
