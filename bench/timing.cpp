// Sleep precision of the frame wait, the pacing of the main tick in real time, and the cost of the clock.
//
// BM_PreciseSleep15ms reports the mean and worst time that Timing_Sleep(15000, precise) took; on an idle
// machine both lie within 15-16 ms. CPU time shows the cost of the final polling (the sleep margin). The
// coarse sleep is shown beside it, and std::this_thread::sleep_for as the peer. BM_MainLoopPacing runs 120 main
// ticks at 30 and 60 frames per second and reports the mean frame period and its error against the target
// (within 2% on an idle machine; the tests check the pacing arithmetic against a fake clock).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "graphics/backend/FramePacing.h"
#include "game/CommandLine.h"
#include "core/GameClock.h"
#include "game/MainLoop.h"
#include "game/ProgramEntry.h"
#include "game/RoomFlow.h"
#include "core/Timing.h"

namespace {

void ReportSpread(benchmark::State& state, int64_t total, int64_t worst, int64_t best, int64_t n) {
    state.counters["mean_us"] = double(total) / double(n);
    state.counters["worst_us"] = double(worst);
    state.counters["best_us"] = double(best);
}

template <typename SleepFn> void MeasureSleep(benchmark::State& state, SleepFn sleep) {
    int64_t total = 0, worst = 0, best = INT64_MAX, n = 0;
    for (auto _ : state) {
        int64_t begin = Timing_Microseconds();
        sleep();
        int64_t spent = Timing_Microseconds() - begin;
        total += spent;
        worst = std::max(worst, spent);
        best = std::min(best, spent);
        ++n;
    }
    ReportSpread(state, total, worst, best, n);
}

void BM_PreciseSleep15ms(benchmark::State& state) {
    MeasureSleep(state, [] { Timing_Sleep(15000, true); });
}
BENCHMARK(BM_PreciseSleep15ms)->Iterations(100)->Unit(benchmark::kMillisecond);

// The margin in force while the timer resolution is set (1 ms): the same precision for a tenth of the spin.
void BM_PreciseSleep15msMargin1(benchmark::State& state) {
    int32_t saved = g_SleepMargin;
    g_SleepMargin = 1;
    MeasureSleep(state, [] { Timing_Sleep(15000, true); });
    g_SleepMargin = saved;
}
BENCHMARK(BM_PreciseSleep15msMargin1)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_CoarseSleep15ms(benchmark::State& state) {
    MeasureSleep(state, [] { Timing_Sleep(15000, false); });
}
BENCHMARK(BM_CoarseSleep15ms)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_PeerSleepFor15ms(benchmark::State& state) {
    MeasureSleep(state, [] { std::this_thread::sleep_for(std::chrono::microseconds(15000)); });
}
BENCHMARK(BM_PeerSleepFor15ms)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_MainLoopPacing(benchmark::State& state) {
    const int speed = int(state.range(0));
    g_CommandLine.noAudio = true;
    g_DisplayTiming = DisplayTiming{};
    g_DisplayTiming.timingMethod = 0;  // sleep-based pacing
    g_PendingRoom = -1;
    g_Running = true;
    GameSpeed_Set(speed);
    double period = 0;
    for (auto _ : state) {
        MainLoop_Enter();
        MainLoop_Tick();
        const int64_t first = g_MainLoop.frameStart;
        for (int i = 0; i < 120; ++i) MainLoop_Tick();
        period = double(g_MainLoop.frameStart - first) / 120.0;
    }
    const double target = 1000000.0 / speed;
    state.counters["period_us"] = period;
    state.counters["target_us"] = target;
    state.counters["error_pct"] = (period - target) / target * 100.0;
    g_Running = false;
    GameSpeed_Set(0);
}
BENCHMARK(BM_MainLoopPacing)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TimingMicroseconds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Timing_Microseconds());
}
BENCHMARK(BM_TimingMicroseconds);

}  // namespace

BENCHMARK_MAIN();
