// The packet readers on their own, fed bytes as a peer would send them: the stream splitter of engine frames, the
// datagram path, the WebSocket frame parser and upgrade of the server side, the reliable-UDP receive path and the
// WebSocket URL parser. Sockets that must answer (pings, upgrades) write into one end of a socket pair.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/Handshake.h"
#include "net/MessageFraming.h"
#include "net/NetworkEvents.h"
#include "net/ReliableUdp.h"
#include "net/Socket.h"
#include "net/SocketServer.h"
#include "net/WebSocket.h"
#include "net/WebSocketClient.h"
#include "tests/net/NetFixture.h"

namespace {

// Splits each read of a socket as the receive path does (a datagram once, a stream until no message is left);
// returns the messages in order.
std::vector<std::string> Split(Socket* s, const std::vector<std::string>& reads) {
    const bool once = SocketType_IsDatagram(s->kind);
    std::vector<std::string> out;
    for (const std::string& read : reads) {
        std::vector<uint8_t> bytes(read.begin(), read.end());
        const uint8_t* cursor = bytes.data();
        const uint8_t* end = bytes.data() + bytes.size();
        const uint8_t* message;
        int32_t length;
        while (UnpackBVS(s, &cursor, &end, &message, &length)) {
            out.emplace_back(reinterpret_cast<const char*>(message), static_cast<size_t>(length));
            if (once) break;
        }
    }
    return out;
}

std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// A UDP socket in the socket table with the reliable layer on (its system socket not made yet).
Socket* ReliableSocket(int32_t* id) {
    *id = SocketTable_Alloc();
    auto* s = new Socket(eSocketType_udp);
    g_SocketTable[*id].socket = s;
    s->id = *id;
    s->reliable = 1;
    return s;
}

// A datagram of the reliable layer: the CRC of what follows, the type, three zero bytes, the sequence number and
// the payload.
std::string Datagram(uint8_t type, uint32_t sequence, const std::string& payload) {
    const std::string p = std::string(1, static_cast<char>(type)) + std::string(3, '\0') + U32(sequence) + payload;
    return U32(ReliableUdp_Crc(reinterpret_cast<const uint8_t*>(p.data()), static_cast<int32_t>(p.size()))) + p;
}

// The datagram arriving at the socket from the port (of the socket's peer address).
void Deliver(Socket* s, const std::string& d, uint32_t port) {
    ReliableUdp_HandleDatagram(s, reinterpret_cast<const uint8_t*>(d.data()), static_cast<int32_t>(d.size()), port);
}

// A client frame (masked, as a browser sends it).
std::string ClientFrame(uint8_t first, const std::string& payload) {
    std::vector<uint8_t> f;
    const uint8_t key[4] = {0x37, 0xfa, 0x21, 0x3d};
    WebSocket_EncodeFrame(&f, first, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), key);
    return Bytes(f);
}

struct Parsed {
    std::string payload;
    bool text;
};

std::vector<Parsed> ParseFrames(Socket* s, const std::vector<std::string>& reads) {
    std::vector<Parsed> out;
    for (const std::string& read : reads) {
        std::vector<uint8_t> bytes(read.begin(), read.end());
        const uint8_t* cursor = bytes.data();
        const uint8_t* end = bytes.data() + bytes.size();
        const uint8_t* payload;
        int32_t length;
        bool text = false;
        while (WebSocket_ParseFrame(s, &cursor, &end, &payload, &length, &text))
            out.push_back({std::string(reinterpret_cast<const char*>(payload), static_cast<size_t>(length)), text});
    }
    return out;
}

std::string ReadAvailable(int fd) {
    std::string out;
    char b[4096];
    for (ssize_t n; (n = recv(fd, b, sizeof b, MSG_DONTWAIT)) > 0;) out.append(b, static_cast<size_t>(n));
    return out;
}

class Packets : public NetFixture {};

}  // namespace

