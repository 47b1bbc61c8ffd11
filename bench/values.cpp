// Script values: copy-and-release of a number, a string and a struct; struct property get and set by variable
// id; allocation of 1,000,000 small structs and their collection. Peers measured in the same run: a
// std::shared_ptr copy (string), std::unordered_map (properties), operator new/delete (allocation).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "script/GC.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"

namespace {

void Setup() {
    GC_SetMainThread();
    GCRoots_Init();
}

void BM_CopyRelease_Number(benchmark::State& state) {
    RValue src = RValue_Real(3.25);
    for (auto _ : state) {
        RValue dst;
        RValue_Copy(&dst, &src);
        benchmark::DoNotOptimize(dst);
        RValue_Free(&dst);
    }
}
BENCHMARK(BM_CopyRelease_Number);

void BM_Assign_Number(benchmark::State& state) {
    RValue src = RValue_Real(3.25);
    RValue dst = RValue_Real(0);
    for (auto _ : state) {
        RValue_Assign(&dst, &src);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Assign_Number);

void BM_CopyRelease_String(benchmark::State& state) {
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
        std::shared_ptr<std::string> dst = src;
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_Peer_SharedPtrCopy);

void BM_CopyRelease_Struct(benchmark::State& state) {
    Setup();
    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    GCRoots_Add(obj);
    RValue src;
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
constexpr int kProperties = 16;

void BM_StructGetById(benchmark::State& state) {
    Setup();
    ScriptObject* obj = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
    GCRoots_Add(obj);
    for (int i = 0; i < kProperties; ++i) obj->SetRealById(kFirstId + i, i);
    int i = 0;
    for (auto _ : state) {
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
            ScriptObject* s = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
            s->SetRealById(kFirstId, i);
        }
        GC_Step(0);  // one whole collection: every struct is unreachable
    }
    state.SetItemsProcessed(state.iterations() * kStructs);
}
BENCHMARK(BM_AllocateAndCollect1M)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_AllocateOnly1M(benchmark::State& state) {
    Setup();
    for (auto _ : state) {
        for (int i = 0; i < kStructs; ++i) {
            ScriptObject* s = ScriptObject_Alloc(0, RVK_Unset, kObjectKind_Struct);
            s->SetRealById(kFirstId, i);
        }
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

}  // namespace

BENCHMARK_MAIN();
