// Script values: copy-and-release of a number, a string and a struct; struct property get and set by variable
// id; allocation of 1,000,000 small structs and their collection. Peers measured in the same run: a
// std::shared_ptr copy (string), std::unordered_map (properties), operator new/delete (allocation) and, when
// installed, Lua 5.4 (table field get and set, 1,000,000 small tables made and collected). The ratios are
// printed after the table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/MemoryManager.h"
#include "script/GC.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"

namespace {

// As start-up does: pools on, this thread the main thread, a root holder.
void Setup() {
    // Called at the start of each benchmark here that works on script strings or structs, so these
    // three calls are repeated within one process and have to tolerate that.
    MemoryManager::EnablePools();
    GC_SetMainThread();
    GCRoots_Init();
}

void BM_CopyRelease_Number(benchmark::State& state) {
    RValue src = RValue_Real(3.25);
    for (auto _ : state) {
        // A fresh destination for each turn, so the copy has no earlier value to replace.
        // DoNotOptimize stands between copy and free to keep the compiler from removing the pair.
        RValue dst;
        RValue_Copy(&dst, &src);
        benchmark::DoNotOptimize(dst);
        RValue_Free(&dst);
    }
}
BENCHMARK(BM_CopyRelease_Number);

void BM_Assign_Number(benchmark::State& state) {
    RValue src = RValue_Real(3.25);
    // Unlike the copy benchmark, one destination lives through the whole loop, so every assignment
    // overwrites a value already there. ClobberMemory makes the compiler carry out each store.
    RValue dst = RValue_Real(0);
    for (auto _ : state) {
        RValue_Assign(&dst, &src);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Assign_Number);

void BM_CopyRelease_String(benchmark::State& state) {
    Setup();
    // src holds its string until the loop is over, and the free after the loop balances
    // RValue_SetString. Only the copies made in the loop are timed.
    RValue src = RValue_Undefined();
    RValue_SetString(&src, "a script string");
    for (auto _ : state) {
        RValue dst;
        RValue_Copy(&dst, &src);
        benchmark::DoNotOptimize(dst);
        RValue_Free(&dst);
    }
    RValue_Free(&src);
}
BENCHMARK(BM_CopyRelease_String);

void BM_Peer_SharedPtrCopy(benchmark::State& state) {
    auto src = std::make_shared<std::string>("a script string");
    for (auto _ : state) {
        // The copy raises the reference count from 1 to 2, and the end of the loop body drops it
        // back to 1, so the string itself is never freed inside the loop.
        std::shared_ptr<std::string> dst = src;
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_Peer_SharedPtrCopy);

void BM_CopyRelease_Struct(benchmark::State& state) {
    Setup();
    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    // The root is added before any timing and taken away after the loop; the two calls must stay
    // paired, or the object remains rooted for the benchmarks that follow.
    GCRoots_Add(obj);
    RValue src;
    // The value is put together by hand around the existing object. It is not passed to
    // RValue_Free at the end; the object's lifetime is left to the root.
    src.obj = obj;
    src.flags = 0;
    src.kind = RVK_Struct;
    for (auto _ : state) {
        RValue dst;
        RValue_Copy(&dst, &src);
        benchmark::DoNotOptimize(dst);
        RValue_Free(&dst);
    }
    ScriptObject_Unroot(obj);
}
BENCHMARK(BM_CopyRelease_Struct);

constexpr int32_t kFirstId = 100000;
// Must be a power of two, because the loops below wrap their index with & (kProperties - 1): 17 &
// 15 gives 1. With 12, the mask 11 would skip some ids.
constexpr int kProperties = 16;

void BM_StructGetById(benchmark::State& state) {
    Setup();
    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    GCRoots_Add(obj);
    for (int i = 0; i < kProperties; ++i) obj->SetRealById(kFirstId + i, i);
    int i = 0;
    for (auto _ : state) {
        // All 16 ids were set before the loop, so this call finds a property each time and its
        // creating path is not measured.
        RValue* slot = obj->GetOrCreateProperty(kFirstId + (i++ & (kProperties - 1)));
        benchmark::DoNotOptimize(slot->real);
    }
    ScriptObject_Unroot(obj);
}
BENCHMARK(BM_StructGetById);

void BM_StructSetById(benchmark::State& state) {
    Setup();
    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    GCRoots_Add(obj);
    for (int i = 0; i < kProperties; ++i) obj->SetRealById(kFirstId + i, i);
    RValue value = RValue_Real(1.5);
    int i = 0;
    for (auto _ : state) {
        // As a script store: the object is the collector's container around the assignment.
        GC_PushContainer(obj);
        // The id is looked up anew on every turn, so the figure covers the lookup, the assignment
        // and the container push and pop. Push and pop must stay paired on each turn.
        RValue_Assign(obj->SlotForId(kFirstId + (i++ & (kProperties - 1))), &value);
        GC_PopContainer();
    }
    benchmark::DoNotOptimize(obj);
    ScriptObject_Unroot(obj);
}
BENCHMARK(BM_StructSetById);

void BM_Peer_UnorderedMapGetSet(benchmark::State& state) {
    std::unordered_map<int32_t, double> map;
    for (int i = 0; i < kProperties; ++i) map[kFirstId + i] = i;
    int i = 0;
    for (auto _ : state) {
        // The keys exist already, so operator[] inserts nothing. This one figure is the divisor
        // for both the struct get and the struct set ratio.
        double& v = map[kFirstId + (i++ & (kProperties - 1))];
        benchmark::DoNotOptimize(v);
    }
}
BENCHMARK(BM_Peer_UnorderedMapGetSet);

constexpr int kStructs = 1000000;

void BM_AllocateAndCollect1M(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        for (int i = 0; i < kStructs; ++i) {
            // Nothing roots the new struct, and s is overwritten on the next turn, so the whole
            // million is garbage by the time the collection runs.
            ScriptObject* s = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
            s->SetRealById(kFirstId, i);
        }
        GC_Step(0);  // one whole collection: every struct is unreachable
    }
    state.SetItemsProcessed(state.iterations() * kStructs);
}
// A fixed iteration count becomes part of the reported name ("/iterations:5"), and Finalize looks
// the result up under that full name. Changing the count here means changing it there.
BENCHMARK(BM_AllocateAndCollect1M)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AllocateOnly1M(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        for (int i = 0; i < kStructs; ++i) {
            ScriptObject* s = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
            s->SetRealById(kFirstId, i);
        }
        // The collection is kept out of the figure but still has to happen, so that one
        // iteration's million structs do not burden the next. Setting this result beside
        // BM_AllocateAndCollect1M shows the share of collecting.
        state.PauseTiming();
        GC_Step(0);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kStructs);
}
BENCHMARK(BM_AllocateOnly1M)->Unit(benchmark::kMillisecond)->Iterations(5);

struct PeerStruct {
    std::unordered_map<int32_t, double> properties;
};

void BM_Peer_NewDelete1M(benchmark::State& state) {
    // The pointer array is allocated once, outside the timing, and reused. Each iteration deletes
    // everything it created before the next one overwrites the pointers.
    std::vector<PeerStruct*> all(kStructs);
    for (auto _ : state) {
        for (int i = 0; i < kStructs; ++i) {
            all[i] = new PeerStruct();
            all[i]->properties[kFirstId] = i;
        }
        for (PeerStruct* p : all) delete p;
    }
    state.SetItemsProcessed(state.iterations() * kStructs);
}
BENCHMARK(BM_Peer_NewDelete1M)->Unit(benchmark::kMillisecond)->Iterations(5);

#if TAVELL_HAVE_LUA54
}  // namespace
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
namespace {

// Runs a Lua chunk that takes the iteration count as its argument; items = the operations it made.
void RunLua(benchmark::State& state, const char* code, int64_t operationsPerRun, int64_t n) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, code) != LUA_OK) {
        // The message belongs to the Lua state, so it has to be read before lua_close.
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    // luaL_ref pops the compiled chunk and stores it in the registry. Each iteration pushes it
    // again from there, so compiling is not part of the timing.
    int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_pushinteger(L, n);
        // Asking for 0 results discards whatever the chunk returns, which leaves the stack empty
        // after each successful call, however many iterations run.
        if (lua_pcall(L, 1, 0, 0) != LUA_OK) {
            state.SkipWithError(lua_tostring(L, -1));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * operationsPerRun);
    lua_close(L);
}

