// The per-step cost of the time-source tree: TimeSource_Step over n active second-based sources under the global
// root (none due, so the figure is the walk alone: the time hand-down and the update of every node), and the same
// over n paused sources. per_node is the step's time divided by the node count.
#include <benchmark/benchmark.h>

#include "instances/TimeSource.h"
#include "script/Function.h"
#include "script/GC.h"

namespace {

void Populate(int64_t n, bool paused) {
    TimeSource_FreeAll();
    TimeSource_InitSystem();
    if (BuiltinFunctionCount == 0) InitTimeFunctions();
    const RValue callback = RValue_Real(0);  // a built-in's index: callable
    for (int64_t i = 0; i < n; ++i) {
        const int32_t id = TimeSource_Create(kTimeSourceId_Global, 3600.0, kTimeSourceUnits_Seconds, &callback,
                                             nullptr, -1, kTimeSourceExpiry_After);
        TimeSourceBase* node = TimeSource_Find(id);
        TimeSource_Start(node);
        if (paused) TimeSource_Pause(node);
    }
}

void StepWalk(benchmark::State& state, bool paused) {
    GCRoots_Init();
    Populate(state.range(0), paused);
    for (auto _ : state) {
        TimeSource_AddTickTime(16666);
        TimeSource_Step(16666);
    }
    // Seconds per node and step (printed with an SI prefix: "5n" is 5 ns).
    state.counters["per_node"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    TimeSource_FreeAll();
}

void BM_TimeSourceStepActive(benchmark::State& state) { StepWalk(state, false); }
void BM_TimeSourceStepPaused(benchmark::State& state) { StepWalk(state, true); }
BENCHMARK(BM_TimeSourceStepActive)->Arg(100)->Arg(1000)->Arg(10000);
BENCHMARK(BM_TimeSourceStepPaused)->Arg(100)->Arg(1000)->Arg(10000);

}  // namespace

BENCHMARK_MAIN();
