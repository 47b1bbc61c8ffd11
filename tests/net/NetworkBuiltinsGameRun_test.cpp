// The networking built-ins of the handshake and of datagrams in a game run through the player, against peers in
// the test over loopback: network_connect shakes hands with a peer's server before it returns, a server made with
// network_create_server greets a peer and hears its frame after the peer's reply, network_connect_raw_async
// reports its connect as an event without a handshake, network_send_udp sends the engine header and its bytes in
// one datagram, and network_resolve gives a numeric address back and "" for nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "net/Handshake.h"
#include "tests/ds/ScriptText.h"
#include "tests/game/LoopbackPeer.h"
#include "tests/input/InputGame.h"

namespace {

std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[size_t(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
std::string Frame(const std::string& payload) {
    return U32(0xDEADC0DE) + U32(12) + U32(static_cast<uint32_t>(payload.size())) + payload;
}
void Send(int fd, const std::string& bytes) { send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL); }

// The number printed after "prefix" in the output, -1 when it is not there.
int Printed(const std::string& output, const std::string& prefix) {
    const size_t at = output.find(prefix);
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + prefix.size());
}

}  // namespace

TEST(NetworkBuiltinsGameRun, HandshakesRawConnectsDatagramsAndNames) {
    const std::string greeting(reinterpret_cast<const char*>(kHandshakeGreeting), kGreetingSize);
    const std::string reply = U32(kHandshakeWordA) + U32(kHandshakeWordB) + U32(16) + U32(0);
    const std::string ack = U32(kHandshakeWordC) + U32(kHandshakeWordD) + U32(12);
    uint16_t syncPort = 0, rawPort = 0, udpPort = 0;
    const int syncListener = LoopbackPeer_Bound(1, &syncPort), rawListener = LoopbackPeer_Bound(1, &rawPort);
    const int udp = LoopbackPeer_Bound(-1, &udpPort, SOCK_DGRAM);
    const uint16_t serverPort = LoopbackPeer_FreePort(SOCK_STREAM);
    ASSERT_GE(syncListener, 0);
    ASSERT_GE(rawListener, 0);
    ASSERT_GE(udp, 0);
    ASSERT_NE(serverPort, 0);

    // The server side of the game's synchronous connect, then the frame the game sends on it.
    std::string syncReply, syncFrame;
    std::thread syncPeer([&] {
        if (!LoopbackPeer_Ready(syncListener)) return;
        const int c = accept4(syncListener, nullptr, nullptr, SOCK_CLOEXEC);
        Send(c, greeting);
        syncReply = LoopbackPeer_ReadN(c, 16);
        Send(c, ack);
        syncFrame = LoopbackPeer_ReadN(c, 12 + 8);
        LoopbackPeer_ReadN(c, 1);  // until the game closes
        close(c);
    });
    // The client side of a connection to the game's server: the greeting, the reply, the acknowledgement, a frame.
    std::string serverGreeting, serverAck;
    std::thread clientPeer([&] {
        const int c = LoopbackPeer_Connect(serverPort);
        if (c < 0) return;
        serverGreeting = LoopbackPeer_ReadN(c, kGreetingSize);
        Send(c, reply);
        serverAck = LoopbackPeer_ReadN(c, 12);
        Send(c, Frame(std::string("from peer\0", 10)));
        LoopbackPeer_ReadN(c, 1);
        close(c);
    });
    // The raw connect is accepted and nothing more; the datagram is read as it came.
    std::string rawFirst = "(not read)", datagram;
    std::thread rawPeer([&] {
        if (LoopbackPeer_Ready(rawListener)) {
            const int c = accept4(rawListener, nullptr, nullptr, SOCK_CLOEXEC);
            rawFirst = LoopbackPeer_ReadN(c, 1);  // nothing until the game closes: no greeting, no reply
            close(c);
        }
    });
    std::thread udpPeer([&] {
        if (!LoopbackPeer_Ready(udp)) return;
        char b[256];
        const ssize_t n = recv(udp, b, sizeof b, 0);
        if (n > 0) datagram.assign(b, size_t(n));
    });

    InputGame g;
    g.On(0, 0,
         ScriptText::Body("frames = 0\nevents = 0\n"
                          "a = network_resolve(\"127.0.0.1\")\nb = network_resolve(\"\")\n"
                          "print(\"resolved [{0}] [{1}]\", a, b)\n"
                          "sync = network_create_socket(0)\n"
                          "connected = network_connect(sync, \"127.0.0.1\", " + std::to_string(syncPort) + ")\n"
                          "print(\"connect {0}\", connected)\n"
                          "out = buffer_create(16, 1, 1)\nbuffer_write(out, 11, \"to peer\")\n"
                          "size = buffer_tell(out)\n"
                          "sent = network_send_packet(sync, out, size)\nprint(\"packet {0}\", sent)\n"
                          "server = network_create_server(0, " + std::to_string(serverPort) + ", 4)\n"
                          "print(\"server {0}\", server)\n"
                          "raw = network_create_socket(0)\n"
                          "started = network_connect_raw_async(raw, \"127.0.0.1\", " + std::to_string(rawPort) + ")\n"
                          "print(\"raw {0} started {1}\", raw, started)\n"
                          "datagrams = network_create_socket(1)\n"
                          "sent = network_send_udp(datagrams, \"127.0.0.1\", " + std::to_string(udpPort) +
                          ", out, size)\nprint(\"udp {0}\", sent)"));
    g.On(3, 0, Asm_Count("frames") + Asm_EndAt("frames", 600, "go_on"));
    g.On(7, 68,
         ScriptText::Body("asm push.v builtin.async_load\nasm pop.v.v global.map\n"
                          "print(\"event type {0} id {1} socket {2} succeeded {3}\", ds_map_find_value(map, \"type\"), "
                          "ds_map_find_value(map, \"id\"), ds_map_find_value(map, \"socket\"), "
                          "ds_map_find_value(map, \"succeeded\"))\n"
                          "type = ds_map_find_value(map, \"type\")") +
             "    push.v global.type\n    push.i 3\n    set.i.v eq\n    bf not_data\n" +
             ScriptText::Body("in = ds_map_find_value(map, \"buffer\")\n"
                              "print(\"event data {0}\", buffer_read(in, 11))") +
             "not_data:\n" +
             Asm_Count("events") + Asm_EndAt("events", 3, "not_all"));
    EntryRunResult r = g.Run({"-noaudio"});
    // The game has ended: its connections are closed, which ends the peers' waits.
    syncPeer.join();
    clientPeer.join();
    rawPeer.join();
    shutdown(udp, SHUT_RDWR);
    udpPeer.join();
    for (int fd : {syncListener, rawListener, udp}) close(fd);
    ASSERT_EQ(r.status, 0) << r.output;

    EXPECT_EQ(syncReply, reply);
    EXPECT_EQ(syncFrame, Frame(std::string("to peer\0", 8)));
    EXPECT_EQ(serverGreeting, greeting);
    EXPECT_EQ(serverAck, ack);
    EXPECT_EQ(rawFirst, "");
    EXPECT_EQ(datagram, Frame(std::string("to peer\0", 8)));
    for (const char* line : {"resolved [127.0.0.1] []", "connect 0", "packet 20", "udp 20"})
        EXPECT_NE(r.output.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << r.output;
    // The connect to the server (type 1, the server's id and the new connection's socket), the peer's frame on
    // that connection (type 3) and the raw connect's outcome (type 4, the socket's id).
    const int server = Printed(r.output, "server "), raw = Printed(r.output, "raw ");
    ASSERT_GE(server, 0) << r.output;
    ASSERT_GE(raw, 0) << r.output;
    EXPECT_NE(r.output.find("raw " + std::to_string(raw) + " started " + std::to_string(raw) + "\n"),
              std::string::npos) << r.output;
    const int connection = Printed(r.output, "event type 1 id " + std::to_string(server) + " socket ");
    ASSERT_GE(connection, 0) << r.output;
    const std::vector<size_t> at = EntryRun_FindInOrder(
        r.output, {"event type 1 id " + std::to_string(server) + " socket " + std::to_string(connection) +
                       " succeeded undefined\n",
                   "event type 3 id " + std::to_string(connection) + " socket undefined succeeded undefined\n"
                   "event data from peer\n"});
    for (size_t p : at) EXPECT_NE(p, std::string::npos) << r.output;
    EXPECT_NE(r.output.find("event type 4 id " + std::to_string(raw) + " socket " + std::to_string(raw) +
                            " succeeded 1\n"),
              std::string::npos)
        << r.output;
}

// Connects to a port where nothing listens: network_connect fails at once with a negative result, and
// network_connect_raw_async starts, then reports the failure in its connect event.
TEST(NetworkBuiltinsGameRun, ConnectsToAPortWhereNothingListens) {
    uint16_t port = 0;
    const int bound = LoopbackPeer_Bound(-1, &port);  // bound, not listening: connects are refused
    ASSERT_GE(bound, 0);
    InputGame g;
    g.On(0, 0,
         ScriptText::Body("frames = 0\nsync = network_create_socket(0)\n"
                          "connected = network_connect(sync, \"127.0.0.1\", " + std::to_string(port) + ")\n"
                          "raw = network_create_socket(0)\n"
                          "started = network_connect_raw_async(raw, \"127.0.0.1\", " + std::to_string(port) + ")\n"
                          "print(\"sync {0} raw {1} started {2}\", connected, raw, started)"));
    g.On(3, 0, Asm_Count("frames") + Asm_EndAt("frames", 600, "go_on"));
    g.On(7, 68,
         ScriptText::Body("asm push.v builtin.async_load\nasm pop.v.v global.map\n"
                          "print(\"event type {0} id {1} succeeded {2}\", ds_map_find_value(map, \"type\"), "
                          "ds_map_find_value(map, \"id\"), ds_map_find_value(map, \"succeeded\"))\ngame_end()"));
    EntryRunResult r = g.Run({"-noaudio"});
    close(bound);
    ASSERT_EQ(r.status, 0) << r.output;
    const size_t at = r.output.find("sync ");
    ASSERT_NE(at, std::string::npos) << r.output;
    int sync = 0, raw = -1, started = -2;
    ASSERT_EQ(std::sscanf(r.output.c_str() + at, "sync %d raw %d started %d", &sync, &raw, &started), 3) << r.output;
    EXPECT_LT(sync, 0) << r.output;
    EXPECT_EQ(started, raw) << r.output;
    EXPECT_NE(r.output.find("event type 4 id " + std::to_string(raw) + " succeeded 0\n"), std::string::npos)
        << r.output;
}

// Stream and datagram sockets made and destroyed and a name resolved, 200 times a frame: the memory the player
// holds stays where it was after the first frames.
TEST(NetworkBuiltinsGameRun, SocketsMadeAndDestroyedEveryFrameKeepMemoryFlat) {
    const std::string loop = "i = 0\nasm again:\n"
                             "tcp = network_create_socket(0)\nudp = network_create_socket(1)\n"
                             "name = network_resolve(\"127.0.0.1\")\nnetwork_destroy(udp)\nnetwork_destroy(tcp)\n"
                             "asm push.v global.i\nasm push.i 1\nasm add.i.v\nasm pop.v.v global.i\n"
                             "asm push.v global.i\nasm push.i 200\nasm set.i.v lt\nasm bt again\n";
    InputGame g;
    g.On(0, 0, ScriptText::Body("frames = 0"));
    g.On(3, 0, Asm_Count("frames") + ScriptText::Body(loop) + Asm_ReportMemoryAt({20, 60, 100}, {"tcp"}) +
                   Asm_EndAt("frames", 100, "go_on"));
    EntryRunResult r = g.Run({"-noaudio"});
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<long long> memory = InputGame_MemoryReports(r.output);
    ASSERT_EQ(memory.size(), 3u) << r.output;
    // The slots are taken again: the last socket made has the first slot.
    EXPECT_NE(r.output.find("memory " + std::to_string(memory[2]) + " 0\n"), std::string::npos) << r.output;
    // 16,000 sockets with their 64 KB receive buffers made after the first report.
    for (size_t k = 1; k < memory.size(); ++k) EXPECT_LT(memory[k] - memory[0], 1 << 19) << r.output;
}
