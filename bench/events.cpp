// Event dispatch: the Step event run for 10,000 instances whose handler adds 1 to their x, one dispatch pass
// per iteration (target: under 1 ms per pass); and with over the 10,000 instances, adding 1 to their x.
#include <benchmark/benchmark.h>

#include "bench/BenchGame.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "datafile/GameData.h"
#include "game/InitBVLFunctions.h"
#include "instances/CEvent.h"
#include "instances/CInstance.h"
#include "instances/Event.h"
#include "instances/Instance.h"
#include "instances/Object.h"
#include "builtins/Variable_BuiltIn.h"
#include "rooms/CRoom.h"
#include "script/CodeBlock.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/ScriptString.h"
#include "script/Variable.h"
#include "script/ZQBVLException.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"

namespace {

constexpr int kInstances = 10000;

// Create: x = 0 (the instance starts at 0 anyway); Step: x += 1
const char* kStep = R"(
.code obj_create
    push.i.e 0
    conv.i.v
    pop.v.v self.x
.code obj_step
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
.code with_all
    push.i 0
    pushenv with_end
with_start:
    push.v self.x
    push.i.e 1
    add.i.v
    pop.v.v self.x
with_end:
    popenv with_start
)";

int s_withCode = -1;

void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    std::map<std::string, int> labels;
    BenchGame_LoadObjects(kStep, {{"obj_counter", "obj_create", "obj_step"}}, &labels);
    s_withCode = labels["with_all"];
    for (int i = 0; i < kInstances; ++i) Instance_CreateDepth(0, 0, 0, 0, nullptr, nullptr);
    try {
        Event_PerformAll(EVENT_STEP, 0);
    } catch (const ZQBVLException& e) {
        const RValue& v = e.Value();
        RValue* m = RValue_GetKind(&v) == RVK_Struct && v.obj ? v.obj->FindProperty("message") : nullptr;
        std::fprintf(stderr, "the step raised: %s\n", m && RValue_GetKind(m) == RVK_String ? ScriptString_Text(m->str) : "?");
        std::exit(1);
    }
}

void BM_StepDispatch(benchmark::State& state) {
    Setup();
    for (auto _ : state) Event_PerformAll(EVENT_STEP, 0);
    state.SetItemsProcessed(state.iterations() * kInstances);
    CRoom* room = Room_Current();
    CInstance* first = room ? room->activeInstances.head : nullptr;
    state.counters["x_of_first"] = first ? first->x : -1;
}
BENCHMARK(BM_StepDispatch)->Unit(benchmark::kMicrosecond);

// One with statement over the object's 10,000 instances, run by the first of them.
void BM_WithOverObject(benchmark::State& state) {
    Setup();
    CRoom* room = Room_Current();
    CInstance* first = room ? room->activeInstances.head : nullptr;
    if (first == nullptr || s_withCode < 0) {
        state.SkipWithError("no instances");
        return;
    }
    CodeBlock block(static_cast<uint32_t>(s_withCode));
    for (auto _ : state) {
        RValue result = RValue_Undefined();
        if (!Code_Execute(first, first, &block, &result)) {
            state.SkipWithError("the with statement failed");
            return;
        }
        RValue_Free(&result);
    }
    state.SetItemsProcessed(state.iterations() * kInstances);
}
BENCHMARK(BM_WithOverObject)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Target: one Step dispatch pass over %d instances under 1000 us.\n", kInstances);
    // The room and its instances go before the tables they are listed in are destroyed at exit.
    TestRoom_FreeAll();
    return 0;
}