TEST_F(Packets, TheStreamSplitterCutsFramesAcrossAndWithinReads) {
    const std::string a = NetFixture_Frame("first message"), b = NetFixture_Frame("second");
    const std::string big = NetFixture_Frame(std::string(33, 'x'));  // 45 bytes, cut 5 + 10 + 30
    struct Case {
        const char* name;
        std::vector<std::string> reads;
        std::vector<std::string> messages;
    } cases[] = {
        {"two frames in one read", {a + b}, {"first message", "second"}},
        {"one frame over three reads", {big.substr(0, 5), big.substr(5, 10), big.substr(15)}, {std::string(33, 'x')}},
        {"an empty payload", {NetFixture_Frame("")}, {""}},
        {"a frame and the head of the next", {a + b.substr(0, 7), b.substr(7)}, {"first message", "second"}},
        {"a header cut inside its size word", {a.substr(0, 10), a.substr(10)}, {"first message"}},
    };
    for (const Case& c : cases) {
        Socket s(eSocketType_tcp);
        EXPECT_EQ(Split(&s, c.reads), c.messages) << c.name;
        EXPECT_EQ(s.partialPending, 0) << c.name;
    }
}

TEST_F(Packets, MalformedStreamBytesAreDroppedOnceAndTheNextReadStartsAfresh) {
    const std::string good = NetFixture_Frame("after");
    struct Case {
        const char* name;
        std::string bad;
    } cases[] = {
        {"no header at all", "GET / HTTP/1.1\r\n\r\n"},
        {"a header announcing more than any message may hold", U32(0xDEADC0DE) + U32(12) + U32(0xFFFFFFF0u) + "x"},
        {"a wrong header size word", U32(0xDEADC0DE) + U32(13) + U32(1) + "x"},
        {"a debugger packet shorter than its own header", U32(0xBE11C0DE) + U32(44) + U32(4)},
    };
    for (const Case& c : cases) {
        Socket s(eSocketType_tcp);
        s.id = 7;
        NetFixture_ClearConsole();
        EXPECT_TRUE(Split(&s, {c.bad}).empty()) << c.name;
        EXPECT_EQ(Count(Console(), "Discarding malformed data on socket 7"), 1u) << c.name << Console();
        EXPECT_EQ(s.partialPending, 0) << c.name;
        EXPECT_EQ(Split(&s, {good}), std::vector<std::string>{"after"}) << c.name;
    }
}

TEST_F(Packets, RawStreamsDatagramsAndDebuggerPacketsAreTakenAsTheyCome) {
    Socket raw(eSocketType_tcp);
    raw.raw = 1;
    EXPECT_EQ(Split(&raw, {"any bytes", NetFixture_Frame("x")}),
              (std::vector<std::string>{"any bytes", NetFixture_Frame("x")}));

    // A datagram with a complete header gives its payload; any other datagram arrives whole.
    Socket udp(eSocketType_udp);
    const std::string cut = NetFixture_Frame("longer payload").substr(0, 20);
    EXPECT_EQ(Split(&udp, {NetFixture_Frame("payload"), "plain", cut}),
              (std::vector<std::string>{"payload", "plain", cut}));

    // A debugger packet keeps its header: as many bytes as its third word says.
    const std::string packet = U32(0xBE11C0DE) + U32(44) + U32(16) + U32(99);
    Socket debug(eSocketType_tcp);
    EXPECT_EQ(Split(&debug, {packet.substr(0, 9), packet.substr(9) + NetFixture_Frame("next")}),
              (std::vector<std::string>{packet, "next"}));
}

TEST_F(Packets, AServerConnectionHandsOverTheHandshakeReplyAndKeepsWhatFollows) {
    SocketServer server(false);
    Socket c(eSocketType_tcp);
    c.owner = &server;
    c.state = kSocketState_AwaitReply;
    const std::string reply = U32(kHandshakeWordA) + U32(kHandshakeWordB) + U32(16) + U32(0);
    // Ten bytes, then the rest of the reply and the first frame: the reply is handed over whole.
    EXPECT_TRUE(Split(&c, {reply.substr(0, 10)}).empty());
    std::vector<std::string> got = Split(&c, {reply.substr(10)});
    EXPECT_EQ(got, std::vector<std::string>{reply});
}

