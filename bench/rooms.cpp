// The room's hot paths: element lookup by id through the room id map (against std::unordered_map<int32_t,
// void*> in the same run), and the per-step layer update over a room of many elements.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/MemoryManager.h"
#include "bench/RatioReporter.h"
#include "rooms/CRoom.h"
#include "rooms/LayerUpdate.h"
#include "rooms/layers/IntHashMap.h"
#include "rooms/layers/LayerOperations.h"
#include "rooms/layers/LayerPools.h"

namespace {

constexpr int kIds = 4000;

std::vector<uint32_t> Probes() {
    std::vector<uint32_t> p;
    for (uint32_t i = 0; i < kIds; i++) p.push_back(i * 3 + 100000);
    std::shuffle(p.begin(), p.end(), std::mt19937(11));
    return p;
}

void BM_RoomIdMap(benchmark::State& state) {
    RoomIdMap map;
    IntHashMap_Init(&map);
    std::vector<uint32_t> probes = Probes();
    for (uint32_t k : probes) IntHashMap_Insert(&map, k, k);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(IntHashMap_Find(&map, probes[i]));
        if (++i == probes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
    IntHashMap_Destroy(&map);
}

void BM_UnorderedMap(benchmark::State& state) {
    std::unordered_map<int32_t, void*> map;
    std::vector<uint32_t> probes = Probes();
    for (uint32_t k : probes) map.emplace(static_cast<int32_t>(k), nullptr);
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.find(static_cast<int32_t>(probes[i])));
        if (++i == probes.size()) i = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// 64 layers of 64 elements (backgrounds, sprites, tilemaps), all scrolling.
void BM_UpdateLayers(benchmark::State& state) {
    LayerPools_Init();
    CRoom* room = Room_New();
    RoomList_Resize(&KeptRooms, 1);
    KeptRooms.items[0] = room;
    g_CurrentRoomIndex = 0;
    for (int l = 0; l < 64; l++) {
        CLayer* layer = Room_CreateLayer(room, l, nullptr, kLayerType_Room);
        layer->hspeed = 1;
        for (int e = 0; e < 64; e++) {
            CLayerElement* el = e % 2 ? static_cast<CLayerElement*>(LayerElementPool_AllocSprite())
                                      : static_cast<CLayerElement*>(LayerElementPool_AllocTilemap());
            Layer_AddElement(room, layer, el, false);
        }
    }
    for (auto _ : state) Room_UpdateLayers();
    state.SetItemsProcessed(state.iterations() * 64 * 64);
    KeptRooms.items[0] = nullptr;
    RoomList_Resize(&KeptRooms, 0);
    g_CurrentRoomIndex = -1;
    Room_Delete(room);
}

BENCHMARK(BM_RoomIdMap)->Name("Find/RoomIdMap");
BENCHMARK(BM_UnorderedMap)->Name("Find/unordered_map");
BENCHMARK(BM_UpdateLayers)->Name("UpdateLayers/element");

}  // namespace

int main(int argc, char** argv) {
    MemoryManager::EnablePools();
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("\nRoom id map time vs std::unordered_map<int32_t, void*> time per lookup\n");
    reporter.PrintRatio("Find", "Find/RoomIdMap", "Find/unordered_map");
    std::printf("Layer update: %.2f ns per element\n", reporter.NsPerItem("UpdateLayers/element"));
    benchmark::Shutdown();
    return 0;
}
