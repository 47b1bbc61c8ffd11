// Buffers: 10M typed writes and reads of u8, f32 and f64 through the core the buffer_write and buffer_read
// built-ins call (target: under 5 ns each), the same through the built-ins' whole entry (argument reading and the
// table lookup), and a raw store loop as the floor; buffer_compress of 16 MB against zlib alone on the same
// bytes (the floor).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "RatioReporter.h"
#include "io/Buffer.h"
#include "io/BufferFunctions.h"
#include "io/BufferTable.h"
#include "script/RValue.h"
#include "script/RefHandle.h"

namespace {

// At 8 bytes an element this makes 80,000,000 bytes, which still fits the int32_t sizes the
// buffers take. At the 5 ns target one pass lasts 50 ms.
constexpr int64_t kCount = 10000000;
constexpr int32_t kCompressBytes = 16 << 20;

int32_t SizeOf(int32_t type) { return Buffer_DataTypeSize(type); }

// The buffer holds exactly kCount elements of the type, so one pass fills it to the end.
void BM_Write(benchmark::State& state, int32_t type) {
    GeneralBuffer b(static_cast<int32_t>(kCount * SizeOf(type)), kBufferType_Fixed, 1);
    RValue v = RValue_Real(0);
    for (auto _ : state) {
        // Each pass leaves the position at the end of the buffer, so it must go back to the start
        // before the next one.
        b.Seek(kBufferSeek_Start, 0);
        for (int64_t i = 0; i < kCount; ++i) {
            // Values 0 to 127 fit a u8 and are exact in f32 and f64, so the same input serves each
            // type. Just the number changes; the RValue's kind was set once above.
            v.real = static_cast<double>(i & 127);
            b.Write(type, &v);
        }
        // Makes the compiler treat the stored bytes as read, so that it cannot drop the writes.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

void BM_Read(benchmark::State& state, int32_t type) {
    GeneralBuffer b(static_cast<int32_t>(kCount * SizeOf(type)), kBufferType_Fixed, 1);
    RValue v = RValue_Real(0);
    // Summing the values, and handing the sum to DoNotOptimize after the loop, keeps the reads
    // from being optimised away.
    double sum = 0;
    for (auto _ : state) {
        b.Seek(kBufferSeek_Start, 0);
        for (int64_t i = 0; i < kCount; ++i) {
            b.Read(type, &v);
            sum += v.real;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kCount);
}

// The built-in entries as the interpreter calls them: a buffer handle, the type and the value.
void BM_BuiltinWrite(benchmark::State& state, int32_t type) {
    // This buffer lives in the buffer table, as the built-in finds it by handle; the matching
    // Buffer_FreeIndex at the end gives the slot back.
    const int32_t id = Buffer_Create(static_cast<int32_t>(kCount * SizeOf(type)), kBufferType_Fixed, 1);
    RValue args[3] = {RValue_Ref(RefHandle_Make(REF_Buffer, static_cast<uint32_t>(id))), RValue_Real(type),
                      RValue_Real(0)};
    for (auto _ : state) {
        // The rewind goes straight to the buffer, once per 10 million calls, so it adds next to
        // nothing to the time per element.
        Buffer_Get(id)->Seek(kBufferSeek_Start, 0);
        for (int64_t i = 0; i < kCount; ++i) {
            args[2].real = static_cast<double>(i & 127);
            // A fresh result for each call, so setting it up is part of the measured time.
            RValue result = RValue_Undefined();
            F_BufferWrite(result, nullptr, nullptr, 3, args);
        }
    }
    state.SetItemsProcessed(state.iterations() * kCount);
    Buffer_FreeIndex(id);
}

void BM_BuiltinRead(benchmark::State& state, int32_t type) {
    const int32_t id = Buffer_Create(static_cast<int32_t>(kCount * SizeOf(type)), kBufferType_Fixed, 1);
    RValue args[2] = {RValue_Ref(RefHandle_Make(REF_Buffer, static_cast<uint32_t>(id))), RValue_Real(type)};
    double sum = 0;
    for (auto _ : state) {
        Buffer_Get(id)->Seek(kBufferSeek_Start, 0);
        for (int64_t i = 0; i < kCount; ++i) {
            RValue result = RValue_Undefined();
            F_BufferRead(result, nullptr, nullptr, 2, args);
            // Reads the result as a real, which suits the f64 type this benchmark is registered
            // with.
            sum += result.real;
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kCount);
    Buffer_FreeIndex(id);
}

// The floor: a bounds-checked little-endian store of a double into a byte array.
void BM_RawStore(benchmark::State& state) {
    // The vector zeroes its 80 MB here, before timing starts, so the loop does not pay for first
    // touching the memory.
    std::vector<uint8_t> bytes(static_cast<size_t>(kCount * 8));
    for (auto _ : state) {
        size_t at = 0;
        for (int64_t i = 0; i < kCount; ++i) {
            const double d = static_cast<double>(i & 127);
            // The check passes each time, the last store being at 79,999,992; it is there for its
            // cost. A memcpy of a constant 8 bytes normally becomes a single store.
            if (at + 8 <= bytes.size()) std::memcpy(bytes.data() + at, &d, 8);
            at += 8;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}

// 16 MB of text-like bytes: words from a small vocabulary with some noise.
const std::vector<uint8_t>& CompressInput() {
    // Built once, on the first call, and shared by both compression benchmarks, so they work on
    // identical bytes.
    static std::vector<uint8_t> bytes = [] {
        static const char* const kWords[] = {"buffer ", "player ", "room ", "sprite ", "instance ", "surface ",
                                             "event ", "value ", "level ", "score "};
        std::vector<uint8_t> out;
        out.reserve(kCompressBytes);
        // A fixed seed for the xorshift steps below gives the same input on each run. It must not
        // be zero, since xorshift would then stay at zero.
        uint32_t x = 2463534242u;
        while (out.size() < static_cast<size_t>(kCompressBytes)) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            const char* w = kWords[x % 10];
            out.insert(out.end(), w, w + std::strlen(w));
            // About one word in seven is followed by a noise byte, taken from other bits of the
            // same random number.
            if ((x >> 8) % 7 == 0) out.push_back(static_cast<uint8_t>(x >> 16));
        }
        // The last word may run a few bytes past the target, so the excess is cut off.
        out.resize(kCompressBytes);
        return out;
    }();
    return bytes;
}

void BM_BufferCompress(benchmark::State& state) {
    const std::vector<uint8_t>& input = CompressInput();
    GeneralBuffer b(kCompressBytes, kBufferType_Fixed, 1);
    std::memcpy(b.data, input.data(), input.size());
    // Copying into data directly bypasses Write, so the used size is set by hand.
    b.usedSize = kCompressBytes;
    int32_t length = 0;
    for (auto _ : state) {
        uint8_t* out = b.Compress(0, -1, &length);
        benchmark::DoNotOptimize(out);
        // The compressed block is the caller's to free, so its release is timed along with the
        // compression; BM_ZlibAlone reuses one output vector instead.
        MemoryManager::Free(out);
    }
    // Compressed size over input size: 0.25 would mean a quarter. Both benchmarks report it, so a
    // speed difference can be checked against a difference in output.
    state.counters["ratio"] = static_cast<double>(length) / kCompressBytes;
    // An item here is one input byte, so the reporter's figures are nanoseconds per byte.
    state.SetItemsProcessed(state.iterations() * kCompressBytes);
}

void BM_ZlibAlone(benchmark::State& state) {
    const std::vector<uint8_t>& input = CompressInput();
    // compressBound is the worst-case size, so a single deflate call with Z_FINISH has room to
    // complete the stream.
    std::vector<uint8_t> out(compressBound(kCompressBytes));
    uLong produced = 0;
    for (auto _ : state) {
        z_stream z{};
        // A finished stream takes no more input, so each iteration opens a new one; 15 window bits
        // and memory level 8 are zlib's defaults, with a zlib header.
        deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
        z.next_in = const_cast<Bytef*>(input.data());
        z.avail_in = static_cast<uInt>(input.size());
        z.next_out = out.data();
        z.avail_out = static_cast<uInt>(out.size());
        deflate(&z, Z_FINISH);
        // Read before deflateEnd, which frees the stream's state.
        produced = z.total_out;
        deflateEnd(&z);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["ratio"] = static_cast<double>(produced) / kCompressBytes;
    state.SetItemsProcessed(state.iterations() * kCompressBytes);
}

}  // namespace

// The second argument becomes part of the name, such as "BM_Write/u8", which main uses to find the
// result. The unit changes the console display, not the stored time per item.
BENCHMARK_CAPTURE(BM_Write, u8, kBufferData_U8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, f32, kBufferData_F32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Write, f64, kBufferData_F64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, u8, kBufferData_U8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, f32, kBufferData_F32)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Read, f64, kBufferData_F64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltinWrite, f64, kBufferData_F64)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BuiltinRead, f64, kBufferData_F64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawStore)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BufferCompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ZlibAlone)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("\nPer element (target: typed writes and reads under 5 ns):\n");
    for (const char* t : {"u8", "f32", "f64"}) {
        // A benchmark left out by a command-line filter shows as 0.00 here, while PrintRatio below
        // skips its line.
        std::printf("  write %-4s %6.2f ns   read %-4s %6.2f ns\n", t,
                    reporter.NsPerItem(std::string("BM_Write/") + t), t, reporter.NsPerItem(std::string("BM_Read/") + t));
    }
    reporter.PrintRatio("write f64 vs raw store", "BM_Write/f64", "BM_RawStore");
    reporter.PrintRatio("built-in write f64 vs core", "BM_BuiltinWrite/f64", "BM_Write/f64");
    reporter.PrintRatio("built-in read f64 vs core", "BM_BuiltinRead/f64", "BM_Read/f64");
    // Both sides are per input byte, so the ratio is also that of the whole 16 MB runs.
    reporter.PrintRatio("compress 16 MB vs zlib alone", "BM_BufferCompress", "BM_ZlibAlone");
    return 0;
}
