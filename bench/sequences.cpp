// Animation curves and curve-driven tracks: evaluating a 16-point linear curve channel and a real track of 16
// keyframes at a moving position (samples and polylines cached), against the peer: a binary search and one
// interpolation over a plain sorted array of the same points (std::upper_bound). And one step of a played sequence
// of 16 graphic tracks, each moved by a position track of 16 keyframes (the head advances, every track is evaluated
// into its node, local and world transforms), against the peer: the same interpolations and transforms over a plain
// array of structs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "bench/RatioReporter.h"
#include "sequences/AnimCurve.h"
#include "script/GC.h"
#include "rooms/layers/CLayer.h"
#include "sequences/Sequence.h"
#include "sequences/SequenceModel.h"
#include "sequences/SequencePlayer.h"

namespace {

// Times curve and keyframe evaluation, then a whole sequence step, each against a peer written
// with plain arrays. The engine's fixtures are built once in function-local statics, because the
// benchmark library may call a function several times while it settles the iteration count. Both
// sides fill their points from the same formulas, so they interpolate the same values. main
// divides times found by benchmark name, and the curve channel and the real track share one peer.
constexpr int kPoints = 16;

AnimationCurveChannel* MakeChannel() {
    static AnimationCurveChannel* c = [] {
        auto* ch = new AnimationCurveChannel;
        for (int i = 0; i < kPoints; ++i) {
            auto* p = new CurvePoint;
            // Positions run from 0 to 1 in steps of 1/15; point 3, for example, sits at 0.2 with
            // value 21 % 5 = 1.
            p->posx = float(i) / (kPoints - 1);
            p->value = float((i * 7) % 5);
            ch->points.push_back(p);
        }
        // The channel is held only by a C++ static, so it is registered as a root to keep the
        // collector from freeing it between runs.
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
            // Keys lie at 0, 10, up to 150, with the same values as the curve channel's points.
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
        // Subtracting 1 instead of resetting to 0 keeps the remainder: after 73 steps x is about
        // 1.0001 and goes on from 0.0001, so later passes hit slightly different positions.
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
        // Keeps the position between the first key at 0 and the last at 150.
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
        // The search stops before the last element, so hi is at most 15 and lo + 1 stays in range
        // even at x = 1. For x = 0.5, hi is 8 and lo is 7, halfway between the values 4 and 1,
        // which gives 2.5.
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

constexpr int kTracks = 16;

void BM_SequenceStep(benchmark::State& state) {
    static CLayerSequenceElement* e = [] {
        Sequence* s = Sequence_Create();
        s->length = float(kPoints * 10);
        s->loopmode = 1;
        s->playbackSpeed = 0.37f;
        s->playbackSpeedType = 1;
        for (int t = 0; t < kTracks; ++t) {
            auto* g = new SeqTrack(kTrack_Graphic);
            auto* pos = new SeqTrack(kTrack_Real);
            pos->subType = 14;
            pos->parent = g;
            for (int i = 0; i < kPoints; ++i) {
                // Each key carries two values: d[0] matches the peer's xs and d[1], put on channel
                // 1, its ys. For t = 2 and i = 3 they are 23 % 5 = 3 and 11 % 4 = 3.
                std::vector<SeqKeyframeData*> d{new SeqKeyframeData(kTrack_Real), new SeqKeyframeData(kTrack_Real)};
                d[0]->value = float((i * 7 + t) % 5);
                d[1]->channel = 1;
                d[1]->value = float((i * 3 + t) % 4);
                pos->store.AddKeyframe(float(i * 10), 10, false, d);
            }
            g->subTracks.push_back(pos);
            s->tracks.push_back(g);
        }
        auto* el = new CLayerSequenceElement;
        el->id = 1;
        el->sequence = s->index;
        el->x = el->y = 4;
        el->instanceIndex = SequenceInstance_Create(el->sequence);
        return el;
    }();
    // The element is static, so playback carries on from where an earlier call left it. One
    // iteration steps the whole sequence of 16 tracks and counts as one item.
    for (auto _ : state) SequenceInstance_UpdateElement(e, false);
    benchmark::DoNotOptimize(SequenceInstance_Get(e->instanceIndex)->activeTracks[0]->world[4]);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SequenceStep);

// The peer: per track a binary search and two interpolations of its keys, then the local transform composed with the
// element's placement.
void BM_PlainTransformStep(benchmark::State& state) {
    // Each matrix is six floats: the 2 x 2 part first, then the translation.
    struct Track {
        std::vector<float> keys, xs, ys;
        float local[6], world[6];
    };
    std::vector<Track> tracks(kTracks);
    for (int t = 0; t < kTracks; ++t)
        for (int i = 0; i < kPoints; ++i) {
            tracks[size_t(t)].keys.push_back(float(i * 10));
            tracks[size_t(t)].xs.push_back(float((i * 7 + t) % 5));
            tracks[size_t(t)].ys.push_back(float((i * 3 + t) % 4));
        }
    // Identity with an offset of (4, 4), the same position as the sequence element's x and y.
    const float placement[6] = {1, 0, 0, 1, 4, 4};
    float head = 0;
    for (auto _ : state) {
        head += 0.37f;
        // One subtraction is enough, as a step is far shorter than the 160 loop: 160.2 becomes
        // 0.2.
        if (head >= float(kPoints * 10)) head -= float(kPoints * 10);
        for (Track& tr : tracks) {
            const size_t hi = size_t(std::upper_bound(tr.keys.begin(), tr.keys.end() - 1, head) - tr.keys.begin());
            const size_t lo = hi == 0 ? 0 : hi - 1;
            const float f = (head - tr.keys[lo]) / (tr.keys[lo + 1] - tr.keys[lo]);
            const float x = tr.xs[lo] + f * (tr.xs[lo + 1] - tr.xs[lo]), y = tr.ys[lo] + f * (tr.ys[lo + 1] - tr.ys[lo]);
            const float c = std::cos(0.0f), sn = std::sin(0.0f);
            const float l[6] = {c, -sn, sn, c, x, y};
            for (int i = 0; i < 6; ++i) tr.local[i] = l[i];
            const float* a = tr.local;
            const float* b = placement;
            // Applies the local transform first and the placement second. With a local translation
            // of (3, 2) and the placement's (4, 4), the world translation is (7, 6).
            const float w[6] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                                a[2] * b[1] + a[3] * b[3], a[4] * b[0] + a[5] * b[2] + b[4],
                                a[4] * b[1] + a[5] * b[3] + b[5]};
            for (int i = 0; i < 6; ++i) tr.world[i] = w[i];
        }
        benchmark::DoNotOptimize(tracks[0].world[4]);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainTransformStep);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("One evaluation at a moving position (cached samples vs a plain sorted-array interpolation):\n");
    reporter.PrintRatio("curve channel", "BM_CurveChannelEvaluate", "BM_PlainArrayLerp");
    reporter.PrintRatio("real track", "BM_RealTrackEvaluate", "BM_PlainArrayLerp");
    std::printf("One step of a sequence of %d position-driven graphic tracks (player vs plain structs):\n", kTracks);
    reporter.PrintRatio("sequence step", "BM_SequenceStep", "BM_PlainTransformStep");
    return 0;
}
