// Throughput of the digests, the checksum, base64 and stream inflation. CRC-32 is measured
// against zlib's crc32 in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>

#include <string>
#include <vector>

#include "core/Base64.h"
#include "core/ByteStream.h"
#include "core/ConsoleOutput.h"
#include "core/Crc32.h"
#include "core/MD5.h"
#include "core/SHA1.h"

namespace {

// Measures codec throughput on generated bytes, with buffers and compressed input prepared before
// each timed loop. The generator starts from a fixed seed, so benchmarks of equal size work on
// identical data and their rates can be compared. Each one reports the payload size per iteration
// as bytes processed, whatever the size of the encoded form.
std::vector<uint8_t> Payload(size_t n) {
    std::vector<uint8_t> v(n);
    uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1103515245u + 12345u;
        // Uses bits 16 to 21, as the low bits of a generator modulo 2^32 repeat after short
        // periods. The first step gives x = 3554416254; its upper half 54236 modulo 64 is 28, so
        // the first byte is 60. Bytes range from 32 to 95.
        b = uint8_t((x >> 16) % 64 + ' ');  // text-like, compressible
    }
    return v;
}

void BM_MD5(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    for (auto _ : state) {
        MD5Context c;
        MD5_Init(&c);
        MD5_Update(&c, data.data(), uint32_t(data.size()));
        MD5_Final(&c);
        benchmark::DoNotOptimize(c.digest);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MD5)->Arg(64 << 10);

void BM_SHA1(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    for (auto _ : state) {
        SHA1Context c;
        SHA1_Reset(&c);
        SHA1_Input(&c, data.data(), uint32_t(data.size()));
        uint8_t d[20];
        SHA1_Result(&c, d);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SHA1)->Arg(64 << 10);

void BM_Crc32(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    // Built outside the loop so that the table's cost stays out of the rate.
    Crc32_InitTable();
    for (auto _ : state) benchmark::DoNotOptimize(Crc32_Update(0xFFFFFFFFu, data.data(), data.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(64 << 10);

void BM_Crc32_Zlib(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    // Starts from 0 because zlib inverts the running value on entry and exit itself, while
    // Crc32_Update is handed 0xFFFFFFFF.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, data.data(), uInt(data.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32_Zlib)->Arg(64 << 10);

void BM_Base64RoundTrip(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    // For 65,536 bytes this gives 21845 * 4 + 8 = 87388, enough for the 87,384 characters of
    // padded base64 and a terminator. The decoder gets no text length, so the zero after the text
    // matters.
    std::string text(data.size() / 3 * 4 + 8, '\0');
    std::vector<uint8_t> back(data.size() + 4);
    for (auto _ : state) {
        base64_encode(data.data(), int32_t(data.size()), text.data(), int32_t(text.size()));
        base64_decode(text.c_str(), back.data(), int32_t(back.size()), true);
        benchmark::DoNotOptimize(back.data());
    }
    // Counts the payload once, though each iteration both encodes and decodes it.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Base64RoundTrip)->Arg(64 << 10);

void BM_ZDecompressStream(benchmark::State& state) {
    auto data = Payload(size_t(state.range(0)));
    // Holds the buffer's capacity going into compress2 and the actual compressed length coming
    // out, which the stream's length prefix then uses.
    uLongf zlen = compressBound(uLong(data.size()));
    std::vector<uint8_t> z(zlen);
    compress2(z.data(), &zlen, data.data(), uLong(data.size()), 6);
    ByteStream src(0);
    src.WriteInt32(uint32_t(zlen));
    src.WriteBytes(z.data(), int32_t(zlen));
    src.size = src.position;
    // The stream prints two lines per call on the debug console; keep them out of the figures.
    std::fflush(stdout);
    int saved = dup(1);
    int devnull = open("/dev/null", O_WRONLY);
    dup2(devnull, 1);
    for (auto _ : state) {
        // Rewinds to the length prefix, since the previous pass has moved the position.
        src.position = 0;
        ByteStream* out = ZDecompressStream(&src);
        benchmark::DoNotOptimize(out);
        ByteStream_Delete(out);
    }
    // Flushed while descriptor 1 still points to /dev/null; otherwise lines left in the buffer
    // would appear on the real output after the restore.
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(devnull);
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_ZDecompressStream)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
