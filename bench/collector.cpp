// The collector under churn: one frame of 10,000 make-and-drop cycles of a struct ({a: 1} into a global), an
// array (array_create(4) into a global) and an instance (instance_create_depth, then instance_destroy), each
// kind alone and all three together, ended as a game's frame ends (the destroyed instances leave the room, then
// one collector step). Measured against a loop that makes the same records and deletes each at once, in the
// same run (target: within 1.5x per cycle). Before the timings, 300 such frames of all three kinds: the live
// objects after 10 frames against those after 300 (target: the same plateau), and the collector step's time
// per frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchGame.h"
#include "bench/RatioReporter.h"
#include "core/Timing.h"
#include "instances/CInstance.h"
#include "instances/Instance.h"
#include "rooms/CRoom.h"
#include "rooms/RoomInstances.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/RefHandle.h"
#include "script/ScriptArray.h"
#include "script/ScriptObject.h"
#include "script/Variable.h"

namespace {

constexpr int kCycles = 10000;
constexpr int kFrames = 300;

const char* kSource = R"(
.code o_create
.code o_step
)";

enum Kind { Kind_Struct, Kind_Array, Kind_Instance, Kind_All };
const char* const kKindNames[] = {"struct", "array", "instance", "all"};

struct Calls {
    BuiltinFunction* newObject;
    BuiltinFunction* arrayCreate;
    BuiltinFunction* instanceCreate;
    BuiltinFunction* instanceDestroy;
};
Calls g_calls;
CRoom* g_room = nullptr;
RValue* g_globalO = nullptr;
RValue* g_globalA = nullptr;

BuiltinFunction* Builtin(const char* name) {
    int32_t id = -1;
    if (!Function_Find(name, &id) || id < 0 || id >= BuiltinFunctionCount) {
        std::fprintf(stderr, "no built-in %s\n", name);
        std::exit(1);
    }
    return BuiltinFunctionTable[id].function;
}

void Setup() {
    if (g_room != nullptr) return;
    g_room = BenchGame_Load(kSource, "o_d", "o_create", "o_step");
    GC_StartFreeThread();
    g_calls = {Builtin("@@NewObject@@"), Builtin("array_create"), Builtin("instance_create_depth"),
               Builtin("instance_destroy")};
    g_globalO = Variable_GlobalSlot(Variable_GetId("o"), true);
    g_globalA = Variable_GlobalSlot(Variable_GetId("a"), true);
}

// Stores a value into a global as the interpreter's store does (the global object is the container).
void StoreGlobal(RValue* slot, const RValue& value) {
    GCContainerScope container(g_GlobalObject);
    RValue_Assign(slot, &value);
}

RValue MakeStruct() {
    RValue args[2] = {RValue_Undefined(), RValue_Real(1)};
    RValue_InitString(&args[0], "a");
    RValue result = RValue_Undefined();
    g_calls.newObject(result, nullptr, nullptr, 2, args);
    RValue_Free(&args[0]);
    return result;
}

RValue MakeArray() {
    RValue size = RValue_Real(4);
    RValue result = RValue_Undefined();
    g_calls.arrayCreate(result, nullptr, nullptr, 1, &size);
    return result;
}

RValue MakeInstance() {
    RValue args[4] = {RValue_Real(0), RValue_Real(0), RValue_Real(0), RValue_Real(0)};
    RValue result = RValue_Undefined();
    g_calls.instanceCreate(result, nullptr, nullptr, 4, args);
    return result;
}

// The frame's cycles through the collector: the values dropped, the instances destroyed.
void CollectedCycles(Kind kind) {
    for (int i = 0; i < kCycles; ++i) {
        if (kind == Kind_Struct || kind == Kind_All) {
            RValue s = MakeStruct();
            StoreGlobal(g_globalO, s);
            RValue_Free(&s);
        }
        if (kind == Kind_Array || kind == Kind_All) {
            RValue a = MakeArray();
            StoreGlobal(g_globalA, a);
            RValue_Free(&a);
        }
        if (kind == Kind_Instance || kind == Kind_All) {
            RValue ref = MakeInstance();
            RValue done = RValue_Undefined();
            g_calls.instanceDestroy(done, nullptr, nullptr, 1, &ref);
        }
    }
}

// The end of a game's frame: the destroyed instances leave the room, then the collector's step. Its time in
// microseconds.
int64_t EndFrame() {
    Room_RemoveDeadInstances(false);
    const int64_t start = Timing_Microseconds();
    GC_Step(-1);
    return Timing_Microseconds() - start;
}

// Stores a new object into a global and deletes the object it held by hand.
void Replace(RValue* slot, const RValue& value, ScriptObject* (*objectOf)(const RValue&)) {
    ScriptObject* dropped = RValue_GetKind(slot) == RValue_GetKind(&value) ? objectOf(*slot) : nullptr;
    StoreGlobal(slot, value);
    if (dropped != nullptr) GC_FreeObject(dropped, true);
}

