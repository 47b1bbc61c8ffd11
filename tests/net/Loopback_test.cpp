// Sockets and servers of this program talking over loopback, driven by the network poll as the frame drives it:
// the synchronous handshake against a server of the same program, a full server refusing with "BV:BYE" and its
// clients failing on the refusal, a failed login, disconnect events, a WebSocket server answering this program's
// WebSocket client, a WebSocket client facing a server of the test that sends what a server may and may not,
// WebSocket clients destroyed while they connect (one in an address lookup the test holds), reliable UDP
// between two sockets under a fake clock, and the argument errors of the built-ins. Peers outside the player are
// plain POSIX sockets of the test.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/MemoryManager.h"
#include "net/Handshake.h"
#include "net/MessageFraming.h"
#include "net/Multicast.h"
#include "net/NetworkEvents.h"
#include "net/NetworkProcess.h"
#include "net/NetworkingFunctions.h"
#include "net/ReliableUdp.h"
#include "net/Socket.h"
#include "net/SocketServer.h"
#include "net/WebSocket.h"
#include "net/WebSocketClient.h"
#include "script/Error.h"
#include "script/Function.h"
#include "script/RValue.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"
#include "tests/game/LoopbackPeer.h"
#include "tests/net/NetFixture.h"

class CInstance;
void F_NetworkCreateSocket(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkCreateServer(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkCreateServerRaw(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkConnectRaw(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkConnectAsync(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkDestroy(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkConnect(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkSendPacket(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkSendRaw(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkSendUdp(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkSetConfig(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkResolve(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkSendBroadcast(RValue&, CInstance*, CInstance*, int32_t, RValue*);
void F_NetworkCreateSocketExt(RValue&, CInstance*, CInstance*, int32_t, RValue*);

namespace {

RValue Call(BuiltinFunction* f, std::vector<RValue> args) {
    RValue result = RValue_Undefined();
    f(result, nullptr, nullptr, static_cast<int32_t>(args.size()), args.data());
    for (RValue& a : args) RValue_Free(&a);
    return result;
}
double Real(BuiltinFunction* f, std::vector<RValue> args) {
    RValue r = Call(f, std::move(args));
    const double d = RValue_GetReal(&r);
    RValue_Free(&r);
    return d;
}
RValue Text(const char* s) {
    RValue v = RValue_Undefined();
    RValue_SetString(&v, s);
    return v;
}
std::string ErrorOf(BuiltinFunction* f, std::vector<RValue> args) {
    try {
        RValue r = Call(f, args);
        RValue_Free(&r);
    } catch (const ZQBVLException& e) {
        const RValue& v = e.Value();
        RValue* m = v.obj ? v.obj->FindProperty("message") : nullptr;
        return m && RValue_GetKind(m) == RVK_String ? ScriptString_Text(m->str) : "<no message>";
    }
    return "";
}

int64_t g_now = 0;
int64_t FakeNow() { return g_now; }

// Bytes of a peer socket: what arrives within the wait, until n bytes or the end of the stream.
std::string Receive(int fd, size_t n, int waitMs = 5000) {
    std::string out;
    char b[4096];
    pollfd p{fd, POLLIN, 0};
    while (out.size() < n && poll(&p, 1, waitMs) == 1) {
        const ssize_t r = recv(fd, b, std::min(sizeof b, n - out.size()), 0);
        if (r <= 0) break;
        out.append(b, static_cast<size_t>(r));
    }
    return out;
}
bool Closed(int fd) {
    pollfd p{fd, POLLIN, 0};
    char b;
    return poll(&p, 1, 5000) == 1 && recv(fd, &b, 1, 0) <= 0;
}
std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
void SendAll(int fd, const std::string& s) { ASSERT_EQ(send(fd, s.data(), s.size(), 0), static_cast<ssize_t>(s.size())); }
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}
int Threads() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// An address lookup of the test that holds one name: its lookups wait until the test lets them go (or, so that a
// faulty run fails instead of hanging, until a long wait runs out) and then find nothing. Other names go to the
// system's lookup.
constexpr char kHeldName[] = "held.invalid";
struct HeldLookup {
    std::mutex lock;
    std::condition_variable changed;
    bool released = false;
    int entered = 0, answered = 0;
};
HeldLookup g_held;
int HoldingLookup(const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
    if (!host || std::strcmp(host, kHeldName) != 0) return ::getaddrinfo(host, service, hints, result);
    std::unique_lock<std::mutex> hold(g_held.lock);
    ++g_held.entered;
    g_held.changed.notify_all();
    g_held.changed.wait_for(hold, std::chrono::seconds(30), [] { return g_held.released; });
    ++g_held.answered;
    return EAI_NONAME;
}

// A reliable packet as a peer sends it: the reliability header with its CRC, then the payload.
std::string ReliablePacket(uint32_t sequence, const std::string& payload) {
    std::string p = U32(0) + std::string("\x01\0\0\0", 4) + U32(sequence) + payload;
    const std::string crc = U32(ReliableUdp_Crc(reinterpret_cast<const uint8_t*>(p.data()) + 4,
                                                static_cast<int32_t>(p.size() - 4)));
    return crc + p.substr(4);
}
// A UDP socket of the test bound to an ephemeral loopback port.
int BoundUdp(uint16_t* port) { return LoopbackPeer_Bound(-1, port, SOCK_DGRAM); }

class Loopback : public NetFixture {
  protected:
    void SetUp() override {
        NetFixture::SetUp();
        g_ErrorThrows = true;
        g_ErrorSuppress = false;
    }
    void TearDown() override {
        g_NetworkHooks.microseconds = nullptr;
        NetFixture::TearDown();
    }
    // Runs the network poll (one frame's worth each round) until the condition holds; loopback delivery takes
    // no more than a few rounds, the cap only ends a faulty run.
    static bool PollUntil(const std::function<bool()>& done) {
        for (int i = 0; i < 2000; ++i) {
            Network_Process();
            if (done()) return true;
            usleep(1000);
        }
        return false;
    }
    static size_t EventsOf(int type) {
        size_t n = 0;
        for (const CapturedEvent& e : Events()) n += e.type == type;
        return n;
    }
    static void Destroy(int32_t id) {
        RValue r = Call(F_NetworkDestroy, {RValue_Real(id)});
        RValue_Free(&r);
    }
    static int32_t NewSocket(int32_t kind) { return static_cast<int32_t>(Real(F_NetworkCreateSocket, {RValue_Real(kind)})); }
    static int32_t NewServer(int32_t kind, uint16_t port, int32_t max) {
        return static_cast<int32_t>(
            Real(F_NetworkCreateServer, {RValue_Real(kind), RValue_Real(port), RValue_Real(max)}));
    }
};

}  // namespace

TEST_F(Loopback, ASynchronousConnectShakesHandsWithAServerOfThisProgram) {
    const uint16_t port = LoopbackPeer_FreePort(SOCK_STREAM);
    const int32_t server = NewServer(eSocketType_tcp, port, 4);
    ASSERT_GE(server, 0);
    const int32_t client = NewSocket(eSocketType_tcp);
    ASSERT_GE(client, 0);
    EXPECT_EQ(Real(F_NetworkConnect, {RValue_Real(client), Text("127.0.0.1"), RValue_Real(port)}), 0) << Console();
    EXPECT_NE(Console().find("Synchronous connection completed"), std::string::npos) << Console();
    // The server announced the connection once its reply was checked.
    ASSERT_EQ(EventsOf(kNetworkEvent_Connect), 1u) << Console();
    const CapturedEvent connect = Events()[0];
    EXPECT_EQ(connect.id, server);
    EXPECT_EQ(connect.port, port);
    EXPECT_EQ(connect.ip, "127.0.0.1");

    // A 10-byte packet goes out as 22 bytes and arrives at the server's connection as one data event of 10.
    const int32_t buffer = Buffer_Create(10, kBufferType_Fixed, 1);
    std::memcpy(Buffer_Get(buffer)->data, "0123456789", 10);
    EXPECT_EQ(Real(F_NetworkSendPacket, {RValue_Real(client), RValue_Real(buffer), RValue_Real(10)}), 22);
    ASSERT_TRUE(PollUntil([] { return EventsOf(kNetworkEvent_Data) == 1; })) << Console();
    const CapturedEvent& data = Events().back();
    EXPECT_EQ(data.bytes, "0123456789");
    EXPECT_EQ(data.id, connect.socket);
    EXPECT_EQ(data.server, server);
    EXPECT_EQ(data.messageType, -1);  // no "message_type" key on a TCP message

    // The client leaves: one disconnect event for the connection.
    FreeSocket(client);
    ASSERT_TRUE(PollUntil([] { return EventsOf(kNetworkEvent_Disconnect) == 1; })) << Console();
    EXPECT_EQ(Events().back().socket, connect.socket);
    Buffer_FreeIndex(buffer);
}

// A server that clients join and leave thousands of times: each client connects with the handshake (over a
// WebSocket upgrade for a WebSocket server, whose client runs a thread of its own), sends a packet to the server,
// gets one back and leaves. After the first rounds have set up what is kept for good, the heap holds no more
// bytes however many rounds follow: no socket, record, buffer, thread or event of a client that left is kept,
// and every descriptor goes back.
TEST_F(Loopback, ClientsJoiningAndLeavingThousandsOfTimesLeaveTheHeapFlat) {
    const int32_t buffer = Buffer_Create(5, kBufferType_Fixed, 1);
    std::memcpy(Buffer_Get(buffer)->data, "hello", 5);
    struct Case {
        int32_t kind;
        double sent;  // what a 5-byte send reports: the engine frame, or the message alone
        int rounds;
    } cases[] = {{eSocketType_tcp, 17, 2000}, {eSocketType_ws, 5, 150}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const uint16_t port = LoopbackPeer_FreePort(SOCK_STREAM);
        const int32_t server = NewServer(c.kind, port, 4);
        ASSERT_GE(server, 0);
        const std::string url = c.kind == eSocketType_ws ? "ws://127.0.0.1:" + std::to_string(port) + "/game"
                                                         : std::string("127.0.0.1");
        const double connectPort = c.kind == eSocketType_ws ? 0 : port;
        const int before = OpenDescriptors();
        const int settled = c.rounds / 10;
        int64_t held = 0;
        for (int round = 0; round < c.rounds; ++round) {
            const int32_t client = NewSocket(c.kind);
            ASSERT_GE(client, 0);
            ASSERT_EQ(Real(F_NetworkConnect, {RValue_Real(client), Text(url.c_str()), RValue_Real(connectPort)}), 0)
                << "round " << round << "\n" << Console();
            ASSERT_EQ(EventsOf(kNetworkEvent_Connect), 1u) << "round " << round;
            const double connection = Events()[0].socket;
            EXPECT_EQ(Real(F_NetworkSendPacket, {RValue_Real(client), RValue_Real(buffer), RValue_Real(5)}), c.sent);
            EXPECT_EQ(Real(F_NetworkSendPacket, {RValue_Real(connection), RValue_Real(buffer), RValue_Real(5)}),
                      c.sent);
            ASSERT_TRUE(PollUntil([] { return EventsOf(kNetworkEvent_Data) == 2; })) << "round " << round << Console();
            Destroy(client);
            ASSERT_TRUE(PollUntil([] { return EventsOf(kNetworkEvent_Disconnect) == 1; })) << "round " << round;
            Events().clear();
            NetFixture_ClearConsole();
            if (round == settled) held = MemoryManager::HeapBytesHeld();
        }
        EXPECT_LE(MemoryManager::HeapBytesHeld() - held, 4096)
            << "held " << held << " then " << MemoryManager::HeapBytesHeld();
        EXPECT_TRUE(PollUntil([&] { return OpenDescriptors() == before; })) << OpenDescriptors() << " vs " << before;
        EXPECT_EQ(g_SocketTable[server].server->clients, 0);
        Destroy(server);
    }
    Buffer_FreeIndex(buffer);
}

// A game that makes, connects and destroys a socket every frame, to a closed port and to a server of its own that
// accepts each connection: every descriptor and slot goes back, and the server counts no client.
TEST_F(Loopback, ConnectingAndDestroyingEveryFrameLeavesNothingBehind) {
    const uint16_t closedPort = LoopbackPeer_FreePort(SOCK_STREAM), port = LoopbackPeer_FreePort(SOCK_STREAM);
    const int32_t server = NewServer(eSocketType_tcp, port, kServerMaxClients);
    ASSERT_GE(server, 0);
    const int before = OpenDescriptors();
    for (int frame = 0; frame < 300; ++frame) {
        const int32_t s = NewSocket(eSocketType_tcp);
        ASSERT_GE(s, 0);
        Real(F_NetworkConnectAsync, {RValue_Real(s), Text("127.0.0.1"), RValue_Real(frame % 2 ? port : closedPort)});
        Network_Process();
        Destroy(s);
    }
    auto usedSlots = [] {
        int n = 0;
        for (const SocketSlot& slot : g_SocketTable) n += slot.used;
        return n;
    };
    EXPECT_TRUE(PollUntil([&] {
        return OpenDescriptors() == before && usedSlots() == 1 && g_SocketTable[server].server->clients == 0;
    })) << OpenDescriptors() << " descriptors, " << usedSlots() << " slots";
    // A synchronous connect to the closed port fails at once.
    const int32_t s = NewSocket(eSocketType_tcp);
    EXPECT_LT(Real(F_NetworkConnect, {RValue_Real(s), Text("127.0.0.1"), RValue_Real(closedPort)}), 0);
    EXPECT_NE(Console().find("Socket ConnectWrap failed error:-1"), std::string::npos);
}

// A game that makes, connects and destroys a WebSocket every frame while it is still connecting: to a listener
// of the test that never accepts (the client waits in its connect or for the upgrade's answer), to a closed port,
// and now and then to a name whose lookup the test holds. The destroy returns while the lookup is held, and once
// the frames are over every thread and descriptor of the clients is gone.
TEST_F(Loopback, WebSocketsDestroyedWhileConnectingLeaveNoThreadOrDescriptor) {
    uint16_t silentPort = 0;
    const int silent = LoopbackPeer_Bound(8, &silentPort);
    ASSERT_GE(silent, 0);
    const uint16_t closedPort = LoopbackPeer_FreePort(SOCK_STREAM);
    {
        std::lock_guard<std::mutex> hold(g_held.lock);
        g_held.released = false;
        g_held.entered = g_held.answered = 0;
    }
    ws::SetAddressLookup(HoldingLookup);
    Real(F_NetworkSetConfig, {RValue_Real(1), RValue_Real(1)});
    const int descriptors = OpenDescriptors(), threads = Threads();
    constexpr int kFrames = 10000, kHeldEvery = 2500;
    int held = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
        const bool holds = frame % kHeldEvery == kHeldEvery - 1;
        const std::string url = holds        ? std::string("ws://") + kHeldName + ":" + std::to_string(silentPort)
                                : frame % 2 ? "ws://127.0.0.1:" + std::to_string(silentPort) + "/"
                                            : "ws://127.0.0.1:" + std::to_string(closedPort) + "/";
        const int32_t s = NewSocket(eSocketType_ws);
        ASSERT_GE(s, 0);
        ASSERT_EQ(Real(F_NetworkConnectAsync, {RValue_Real(s), Text(url.c_str()), RValue_Real(0)}), 0);
        if (holds) {
            ++held;
            std::unique_lock<std::mutex> hold(g_held.lock);
            const auto inLookup = [&] { return g_held.entered == held; };
            ASSERT_TRUE(g_held.changed.wait_for(hold, std::chrono::seconds(20), inLookup));
        }
        Network_Process();
        Destroy(s);
        if (holds) {
            std::lock_guard<std::mutex> hold(g_held.lock);
            EXPECT_EQ(g_held.answered, 0) << "the destroy waited for the lookup";
        }
    }
    {
        std::lock_guard<std::mutex> hold(g_held.lock);
        g_held.released = true;
        g_held.changed.notify_all();
    }
    bool clean = false;
    for (int round = 0; round < 30000 && !clean; ++round) {
        Network_Process();
        clean = OpenDescriptors() == descriptors && Threads() == threads;
        if (!clean) usleep(1000);
    }
    EXPECT_TRUE(clean) << OpenDescriptors() - descriptors << " descriptors and " << Threads() - threads
                       << " threads left";
    EXPECT_EQ(WebSocketClient_Reap(false), 0u);
    ws::SetAddressLookup(nullptr);
    close(silent);
}

// A server made again on the port of one that had a connection: the bind fails while the old connection lingers
// (its client still connected, or closed after the server and the port in TIME_WAIT) and succeeds on the retry
// with SO_REUSEADDR. A second server beside an open one still cannot take its port.
TEST_F(Loopback, AServerMadeAgainOnItsPortTakesItOnTheRetry) {
    for (const bool peerClosesAfter : {false, true}) {
        SCOPED_TRACE(peerClosesAfter);
        const uint16_t port = LoopbackPeer_FreePort(SOCK_STREAM);
        const int32_t server = NewServer(eSocketType_tcp, port, 4);
        ASSERT_GE(server, 0);
        const int peer = LoopbackPeer_Connect(port, 1);
        ASSERT_GE(peer, 0);
        std::string greeting;
        ASSERT_TRUE(PollUntil([&] {
            greeting += Receive(peer, kGreetingSize - greeting.size(), 0);
            return greeting.size() == static_cast<size_t>(kGreetingSize);
        }));
        Destroy(server);
        if (peerClosesAfter) {
            EXPECT_TRUE(Closed(peer));
            close(peer);
        }
        const size_t from = Console().size();
        const int32_t again = NewServer(eSocketType_tcp, port, 4);
        EXPECT_GE(again, 0) << Console().substr(from);
        EXPECT_NE(Console().find("Setting SO_REUSEADDR and retrying...", from), std::string::npos);
        EXPECT_EQ(Console().find("even with SO_REUSEADDR", from), std::string::npos) << Console().substr(from);
        EXPECT_LT(NewServer(eSocketType_tcp, port, 4), 0);
        FreeAllSockets();
        if (!peerClosesAfter) close(peer);
    }
}

TEST_F(Loopback, AFullServerRefusesAndAWrongReplyIsALoginFailure) {
    const uint16_t port = LoopbackPeer_FreePort(SOCK_STREAM);
    ASSERT_GE(NewServer(eSocketType_tcp, port, 1), 0);
    const int first = LoopbackPeer_Connect(port, 1);
    ASSERT_GE(first, 0);
    std::string greeting;
    ASSERT_TRUE(PollUntil([&] {
        greeting += Receive(first, kGreetingSize - greeting.size(), 0);
        return greeting.size() == static_cast<size_t>(kGreetingSize);
    }));
    EXPECT_EQ(greeting, std::string(reinterpret_cast<const char*>(kHandshakeGreeting), kGreetingSize));

    // The second connection gets exactly "BV:BYE" and is closed; the game hears nothing of it.
    const int second = LoopbackPeer_Connect(port, 1);
    ASSERT_GE(second, 0);
    std::string refusal;
    ASSERT_TRUE(PollUntil([&] {
        refusal += Receive(second, 6 - refusal.size(), 0);
        return refusal.size() == 6;
    }));
    EXPECT_EQ(refusal, "BV:BYE");
    EXPECT_TRUE(Closed(second));
    close(second);

    // A reply with a wrong first word: "ERROR: login failed", the connection closed, no event.
    SendAll(first, U32(0x12345678) + U32(kHandshakeWordB) + U32(16) + U32(0));
    ASSERT_TRUE(PollUntil([] { return Console().find("ERROR: login failed") != std::string::npos; }));
    EXPECT_TRUE(Closed(first));
    close(first);
    EXPECT_TRUE(Events().empty());

    // The slot is free again: a new connection is greeted, and a disconnect during the handshake posts nothing.
    const int third = LoopbackPeer_Connect(port, 1);
    ASSERT_GE(third, 0);
    std::string again;
    ASSERT_TRUE(PollUntil([&] {
        again += Receive(third, kGreetingSize - again.size(), 0);
        return again.size() == static_cast<size_t>(kGreetingSize);
    }));
    close(third);
    ASSERT_TRUE(PollUntil([] { return Console().find("Disconnected") != std::string::npos; })) << Console();
    EXPECT_TRUE(Events().empty());
}

// A client that a full server refuses with "BV:BYE" fails its handshake on the refusal, not on the connect
// time-out: the asynchronous connect posts its failure while the clock stands still, the synchronous one returns
// its failure with the refusal's line.
TEST_F(Loopback, AClientRefusedByAFullServerFailsAtOnce) {
    const uint16_t port = LoopbackPeer_FreePort(SOCK_STREAM);
    ASSERT_GE(NewServer(eSocketType_tcp, port, 1), 0);
    const int first = LoopbackPeer_Connect(port, 1);
    ASSERT_GE(first, 0);
    std::string greeting;
    ASSERT_TRUE(PollUntil([&] {
        greeting += Receive(first, kGreetingSize - greeting.size(), 0);
        return greeting.size() == static_cast<size_t>(kGreetingSize);
    }));
    for (const bool async : {true, false}) {
        SCOPED_TRACE(async);
        NetFixture_ClearConsole();
        Events().clear();
        const int32_t client = NewSocket(eSocketType_tcp);
        if (async) {
            g_NetworkHooks.microseconds = FakeNow;
            g_now = 1000000;
            Real(F_NetworkSetConfig, {RValue_Real(1), RValue_Real(1)});
            EXPECT_EQ(Real(F_NetworkConnect, {RValue_Real(client), Text("127.0.0.1"), RValue_Real(port)}), 0);
            ASSERT_TRUE(PollUntil([] { return EventsOf(kNetworkEvent_ConnectResult) == 1; })) << Console();
            EXPECT_EQ(Events().back().succeeded, 0);
            EXPECT_EQ(Events().back().socket, client);
            g_NetworkHooks.microseconds = nullptr;
        } else {
            // A time-out far beyond what a loopback refusal takes: only its line would tell that it ran out.
            g_network_connect_timeout = 20000;
            Real(F_NetworkSetConfig, {RValue_Real(1), RValue_Real(0)});
            EXPECT_LT(Real(F_NetworkConnect, {RValue_Real(client), Text("127.0.0.1"), RValue_Real(port)}), 0);
            EXPECT_TRUE(Events().empty());
        }
        EXPECT_NE(Console().find("Client Refused"), std::string::npos) << Console();
        EXPECT_NE(Console().find("Handshake step 1 failed (refused by server)"), std::string::npos) << Console();
        EXPECT_EQ(Console().find("timed out"), std::string::npos) << Console();
        Destroy(client);
    }
    close(first);
}

TEST_F(Loopback, AWebSocketServerAnswersThisProgramsWebSocketClient) {
    const uint16_t port = LoopbackPeer_FreePort(SOCK_STREAM);
    const int32_t server = NewServer(eSocketType_ws, port, 4);
    ASSERT_GE(server, 0);
    const int32_t client = NewSocket(eSocketType_ws);
    const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/game";
    // The upgrade, then the handshake in binary WebSocket messages, all inside the synchronous connect.
    EXPECT_EQ(Real(F_NetworkConnect, {RValue_Real(client), Text(url.c_str()), RValue_Real(0)}), 0) << Console();
    EXPECT_NE(Console().find("switching to WS protocol"), std::string::npos) << Console();
    ASSERT_EQ(EventsOf(kNetworkEvent_Connect), 1u) << Console();
    const int32_t connection = static_cast<int32_t>(Events()[0].socket);

    // Packets both ways arrive as binary messages without their engine header.
    const int32_t buffer = Buffer_Create(5, kBufferType_Fixed, 1);
    std::memcpy(Buffer_Get(buffer)->data, "hello", 5);
    EXPECT_EQ(Real(F_NetworkSendPacket, {RValue_Real(client), RValue_Real(buffer), RValue_Real(3)}), 3);
    ASSERT_TRUE(PollUntil([] { return EventsOf(kNetworkEvent_Data) == 1; })) << Console();
    EXPECT_EQ(Events().back().bytes, "hel");
    EXPECT_EQ(Events().back().id, connection);
    EXPECT_EQ(Events().back().messageType, 1);
    EXPECT_EQ(Real(F_NetworkSendPacket, {RValue_Real(connection), RValue_Real(buffer), RValue_Real(4)}), 4);
    ASSERT_TRUE(PollUntil([] { return EventsOf(kNetworkEvent_Data) == 2; })) << Console();
    EXPECT_EQ(Events().back().id, client);
    EXPECT_EQ(Events().back().bytes, "hell");
    EXPECT_EQ(Events().back().messageType, 1);

    // A raw pair: the server announces the connection at the upgrade, and a text message keeps its type.
    const uint16_t rawPort = LoopbackPeer_FreePort(SOCK_STREAM);
    const int32_t rawServer = static_cast<int32_t>(
        Real(F_NetworkCreateServerRaw, {RValue_Real(eSocketType_ws), RValue_Real(rawPort), RValue_Real(4)}));
    ASSERT_GE(rawServer, 0);
    const int32_t rawClient = NewSocket(eSocketType_ws);
    const std::string rawUrl = "ws://127.0.0.1:" + std::to_string(rawPort);
    EXPECT_EQ(Real(F_NetworkConnectRaw, {RValue_Real(rawClient), Text(rawUrl.c_str()), RValue_Real(0)}), 0)
        << Console();
    ASSERT_EQ(EventsOf(kNetworkEvent_Connect), 2u) << Console();
    EXPECT_EQ(Real(F_NetworkSendRaw, {RValue_Real(rawClient), RValue_Real(buffer), RValue_Real(5), RValue_Real(2)}),
              5);
    ASSERT_TRUE(PollUntil([] { return EventsOf(kNetworkEvent_Data) == 3; })) << Console();
    EXPECT_EQ(Events().back().bytes, "hello");
    EXPECT_EQ(Events().back().server, rawServer);
    EXPECT_EQ(Events().back().messageType, 2);

    // A secure client socket makes an insecure URL secure; its TLS hello is no upgrade request to the plain
    // server, which drops it, and the connect fails.
    g_network_connect_timeout = 2000;
    const int32_t secure = NewSocket(eSocketType_wss);
    EXPECT_LT(Real(F_NetworkConnect, {RValue_Real(secure), Text(rawUrl.c_str()), RValue_Real(0)}), 0) << Console();
    EXPECT_NE(Console().find("is insecure - upgrading to wss://"), std::string::npos) << Console();
    EXPECT_NE(Console().find("WS handshake failed (first packet isn't a HTTP request)"), std::string::npos)
        << Console();
    EXPECT_EQ(EventsOf(kNetworkEvent_Connect), 2u);
    Buffer_FreeIndex(buffer);
}

namespace {

// A server frame: unmasked unless a key is given.
std::string ServerFrame(uint8_t first, const std::string& payload, const uint8_t* key = nullptr) {
    std::vector<uint8_t> f;
    WebSocket_EncodeFrame(&f, first, reinterpret_cast<const uint8_t*>(payload.data()), payload.size(), key);
    return std::string(f.begin(), f.end());
}

// The frames the client sent, each as its first byte and its unmasked payload, until count have come or the
// stream ends; a frame that is not masked is recorded with the first byte 0.
std::vector<std::pair<int, std::string>> ClientFrames(int fd, size_t count) {
    std::vector<std::pair<int, std::string>> frames;
    std::string bytes;
    while (frames.size() < count) {
        WebSocketFrameHeader h;
        const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
        if (WebSocket_DecodeHeader(data, bytes.size(), &h) && bytes.size() >= h.headerLength + h.payloadLength) {
            std::string payload = bytes.substr(h.headerLength, static_cast<size_t>(h.payloadLength));
            if (h.masked) WebSocket_Unmask(reinterpret_cast<uint8_t*>(payload.data()), payload.size(), h.mask);
            frames.emplace_back(h.masked ? data[0] : 0, payload);
            bytes.erase(0, h.headerLength + static_cast<size_t>(h.payloadLength));
            continue;
        }
        const std::string more = Receive(fd, 1);
        if (more.empty()) break;
        bytes += more + Receive(fd, 4096, 50);
    }
    return frames;
}

}  // namespace

// A server of the test answers the upgrade of this program's WebSocket client and then sends frames: a wrong, a
// missing or a refused upgrade fails the connect; split messages are put together around a ping, which is
// answered; a close is answered with its status; frames that no server may send end the connection with a close
// of status 1002, and nothing of them reaches the game.
TEST_F(Loopback, AWebSocketClientTakesOnlyWhatAServerMaySend) {
    const uint8_t key[4] = {1, 2, 3, 4};
    struct Reply {
        int first;
        std::string payload;
    };
    struct Case {
        const char* name;
        const char* accept;  // "*" the right key, else this text ("" no header at all)
        const char* status;
        const char* headers;  // more header lines
        std::string after;    // bytes after the response head
        bool closeAfter;    // the server ends the stream after them
        bool connected;
        std::vector<std::pair<std::string, int>> messages;  // bytes and message type
        const char* console;
        std::vector<Reply> replies;  // frames the client sends back
    };
    const uint8_t text = kWebSocketFin | kWebSocketOp_Text, binary = kWebSocketFin | kWebSocketOp_Binary;
    const uint8_t closing = kWebSocketFin | kWebSocketOp_Close;
    const std::string protocolError = "\x03\xEA";  // 1002
    const std::vector<Case> cases = {
        {"wrong accept key", "c2FtcGxlIGtleSwgd3Jvbmc=", "101 Switching Protocols", "", "", false, false, {},
         "WebSocket upgrade failed", {}},
        {"no accept key", "", "101 Switching Protocols", "", "", false, false, {}, "WebSocket upgrade failed", {}},
        {"refused upgrade", "", "404 Not Found", "Content-Length: 16\r\n", "not here\r\nnor me", false, false, {},
         "Socket(%d): nor me\n", {}},
        {"refused upgrade with a chunked body", "", "404 Not Found", "Transfer-Encoding: chunked\r\n",
         "a\r\nnot here\r\n\r\n6;x=y\r\nnor me\r\n0\r\n\r\n", false, false, {},
         "Socket(%d): not here\nSocket(%d): nor me\n", {}},
        {"fragments with a ping between", "*", "101 Switching Protocols", "",
         ServerFrame(kWebSocketOp_Text, "one ") + ServerFrame(kWebSocketFin | kWebSocketOp_Ping, "are you there") +
             ServerFrame(kWebSocketOp_Continuation, "two ") +
             ServerFrame(kWebSocketFin | kWebSocketOp_Continuation, "three") + ServerFrame(binary, "\1\2"),
         false, true, {{"one two three", 2}, {"\1\2", 1}}, "", {{kWebSocketFin | kWebSocketOp_Pong, "are you there"}}},
        {"close with a code", "*", "101 Switching Protocols", "",
         ServerFrame(text, "last") + ServerFrame(closing, "\x03\xE8" "bye"), false, true, {{"last", 2}},
         "Lost connection to 127.0.0.1", {{closing, "\x03\xE8"}}},
        {"close without a code", "*", "101 Switching Protocols", "", ServerFrame(closing, ""), false, true, {},
         "Lost connection to 127.0.0.1", {{closing, ""}}},
        {"stream ends inside a frame", "*", "101 Switching Protocols", "",
         ServerFrame(binary, "0123456789").substr(0, 5), true, true, {}, "Lost connection to 127.0.0.1", {}},
        {"masked frame", "*", "101 Switching Protocols", "", ServerFrame(text, "hidden", key), false, true, {},
         "Lost connection to 127.0.0.1", {{closing, protocolError}}},
        {"reserved bit set", "*", "101 Switching Protocols", "", ServerFrame(text | 0x40, "deflated?"), false, true, {},
         "Lost connection to 127.0.0.1", {{closing, protocolError}}},
        {"continuation without a message", "*", "101 Switching Protocols", "",
         ServerFrame(kWebSocketFin | kWebSocketOp_Continuation, "stray"), false, true, {},
         "Lost connection to 127.0.0.1", {{closing, protocolError}}},
        {"new message inside a fragmented one", "*", "101 Switching Protocols", "",
         ServerFrame(kWebSocketOp_Text, "half") + ServerFrame(binary, "other"), false, true, {},
         "Lost connection to 127.0.0.1", {{closing, protocolError}}},
        {"fragmented ping", "*", "101 Switching Protocols", "", ServerFrame(kWebSocketOp_Ping, "split"), false, true,
         {}, "Lost connection to 127.0.0.1", {{closing, protocolError}}},
        {"control frame over 125 bytes", "*", "101 Switching Protocols", "",
         ServerFrame(kWebSocketFin | kWebSocketOp_Ping, std::string(126, 'p')), false, true, {},
         "Lost connection to 127.0.0.1", {{closing, protocolError}}},
    };
    g_network_async_connect = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Events().clear();
        NetFixture_ClearConsole();
        uint16_t port = 0;
        const int listener = LoopbackPeer_Bound(1, &port);
        ASSERT_GE(listener, 0);
        const std::string url = "ws://127.0.0.1:" + std::to_string(port) + "/chat";
        const int32_t client = NewSocket(eSocketType_ws);
        ASSERT_EQ(Real(F_NetworkConnectRaw, {RValue_Real(client), Text(url.c_str()), RValue_Real(0)}), 0);
        ASSERT_TRUE(LoopbackPeer_Ready(listener));
        const int peer = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ASSERT_GE(peer, 0);
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
            const std::string more = Receive(peer, 1);
            ASSERT_FALSE(more.empty()) << request;
            request += more;
        }
        std::string head = std::string("HTTP/1.1 ") + c.status + "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n";
        if (std::strcmp(c.accept, "*") == 0) {
            const size_t at = request.find("Sec-WebSocket-Key: ") + 19;
            char accept[30];
            WebSocket_AcceptKey(request.c_str() + at, static_cast<uint32_t>(request.find("\r\n", at) - at), accept);
            head += std::string("Sec-WebSocket-Accept: ") + accept + "\r\n";
        } else if (*c.accept) {
            head += std::string("Sec-WebSocket-Accept: ") + c.accept + "\r\n";
        }
        SendAll(peer, head + c.headers + "\r\n" + c.after);
        if (c.closeAfter) shutdown(peer, SHUT_WR);

        char line[128];
        std::snprintf(line, sizeof line, c.console, client, client);
        ASSERT_TRUE(PollUntil([&] {
            return EventsOf(kNetworkEvent_ConnectResult) == 1 &&
                   EventsOf(kNetworkEvent_Data) == c.messages.size() && Console().find(line) != std::string::npos;
        })) << Console();
        EXPECT_EQ(Events()[0].succeeded, c.connected ? 1 : 0);
        for (size_t i = 0; i < c.messages.size(); ++i) {
            EXPECT_EQ(Events()[i + 1].bytes, c.messages[i].first);
            EXPECT_EQ(Events()[i + 1].messageType, c.messages[i].second);
        }
        const auto replies = ClientFrames(peer, c.replies.size());
        ASSERT_EQ(replies.size(), c.replies.size()) << Console();
        for (size_t i = 0; i < replies.size(); ++i) {
            EXPECT_EQ(replies[i].first, c.replies[i].first);
            EXPECT_EQ(replies[i].second, c.replies[i].payload);
        }
        FreeSocket(client);
        close(peer);
        close(listener);
    }
}

TEST_F(Loopback, ReliableUdpResendsUntilAcknowledgedAndDeliversOnce) {
    g_NetworkHooks.microseconds = FakeNow;
    g_now = 1000000;
    const uint16_t portA = LoopbackPeer_FreePort(SOCK_DGRAM), portB = LoopbackPeer_FreePort(SOCK_DGRAM);
    const int32_t a = static_cast<int32_t>(Real(F_NetworkCreateSocketExt, {RValue_Real(1), RValue_Real(portA)}));
    const int32_t b = static_cast<int32_t>(Real(F_NetworkCreateSocketExt, {RValue_Real(1), RValue_Real(portB)}));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    Real(F_NetworkSetConfig, {RValue_Real(2), RValue_Real(a)});
    Real(F_NetworkSetConfig, {RValue_Real(2), RValue_Real(b)});
    const int32_t buffer = Buffer_Create(6, kBufferType_Fixed, 1);
    std::memcpy(Buffer_Get(buffer)->data, "sturdy", 6);
    // The size given comes back; the datagram carries the 12-byte reliability header instead of the engine's.
    EXPECT_EQ(Real(F_NetworkSendUdp,
                   {RValue_Real(a), Text("127.0.0.1"), RValue_Real(portB), RValue_Real(buffer), RValue_Real(6)}),
              6);
    ASSERT_TRUE(PollUntil([] { return EventsOf(kNetworkEvent_Data) == 1; }));
    EXPECT_EQ(Events()[0].bytes, "sturdy");
    EXPECT_EQ(Events()[0].id, b);
    EXPECT_EQ(Events()[0].port, portA);
    EXPECT_EQ(ReliableUdp_PendingCount(), 1);

    // Past three seconds without an acknowledgement the packet goes again and B drops the repeat; B's
    // acknowledgement, flushed by the same timers, clears A's packet (B's own acknowledgement stays pending).
    g_now += 3100000;
    ASSERT_TRUE(PollUntil([] { return Console().find("Already received packet 1 from") != std::string::npos; }))
        << Console();
    EXPECT_EQ(EventsOf(kNetworkEvent_Data), 1u);
    ASSERT_TRUE(PollUntil([] { return ReliableUdp_PendingCount() == 1; })) << Console();
    Buffer_FreeIndex(buffer);
}

// A destroyed reliable socket sends the acknowledgements its peer waits for and leaves no packet to resend:
// whatever socket takes its id next (a TCP stream, a UDP socket on another port) sends nothing of it, to the
// peer or into its own stream; a UDP socket bound again in the same id and port still drops what the old one
// received.
TEST_F(Loopback, AReleasedIdCarriesNoReliableTrafficOfTheSocketThatHeldIt) {
    g_NetworkHooks.microseconds = FakeNow;
    const int32_t buffer = Buffer_Create(6, kBufferType_Fixed, 1);
    std::memcpy(Buffer_Get(buffer)->data, "sturdy", 6);
    enum Next { kTcpStream, kUdpOtherPort, kUdpSamePort };
    uint32_t sequence = 7;
    for (const Next next : {kTcpStream, kUdpOtherPort, kUdpSamePort}) {
        SCOPED_TRACE(next);
        g_now += 10000000;
        uint16_t peerPort = 0;
        const int peer = BoundUdp(&peerPort);
        ASSERT_GE(peer, 0);
        const uint16_t port = LoopbackPeer_FreePort(SOCK_DGRAM);
        const int32_t udp = static_cast<int32_t>(Real(F_NetworkCreateSocketExt, {RValue_Real(1), RValue_Real(port)}));
        ASSERT_GE(udp, 0);
        Real(F_NetworkSetConfig, {RValue_Real(2), RValue_Real(udp)});
        // One packet each way: the socket's own packet waits for its acknowledgement, the peer's for the flush.
        EXPECT_EQ(Real(F_NetworkSendUdp, {RValue_Real(udp), Text("127.0.0.1"), RValue_Real(peerPort),
                                          RValue_Real(buffer), RValue_Real(6)}),
                  6);
        EXPECT_EQ(Receive(peer, 18).size(), 18u);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string packet = ReliablePacket(++sequence, "back");
        sendto(peer, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        const size_t events = Events().size();
        ASSERT_TRUE(PollUntil([&] { return Events().size() == events + 1; })) << Console();
        EXPECT_EQ(Events().back().bytes, "back");

        // The release acknowledges the peer's packet at once.
        Destroy(udp);
        const std::string ack = Receive(peer, 16);
        EXPECT_EQ(ack.size(), 16u);
        if (ack.size() == 16u) {
            EXPECT_EQ(ack[4], kReliable_Ack);
            EXPECT_EQ(ack.substr(12), U32(sequence));
        }
        EXPECT_EQ(ReliableUdp_PendingCount(), 0);

        int listener = -1, stream = -1;
        int32_t taker = -1;
        if (next == kTcpStream) {
            uint16_t port = 0;
            listener = LoopbackPeer_Bound(4, &port);
            ASSERT_GE(listener, 0);
            taker = NewSocket(eSocketType_tcp);
            ASSERT_EQ(Real(F_NetworkConnectRaw, {RValue_Real(taker), Text("127.0.0.1"), RValue_Real(port)}), 0);
            stream = accept(listener, nullptr, nullptr);
            ASSERT_GE(stream, 0);
        } else {
            const uint16_t bound = next == kUdpSamePort ? port : LoopbackPeer_FreePort(SOCK_DGRAM);
            taker = static_cast<int32_t>(Real(F_NetworkCreateSocketExt, {RValue_Real(1), RValue_Real(bound)}));
            if (next == kUdpSamePort) Real(F_NetworkSetConfig, {RValue_Real(2), RValue_Real(taker)});
        }
        ASSERT_EQ(taker, udp);
        if (next == kUdpSamePort) {
            // The peer's packet again, as a resend: dropped, no second data event.
            sendto(peer, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
            const std::string line = "Already received packet " + std::to_string(sequence) + " from";
            ASSERT_TRUE(PollUntil([&] { return Console().find(line) != std::string::npos; })) << Console();
            EXPECT_EQ(Events().size(), events + 1);
        }
        // Past the flush and the resend times.
        g_now += 3100000;
        for (int i = 0; i < 3; ++i) Network_Process();
        EXPECT_EQ(Receive(peer, 1, 100), "");
        if (stream >= 0) EXPECT_EQ(Receive(stream, 1, 100), "");
        Destroy(taker);
        for (int fd : {peer, listener, stream})
            if (fd >= 0) close(fd);
    }
    Buffer_FreeIndex(buffer);
}

TEST_F(Loopback, BuiltinArgumentErrors) {
    const int32_t tcp = NewSocket(eSocketType_tcp);
    const int32_t buffer = Buffer_Create(4, kBufferType_Fixed, 1);
    struct Case {
        BuiltinFunction* f;
        std::vector<double> args;
        const char* error;
    } cases[] = {
        {F_NetworkSendRaw, {double(tcp), double(buffer), 4, 3},
         "network_send_raw() - Invalid combined use of network_send_binary and network_send_text"},
        {F_NetworkSendRaw, {double(tcp), double(buffer), 4, 4}, "network_send_raw() - Invalid 'options' parameter"},
        {F_NetworkSendRaw, {double(tcp), double(buffer), 4, 1},
         "network_send_raw() - Invalid use of network_send_binary option with non-WebSocket socket"},
        {F_NetworkSetConfig, {8, 0}, "network_set_config : unknown parameter"},
        {F_NetworkCreateServer, {0, 0, 1015}, "Maximum number of clients for server must be less than 1014 on this platform"},
        {F_NetworkCreateServer, {0, 0, 0}, "Maximum number of clients for server cannot be less than 1"},
        {F_NetworkCreateServer, {7, 0, 4}, "Error: WSS not yet implemented"},
        {F_NetworkCreateSocket, {2}, "Error: Bluetooth not yet implemented"},
    };
    for (const Case& c : cases) {
        std::vector<RValue> args;
        for (double d : c.args) args.push_back(RValue_Real(d));
        EXPECT_EQ(ErrorOf(c.f, args), c.error);
    }
    RValue resolved = Call(F_NetworkResolve, {Text("localhost")});
    EXPECT_STREQ(Value_GetStringOrEmpty(&resolved), "127.0.0.1");
    RValue_Free(&resolved);
    Buffer_FreeIndex(buffer);
}

TEST_F(Loopback, AServerThatNeverGreetsFailsTheHandshakeAfterTheConnectTimeOut) {
    // A listening socket of the test: the connect completes in the kernel, but no greeting ever comes.
    uint16_t port = 0;
    const int listener = LoopbackPeer_Bound(4, &port);
    ASSERT_GE(listener, 0);
    const int32_t client = NewSocket(eSocketType_tcp);
    // A negative time-out leaves no time to wait: the blocking connect fails as timed out, it does not wait on
    // without a bound.
    g_network_connect_timeout = -1;
    EXPECT_LT(Real(F_NetworkConnectRaw, {RValue_Real(client), Text("127.0.0.1"), RValue_Real(port)}), 0);
    EXPECT_NE(Console().find("Connection to 127.0.0.1 failed (timeout)"), std::string::npos) << Console();

    g_network_connect_timeout = 100;
    EXPECT_LT(Real(F_NetworkConnect, {RValue_Real(client), Text("127.0.0.1"), RValue_Real(port)}), 0);
    EXPECT_NE(Console().find("Handshake step 1 timed out"), std::string::npos) << Console();

    // The asynchronous form posts the failure once the same time has passed on the clock.
    g_NetworkHooks.microseconds = FakeNow;
    g_now = 5000000;
    Real(F_NetworkSetConfig, {RValue_Real(1), RValue_Real(1)});
    EXPECT_EQ(Real(F_NetworkConnect, {RValue_Real(client), Text("127.0.0.1"), RValue_Real(port)}), 0);
    // The connect itself completes at once on loopback; the handshake then waits for its greeting.
    ASSERT_TRUE(PollUntil([client] { return g_SocketTable[client].socket->handshakeRunning != 0; })) << Console();
    for (int i = 0; i < 5; ++i) Network_Process();
    EXPECT_TRUE(Events().empty());
    g_now += 101000;
    Network_Process();
    ASSERT_EQ(EventsOf(kNetworkEvent_ConnectResult), 1u) << Console();
    EXPECT_EQ(Events().back().succeeded, 0);
    EXPECT_EQ(Events().back().socket, client);
    close(listener);
}

TEST_F(Loopback, ABroadcastIsRefusedOnAStreamSocket) {
    const int32_t tcp = NewSocket(eSocketType_tcp);
    const int32_t buffer = Buffer_Create(4, kBufferType_Fixed, 1);
    EXPECT_EQ(Real(F_NetworkSendBroadcast, {RValue_Real(tcp), RValue_Real(9), RValue_Real(buffer), RValue_Real(4)}),
              -1);
    EXPECT_NE(Console().find("can only send broadcast on UDP sockets"), std::string::npos) << Console();
    EXPECT_EQ(Real(F_NetworkSendBroadcast, {RValue_Real(900), RValue_Real(9), RValue_Real(buffer), RValue_Real(4)}),
              -1);
    EXPECT_NE(Console().find("invalid socket ID specified (900)"), std::string::npos) << Console();
    Buffer_FreeIndex(buffer);
}

TEST_F(Loopback, ABroadcastCalledWithoutItsSizeReadsNoValueBeyondItsArguments) {
    // Registered with three arguments, the built-in reads four. Called through its table entry with three, the
    // fourth slot belongs to the caller: the size must read as missing, not as that slot's number.
    int32_t fn = -1;
    if (!Function_Find("network_send_broadcast", &fn)) InitNetworkingFunctions();
    ASSERT_TRUE(Function_Find("network_send_broadcast", &fn));
    const BuiltinFunctionEntry& entry = BuiltinFunctionTable[fn];
    EXPECT_EQ(entry.argCount, 3);
    const int32_t udp = NewSocket(eSocketType_udp);
    const int32_t buffer = Buffer_Create(4, kBufferType_Fixed, 1);
    RValue slots[4] = {RValue_Real(udp), RValue_Real(9), RValue_Real(buffer), RValue_Real(4)};
    RValue result = RValue_Undefined();
    std::string error;
    try {
        Function_Call(entry.function, entry.argCount, result, nullptr, nullptr, 3, slots);
    } catch (const ZQBVLException& e) {
        RValue* m = e.Value().obj ? e.Value().obj->FindProperty("message") : nullptr;
        error = m && RValue_GetKind(m) == RVK_String ? ScriptString_Text(m->str) : "<no message>";
    }
    EXPECT_NE(error.find("argument 4 incorrect type"), std::string::npos) << error;
    EXPECT_EQ(RValue_GetReal(&slots[3]), 4);
    RValue_Free(&result);
    Buffer_FreeIndex(buffer);
}

TEST_F(Loopback, AUdpServerPostsEachDatagramWithItsSender) {
    const uint16_t port = LoopbackPeer_FreePort(SOCK_DGRAM);
    const int32_t server = NewServer(eSocketType_udp, port, 4);
    ASSERT_GE(server, 0);
    const int peer = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string framed = std::string("\xde\xc0\xad\xde\x0c\0\0\0\x03\0\0\0abc", 15);
    for (const std::string& d : {framed, std::string("plain datagram")})
        sendto(peer, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ASSERT_TRUE(PollUntil([] { return EventsOf(kNetworkEvent_Data) == 2; })) << Console();
    sockaddr_in self{};
    socklen_t n = sizeof self;
    getsockname(peer, reinterpret_cast<sockaddr*>(&self), &n);
    const std::vector<std::string> expected = {"abc", "plain datagram"};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(Events()[i].bytes, expected[i]);
        EXPECT_EQ(Events()[i].id, server);
        EXPECT_EQ(Events()[i].ip, "127.0.0.1");
        EXPECT_EQ(Events()[i].port, ntohs(self.sin_port));
    }
    // The server answers through its main socket.
    const int32_t buffer = Buffer_Create(2, kBufferType_Fixed, 1);
    std::memcpy(Buffer_Get(buffer)->data, "ok", 2);
    EXPECT_EQ(Real(F_NetworkSendUdp, {RValue_Real(server), Text("127.0.0.1"), RValue_Real(ntohs(self.sin_port)),
                                      RValue_Real(buffer), RValue_Real(2)}),
              14);
    EXPECT_EQ(Receive(peer, 14), std::string("\xde\xc0\xad\xde\x0c\0\0\0\x02\0\0\0ok", 14));
    close(peer);
    Buffer_FreeIndex(buffer);
}

TEST_F(Loopback, MulticastJoinsEachInterfaceOnceAndLeavesThemAll) {
    Network_OnInterfaceChange(nullptr);
    Network_Process();  // rebuilds the interface set
    const int32_t udp = NewSocket(eSocketType_udp);
    Socket* s = g_SocketTable[udp].socket;
    Real(F_NetworkSetConfig, {RValue_Real(6), RValue_Real(udp)});
    Real(F_NetworkSetConfig, {RValue_Real(6), RValue_Real(udp)});
    EXPECT_EQ(s->multicast, 1);
    // Every interface with a link-local address is joined once; one the system refuses is named on the console.
    for (uint32_t index : s->joinedInterfaces) EXPECT_EQ(g_MulticastInterfaces.count(index), 1u);
    if (Console().find("Failed to join multicast group") == std::string::npos) {
        EXPECT_EQ(s->joinedInterfaces, g_MulticastInterfaces) << Console();
    }
    Real(F_NetworkSetConfig, {RValue_Real(7), RValue_Real(udp)});
    EXPECT_EQ(s->multicast, 0);
    EXPECT_TRUE(s->joinedInterfaces.empty());
    // A TCP socket only keeps the flag.
    const int32_t tcp = NewSocket(eSocketType_tcp);
    Real(F_NetworkSetConfig, {RValue_Real(6), RValue_Real(tcp)});
    EXPECT_EQ(g_SocketTable[tcp].socket->multicast, 1);
    EXPECT_TRUE(g_SocketTable[tcp].socket->joinedInterfaces.empty());
}
