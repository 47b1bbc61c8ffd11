// The 4x4 product in both forms, and the random generator's draws.
#include <benchmark/benchmark.h>

#include "core/Matrix.h"
#include "core/Random.h"

namespace {

// Times both matrix products, a matrix build and two kinds of random draw, one operation per pass.
// The two products get identical inputs, so their times compare directly. Setup stays outside the
// timed loop, and results pass through DoNotOptimize so the work is not dropped.
void Fill(Matrix* a, Matrix* b) {
    for (int i = 0; i < 16; ++i) {
        a->m[i] = float(i) * 0.25f - 1.0f;
        b->m[i] = 2.0f - float(i) * 0.125f;
    }
}

void BM_MatrixMultiply(benchmark::State& state) {
    Matrix a, b, out;
    Fill(&a, &b);
    for (auto _ : state) {
        // Once the address of a escapes, the compiler must assume a may change between passes, so
        // it can't compute the product once and reuse it.
        benchmark::DoNotOptimize(&a);
        Matrix_Multiply(&out, &a, &b);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatrixMultiply);

void BM_MatrixMultiplyUnrolled(benchmark::State& state) {
    Matrix a, b, out;
    Fill(&a, &b);
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        benchmark::DoNotOptimize(Matrix_MultiplyUnrolled(&out, &a, &b));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatrixMultiplyUnrolled);

void BM_MatrixBuild(benchmark::State& state) {
    Matrix out;
    float angle = 0.1f;
    for (auto _ : state) {
        // Hides the constant from the optimizer, so the angles 0.1, 0.2 and 0.3 are not folded
        // into a precomputed matrix.
        benchmark::DoNotOptimize(angle);
        Matrix_Build(&out, 1, 2, 3, angle, angle * 2, angle * 3, 1, 2, 3);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_MatrixBuild);

void BM_RandomNext(benchmark::State& state) {
    // The function may be run several times with different iteration counts; seeding here starts
    // each run from the same state.
    Random_Seed(1);
    for (auto _ : state) benchmark::DoNotOptimize(Random_Next());
}
BENCHMARK(BM_RandomNext);

void BM_RandomReal(benchmark::State& state) {
    Random_Seed(1);
    for (auto _ : state) benchmark::DoNotOptimize(Random_Real(100.0));
}
BENCHMARK(BM_RandomReal);

}  // namespace

BENCHMARK_MAIN();
