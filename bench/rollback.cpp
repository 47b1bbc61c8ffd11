// The rollback game state: saving and restoring 1,000 managed instances with four variables each (a number, a
// string, a shared struct and an array), against the saved-game record writer and reader (game/InstanceSerialise)
// on the same instances in the same run, per instance.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/BenchGame.h"
#include "bench/RatioReporter.h"
#include "game/InstanceSerialise.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "io/Buffer.h"
#include "multiplayer/RollbackGameState.h"
#include "script/ObjectModel.h"
#include "script/ScriptArray.h"

namespace {

constexpr int kInstances = 1000;

// Both events are kept tiny: create sets hp to 0, which Setup then overwrites, and step pushes a
// value and drops it.
const char* kCode = R"(
.code obj_create
    push.i.e 0
    conv.i.v
    pop.v.v self.hp
.code obj_step
    push.i.e 0
    conv.i.v
    popz.v
)";

// The state shared by the benchmarks: the live instances, and one saved snapshot with its id
// block, which the restore benchmark reads.
std::vector<CInstance*> g_Instances;
std::vector<uint8_t> g_State, g_Ids;

// Every benchmark calls this first, and the library may enter a benchmark function several times
// while it picks an iteration count. The flag keeps the instances from being created again, which
// would make the count differ from kInstances.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    BenchGame_Load(kCode, "obj_managed", "obj_create", "obj_step");
    // One struct is made outside the loop and set on every instance, so the savers meet the same
    // object 1,000 times; the list below is new for each instance.
    RValue shared = RValue_Undefined();
    ScriptObject* s = Object_InitStruct(&shared);
    s->SetReal("speed", 4);
    for (int i = 0; i < kInstances; ++i) {
        CInstance* inst = Instance_CreateDepth(0, float(i), float(i * 2), 0, nullptr, nullptr);
        inst->instanceFlags |= kInstanceFlag_Managed;
        inst->SetReal("hp", i);
        inst->SetString("name", "player");
        inst->SetValue("config", &shared, 0);
        RValue list = RValue_Undefined();
        RValue_SetArray(&list, ScriptArray_CreateLength(4));
        inst->SetValue("list", &list, 0);
        RValue_Free(&list);
        g_Instances.push_back(inst);
    }
    // Freed only after the loop, since each pass hands the same value to another instance.
    RValue_Free(&shared);
    GeneralBuffer b(128, kBufferType_Grow, 1);
    uint8_t* ids = nullptr;
    int32_t idLength = 0, count = 0;
    Rollback_SaveInstances(&b, &ids, &idLength, &count);
    // The buffer's position after saving is the number of bytes written, so only that part is
    // kept. The id block belongs to the caller and is released once copied.
    g_State.assign(b.data, b.data + b.position);
    g_Ids.assign(ids, ids + idLength);
    MemoryManager::Free(ids);
}

void BM_RollbackSave(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        // A new buffer per iteration starts at 128 bytes and has to grow, so growth is part of the
        // time. The record writer below starts the same way, which keeps the comparison even.
        GeneralBuffer b(128, kBufferType_Grow, 1);
        uint8_t* ids = nullptr;
        int32_t idLength = 0, count = 0;
        Rollback_SaveInstances(&b, &ids, &idLength, &count);
        MemoryManager::Free(ids);
        benchmark::DoNotOptimize(b.position);
    }
    // Counted per instance: 50 iterations make 50,000 items.
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void BM_SavedGameWrite(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        GeneralBuffer b(128, kBufferType_Grow, 1);
        for (CInstance* inst : g_Instances) Instance_Serialise(inst, &b);
        benchmark::DoNotOptimize(b.position);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void BM_RollbackRestore(benchmark::State& state) {
    Setup();
    GeneralBuffer b(static_cast<int32_t>(g_State.size()), kBufferType_Fixed, 1);
    std::memcpy(b.data, g_State.data(), g_State.size());
    for (auto _ : state) {
        // Reading moves the position, so each iteration has to rewind to the start of the
        // snapshot.
        b.Seek(kBufferSeek_Start, 0);
        Rollback_RestoreInstances(&b, g_Ids.data(), static_cast<int32_t>(g_Ids.size()));
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void BM_SavedGameRead(benchmark::State& state) {
    Setup();
    GeneralBuffer w(128, kBufferType_Grow, 1);
    for (CInstance* inst : g_Instances) Instance_Serialise(inst, &w);
    for (auto _ : state) {
        w.Seek(kBufferSeek_Start, 0);
        // The records are read back in the order they were written, so each instance gets its own.
        for (CInstance* inst : g_Instances) Instance_Deserialise(inst, &w, false);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

BENCHMARK(BM_RollbackSave);
BENCHMARK(BM_SavedGameWrite);
BENCHMARK(BM_RollbackRestore);
BENCHMARK(BM_SavedGameRead);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    // Rollback time is over saved-game time, so a ratio below 1 means rollback is the faster.
    reporter.PrintRatio("save", "BM_RollbackSave", "BM_SavedGameWrite");
    reporter.PrintRatio("restore", "BM_RollbackRestore", "BM_SavedGameRead");
    return 0;
}
