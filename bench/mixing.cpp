// Block mixing of 32 and 128 looping mono sources (16-bit at 44.1 kHz, resampled to 48 kHz, spread around the
// listener) into stereo and 5.1 float blocks of 1024 frames: nanoseconds per output sample-frame, against
// OpenAL Soft rendering the same sources through its loopback device in the same run. Then the same number of
// sounds played through the library's voices (ZQAL_AudioPlay, a library tick per block, the null device's stereo
// 16-bit blocks) against a plain loop that resamples and sums the same data with fixed gains.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RatioReporter.h"
#include "peer/MixingPeer.h"
#include "audio/library/HostServices.h"
#include "audio/library/ZQAL.h"
#include "audio/library/mixer/AL.h"
#include "audio/library/mixer/ALCcontext.h"
#include "audio/library/mixer/ALCdevice.h"
#include "audio/library/mixer/AudioMixer.h"
#include "audio/library/mixer/Spatialise.h"

namespace {

// Each benchmark builds n looping tones placed on a circle, then times how long one block takes to
// produce. The library mixer and the peer are run for each pair of source count and layout, the
// voices and the plain loop for each count alone. All four report frames as items, which makes
// their times comparable. After the run, main rebuilds the benchmark names as strings to pair each
// result with its counterpart.
constexpr uint32_t kBlock = 1024;
// At this rate a block of 1024 frames lasts about 21.3 ms.
constexpr uint32_t kRate = 48000;

// One second of a sine at a whole number of hertz, so the buffer holds whole cycles and loops
// without a click: seed 0 gives 220 Hz, seed 15 gives 415 Hz. The peak of 8000 leaves room for
// four tones in phase within 16 bits (32000), but not for five.
std::vector<int16_t> Tone(int seed) {
    std::vector<int16_t> v(44100);
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(8000 * std::sin(2 * M_PI * (220 + 13 * seed) * i / 44100.0));
    return v;
}

// Spaces n sources evenly on a circle of radius 5 in the x-z plane. Source 0 is at (0, 0, -5), and
// with n = 32 source 8 is at about (5, 0, 0). It writes three consecutive floats, so a caller may
// pass the first of three adjacent fields.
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
    // The format is chosen before the speaker setup, and the output buffer is later sized from the
    // device's channel count.
    device.alFormat = surround ? AL_FORMAT_51CHN32 : AL_FORMAT_STEREO_FLOAT32;
    Device_SetupSpeakers(&device);
    ALCcontext* context = zqalcCreateContext(&device);
    zqalcMakeContextCurrent(context);
    auto mixer = std::make_unique<AudioMixer>();
    std::vector<std::vector<int16_t>> tones;
    for (int i = 0; i < n; ++i) {
        // There are 16 distinct tones; source 16 plays tone 0 again from another position. The
        // vector keeps the samples alive for the whole run.
        tones.push_back(Tone(i % 16));
        uint32_t b = 0, s = 0;
        zqalGenBuffers(1, &b);
        // The size is in bytes: 44100 samples of 2 bytes are 88200.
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
        // Rendering a block and moving the play positions on are separate calls, and both are
        // timed. Without the second, the next pass would start from the same positions.
        Mixer_MixBlock(&device, out.data(), kBlock);
        Mixer_AdvanceSources(&device, kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    // Items are frames, not samples, so a pass counts 1024 in stereo and in 5.1 alike.
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    // Teardown runs in reverse of setup: the mixer goes first, then the context is detached, then
    // destroyed.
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
        // The pointer stays valid when the outer vector grows, because moving an inner vector
        // keeps its heap buffer.
        data.push_back(tones.back().data());
        float p[3];
        Place(i, n, p);
        // Positions are packed as x, y, z triples, so source i starts at index 3 * i.
        positions.insert(positions.end(), p, p + 3);
    }
    // The length of the first tone serves for all, since each tone has 44100 samples.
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

// A WAV image (u32 length first) of the tone.
std::vector<uint8_t> ToneImage(const std::vector<int16_t>& tone) {
    // For 44100 samples the data is 88200 bytes, and the byte rate is also 88200 because each mono
    // frame takes 2 bytes.
    const uint32_t data = uint32_t(tone.size() * 2), rate = 44100, byteRate = rate * 2;
    std::vector<uint8_t> b(4 + 44 + data);
    // The leading length covers the 44 header bytes and the data but not itself. The RIFF size
    // leaves out its own 8-byte tag and size field, hence 36.
    const uint32_t length = 44 + data, riff = 36 + data, fmt = 16;
    const uint16_t pcm = 1, mono = 1, align = 2, bits = 16;
    uint8_t* p = b.data();
    // Copies n bytes and moves the write position on, so the order of the calls below is the file
    // layout. Numbers are copied in the host's byte order, which matches WAV on little-endian
    // machines.
    auto put = [&p](const void* v, size_t n) { std::memcpy(p, v, n), p += n; };
    put(&length, 4);
    put("RIFF", 4), put(&riff, 4), put("WAVEfmt ", 8), put(&fmt, 4), put(&pcm, 2), put(&mono, 2), put(&rate, 4);
    put(&byteRate, 4), put(&align, 2), put(&bits, 2), put("data", 4), put(&data, 4), put(tone.data(), data);
    return b;
}

void BM_Voices(benchmark::State& state) {
    const int n = int(state.range(0));
    // Set before ZQAL_Init, so the choice is already in the environment when the library starts.
    setenv("SDL_AUDIODRIVER", "tavell-none", 1);  // the null device, whose thread is stopped below
    ZQAL_SetAllocator(nullptr);
    ZQAL_SetFilesystem(nullptr);
    ZQAL_SetLogging(nullptr);
    ZQAL_SetMutex(nullptr);
    ZQAL_SetThread(nullptr);
    uint32_t group = 0;
    ZQAL_GroupCreate("audiogroup_default", "", &group);
    // Holds the 16 images until after ZQAL_Quit, as the library is given pointers into them.
    std::vector<std::vector<uint8_t>> images;
    for (int i = 0; i < 16; ++i) {
        images.push_back(ToneImage(Tone(i)));
        const std::string name = "snd_" + std::to_string(i);
        SoundAssetDesc desc{name.c_str(), nullptr, 101, 1.0f, 0, i, 1.0f};
        uint32_t id = 0;
        ZQAL_AudioAdd(&desc, &id);
        ZQAL_GroupSetAssetData(0, uint32_t(i), images.back().data());
    }
    ZQAL_Init();
    ALCdevice_struct* device = zqalcGetContextsDevice(zqalcGetCurrentContext());
    // With the thread stopped, the timed loop below is what drives the mixing, one block per pass.
    device->StopMixThread();
    for (int i = 0; i < n; ++i) {
        ZQAL_PlayParams p{};
        p.assetId = uint32_t(i % 16);
        p.priority = 1;
        p.loop = 1;
        p.gain = 1.0;
        p.offset = -1.0;
        p.pitch = 1.0;
        p.listenerMask = 1;
        p.kind = 1;
        // Fills x, y and z through the address of x. The distance of 5 lies between the falloff
        // reference of 1 and the maximum of 1000.
        Place(i, n, &p.x);
        p.falloffReference = 1;
        p.falloffMax = 1000;
        p.falloffFactor = 1;
        p.emitterIndex = 0xFFFFFFFFu;
        uint32_t id = 0;
        ZQAL_AudioPlay(&p, &id);
    }
    std::vector<int16_t> out(size_t(kBlock) * device->channelCount);
    for (auto _ : state) {
        ZQAL_Tick();
        Mixer_MixBlock(device, out.data(), kBlock);
        Mixer_AdvanceSources(device, kBlock);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    ZQAL_Quit();
}

// The floor: resampling (linear, 44.1 to 48 kHz) and summing each source into stereo with fixed pan gains.
void BM_PlainLoop(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<std::vector<int16_t>> tones;
    // Read positions in source samples, with a fraction, kept from one block to the next.
    std::vector<double> position(size_t(n), 0.0);
    std::vector<float> left(static_cast<size_t>(n)), right(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        tones.push_back(Tone(i % 16));
        float p[3];
        Place(i, n, p);
        // Maps x from -5..5 to 0..1: hard left gives 0, the centre 0.5, hard right 1.
        const float pan = 0.5f + p[0] / 10.0f;
        // Square roots keep the summed power of both sides constant: at the centre each gain is
        // about 0.707. The division scales 16-bit samples to the range -1..1.
        left[size_t(i)] = std::sqrt(1 - pan) / 32768.0f;
        right[size_t(i)] = std::sqrt(pan) / 32768.0f;
    }
    // 0.91875 source samples per output frame, so a block consumes 940.8 of them.
    const double step = 44100.0 / kRate;
    std::vector<float> out(size_t(kBlock) * 2);
    std::vector<int16_t> device(size_t(kBlock) * 2);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int i = 0; i < n; ++i) {
            const std::vector<int16_t>& t = tones[size_t(i)];
            double pos = position[size_t(i)];
            for (uint32_t f = 0; f < kBlock; ++f) {
                const size_t k = size_t(pos);
                const float frac = float(pos - double(k));
                // The last sample interpolates towards sample 0, so the loop joins smoothly and
                // the read stays in bounds.
                const float a = t[k], b = t[k + 1 < t.size() ? k + 1 : 0];
                const float v = a + frac * (b - a);
                out[2 * f] += v * left[size_t(i)];
                out[2 * f + 1] += v * right[size_t(i)];
                pos += step;
                // One subtraction is enough because the step is below 1: 44099.5 moves to
                // 44100.41875 and wraps to 0.41875.
                if (pos >= double(t.size())) pos -= double(t.size());
            }
            position[size_t(i)] = pos;
        }
        for (size_t k = 0; k < out.size(); ++k) {
            const float v = out[k] * 32768.0f;
            // Summed tones can exceed 16 bits, and converting an out-of-range float to an integer
            // is undefined, so the clamp comes before the cast: 40000 becomes 32767.
            device[k] = v >= 32767.0f ? int16_t(32767) : v <= -32768.0f ? int16_t(-32768) : int16_t(v);
        }
        benchmark::DoNotOptimize(device.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}

// The count is range(0) and the layout flag range(1), which yields names ending in /32/0 or
// /128/1. The strings built in main must follow the same order.
void Args(benchmark::internal::Benchmark* b) {
    for (int surround : {0, 1})
        for (int n : {32, 128}) b->Args({n, surround});
}
BENCHMARK(BM_Tavell)->Apply(Args);
BENCHMARK(BM_Peer)->Apply(Args);
BENCHMARK(BM_Voices)->Arg(32)->Arg(128);
BENCHMARK(BM_PlainLoop)->Arg(32)->Arg(128);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    // The benchmarks have to run before any ratio is printed, since the ratios look up results by
    // name.
    reporter.RunAll(&argc, argv);
    std::printf("Mixing, ns per sample-frame (ours vs the peer's loopback device):\n");
    for (int surround : {0, 1})
        for (int n : {32, 128}) {
            const std::string args = "/" + std::to_string(n) + "/" + std::to_string(surround);
            reporter.PrintRatio(std::to_string(n) + (surround ? " src 5.1" : " src stereo"), "BM_Tavell" + args,
                                "BM_Peer" + args);
        }
    std::printf("Voices, ns per sample-frame (library voices and tick vs a plain resample-and-sum loop):\n");
    for (int n : {32, 128})
        reporter.PrintRatio(std::to_string(n) + " voices", "BM_Voices/" + std::to_string(n),
                            "BM_PlainLoop/" + std::to_string(n));
    return 0;
}