TEST_F(Packets, WebSocketFramesAreUnmaskedAssembledAndPingsAnswered) {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    Socket c(eSocketType_ws);
    c.os = fds[0];
    c.state = kSocketState_Connected;
    const std::string text200(200, 't');
    const std::string masked = ClientFrame(kWebSocketFin | kWebSocketOp_Text, text200);
    ASSERT_EQ(static_cast<uint8_t>(masked[1]), 0x80 | 126);  // the 16-bit length form
    // A message in three frames with a ping between two of them, the ping's payload echoed in a pong.
    const std::string three = ClientFrame(kWebSocketOp_Text, "one ") + ClientFrame(kWebSocketOp_Continuation, "two ") +
                              ClientFrame(kWebSocketOp_Ping, "ping") +
                              ClientFrame(kWebSocketFin | kWebSocketOp_Continuation, "three");
    const std::string binary = ClientFrame(kWebSocketFin | kWebSocketOp_Binary, std::string("\0\1\2", 3));
    // A frame cut inside its masking key waits for the next read.
    std::vector<Parsed> got = ParseFrames(&c, {masked, three + binary.substr(0, 4), binary.substr(4)});
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].payload, text200);
    EXPECT_TRUE(got[0].text);
    EXPECT_EQ(got[1].payload, "one two three");
    EXPECT_TRUE(got[1].text);
    EXPECT_EQ(got[2].payload, std::string("\0\1\2", 3));
    EXPECT_FALSE(got[2].text);
    EXPECT_EQ(ReadAvailable(fds[1]), std::string("\x8a\x04ping"));

    // A close frame ends the walk; it is answered with the peer's status code.
    std::string status = "\x03\xe8";
    EXPECT_TRUE(ParseFrames(&c, {ClientFrame(kWebSocketFin | kWebSocketOp_Close, status) + binary}).empty());
    EXPECT_NE(Console().find("Connection closed, error code 1000."), std::string::npos) << Console();
    EXPECT_EQ(ReadAvailable(fds[1]), std::string("\x88\x02\x03\xe8"));
    close(fds[0]);
    close(fds[1]);
    c.os = INVALID_SOCKET;
}

TEST_F(Packets, MalformedWebSocketFramesAreRefusedWithoutHoldingTheirBytes) {
    Socket c(eSocketType_ws);
    c.state = kSocketState_Connected;
    c.id = 3;
    // Opcode 3 is reserved; a 64-bit length above the bound is refused before any payload is kept.
    EXPECT_TRUE(ParseFrames(&c, {std::string("\x83\x01x", 3)}).empty());
    EXPECT_NE(Console().find("Socket(3): Unknown WebSocket opcode 3"), std::string::npos) << Console();
    std::string huge = "\x82\x7f";
    for (int i = 0; i < 8; ++i) huge += static_cast<char>(i == 0 ? 0x7f : 0xff);
    EXPECT_TRUE(ParseFrames(&c, {huge + "abc"}).empty());
    EXPECT_EQ(c.partialFrameLength, 0);
    EXPECT_NE(Console().find("too large"), std::string::npos) << Console();
    // A good frame afterwards is taken normally.
    EXPECT_EQ(ParseFrames(&c, {ClientFrame(kWebSocketFin | kWebSocketOp_Binary, "ok")}).size(), 1u);
}

