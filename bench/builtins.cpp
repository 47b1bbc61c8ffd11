// Instance query built-ins over a room of 10,000 instances of a three-level object hierarchy: instance_nearest
// scanning the room and a family list, instance_number of a parent object, instance_exists of the last object.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/MemoryManager.h"
#include "datafile/GameData.h"
#include "game/GameLoad.h"
#include "game/InitBVLFunctions.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "builtins/InstanceBuiltins.h"
#include "instances/Object.h"
#include "rooms/CRoom.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/TestRoom.h"

namespace {

// Times the instance queries through the same function-pointer signature, Run handing each
// built-in its argument array with null instances. The benchmarks share one room, which Setup
// builds on the first call and later calls reuse. Objects 0, 1 and 2 form a parent chain and the
// instances cycle through them, so the object number passed to a query decides how many instances
// it covers.
constexpr int kInstances = 10000;

// The benchmark library may call a benchmark function several times while settling its iteration
// count. Without the guard each call would add another 10,000 instances and change what is
// measured.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    MemoryManager::EnablePools();
    if (BuiltinFunctionCount == 0) InitBVLFunctions();
    Object_RegisterChunk();
    GameDataWriter w;
    ObjectSpec base, child, grand;
    base.name = "obj_base";
    child.name = "obj_child";
    child.parent = 0;
    grand.name = "obj_grand";
    grand.parent = 1;
    ObjectChunk_Add(w, {base, child, grand});
    // Static, so the bytes outlive this function for anything in the loaded data that still points
    // into them.
    static std::vector<uint8_t> file = w.Build();
    if (!GameData_LoadBuffer(file.data(), file.size())) {
        std::fprintf(stderr, "load failed: %s\n", GameData_FailText());
        std::exit(1);
    }
    g_ErrorThrows = true;
    CRoom* room = Room_New();
    // Instance_CreateDepth takes no room argument, so the room is made current before the loop.
    // The loop lays out a grid 100 wide: i = 5050 gives object 1 at x = 350, y = 250, exactly the
    // point the nearest queries ask for.
    TestRoom_SetCurrent(room);
    for (int i = 0; i < kInstances; ++i)
        Instance_CreateDepth(i % 3, static_cast<float>(i % 100) * 7.0f, static_cast<float>(i / 100) * 5.0f, 0, nullptr,
                             nullptr);
}

// The argument vector is built anew for each call, so its allocation is part of every time
// measured here.
RValue Run(BuiltinFunction* f, std::vector<RValue> args) {
    RValue result = RValue_Undefined();
    f(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    return result;
}

void BM_InstanceNearestRoom(benchmark::State& state) {
    Setup();
    for (auto _ : state) benchmark::DoNotOptimize(Run(F_InstanceNearest, {RValue_Real(350), RValue_Real(250), RValue_Real(-3)}));
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_InstanceNearestRoom);

void BM_InstanceNearestFamily(benchmark::State& state) {
    Setup();
    for (auto _ : state) benchmark::DoNotOptimize(Run(F_InstanceNearest, {RValue_Real(350), RValue_Real(250), RValue_Real(1)}));
    // Object 1 and its child, object 2, have 3,333 instances each: 10000 * 2 / 3 = 6666 in integer
    // arithmetic.
    state.SetItemsProcessed(state.iterations() * (kInstances * 2 / 3));
}
BENCHMARK(BM_InstanceNearestFamily);

void BM_InstanceNumberParent(benchmark::State& state) {
    Setup();
    for (auto _ : state) benchmark::DoNotOptimize(Run(F_InstanceNumber, {RValue_Real(0)}));
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_InstanceNumberParent);

void BM_InstanceExists(benchmark::State& state) {
    Setup();
    for (auto _ : state) benchmark::DoNotOptimize(Run(F_InstanceExists, {RValue_Real(2)}));
}
BENCHMARK(BM_InstanceExists);

}  // namespace

// Written out instead of BENCHMARK_MAIN so that the teardown can run before static destructors.
// Setup runs only inside the benchmarks, so a filter that selects none reaches the teardown with
// no room made.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The room and its instances go before the tables they are listed in are destroyed at exit.
    TestRoom_FreeAll();
    return 0;
}