// One field read per loop turn (the loop's own cost included).
void BM_Peer_LuaTableGet(benchmark::State& state) {
    // The 16-field table is rebuilt on every run, but that is little beside the 1,000,000 reads
    // counted as items.
    RunLua(state,
           "local n = ... local t = {} for i = 1, 16 do t['f' .. i] = i end "
           "local s = 0 for i = 1, n do s = s + t.f5 end return s",
           1000000, 1000000);
}
BENCHMARK(BM_Peer_LuaTableGet)->Unit(benchmark::kMillisecond);

void BM_Peer_LuaTableSet(benchmark::State& state) {
    RunLua(state,
           "local n = ... local t = {} for i = 1, 16 do t['f' .. i] = i end "
           "for i = 1, n do t.f7 = 1.5 end",
           1000000, 1000000);
}
BENCHMARK(BM_Peer_LuaTableSet)->Unit(benchmark::kMillisecond);

void BM_Peer_LuaAllocateAndCollect1M(benchmark::State& state) {
    // collectgarbage() without arguments does a full collection, the counterpart of GC_Step(0) in
    // BM_AllocateAndCollect1M.
    RunLua(state, "local n = ... for i = 1, n do local t = {x = i} end collectgarbage()", kStructs, kStructs);
}
BENCHMARK(BM_Peer_LuaAllocateAndCollect1M)->Unit(benchmark::kMillisecond)->Iterations(5);
#endif