TEST_F(Packets, ServerFramesUseTheHeaderTheirSizeNeeds) {
    for (int32_t size : {0, 125, 126, 65535, 65536, 70000}) {
        std::vector<uint8_t> payload(static_cast<size_t>(size), 0x5a);
        int32_t capacity = 0;
        EXPECT_FALSE(WebSocket_WriteFrame(nullptr, &capacity, payload.data(), size, false, false));
        const int32_t header = size <= 125 ? 2 : size <= 65535 ? 4 : 10;
        EXPECT_EQ(capacity, header + size);
        std::vector<uint8_t> frame(static_cast<size_t>(capacity));
        ASSERT_TRUE(WebSocket_WriteFrame(frame.data(), &capacity, payload.data(), size, false, true));
        EXPECT_EQ(frame[0], 0x81);
        WebSocketFrameHeader h;
        ASSERT_EQ(WebSocket_DecodeHeader(frame.data(), frame.size(), &h), 1);
        EXPECT_EQ(h.payloadLength, static_cast<uint64_t>(size));
        EXPECT_EQ(h.headerLength, static_cast<uint32_t>(header));
        EXPECT_FALSE(h.masked);
    }
}

TEST_F(Packets, TheUpgradeAnswersWithTheAcceptKeyOrDropsTheConnection) {
    char accept[30];
    WebSocket_AcceptKey("dGhlIHNhbXBsZSBub25jZQ==", 24, accept);
    EXPECT_STREQ(accept, "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");

    const std::string good =
        "GET /chat HTTP/1.1\r\nHost: server.example.com\r\nUpgrade: websocket\r\nConnection: keep-alive, Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n";
    struct Case {
        const char* name;
        std::string request;
        const char* reason;  // null: upgraded
    } cases[] = {
        {"the example request", good, nullptr},
        {"not a request", std::string("\x16\x03\x01", 3) + "hello", "first packet isn't a HTTP request"},
        {"a lower-case Upgrade name", "GET / HTTP/1.1\r\nupgrade: websocket\r\nConnection: Upgrade\r\n"
                                      "Sec-WebSocket-Key: a\r\n\r\n",
         "'Upgrade' was not sent"},
        {"no key", "GET / HTTP/1.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n",
         "'Sec-WebSocket-Key' was not sent"},
        {"a wrong Upgrade", "GET / HTTP/1.1\r\nUpgrade: h2c\r\n\r\n", "'Upgrade' is not 'websocket'"},
        {"a header without its space", "GET / HTTP/1.1\r\nUpgrade:", "'Upgrade' is not 'websocket'"},
        {"a Connection without Upgrade", "GET / HTTP/1.1\r\nConnection: close\r\n", "'Connection' does not contain"},
    };
    for (const Case& c : cases) {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        SocketServer server(true);
        server.kind = eSocketType_ws;
        Socket conn(eSocketType_ws);
        conn.os = fds[0];
        conn.owner = &server;
        conn.state = kSocketState_AwaitUpgrade;
        NetFixture_ClearConsole();
        Events().clear();
        server.HandleMessage(&conn, reinterpret_cast<const uint8_t*>(c.request.data()),
                             static_cast<int32_t>(c.request.size()), kMessageType_None);
        const std::string answer = ReadAvailable(fds[1]);
        if (!c.reason) {
            EXPECT_NE(answer.find("HTTP/1.1 101 Switching Protocols\r\n"), std::string::npos) << answer;
            EXPECT_NE(answer.find("Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n"), std::string::npos);
            EXPECT_EQ(conn.state, kSocketState_Connected);
            ASSERT_EQ(Events().size(), 1u);
            EXPECT_EQ(Events()[0].type, 1);
        } else {
            EXPECT_TRUE(answer.empty()) << c.name;
            EXPECT_NE(Console().find(c.reason), std::string::npos) << c.name << "\n" << Console();
            EXPECT_EQ(conn.dropPending, 1) << c.name;
            EXPECT_TRUE(Events().empty()) << c.name;
        }
        close(fds[0]);
        close(fds[1]);
        conn.os = INVALID_SOCKET;
    }
}

