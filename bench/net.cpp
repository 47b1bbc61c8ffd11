// The packet paths of networking against peers in one run: the reliability CRC against zlib's crc32 over a
// 1,200-byte datagram; the stream splitter taking 64 engine frames of 100 bytes out of one read, and the
// WebSocket parser unmasking 64 client frames of 100 bytes, each against a plain copy of the same bytes (the
// floor any reader pays); and a server connection reading 64 frames from a socket pair and posting them, against
// reading the same bytes from the same kind of socket pair with recv alone. Prints our time over the peer's.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"
#include "net/MessageFraming.h"
#include "net/NetworkHooks.h"
#include "net/ReliableUdp.h"
#include "net/Socket.h"
#include "net/SocketServer.h"
#include "net/WebSocket.h"

namespace {

constexpr int kFrames = 64;
constexpr int kPayload = 100;

std::vector<uint8_t> EngineFrames() {
    std::vector<uint8_t> out;
    std::vector<uint8_t> frame(kFrameHeaderSize + kPayload, 0x41);
    Frame_WriteHeader(frame.data(), kPayload);
    for (int i = 0; i < kFrames; ++i) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

void BM_CrcReliable(benchmark::State& state) {
    std::vector<uint8_t> d(1200, 0x5a);
    for (auto _ : state) benchmark::DoNotOptimize(ReliableUdp_Crc(d.data(), static_cast<int32_t>(d.size())));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_CrcReliable);

void BM_CrcZlib(benchmark::State& state) {
    std::vector<uint8_t> d(1200, 0x5a);
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, d.data(), static_cast<uInt>(d.size())));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.size()));
}
BENCHMARK(BM_CrcZlib);

void BM_SplitFrames(benchmark::State& state) {
    const std::vector<uint8_t> bytes = EngineFrames();
    Socket s(eSocketType_tcp);
    size_t total = 0;
    for (auto _ : state) {
        const uint8_t* cursor = bytes.data();
        const uint8_t* end = bytes.data() + bytes.size();
        const uint8_t* message;
        int32_t length;
        while (UnpackBVS(&s, &cursor, &end, &message, &length)) total += static_cast<size_t>(length) + message[0];
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_SplitFrames);

void BM_CopyFrames(benchmark::State& state) {
    const std::vector<uint8_t> bytes = EngineFrames();
    std::vector<uint8_t> copy(bytes.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_CopyFrames);

void BM_ParseWebSocketFrames(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    const std::vector<uint8_t> payload(kPayload, 0x42);
    const uint8_t key[4] = {1, 2, 3, 4};
    for (int i = 0; i < kFrames; ++i)
        WebSocket_EncodeFrame(&bytes, kWebSocketFin | kWebSocketOp_Binary, payload.data(), payload.size(), key);
    Socket s(eSocketType_ws);
    s.state = kSocketState_Connected;
    std::vector<uint8_t> work(bytes.size());
    size_t total = 0;
    for (auto _ : state) {
        // The parser unmasks in place: each pass starts from a fresh copy, as each read does.
        std::memcpy(work.data(), bytes.data(), bytes.size());
        const uint8_t* cursor = work.data();
        const uint8_t* end = work.data() + work.size();
        const uint8_t* p;
        int32_t length;
        bool text;
        while (WebSocket_ParseFrame(&s, &cursor, &end, &p, &length, &text)) total += static_cast<size_t>(length);
    }
    benchmark::DoNotOptimize(total);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ParseWebSocketFrames);

void BM_CopyWebSocketFrames(benchmark::State& state) {
    std::vector<uint8_t> bytes;
    const std::vector<uint8_t> payload(kPayload, 0x42);
    const uint8_t key[4] = {1, 2, 3, 4};
    for (int i = 0; i < kFrames; ++i)
        WebSocket_EncodeFrame(&bytes, kWebSocketFin | kWebSocketOp_Binary, payload.data(), payload.size(), key);
    std::vector<uint8_t> work(bytes.size());
    for (auto _ : state) {
        std::memcpy(work.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_CopyWebSocketFrames);

void BM_ServerReadsFrames(benchmark::State& state) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    const std::vector<uint8_t> bytes = EngineFrames();
    SocketServer server(true);
    Socket c(eSocketType_tcp);
    c.os = fds[0];
    c.owner = &server;
    c.state = kSocketState_Connected;
    c.SetReceiveBuffer(kAcceptedReceiveBufferSize);
    void (*saved)(int32_t, int32_t, int32_t) = g_NetworkHooks.postEventMapBuffer;
    for (auto _ : state) {
        state.PauseTiming();
        send(fds[1], bytes.data(), bytes.size(), 0);
        state.ResumeTiming();
        // Without an event list each event's map and buffer are made and freed at once: the cost measured is
        // reading, splitting and making the events.
        g_NetworkHooks.postEventMapBuffer = nullptr;
        Socket_ReceiveStream(&c, nullptr);
    }
    g_NetworkHooks.postEventMapBuffer = saved;
    close(fds[1]);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ServerReadsFrames);

void BM_RecvFrames(benchmark::State& state) {
    int fds[2];
    socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
    const std::vector<uint8_t> bytes = EngineFrames();
    std::vector<uint8_t> in(bytes.size());
    for (auto _ : state) {
        state.PauseTiming();
        send(fds[1], bytes.data(), bytes.size(), 0);
        state.ResumeTiming();
        benchmark::DoNotOptimize(recv(fds[0], in.data(), in.size(), 0));
    }
    close(fds[0]);
    close(fds[1]);
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_RecvFrames);

}  // namespace

int main(int argc, char** argv) {
    RatioReporter reporter;
    reporter.RunAll(&argc, argv);
    std::printf("Ours over the peer's (per byte for the CRC, per frame for the rest):\n");
    reporter.PrintRatio("crc", "BM_CrcReliable", "BM_CrcZlib");
    reporter.PrintRatio("split", "BM_SplitFrames", "BM_CopyFrames");
    reporter.PrintRatio("websocket", "BM_ParseWebSocketFrames", "BM_CopyWebSocketFrames");
    reporter.PrintRatio("read+post", "BM_ServerReadsFrames", "BM_RecvFrames");
    return 0;
}
