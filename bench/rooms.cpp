// The room's hot paths: element lookup by id through the room id map (against std::unordered_map<int32_t,
// void*> in the same run), the per-step layer update over a room of many elements, and reading and writing
// tilemap cells through the tilemap_get and tilemap_set built-ins (against the bare lookup and cell access that
// they wrap, in the same run).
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
#include "rooms/CameraFunctions.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "tools/lib/TestRoom.h"

namespace {

// Times id lookup, layer scrolling and tilemap cell access, each benchmark building its data ahead
// of its timed loop. The two map benchmarks take their keys from one shuffled list and the two
// tilemap benchmarks build the same room, so each pair does the same work. The room benchmarks
// reach their room through global state and therefore unhook and delete it when they finish. main
// looks the results up by registered name, so those names and its strings must agree.
constexpr int kIds = 4000;

// Keys run 100000, 100003, up to 111997, all distinct. The fixed seed gives the same shuffled
// order on every call, so both maps are filled and probed alike.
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
        // Wrapping by comparison keeps a division out of the timed loop.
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
    TestRoom_SetCurrent(room);
    for (int l = 0; l < 64; l++) {
        CLayer* layer = Room_CreateLayer(room, l, nullptr, kLayerType_Room);
        layer->hspeed = 1;
        for (int e = 0; e < 64; e++) {
            // Odd e gives a sprite and even e a tilemap, so each layer holds 32 of each,
            // alternating. The casts give both branches one pointer type.
            CLayerElement* el = e % 2 ? static_cast<CLayerElement*>(LayerElementPool_AllocSprite())
                                      : static_cast<CLayerElement*>(LayerElementPool_AllocTilemap());
            Layer_AddElement(room, layer, el, false);
        }
    }
    for (auto _ : state) Room_UpdateLayers();
    // One iteration counts as 4096 items, which makes the figure main prints a time per element
    // rather than per update.
    state.SetItemsProcessed(state.iterations() * 64 * 64);
    // The list lets go of the room and the current index goes to -1 first, so neither still refers
    // to it when Room_Delete runs.
    KeptRooms.items[0] = nullptr;
    RoomList_Resize(&KeptRooms, 0);
    g_CurrentRoomIndex = -1;
    Room_Delete(room);
}

// A 256 x 256 tilemap in the current room (no tileset, so tilemap_set writes unchecked).
struct TilemapRoom {
    CRoom* room;
    int32_t id;
    TilemapRoom() {
        LayerPools_Init();
        room = Room_New();
        TestRoom_SetCurrent(room);
        CLayer* layer = Room_CreateLayer(room, 0, "tiles", kLayerType_Room);
        CLayerTilemapElement* t = LayerElementPool_AllocTilemap();
        // The sides must stay at 256, since the benchmarks mask their cell coordinates with 255.
        // The buffer below holds 4 bytes per cell.
        t->width = t->height = 256;
        t->cells = static_cast<uint32_t*>(MemoryManager::AllocChecked(256 * 256 * 4, __FILE__, __LINE__, true));
        id = Layer_AddElement(room, layer, t, false);
    }
    ~TilemapRoom() {
        KeptRooms.items[0] = nullptr;
        RoomList_Resize(&KeptRooms, 0);
        g_CurrentRoomIndex = -1;
        Room_Delete(room);
    }
};

// Looks the built-in up by name and registers the layer functions only when the first lookup
// misses. The second lookup fills id in either case, and id then indexes the function table, so
// the name must be a registered one.
BuiltinFunction* Builtin(const char* name) {
    int32_t id = -1;
    if (!Function_Find(name, &id)) InitLayerFunctions();
    Function_Find(name, &id);
    return BuiltinFunctionTable[id].function;
}

// One tilemap_set and one tilemap_get of the same cell, walking the map.
void BM_TilemapBuiltins(benchmark::State& state) {
    TilemapRoom r;
    BuiltinFunction* set = Builtin("tilemap_set");
    BuiltinFunction* get = Builtin("tilemap_get");
    RValue args[4] = {RValue_Real(r.id), RValue_Real(0), RValue_Real(0), RValue_Real(0)};
    uint32_t i = 0;
    for (auto _ : state) {
        // The low 8 bits of i are the column and the next 8 the row, so the walk goes row by row
        // and restarts after 65536 steps. For i = 300 the cell is (44, 1) and the value written is
        // 300 & 7 = 4.
        const double cx = i & 255, cy = (i >> 8) & 255;
        args[1] = RValue_Real(i & 7);
        args[2] = RValue_Real(cx);
        args[3] = RValue_Real(cy);
        RValue result = RValue_Undefined();
        set(result, nullptr, nullptr, 4, args);
        RValue getArgs[3] = {args[0], args[2], args[3]};
        get(result, nullptr, nullptr, 3, getArgs);
        benchmark::DoNotOptimize(result.real);
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

// The same work without the built-in frame: find the element by id, test the cell, write and read it.
void BM_TilemapDirect(benchmark::State& state) {
    TilemapRoom r;
    uint32_t i = 0;
    for (auto _ : state) {
        const int32_t cx = int32_t(i & 255), cy = int32_t((i >> 8) & 255);
        auto* t = static_cast<CLayerTilemapElement*>(Room_FindElement(Room_Current(), r.id, nullptr));
        // The masks keep cx and cy from being negative, so only the upper bounds need a test.
        if (t && t->kind == kLayerElement_Tilemap && cx < t->width && cy < t->height) {
            t->cells[cy * t->width + cx] = i & 7;
            // tilemap_get is handed only the id, so its half of the work includes a lookup of its
            // own.
            auto* again = static_cast<CLayerTilemapElement*>(Room_FindElement(Room_Current(), r.id, nullptr));
            benchmark::DoNotOptimize(double(again->cells[cy * again->width + cx]));
        }
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_RoomIdMap)->Name("Find/RoomIdMap");
BENCHMARK(BM_UnorderedMap)->Name("Find/unordered_map");
BENCHMARK(BM_UpdateLayers)->Name("UpdateLayers/element");
BENCHMARK(BM_TilemapBuiltins)->Name("Tilemap/builtins");
BENCHMARK(BM_TilemapDirect)->Name("Tilemap/direct");

}  // namespace

int main(int argc, char** argv) {
    // Comes first so that the pools are on before a benchmark allocates its data.
    MemoryManager::EnablePools();
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("\nRoom id map time vs std::unordered_map<int32_t, void*> time per lookup\n");
    reporter.PrintRatio("Find", "Find/RoomIdMap", "Find/unordered_map");
    std::printf("Layer update: %.2f ns per element\n", reporter.NsPerItem("UpdateLayers/element"));
    std::printf("tilemap_set + tilemap_get through the built-ins vs the bare lookup and cell access\n");
    reporter.PrintRatio("Tilemap", "Tilemap/builtins", "Tilemap/direct");
    benchmark::Shutdown();
    return 0;
}