TEST_F(Packets, TheReliabilityCheckOfDatagrams) {
    EXPECT_EQ(ReliableUdp_Crc(reinterpret_cast<const uint8_t*>("123456789"), 9), 0x340BC6D9u);
    auto packet = [](uint8_t type, uint32_t sequence, const std::string& payload) {
        std::string p = U32(0) + std::string(1, static_cast<char>(type)) + std::string(3, '\0');
        if (type != kReliable_Plain) p += U32(sequence);
        p += payload;
        const std::string crc = U32(ReliableUdp_Crc(reinterpret_cast<const uint8_t*>(p.data()) + 4,
                                                    static_cast<int32_t>(p.size()) - 4));
        return crc + p.substr(4);
    };
    int32_t id;
    Socket* s = ReliableSocket(&id);
    std::snprintf(s->peerAddress, sizeof s->peerAddress, "127.0.0.1");
    std::string flipped = packet(kReliable_Packet, 5, "data");
    flipped[12] ^= 1;
    const std::vector<std::string> datagrams = {
        packet(kReliable_Packet, 5, "five"), packet(kReliable_Packet, 5, "five again"), flipped,
        packet(kReliable_Plain, 0, "plain"),  packet(7, 1, "odd type"),                  "tiny",
        packet(kReliable_Packet, 6, ""),      std::string(8, '\0'),
    };
    for (const std::string& d : datagrams) Deliver(s, d, 4000);
    std::vector<std::string> got;
    for (const CapturedEvent& e : Events()) got.push_back(e.bytes);
    EXPECT_EQ(got, (std::vector<std::string>{"five", "plain", ""}));
    EXPECT_EQ(Count(Console(), "Already received packet 5 from 127.0.0.1:4000"), 1u) << Console();
    EXPECT_EQ(Count(Console(), "does not match, discarding!"), 2u) << Console();  // flipped, and the zeroed one
    EXPECT_EQ(Count(Console(), "(unknown type)"), 2u) << Console();              // type 7, and the 4-byte one
}

TEST_F(Packets, AnAcknowledgementCountsOnlyFromThePeerThePacketWentTo) {
    int32_t id;
    Socket* s = ReliableSocket(&id);
    ASSERT_EQ(s->Create(), 0);
    const int32_t payload = Buffer_Create(4, kBufferType_Fixed, 1);
    ASSERT_GE(payload, 0);
    // Sent to a port where nothing listens: the packet stays pending until acknowledged.
    EXPECT_EQ(ReliableUdp_Send(id, "localhost", 9, payload, 4), 4);
    ASSERT_EQ(ReliableUdp_PendingCount(), 1);
    // The first packet sent has sequence 1. A stranger's acknowledgement, and one from the right address but
    // another port, leave it pending; the peer's own removes it.
    struct From {
        const char* address;
        uint32_t port;
        int32_t pendingAfter;
    } senders[] = {{"192.0.2.7", 9, 1}, {"127.0.0.1", 10, 1}, {"127.0.0.1", 9, 0}};
    uint32_t sequence = 100;
    for (const From& f : senders) {
        std::snprintf(s->peerAddress, sizeof s->peerAddress, "%s", f.address);
        Deliver(s, Datagram(kReliable_Ack, sequence++, U32(1)), f.port);
        EXPECT_EQ(ReliableUdp_PendingCount(), f.pendingAfter) << f.address << ":" << f.port;
    }
    EXPECT_TRUE(Events().empty());
    Buffer_FreeIndex(payload);
}

int64_t g_fakeNow = 0;
int64_t FakeNow() { return g_fakeNow; }

// The network reads its time from g_fakeNow while this lives.
struct FakeNetworkClock {
    FakeNetworkClock() { g_NetworkHooks.microseconds = FakeNow; }
    ~FakeNetworkClock() { g_NetworkHooks.microseconds = nullptr; }
};

