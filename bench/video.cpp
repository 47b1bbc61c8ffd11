// The video frame copy: a decoded RGB32 frame (blue, green, red, pad) becomes the RGBA pixels the video surface
// receives, measured against FFmpeg's own pixel converter doing the same conversion in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <vector>

extern "C" {
#include <libswscale/swscale.h>
}

#include "bench/RatioReporter.h"
#include "platform/Video.h"

namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

// Both benchmarks convert this same pattern. As 31 is odd, the bytes run through all 256 values
// before repeating, so the channels of a pixel differ: the first holds 0, 31, 62, 93.
std::vector<uint8_t> Frame() {
    std::vector<uint8_t> f(size_t(kWidth) * kHeight * 4);
    for (size_t i = 0; i < f.size(); ++i)
        f[i] = uint8_t(i * 31);
    return f;
}

void BM_VideoConvertFrame(benchmark::State& state) {
    const std::vector<uint8_t> src = Frame();
    std::vector<uint8_t> dst(src.size());
    for (auto _ : state) {
        // The last argument is the source stride, 5120 bytes, as the rows are packed without
        // padding.
        Video_ConvertFrame(dst.data(), src.data(), kWidth, kHeight, kWidth * 4);
        benchmark::DoNotOptimize(dst.data());
    }
    // Counts pixels, 921,600 per pass, to match the peer.
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_VideoConvertFrame);

void BM_PeerSwscale(benchmark::State& state) {
    const std::vector<uint8_t> src = Frame();
    std::vector<uint8_t> dst(src.size());
    // Equal sizes on both sides leave only the channel reordering to do. The context is made
    // outside the timed loop, so its setup does not count against the peer.
    SwsContext* c = sws_getContext(kWidth, kHeight, AV_PIX_FMT_BGR0, kWidth, kHeight, AV_PIX_FMT_RGBA, SWS_POINT,
                                   nullptr, nullptr, nullptr);
    // Both formats are packed, so plane 0 holds everything and the other planes stay null with
    // stride 0.
    const uint8_t* srcPlanes[4] = {src.data(), nullptr, nullptr, nullptr};
    uint8_t* dstPlanes[4] = {dst.data(), nullptr, nullptr, nullptr};
    const int srcStrides[4] = {int(kWidth * 4), 0, 0, 0}, dstStrides[4] = {int(kWidth * 4), 0, 0, 0};
    for (auto _ : state) {
        sws_scale(c, srcPlanes, srcStrides, 0, kHeight, dstPlanes, dstStrides);
        benchmark::DoNotOptimize(dst.data());
    }
    sws_freeContext(c);
    state.SetItemsProcessed(int64_t(state.iterations()) * kWidth * kHeight);
}
BENCHMARK(BM_PeerSwscale);

} // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("Per pixel of a 1280 x 720 frame, ours over FFmpeg's converter:\n");
    reporter.PrintRatio("frame copy", "BM_VideoConvertFrame", "BM_PeerSwscale");
    return 0;
}