// Collects every run and prints ours-to-peer ratios after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(OO_None) {}
    // Results are stored under the full benchmark name, a later run of the same name replacing the
    // earlier one. Failed runs are left out, so no ratio is built on them.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (!run.error_occurred) perItem_[run.benchmark_name()] = PerItem(run);
        ConsoleReporter::ReportRuns(runs);
    }
    // The library calls this after the last run, when the map is complete. Pairs whose Lua side
    // was not built or not selected simply print no line.
    void Finalize() override {
        ConsoleReporter::Finalize();
        Ratio("BM_CopyRelease_String", "BM_Peer_SharedPtrCopy", "string copy-and-release / shared_ptr copy");
        Ratio("BM_StructGetById", "BM_Peer_UnorderedMapGetSet", "struct get by id / unordered_map lookup");
        Ratio("BM_StructSetById", "BM_Peer_UnorderedMapGetSet", "struct set by id / unordered_map lookup");
        Ratio("BM_AllocateAndCollect1M/iterations:5", "BM_Peer_NewDelete1M/iterations:5",
              "1M structs made and collected / new+delete of map-holding objects");
        Ratio("BM_StructGetById", "BM_Peer_LuaTableGet", "struct get by id / Lua 5.4 field get");
        Ratio("BM_StructSetById", "BM_Peer_LuaTableSet", "struct set by id / Lua 5.4 field set");
        Ratio("BM_AllocateAndCollect1M/iterations:5", "BM_Peer_LuaAllocateAndCollect1M/iterations:5",
              "1M structs made and collected / Lua 5.4 tables made and collected");
    }

private:
    // Nanoseconds per operation: per item when the run counts items, else per iteration.
    static double PerItem(const Run& run) {
        double seconds = run.GetAdjustedRealTime() * TimeUnitSeconds(run.time_unit);
        auto items = run.counters.find("items_per_second");
        // Needed because some benchmarks do a million operations per iteration: a Lua run of 5 ms
        // over 1,000,000 reads has 2e8 items per second, which gives 5 ns here instead of
        // 5,000,000 ns.
        if (items != run.counters.end() && items->second.value > 0) return 1e9 / items->second.value;
        return seconds * 1e9;
    }
    static double TimeUnitSeconds(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kSecond: return 1;
        case benchmark::kMillisecond: return 1e-3;
        case benchmark::kMicrosecond: return 1e-6;
        default: return 1e-9;
        }
    }
    void Ratio(const char* ours, const char* peer, const char* label) {
        auto a = perItem_.find(ours), b = perItem_.find(peer);
        // A missing name on either side returns silently, so a misspelt or outdated name shows
        // only as an absent line. The last test prevents a division by zero.
        if (a == perItem_.end() || b == perItem_.end() || b->second <= 0) return;
        std::printf("ratio %-70s %.2f (%.2f ns / %.2f ns)\n", label, a->second / b->second, a->second, b->second);
    }
    std::map<std::string, double> perItem_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so anything left over is an
    // unknown option and ends the program with 1 before a benchmark runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;  // plain text: the figures are read from logs
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