// A server that meets many peers over a long run: each peer sends one reliable packet and goes away, so the
// acknowledgement sent back (reliable too) is never acknowledged. One peer stays and keeps sending. The quiet
// peers' acknowledgements are resent until they are five minutes old and then dropped with their buffers; the
// quiet peers are forgotten after ten minutes of silence, the one that stays is kept with its memory of what it
// sent.
TEST_F(Packets, PacketsToPeersThatWentAwayAreGivenUpAndThePeersForgotten) {
    const FakeNetworkClock clock;
    g_fakeNow = 1000000;
    int32_t id;
    Socket* s = ReliableSocket(&id);
    ASSERT_EQ(s->Create(), 0);
    auto from = [&](uint32_t port, uint32_t sequence) {
        std::snprintf(s->peerAddress, sizeof s->peerAddress, "127.0.0.1");
        Deliver(s, Datagram(kReliable_Packet, sequence, "hi"), port);
    };
    // Ports where nothing listens: every send succeeds and nothing ever answers.
    constexpr int32_t kQuiet = 300;
    constexpr uint32_t kFirstPort = 47000, kStayingPort = 46999;
    for (int32_t i = 0; i < kQuiet; ++i) from(kFirstPort + static_cast<uint32_t>(i), 1);
    uint32_t stayingSequence = 1;
    from(kStayingPort, stayingSequence);
    EXPECT_EQ(ReliableUdp_PeerCount(), kQuiet + 1);

    const int64_t start = g_fakeNow;
    struct Check {
        int64_t at;           // seconds after the packets came
        bool quietAcksKept;   // the quiet peers' acknowledgements are still resent
        int32_t peers;
    } checks[] = {{290, true, kQuiet + 1}, {310, false, kQuiet + 1}, {590, false, kQuiet + 1}, {610, false, 1}};
    for (const Check& c : checks) {
        // Two-second frames; the staying peer sends a new packet in each.
        while (g_fakeNow < start + c.at * 1000000) {
            g_fakeNow += 2000000;
            from(kStayingPort, ++stayingSequence);
            ReliableUdp_ProcessTimers();
        }
        SCOPED_TRACE(c.at);
        // The staying peer's acknowledgements of the last five minutes (one a frame) are pending besides.
        const int32_t staying = static_cast<int32_t>(std::min<int64_t>(c.at, 300) / 2);
        if (c.quietAcksKept)
            EXPECT_GE(ReliableUdp_PendingCount(), kQuiet + staying - 1);
        else
            EXPECT_LE(ReliableUdp_PendingCount(), staying + 3);
        EXPECT_EQ(ReliableUdp_PeerCount(), c.peers);
    }
    // A packet of the staying peer, resent late, is still known.
    NetFixture_ClearConsole();
    const size_t events = Events().size();
    const uint32_t late = stayingSequence - 10;
    from(kStayingPort, late);
    EXPECT_EQ(Events().size(), events);
    EXPECT_EQ(Count(Console(), "Already received packet " + std::to_string(late) + " from 127.0.0.1:46999"), 1u)
        << Console();
}

// A peer forgotten after ten minutes of silence is met anew: a very late repeat of a packet it sent before is a
// new packet, delivered again. A repeat that comes before then is dropped and counts as hearing from the peer, so
// the ten minutes start again from it.
TEST_F(Packets, AVeryLateRepeatIsDeliveredAgainOnceItsPeerIsForgotten) {
    const FakeNetworkClock clock;
    g_fakeNow = 1000000;
    int32_t id;
    Socket* s = ReliableSocket(&id);
    ASSERT_EQ(s->Create(), 0);
    constexpr uint32_t kPort = 47500;  // nothing listens there
    const std::string what = "Already received packet 5 from 127.0.0.1:" + std::to_string(kPort);
    // The repeat of packet 5 at a time (seconds after the first), then the frames up to another time: whether the
    // repeat was delivered and whether the peer is still known at the end.
    auto repeatAt = [&](int64_t seconds) {
        g_fakeNow = 1000000 + seconds * 1000000;
        NetFixture_ClearConsole();
        const size_t before = Events().size();
        std::snprintf(s->peerAddress, sizeof s->peerAddress, "127.0.0.1");
        Deliver(s, Datagram(kReliable_Packet, 5, "late"), kPort);
        return Events().size() > before;
    };
    auto runUntil = [&](int64_t seconds) {
        while (g_fakeNow < 1000000 + seconds * 1000000) {
            g_fakeNow += 2000000;
            ReliableUdp_ProcessTimers();
        }
    };
    ASSERT_TRUE(repeatAt(0));
    EXPECT_EQ(ReliableUdp_PeerCount(), 1);
    // Nine and a half minutes on: still known, the repeat dropped; it restarts the silence.
    runUntil(570);
    EXPECT_FALSE(repeatAt(570));
    EXPECT_EQ(Count(Console(), what), 1u) << Console();
    runUntil(1160);
    EXPECT_EQ(ReliableUdp_PeerCount(), 1) << "forgotten ten minutes after the first packet, not after the repeat";
    // Ten minutes after the repeat the peer is forgotten, and the next repeat is delivered as a new packet.
    runUntil(1180);
    EXPECT_EQ(ReliableUdp_PeerCount(), 0);
    EXPECT_TRUE(repeatAt(1180));
    EXPECT_EQ(Count(Console(), what), 0u) << Console();
    EXPECT_EQ(ReliableUdp_PeerCount(), 1);
    EXPECT_FALSE(repeatAt(1182)) << "the peer met again remembers the packet";
}

