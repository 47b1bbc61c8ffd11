// A variable read through an object index (obj.x: the first usable instance of the object) against the same
// read through self, in the Step event of 1,000 instances: one dispatch pass per iteration each. The ratio is
// what finding the instance costs over the read itself (target: under 2).
#include <benchmark/benchmark.h>

#include "bench/BenchGame.h"
#include "bench/RatioReporter.h"

#include <cstdio>
#include <cstdlib>

#include "instances/CInstance.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "script/ScriptArray.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"

namespace {

constexpr int kInstances = 1000;

// Step: y = (global.through_object ? obj_reader.x : self.x)
const char* kSource = R"(
.code obj_create
    push.i.e 0
    conv.i.v
    pop.v.v self.y
.code obj_step
    push.v global.through_object
    conv.v.b
    bt through
    push.v self.x
    pop.v.v self.y
    b done
through:
    push.v 0.x
    pop.v.v self.y
done:
)";

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    BenchGame_Load(kSource, "obj_reader", "obj_create", "obj_step");
    for (int i = 0; i < kInstances; ++i) Instance_CreateDepth(0, float(i), 0, 0, nullptr, nullptr);
}

void Run(benchmark::State& state, bool throughObject) {
    Setup();
    RValue mode = RValue_Bool(throughObject);
    Variable_Global_SetIndexed(Variable_FindId("through_object"), kArrayNoIndex, &mode);
    try {
        for (auto _ : state) Event_PerformAll(EVENT_STEP, 0);
    } catch (const ZQBVLException& e) {
        const RValue& v = e.Value();
        RValue* m = RValue_GetKind(&v) == RVK_Struct && v.obj ? v.obj->FindProperty("message") : nullptr;
        std::fprintf(stderr, "the step raised: %s\n", m && RValue_GetKind(m) == RVK_String ? ScriptString_Text(m->str) : "?");
        std::exit(1);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}

void BM_ReadThroughSelf(benchmark::State& state) { Run(state, false); }
BENCHMARK(BM_ReadThroughSelf)->Unit(benchmark::kMicrosecond);

void BM_ReadThroughObjectIndex(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_ReadThroughObjectIndex)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    reporter.PrintRatio("obj.x / self.x", "BM_ReadThroughObjectIndex", "BM_ReadThroughSelf");
    benchmark::Shutdown();
    std::printf("Target: a read through an object index under 2x the time of the same read through self.\n");
    // The room and its instances go before the tables they are listed in are destroyed at exit.
    TestRoom_FreeAll();
    return 0;
}
