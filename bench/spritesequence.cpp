// Sequence-based sprites: the image a 16-keyframe frames track shows at a moving head (what every instance with such
// a sprite asks once or twice a step) and the image-speed integral over a 16-keyframe real track from a keyframe's
// start to a moving head, against the peer: a binary search and one interpolation over a plain sorted array of the
// same keys (std::upper_bound).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench/RatioReporter.h"
#include "script/GC.h"
#include "sequences/SequenceModel.h"
#include "sequences/SpriteSequence.h"

namespace {

constexpr int kKeys = 16;

SeqTrack* MakeFrames() {
    static SeqTrack* t = [] {
        auto* tr = new SeqTrack;
        tr->type = kTrack_SpriteFrames;
        for (int i = 0; i < kKeys; ++i) {
            std::vector<SeqKeyframeData*> d{new SeqKeyframeData};
            d[0]->index = (i * 7) % kKeys;
            tr->store.AddKeyframe(float(i * 4), 4, false, d);
        }
        GCRoots_Add(tr);  // a collected object: rooted for the whole run
        return tr;
    }();
    return t;
}

SeqTrack* MakeSpeed() {
    static SeqTrack* t = [] {
        auto* tr = new SeqTrack;
        tr->type = kTrack_Real;
        tr->interpolation = 1;
        for (int i = 0; i < kKeys; ++i) {
            std::vector<SeqKeyframeData*> d{new SeqKeyframeData};
            d[0]->value = float((i * 7) % 5);
            tr->store.AddKeyframe(float(i * 4), 1, false, d);
        }
        GCRoots_Add(tr);
        float v;
        SequenceTrack_Evaluate(tr, 0, 0, 64, &v);  // builds the polyline the integral reads
        return tr;
    }();
    return t;
}

void BM_SpriteFrameAt(benchmark::State& state) {
    SeqTrack* t = MakeFrames();
    float x = 0, sum = 0;
    for (auto _ : state) {
        sum += Sprite_SequenceFrameAt(t, x);
        x += 0.37f;
        if (x >= 64) x -= 64;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SpriteFrameAt);

void BM_ImageSpeedIntegrate(benchmark::State& state) {
    SeqTrack* t = MakeSpeed();
    float x = 0, sum = 0;
    for (auto _ : state) {
        float area = 0;
        SequenceTrack_Integrate(t, 0, x, &area);
        sum += area;
        x += 0.37f;
        if (x >= 64) x -= 64;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ImageSpeedIntegrate);

void BM_PlainArrayLerp(benchmark::State& state) {
    std::vector<float> xs(kKeys), ys(kKeys);
    for (int i = 0; i < kKeys; ++i) {
        xs[size_t(i)] = float(i * 4);
        ys[size_t(i)] = float((i * 7) % kKeys);
    }
    float x = 0, sum = 0;
    for (auto _ : state) {
        const size_t hi = size_t(std::upper_bound(xs.begin(), xs.end() - 1, x) - xs.begin());
        const size_t lo = hi == 0 ? 0 : hi - 1;
        sum += ys[lo] + (x - xs[lo]) / (xs[lo + 1] - xs[lo]) * (ys[lo + 1] - ys[lo]);
        x += 0.37f;
        if (x >= 64) x -= 64;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainArrayLerp);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("One lookup at a moving head (16 keyframes vs a plain sorted-array interpolation):\n");
    reporter.PrintRatio("frame at head", "BM_SpriteFrameAt", "BM_PlainArrayLerp");
    reporter.PrintRatio("integral", "BM_ImageSpeedIntegrate", "BM_PlainArrayLerp");
    return 0;
}