TEST_F(Packets, WebSocketUrls) {
    struct Case {
        const char* url;
        bool defaultSecure;
        bool ok;
        bool secure;
        const char* host;
        int port;
        const char* path;
    } cases[] = {
        {"ws://example.org", false, true, false, "example.org", 80, "/"},
        {"wss://example.org:8443/chat?room=1", false, true, true, "example.org", 8443, "/chat?room=1"},
        {"example.org:9000", true, true, true, "example.org", 9000, "/"},
        {"example.org", true, true, true, "example.org", 443, "/"},
        {"ws://h:81", false, true, false, "h", 81, "/"},
        {"ws://h?x=1", false, true, false, "h?x=1", 80, "/"},
        {"http://example.org", false, false, false, "", 0, ""},
        {"ws://h:port", false, false, false, "", 0, ""},
        {"ws://h:65536", false, false, false, "", 0, ""},
        {"ws://h:99999999999999999999", false, false, false, "", 0, ""},
        {"ws://", false, false, false, "", 0, ""},
        {"ws://:80/", false, false, false, "", 0, ""},
        {"ws://h:80x", false, false, false, "", 0, ""},
        {"", false, false, false, "", 0, ""},
    };
    for (const Case& c : cases) {
        std::string error;
        WebSocketUrl* u = WebSocketUrl_Parse(c.url, c.defaultSecure, &error);
        EXPECT_EQ(u != nullptr, c.ok) << c.url;
        if (u && c.ok) {
            EXPECT_EQ(u->secure != 0, c.secure) << c.url;
            EXPECT_EQ(u->host, c.host) << c.url;
            EXPECT_EQ(u->port, c.port) << c.url;
            EXPECT_EQ(u->path, c.path) << c.url;
        }
        if (!u) {
            EXPECT_EQ(error, std::string("Invalid WebSocket URL '") + c.url + "'");
        }
        WebSocketUrl_Free(u);
    }
}

TEST_F(Packets, TheNetworkDebugDumpShowsSixteenBytesALine) {
    const std::string bytes = "Twenty bytes: a-z!\x01\xff";
    Socket_HexDump(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    EXPECT_EQ(Console(),
              "00000000 ::  54 77 65 6e 74 79 20 62 79 74 65 73 3a 20 61 2d\t T w e n t y . b y t e s . . a .\n"
              "00000010 ::  7a 21 01 ff\t z . . .\n");
}

TEST_F(Packets, UnmaskingEightBytesAtATimeMatchesTheKeyByteByByte) {
    const uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
    for (uint64_t n = 0; n < 21; ++n) {
        std::vector<uint8_t> bytes(n), expected(n);
        for (uint64_t i = 0; i < n; ++i) {
            bytes[i] = static_cast<uint8_t>(i * 7 + 1);
            expected[i] = bytes[i] ^ key[i % 4];
        }
        WebSocket_Unmask(bytes.data(), n, key);
        EXPECT_EQ(bytes, expected) << n;
    }
}
