// Block mixing of 32 and 128 looping mono sources (16-bit at 44.1 kHz, resampled to 48 kHz, spread around the
// listener) into stereo and 5.1 float blocks of 1024 frames: nanoseconds per output sample-frame, against
// OpenAL Soft rendering the same sources through its loopback device in the same run.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "peer/MixingPeer.h"
#include "ZQAL/src/HostServices.h"
#include "ZQAL/src/ZQOpenAL/AL.h"
#include "ZQAL/src/ZQOpenAL/ALCcontext.h"
#include "ZQAL/src/ZQOpenAL/ALCdevice.h"
#include "ZQAL/src/ZQOpenAL/AudioMixer.h"
#include "ZQAL/src/ZQOpenAL/Spatialise.h"

namespace {

constexpr uint32_t kBlock = 1024;
constexpr uint32_t kRate = 48000;

std::vector<int16_t> Tone(int seed) {
    std::vector<int16_t> v(44100);
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(8000 * std::sin(2 * M_PI * (220 + 13 * seed) * i / 44100.0));
    return v;
}

void Place(int i, int n, float* p) {
    const double a = 2 * M_PI * i / n;
    p[0] = float(5 * std::sin(a));
    p[1] = 0;
    p[2] = float(-5 * std::cos(a));
}

void BM_Tavell(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool surround = state.range(1) != 0;
    ZQAL_SetAllocator(nullptr);
    ZQAL_SetLogging(nullptr);
    ZQAL_SetMutex(nullptr);
    ZQAL_SetThread(nullptr);
    ALCdevice_struct device;
    device.alFormat = surround ? AL_FORMAT_51CHN32 : AL_FORMAT_STEREO_FLOAT32;
    Device_SetupSpeakers(&device);
    ALCcontext* context = zqalcCreateContext(&device);
    zqalcMakeContextCurrent(context);
    auto mixer = std::make_unique<AudioMixer>();
    std::vector<std::vector<int16_t>> tones;
    for (int i = 0; i < n; ++i) {
        tones.push_back(Tone(i % 16));
        uint32_t b = 0, s = 0;
        zqalGenBuffers(1, &b);
        zqalBufferData(b, AL_FORMAT_MONO16, tones.back().data(), int32_t(tones.back().size() * 2), 44100);
        zqalGenSources(1, &s);
        zqalSourcei(s, AL_BUFFER, int32_t(b));
        zqalSourcei(s, AL_LOOPING, 1);
        float p[3];
        Place(i, n, p);
        zqalSource3f(s, AL_POSITION, p[0], p[1], p[2]);
        zqalSourcePlay(s);
    }
    std::vector<float> out(size_t(kBlock) * device.channelCount);
    for (auto _ : state) {
        Mixer_MixBlock(&device, out.data(), kBlock);
        Mixer_AdvanceSources(&device, kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    mixer.reset();
    zqalcMakeContextCurrent(nullptr);
    zqalcDestroyContext(context);
}

void BM_Peer(benchmark::State& state) {
    const int n = int(state.range(0));
    const bool surround = state.range(1) != 0;
    std::vector<std::vector<int16_t>> tones;
    std::vector<const int16_t*> data;
    std::vector<float> positions;
    for (int i = 0; i < n; ++i) {
        tones.push_back(Tone(i % 16));
        data.push_back(tones.back().data());
        float p[3];
        Place(i, n, p);
        positions.insert(positions.end(), p, p + 3);
    }
    MixingPeer* peer = MixingPeer_Open(n, surround, data.data(), uint32_t(tones[0].size()), positions.data(), kRate);
    if (peer == nullptr) return state.SkipWithError("no loopback device");
    std::vector<float> out(size_t(kBlock) * (surround ? 6 : 2));
    for (auto _ : state) {
        MixingPeer_Render(peer, out.data(), kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    MixingPeer_Close(peer);
}

void Args(benchmark::internal::Benchmark* b) {
    for (int surround : {0, 1})
        for (int n : {32, 128}) b->Args({n, surround});
}
BENCHMARK(BM_Tavell)->Apply(Args);
BENCHMARK(BM_Peer)->Apply(Args);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("Mixing, ns per sample-frame (ours vs the peer's loopback device):\n");
    for (int surround : {0, 1})
        for (int n : {32, 128}) {
            const std::string args = "/" + std::to_string(n) + "/" + std::to_string(surround);
            reporter.PrintRatio(std::to_string(n) + (surround ? " src 5.1" : " src stereo"), "BM_Tavell" + args,
                                "BM_Peer" + args);
        }
    return 0;
}
