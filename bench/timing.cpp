// Sleep precision of the frame wait and the cost of the clock.
//
// BM_PreciseSleep15ms reports the mean and worst time that Timing_Sleep(15000, precise) took; on an idle
// machine both lie within 15-16 ms. CPU time shows the cost of the final polling (the sleep margin). The
// coarse sleep is shown beside it, and std::this_thread::sleep_for as the peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "game/Timing.h"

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

void BM_TimingMicroseconds(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Timing_Microseconds());
}
BENCHMARK(BM_TimingMicroseconds);

}  // namespace

BENCHMARK_MAIN();
