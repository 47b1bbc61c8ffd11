// Argument accessors and number/text conversions: the paths every built-in call and every string operator take.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/RatioReporter.h"
#include "script/Function.h"
#include "script/NumberFormat.h"
#include "script/RValue.h"
#include "script/TextParse.h"

namespace {

// The fixed seed gives both number-to-text benchmarks the same values. The count of 1,024 is a
// power of two, which lets callers wrap an index with & 1023.
std::vector<double> RandomDoubles() {
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> d(-1e6, 1e6);
    std::vector<double> v(1024);
    for (double& x : v) x = d(rng);
    return v;
}

void BM_ArgGetInt32(benchmark::State& state) {
    // One argument of each kind, so the result is a mean over the accessor's paths. The Int64
    // value, 2^40, doesn't fit in 32 bits.
    RValue args[4] = {RValue_Real(3.9), RValue_Int32(7), RValue_Int64(1ll << 40), RValue_Bool(true)};
    int64_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) sum += Arg_GetInt32(args, i);
        benchmark::DoNotOptimize(sum);
    }
    // Each pass makes four accessor calls, so the time per item is that of one call.
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ArgGetInt32);

void BM_ArgGetReal(benchmark::State& state) {
    RValue args[4] = {RValue_Real(3.9), RValue_Int32(7), RValue_Int64(1ll << 40), RValue_Bool(true)};
    double sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < 4; ++i) sum += Arg_GetReal(args, i);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_ArgGetReal);

void BM_NumberToText(benchmark::State& state) {
    std::vector<double> values = RandomDoubles();
    char out[kNumberTextSize];
    size_t i = 0;
    for (auto _ : state) {
        // The mask wraps the index: after 1023, i is 1024 and 1024 & 1023 is 0. The loop thus
        // cycles through the values without a division or a branch.
        benchmark::DoNotOptimize(Number_ToText(values[i++ & 1023], out));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NumberToText);

// The peer on this machine: the C library's shortest-round-trip form ("%.17g" is not shortest; to_chars is).
void BM_ToCharsPeer(benchmark::State& state) {
    std::vector<double> values = RandomDoubles();
    char out[64];
    size_t i = 0;
    for (auto _ : state) {
        // With no format or precision given, to_chars writes the shortest text that reads back as
        // the same double. It adds no terminator; r.ptr marks the end. At most 24 characters are
        // needed, so 64 is ample.
        auto r = std::to_chars(out, out + sizeof out, values[i++ & 1023]);
        benchmark::DoNotOptimize(r.ptr);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ToCharsPeer);

void BM_TextParseNumber(benchmark::State& state) {
    // Plain, signed with exponent, hexadecimal with a separator, and fractional texts take turns
    // through & 3, so the reported time is a mean over the four.
    const char* texts[4] = {"12345", "-2.5e3", "0x1F_A0", "0.125"};
    double d = 0;
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Text_ParseNumber(texts[i++ & 3], &d));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TextParseNumber);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.NsPerItem("BM_NumberToText"), peer = reporter.NsPerItem("BM_ToCharsPeer");
    // Both times must be above zero, which also guards the division. For example, 90 ns against 60
    // ns prints 1.50, meaning the script conversion takes half as long again.
    if (ours > 0 && peer > 0)
        std::printf("\nnumber to script text / std::to_chars shortest text per number: %.2f\n", ours / peer);
    return 0;
}
