// Animation curves and curve-driven tracks: evaluating a 16-point linear curve channel and a real track of 16
// keyframes at a moving position (samples and polylines cached), against the peer: a binary search and one
// interpolation over a plain sorted array of the same points (std::upper_bound).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/RatioReporter.h"
#include "sequences/AnimCurve.h"
#include "script/GC.h"
#include "sequences/SequenceModel.h"

namespace {

constexpr int kPoints = 16;

AnimationCurveChannel* MakeChannel() {
    static AnimationCurveChannel* c = [] {
        auto* ch = new AnimationCurveChannel;
        for (int i = 0; i < kPoints; ++i) {
            auto* p = new CurvePoint;
            p->posx = float(i) / (kPoints - 1);
            p->value = float((i * 7) % 5);
            ch->points.push_back(p);
        }
        GCRoots_Add(ch);
        return ch;
    }();
    return c;
}

SeqTrack* MakeTrack() {
    static SeqTrack* t = [] {
        auto* tr = new SeqTrack(kTrack_Real);
        tr->interpolation = 1;
        for (int i = 0; i < kPoints; ++i) {
            std::vector<SeqKeyframeData*> d{new SeqKeyframeData};
            d[0]->value = float((i * 7) % 5);
            tr->store.AddKeyframe(float(i * 10), 1, false, d);
        }
        GCRoots_Add(tr);  // a collected object, as the channel is
        return tr;
    }();
    return t;
}

void BM_CurveChannelEvaluate(benchmark::State& state) {
    AnimationCurveChannel* c = MakeChannel();
    float x = 0, sum = 0;
    for (auto _ : state) {
        sum += AnimCurveChannel_Evaluate(c, x);
        x += 0.0137f;
        if (x > 1) x -= 1;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CurveChannelEvaluate);

void BM_RealTrackEvaluate(benchmark::State& state) {
    SeqTrack* t = MakeTrack();
    float x = 0, sum = 0;
    for (auto _ : state) {
        float v = 0;
        SequenceTrack_Evaluate(t, 0, x, 160, &v);
        sum += v;
        x += 1.37f;
        if (x > 150) x -= 150;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RealTrackEvaluate);

void BM_PlainArrayLerp(benchmark::State& state) {
    std::vector<float> xs(kPoints), ys(kPoints);
    for (int i = 0; i < kPoints; ++i) {
        xs[size_t(i)] = float(i) / (kPoints - 1);
        ys[size_t(i)] = float((i * 7) % 5);
    }
    float x = 0, sum = 0;
    for (auto _ : state) {
        const size_t hi = size_t(std::upper_bound(xs.begin(), xs.end() - 1, x) - xs.begin());
        const size_t lo = hi == 0 ? 0 : hi - 1;
        sum += ys[lo] + (x - xs[lo]) / (xs[lo + 1] - xs[lo]) * (ys[lo + 1] - ys[lo]);
        x += 0.0137f;
        if (x > 1) x -= 1;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainArrayLerp);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("One evaluation at a moving position (cached samples vs a plain sorted-array interpolation):\n");
    reporter.PrintRatio("curve channel", "BM_CurveChannelEvaluate", "BM_PlainArrayLerp");
    reporter.PrintRatio("real track", "BM_RealTrackEvaluate", "BM_PlainArrayLerp");
    return 0;
}