// The same frame with the same records made, stored and destroyed the same way, each dropped record deleted by
// hand (the instances once the frame's end has taken them out of the room): no collector.
void DeletedFrame(Kind kind) {
    static std::vector<CInstance*> destroyed;
    destroyed.clear();
    for (int i = 0; i < kCycles; ++i) {
        if (kind == Kind_Struct || kind == Kind_All) {
            RValue s = MakeStruct();
            Replace(g_globalO, s, [](const RValue& v) { return v.obj; });
        }
        if (kind == Kind_Array || kind == Kind_All) {
            RValue a = MakeArray();
            Replace(g_globalA, a, [](const RValue& v) -> ScriptObject* { return v.arr->owner; });
            RValue_Free(&a);
        }
        if (kind == Kind_Instance || kind == Kind_All) {
            RValue ref = MakeInstance();
            destroyed.push_back(Instance_FindById(RefHandle_Index(ref.bits)));
            RValue done = RValue_Undefined();
            g_calls.instanceDestroy(done, nullptr, nullptr, 1, &ref);
        }
    }
    Room_RemoveDeadInstances(false);
    for (CInstance* inst : destroyed) inst->Delete(1);
}

// The process's resident size in MiB (the second field of /proc/self/statm counts pages of 4 KiB).
double ResidentMiB() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * 4096.0 / (1024.0 * 1024.0);
}

int64_t LiveObjects() {
    int64_t live = 0;
    for (int32_t g = 0; g < kGCGenerations; ++g) live += GC_CountGeneration(g);
    return live;
}

int CyclesPerFrame(Kind kind) { return kind == Kind_All ? 3 * kCycles : kCycles; }

void BM_Collected(benchmark::State& state) {
    Setup();
    const Kind kind = static_cast<Kind>(state.range(0));
    int64_t collectorMicroseconds = 0;
    for (auto _ : state) {
        CollectedCycles(kind);
        collectorMicroseconds += EndFrame();
    }
    state.SetItemsProcessed(state.iterations() * CyclesPerFrame(kind));
    state.counters["collector_us"] = double(collectorMicroseconds) / double(state.iterations());
    state.SetLabel(kKindNames[kind]);
}

void BM_Deleted(benchmark::State& state) {
    Setup();
    const Kind kind = static_cast<Kind>(state.range(0));
    for (auto _ : state) DeletedFrame(kind);
    state.SetItemsProcessed(state.iterations() * CyclesPerFrame(kind));
    state.SetLabel(kKindNames[kind]);
}

void Kinds(benchmark::internal::Benchmark* b) {
    for (int k = Kind_Struct; k <= Kind_All; ++k) b->Arg(k);
}
// Process time: the collector's free thread works for it too.
BENCHMARK(BM_Collected)->Apply(Kinds)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(3);
BENCHMARK(BM_Deleted)->Apply(Kinds)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->Repetitions(3);

// 300 frames of all three kinds: the live objects and the table's capacity after 10 frames and after 300, the
// most live objects at any frame's end, and the collector step's time.
void RunPlateau() {
    Setup();
    std::vector<int64_t> steps, batches;
    int64_t live10 = 0, live300 = 0, most = 0;
    int32_t capacity10 = 0;
    double resident10 = 0;
    for (int frame = 1; frame <= kFrames; ++frame) {
        CollectedCycles(Kind_All);
        steps.push_back(EndFrame());
        batches.push_back(g_GCCollectionTime.load());
        const int64_t live = LiveObjects();
        most = std::max(most, live);
        if (frame == 10) live10 = live, capacity10 = g_GCObjectCapacity, resident10 = ResidentMiB();
        if (frame == kFrames) live300 = live;
    }
    std::sort(steps.begin(), steps.end());
    std::sort(batches.begin(), batches.end());
    std::printf("Live objects after 10 frames: %lld, after %d: %lld, the most at any frame's end: %lld; the table's "
                "capacity after 10 frames: %d, after %d: %d; resident size after 10 frames: %.1f MiB, after %d: "
                "%.1f MiB (target: the same plateau)\n",
                (long long)live10, kFrames, (long long)live300, (long long)most, capacity10, kFrames,
                g_GCObjectCapacity, resident10, kFrames, ResidentMiB());
    std::printf("Collector step per frame of %d cycles: median %lld us, 90%% %lld us, max %lld us. Bound: a step "
                "does the work its debt asks (%lld units per object made since the last step) and what the time "
                "target (%lld us) allows beyond it, so its time grows with the frame's allocation, not with the "
                "frames gone by.\n",
                3 * kCycles, (long long)steps[steps.size() / 2], (long long)steps[steps.size() * 9 / 10],
                (long long)steps.back(), (long long)kGCWorkPerObject, (long long)g_GC.timeTarget);
    std::printf("The free thread's batch (collection_time): median %lld us, max %lld us.\n",
                (long long)batches[batches.size() / 2], (long long)batches.back());
}

}  // namespace

int main(int argc, char** argv) {
    RunPlateau();
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("Time per cycle, through the collector vs made and deleted at once (target: ratio within 1.5):\n");
    for (int k = Kind_Struct; k <= Kind_All; ++k) {
        const std::string arg = "/" + std::to_string(k) + "/process_time";
        reporter.PrintRatio(kKindNames[k], "BM_Collected" + arg, "BM_Deleted" + arg);
    }
    benchmark::Shutdown();
    return 0;
}
