// Bytes from a network peer through each packet reader: the stream splitter of a client socket (cut into reads),
// a datagram, a server's connection read from a real socket through its states (handshake reply, connected, the
// WebSocket upgrade and WebSocket frames), the reliable-UDP receive path, WebSocket URLs and the live-wallpaper
// host's JSON messages. Nothing may read outside the bytes, keep more than a bounded amount pending, or hang.
//
// Input: byte 0 selects the reader (mod 8), byte 1 the cut of the reads or the connection's state, the rest is
// what the peer sent.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "game/NetworkLayer.h"
#include "net/MessageFraming.h"
#include "net/NetworkHooks.h"
#include "net/ReliableUdp.h"
#include "net/Socket.h"
#include "net/SocketServer.h"
#include "net/Wallpaper.h"
#include "net/WebSocket.h"
#include "net/WebSocketClient.h"

namespace {

bool Init() {
    FuzzHarness_Init(nullptr);
    NetworkLayer_Install();
    // The JSON hooks of the wallpaper link stay; events are made and freed at once rather than queued for a
    // frame that never comes.
    g_NetworkHooks.postEventMapBuffer = nullptr;
    Network_InitOnce();
    return true;
}

// The message lies in the bytes given, the socket's pending bytes or a copy: reading it whole must be safe.
void CheckMessage(const uint8_t* message, int32_t length) {
    if (length < 0) __builtin_trap();
    volatile uint8_t sum = 0;
    for (int32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + message[i]);
}

// The client stream splitter over reads of 1 + (cut mod 61) bytes.
void Stream(uint8_t cut, const uint8_t* data, size_t n, bool raw) {
    Socket s(eSocketType_tcp);
    s.raw = raw ? 1 : 0;
    const size_t step = 1 + cut % 61;
    for (size_t at = 0; at < n; at += step) {
        const size_t len = n - at < step ? n - at : step;
        std::vector<uint8_t> read(data + at, data + at + len);
        const uint8_t* cursor = read.data();
        const uint8_t* end = read.data() + read.size();
        const uint8_t* message;
        int32_t length;
        int guard = 0;
        while (UnpackBVS(&s, &cursor, &end, &message, &length)) {
            CheckMessage(message, length);
            // Every message of a non-raw stream takes at least its 12-byte header and a raw read is one message,
            // so the loop always ends.
            if (++guard > static_cast<int>(n) + 2) __builtin_trap();
        }
        if (s.partialPending < 0 || static_cast<uint32_t>(s.partialPending) > kFrameMaxPayload + 12) __builtin_trap();
    }
}

void Datagram(const uint8_t* data, size_t n) {
    Socket s(eSocketType_udp);
    std::vector<uint8_t> d(data, data + n);
    const uint8_t* cursor = d.data();
    const uint8_t* end = d.data() + d.size();
    const uint8_t* message;
    int32_t length;
    if (UnpackBVS(&s, &cursor, &end, &message, &length)) {
        if (static_cast<size_t>(length) > n) __builtin_trap();
        CheckMessage(message, length);
    }
}

// A server's connection that reads what the peer wrote into the other end of a socket pair.
void Connection(uint8_t state, const uint8_t* data, size_t n) {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return;
    const bool webSocket = state & 4;
    SocketServer server((state & 8) != 0);
    server.kind = webSocket ? eSocketType_ws : eSocketType_tcp;
    Socket* c = new Socket(server.kind);
    c->os = fds[0];
    c->owner = &server;
    c->SetReceiveBuffer(kAcceptedReceiveBufferSize);
    static const uint32_t kStates[4] = {kSocketState_AwaitReply, kSocketState_Connected, kSocketState_AwaitUpgrade,
                                        kSocketState_New};
    c->state = kStates[state & 3];
    // Written in two parts so that the second read starts in the middle of whatever the first left pending.
    const size_t first = n / 2;
    for (const auto& part : {std::make_pair(data, first), std::make_pair(data + first, n - first)}) {
        if (part.second && send(fds[1], part.first, part.second, MSG_DONTWAIT) < 0) break;
        Socket_ReceiveStream(c, &server);
        if (c->dropPending) break;
    }
    close(fds[1]);
    delete c;  // closes fds[0]
}

void Reliable(uint8_t flags, const uint8_t* data, size_t n) {
    Socket s(eSocketType_udp);
    s.reliable = (flags & 1) ? 0 : 1;
    std::snprintf(s.peerAddress, sizeof s.peerAddress, "127.0.0.1");
    // A sent-looking packet fixes its CRC so that the parser past the check is reached too.
    std::vector<uint8_t> d(data, data + n);
    if ((flags & 2) && d.size() >= 8)
        Frame_WriteU32(d.data(), ReliableUdp_Crc(d.data() + 4, static_cast<int32_t>(d.size()) - 4));
    ReliableUdp_HandleDatagram(&s, d.data(), static_cast<int32_t>(d.size()), 4000);
}

void Url(uint8_t flags, const uint8_t* data, size_t n) {
    const std::string text(reinterpret_cast<const char*>(data), n);
    std::string error;
    WebSocketUrl* u = WebSocketUrl_Parse(text.c_str(), flags & 1, &error);
    if (u && (u->host.empty() || u->path.empty() || u->path[0] != '/')) __builtin_trap();
    WebSocketUrl_Free(u);
}

void WallpaperMessage(const uint8_t* data, size_t n) {
    const std::string text(reinterpret_cast<const char*>(data), n);
    Wallpaper_HandleMessage(text.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Init();
    (void)ready;
    if (size < 2 || size > 65536) return 0;
    const uint8_t* payload = data + 2;
    const size_t n = size - 2;
    switch (data[0] % 8) {
        case 0: Stream(data[1], payload, n, false); break;
        case 1: Stream(data[1], payload, n, true); break;
        case 2: Datagram(payload, n); break;
        case 3: Connection(data[1], payload, n); break;
        case 4: Reliable(data[1], payload, n); break;
        case 5: Url(data[1], payload, n); break;
        case 6:
            WallpaperMessage(payload, n);
            // A message's structs wait for the collector.
            FuzzHarness_Collect();
            break;
        default: {
            WebSocketFrameHeader h;
            if (WebSocket_DecodeHeader(payload, n, &h) && (h.headerLength > n || h.headerLength > 14))
                __builtin_trap();
            break;
        }
    }
    ReliableUdp_Reset();
    return 0;
}
