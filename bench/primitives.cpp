// The primitive built-ins on the software rasterizer without a display, with the draws themselves dropped: 10,000
// filled rectangles and 10,000 filled circles a frame called through their registered built-ins (arguments read by
// the accessors as the interpreter hands them over), against the drawing cores they call, fed the same values
// directly. Figures are CPU time per primitive of the main thread; the ratio is the built-ins' own cost on top of
// the cores (target: under 1.3).
#include <benchmark/benchmark.h>

#include <cstdio>

#include "graphics/backend/VertexBuilder.h"
#include "bench/BenchGraphics.h"
#include "bench/DrawlessContext.h"
#include "bench/RatioReporter.h"
#include "graphics/GR_D3D.h"
#include "graphics/GR_Draw.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "sprites/GraphicFunctions.h"

namespace {

constexpr int32_t kPrimitives = 10000;

bool Started() {
    static bool started = [] {
        if (!BenchGraphics_Start(640, 480)) return false;
        g_DisplayTiming.timingMethod = 2;
        InitGraphicFunctions();
        GR_SetCirclePrecision(24);
        return Start_Frame();
    }();
    return started;
}

BuiltinFunction* Builtin(const char* name) {
    int32_t id = -1;
    return Function_Find(name, &id) && id < BuiltinFunctionCount ? BuiltinFunctionTable[id].function : nullptr;
}

float X(int32_t i) { return float((i * 8) % 632); }
float Y(int32_t i) { return float((i / 79 * 8) % 472); }

void BM_BuiltinRectangleAndCircle(benchmark::State& state) {
    if (!Started()) return state.SkipWithError("no device");
    BuiltinFunction* rect = Builtin("draw_rectangle");
    BuiltinFunction* circle = Builtin("draw_circle");
    Drawless drawless;
    for (auto _ : state) {
        for (int32_t i = 0; i < kPrimitives; ++i) {
            RValue r = RValue_Undefined();
            RValue a[5] = {RValue_Real(X(i)), RValue_Real(Y(i)), RValue_Real(X(i) + 6), RValue_Real(Y(i) + 6),
                           RValue_Bool(false)};
            rect(r, nullptr, nullptr, 5, a);
            RValue c[4] = {RValue_Real(X(i) + 4), RValue_Real(Y(i) + 4), RValue_Real(3), RValue_Bool(false)};
            circle(r, nullptr, nullptr, 4, c);
        }
        GR_Batch_Flush();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPrimitives * 2);
}
BENCHMARK(BM_BuiltinRectangleAndCircle)->Unit(benchmark::kMicrosecond);

void BM_CoreRectangleAndCircle(benchmark::State& state) {
    if (!Started()) return state.SkipWithError("no device");
    Drawless drawless;
    for (auto _ : state) {
        for (int32_t i = 0; i < kPrimitives; ++i) {
            const uint32_t k = g_DrawState.colour;
            GR_DrawRectangle(X(i), Y(i), X(i) + 6, Y(i) + 6, k, k, k, k, false);
            const float x = X(i) + 4, y = Y(i) + 4, radius = 3;
            GR_DrawEllipse(x - radius, y - radius, x + radius, y + radius, k, k, false);
        }
        GR_Batch_Flush();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPrimitives * 2);
}
BENCHMARK(BM_CoreRectangleAndCircle)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("per primitive (built-ins over the cores they call; target under 1.3):\n");
    reporter.PrintRatio("built-ins", "BM_BuiltinRectangleAndCircle", "BM_CoreRectangleAndCircle");
    return 0;
}
