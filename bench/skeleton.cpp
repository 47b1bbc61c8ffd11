// Skeleton posing: one instance's skeleton of 32 chained bones, each with a rotation key pair and a region
// attachment, brought to the next frame (track update, timelines applied, world transforms, bounds), against the
// peer: the same keys sampled and the same bone matrices composed by a plain loop over arrays; and the same skeleton
// with its keys on bezier curves against straight keys.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "skeleton/SkeletonInstance.h"
#include "bench/RatioReporter.h"
#include "core/GameClock.h"
#include "skeleton/SkeletonSprite.h"
#include "tools/lib/SkeletonSamples.h"

namespace {

// Poses a generated chain of bones frame by frame and does similar work in a plain loop. ChainJson
// writes the skeleton as text, Make builds sprite data from it, and Pose updates one instance,
// with straight or curved keys chosen by a flag. Both sides step through one second at 60 frames,
// and one item is one pose of the whole chain.
constexpr int kBones = 32;

std::string ChainJson(bool curved) {
    std::string bones = "{\"name\": \"b0\"}", slots, skin, timelines;
    for (int i = 1; i < kBones; ++i)
        bones += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(i - 1) +
                 "\", \"x\": 4, \"rotation\": 3}";
    for (int i = 0; i < kBones; ++i) {
        const std::string n = std::to_string(i);
        slots += std::string(i ? ", " : "") + "{\"name\": \"s" + n + "\", \"bone\": \"b" + n +
                 "\", \"attachment\": \"square\"}";
        skin += std::string(i ? ", " : "") + "\"s" + n + "\": {\"square\": {\"width\": 4, \"height\": 4}}";
        // Two keys turn each bone from 0 to 20 degrees over one second. The curve goes on the
        // first key, since a key's curve shapes the span up to the next.
        timelines += std::string(i ? ", " : "") + "\"b" + n +
                     "\": {\"rotate\": [{\"time\": 0, \"value\": 0" + (curved ? ", \"curve\": [0.25, 0, 0.75, 1]" : "") +
                     "}, {\"time\": 1, \"value\": 20}]}";
    }
    return "{\"bones\": [" + bones + "], \"slots\": [" + slots + "], \"skins\": [{\"name\": \"default\", "
           "\"attachments\": {" + skin + "}}], \"animations\": {\"wave\": {\"bones\": {" + timelines + "}}}}";
}

SkeletonSpriteData* Make(bool curved) {
    auto* data = new SkeletonSpriteData;
    data->json = ChainJson(curved);
    data->atlasText = SkeletonSample_Atlas();
    data->pages.push_back({16, 16, 0, nullptr, 0});
    SkeletonSprite_Build(data, nullptr);
    return data;
}

void Pose(benchmark::State& state, bool curved) {
    // Both data sets are built once, on the first call for either variant, while the instance
    // below is new in each call.
    static SkeletonSpriteData* straight = Make(false);
    static SkeletonSpriteData* bezier = Make(true);
    GameSpeed_Set(60);
    CSkeletonInstance k(curved ? bezier : straight);
    float frame = 0;
    for (auto _ : state) {
        // The frame goes 1, 2, up to 59 and then 0, so no two updates in a row ask for the same
        // pose.
        frame = frame >= 59 ? 0 : frame + 1;
        benchmark::DoNotOptimize(k.Update(frame, 100, 100, 1, 1, 0, nullptr, nullptr));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_SkeletonPose(benchmark::State& state) { Pose(state, false); }
void BM_SkeletonPoseCurved(benchmark::State& state) { Pose(state, true); }

void BM_PeerPose(benchmark::State& state) {
    std::vector<float> setupRotation(kBones, 3), x(kBones, 4), a(kBones), b(kBones), c(kBones), d(kBones),
        wx(kBones), wy(kBones);
    float t = 0;
    for (auto _ : state) {
        t = t >= 59.0f / 60 ? 0 : t + 1.0f / 60;
        for (int i = 0; i < kBones; ++i) {
            // Degrees to radians: at t = 0.5 the angle is 3 + 10 = 13 degrees, about 0.227.
            const float r = (setupRotation[size_t(i)] + 20 * t) * 0.017453292f;
            const float la = std::cos(r), lb = -std::sin(r), lc = std::sin(r), ld = std::cos(r);
            if (i == 0) {
                // Negating the second row flips the y axis, and the children inherit the flip
                // through the products below.
                a[0] = la, b[0] = lb, c[0] = -lc, d[0] = -ld, wx[0] = 100, wy[0] = 100;
                continue;
            }
            const size_t p = size_t(i - 1), q = size_t(i);
            // The offset has only an x part, so the parent's b and d drop out. At t = 0, bone 1
            // lies at about (103.99, 99.79).
            wx[q] = a[p] * x[q] + wx[p];
            wy[q] = c[p] * x[q] + wy[p];
            a[q] = a[p] * la + b[p] * lc;
            b[q] = a[p] * lb + b[p] * ld;
            c[q] = c[p] * la + d[p] * lc;
            d[q] = c[p] * lb + d[p] * ld;
        }
        benchmark::DoNotOptimize(wx.data());
        // Together with the pointer passed above, this makes the compiler carry out the writes to
        // wx in each pass.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SkeletonPose);
BENCHMARK(BM_SkeletonPoseCurved);
BENCHMARK(BM_PeerPose);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    reporter.PrintRatio("skeleton pose vs plain bone loop", "BM_SkeletonPose", "BM_PeerPose");
    reporter.PrintRatio("bezier keys vs straight keys", "BM_SkeletonPoseCurved", "BM_SkeletonPose");
    return 0;
}
