// Games run through the player that talk to a peer in the test over loopback, each networking event printed from
// the object's Networking event (Other 68) through async_load:
// - a client socket connecting asynchronously with the handshake to a peer that greets, checks the reply and
//   acknowledges, then sends bytes that are not a frame (dropped with the warning) and, once the game's packet
//   arrived, a frame of its own;
// - a client socket refused with "BV:BYE" in place of the greeting, which fails its connect at once;
// - a raw TCP server and a UDP socket of the game, which the peer connects to, sends to and reads answers from;
//   the disconnect ends the game;
// - HTTP requests of the game (a GET with a bad scheme refused, a GET, a POST with a header map, a 300 KB GET into
//   an empty grow buffer, a GET into a file two folders deep) answered by a small HTTP server in the test, each result in the HTTP event (Other 62);
// - a game in live-wallpaper mode linked to a host on the local port: the host's "connected" makes the game send
//   its definition, configuration and subscriptions, and its "config_update" reaches game code as Other event 79
//   and through wallpaper_config.
// A step event ends a game that hears nothing after a few hundred frames, so that a fault fails the test rather
// than hanging it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "instances/CEvent.h"
#include "net/Handshake.h"
#include "tests/game/EntryRun.h"
#include "tests/game/ScriptGame.h"
#include "tests/game/HomeGameRun.h"
#include "tests/game/LoopbackPeer.h"
#include "tests/graphics/GameRunFixture.h"
#include "tests/io/GameScript.h"
#include "tools/lib/Assembler.h"
#include "tools/lib/GameDataWriter.h"
#include "tools/lib/ObjectChunkWriter.h"
#include "tools/lib/RoomChunkWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGrow = 1, kString = 11, kTcp = 0, kUdp = 1;

std::string U32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}
uint32_t ReadU32(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(s[at + i])) << (8 * i);
    return v;
}
std::string Frame(const std::string& payload) {
    return U32(0xDEADC0DE) + U32(12) + U32(static_cast<uint32_t>(payload.size())) + payload;
}

// The test's sockets are closed on exec (see tests/game/LoopbackPeer.h).

// A loopback socket of the kind bound to an ephemeral port (listening for a stream).
int Bound(int type, uint16_t* port) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    if (type == SOCK_STREAM && listen(fd, 4) != 0) return -1;
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    *port = ntohs(a.sin_port);
    return fd;
}

class NetworkGame : public HomeGameRun {
  protected:
    NetworkGame() : HomeGameRun("tavell-netgame") {}

    // One object with Create, Step and Networking (or HTTP) events, one instance of it in one room.
    EntryRunResult Run(const GameScript& create, const GameScript& network, int32_t eventNumber = 68,
                       const std::vector<std::string>& options = {}) {
        GameScript step("on_step", false);
        step.IfEquals("frames", 600);
        step.Say("no network event came");
        step.Call("game_end", {});
        step.End();
        // global.frames += 1 in front of the check.
        std::string stepText = step.Text();
        stepText.insert(stepText.find('\n') + 1,
                        "    push.v global.frames\n    push.i 1\n    add.i.v\n    pop.v.v global.frames\n");
        GameDataWriter w;
        w.general.gameName = "NetworkGame";
        std::map<std::string, int> code;
        std::string error;
        const std::string text = create.Text() + stepText + network.Text();
        EXPECT_TRUE(Assembler_Assemble(text, w, &error, &code)) << error << "\n" << text;
        ObjectSpec o;
        o.name = "obj_network";
        o.events = {{EVENT_CREATE, 0, code["on_create"]},
                    {EVENT_STEP, 0, code["on_step"]},
                    {EVENT_OTHER, eventNumber, code["on_network"]}};
        ObjectChunk_Add(w, {o});
        GameRun_AddOneInstanceRoom(w, "rm_network", 640, 480);
        const std::string path = (root / "data.win").string();
        EXPECT_TRUE(w.WriteFile(path));
        std::vector<std::string> args = {"-noaudio", "-game", path};
        args.insert(args.end(), options.begin(), options.end());
        return EntryRun(args, root, Env());
    }
    static GameScript Create() {
        GameScript create("on_create", false);
        create.Set("frames", 0);
        return create;
    }
    static void ExpectInOrder(const std::string& output, const std::vector<std::string>& lines) {
        std::vector<size_t> at = EntryRun_FindInOrder(output, lines);
        for (size_t i = 0; i < lines.size(); ++i) EXPECT_NE(at[i], std::string::npos) << lines[i] << "\n" << output;
    }
};

}  // namespace

TEST_F(NetworkGame, AnAsynchronousClientShakesHandsSendsAndReceivesFrames) {
    uint16_t port = 0;
    const int listener = Bound(SOCK_STREAM, &port);
    ASSERT_GE(listener, 0);
    std::string reply, packet, peerError;
    std::thread peer([&] {
        if (!LoopbackPeer_Ready(listener)) return void(peerError = "the game did not connect");
        const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        send(c, kHandshakeGreeting, kGreetingSize, 0);
        reply = LoopbackPeer_ReadN(c, 16);
        // The acknowledgement, and in the same send bytes that are no frame: the game drops them with a warning.
        const std::string ack = U32(kHandshakeWordC) + U32(kHandshakeWordD) + U32(12);
        const std::string junk = "this is not a frame at all";
        const std::string first = ack + junk;
        send(c, first.data(), first.size(), 0);
        const std::string head = LoopbackPeer_ReadN(c, 12);
        if (head.size() == 12 && ReadU32(head, 0) == 0xDEADC0DE) packet = LoopbackPeer_ReadN(c, ReadU32(head, 8));
        const std::string answer = Frame(std::string("hello game\0", 11));
        send(c, answer.data(), answer.size(), 0);
        LoopbackPeer_ReadN(c, 1);  // until the game closes
        close(c);
    });

    GameScript create = Create();
    create.Call("network_create_socket", {N(kTcp)}, "sock");
    create.Print("connect started={0}", "network_connect_async", {G("sock"), S("127.0.0.1"), N(port)});
    GameScript network("on_network", false);
    network.StoreBuiltin("async_load", "map");
    network.Call("ds_map_find_value", {G("map"), S("type")}, "type");
    network.IfEquals("type", 4);
    network.Print("result succeeded={0}", "ds_map_find_value", {G("map"), S("succeeded")});
    network.Print("result ip={0}", "ds_map_find_value", {G("map"), S("ip")});
    network.Print("result port={0}", "ds_map_find_value", {G("map"), S("port")});
    network.Call("buffer_create", {N(16), N(kGrow), N(1)}, "out");
    network.Call("buffer_write", {G("out"), N(kString), S("hello peer")});
    network.Call("buffer_tell", {G("out")}, "size");
    network.Print("sent={0}", "network_send_packet", {G("sock"), G("out"), G("size")});
    network.End();
    network.IfEquals("type", 3);
    network.Print("data id={0}", "ds_map_find_value", {G("map"), S("id")});
    network.Print("data size={0}", "ds_map_find_value", {G("map"), S("size")});
    network.Call("ds_map_find_value", {G("map"), S("buffer")}, "in");
    network.Print("data text={0}", "buffer_read", {G("in"), N(kString)});
    network.Call("network_destroy", {G("sock")});
    network.Call("game_end", {});
    network.End();

    EntryRunResult r = Run(create, network);
    peer.join();
    close(listener);
    EXPECT_EQ(peerError, "");
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(reply.size(), 16u) << r.output;
    EXPECT_EQ(ReadU32(reply, 0), kHandshakeWordA);
    EXPECT_EQ(ReadU32(reply, 4), kHandshakeWordB);
    EXPECT_EQ(ReadU32(reply, 8), 16u);
    EXPECT_EQ(packet, std::string("hello peer\0", 11));
    // The connect result names the peer as the connect made it: its IPv4-mapped address with the port. The
    // junk behind the acknowledgement is read in the frame that completed the handshake, before the event runs.
    ExpectInOrder(r.output, {"connect started=0", "Handshake completed", "Discarding malformed data on socket 0",
                             "result succeeded=1", "result ip=[::ffff:127.0.0.1]:" + std::to_string(port),
                             "result port=" + std::to_string(port), "sent=23", "data id=0", "data size=11",
                             "data text=hello game"});
    EXPECT_EQ(r.output.find("no network event came"), std::string::npos) << r.output;
}

// A peer that refuses the game's connection with "BV:BYE" in place of the greeting: the game hears of it in the
// connect result as a failure long before its connect time-out (set far beyond the frames the game waits).
TEST_F(NetworkGame, AClientRefusedByItsServerHearsTheFailureAtOnce) {
    uint16_t port = 0;
    const int listener = Bound(SOCK_STREAM, &port);
    ASSERT_GE(listener, 0);
    std::string peerError;
    std::thread peer([&] {
        if (!LoopbackPeer_Ready(listener)) return void(peerError = "the game did not connect");
        const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        send(c, kHandshakeRefusal, sizeof kHandshakeRefusal, 0);
        close(c);
    });

    GameScript create = Create();
    create.Call("network_set_config", {N(0), N(600000)});
    create.Call("network_create_socket", {N(kTcp)}, "sock");
    create.Print("connect started={0}", "network_connect_async", {G("sock"), S("127.0.0.1"), N(port)});
    GameScript network("on_network", false);
    network.StoreBuiltin("async_load", "map");
    network.Print("result type={0}", "ds_map_find_value", {G("map"), S("type")});
    network.Print("result succeeded={0}", "ds_map_find_value", {G("map"), S("succeeded")});
    network.Call("network_destroy", {G("sock")});
    network.Call("game_end", {});

    EntryRunResult r = Run(create, network);
    peer.join();
    close(listener);
    EXPECT_EQ(peerError, "");
    ASSERT_EQ(r.status, 0) << r.output;
    ExpectInOrder(r.output, {"connect started=0", "Handshake step 1 failed (refused by server)", "result type=4",
                             "result succeeded=0"});
    EXPECT_EQ(r.output.find("timed out"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("no network event came"), std::string::npos) << r.output;
}

TEST_F(NetworkGame, ARawServerAndAUdpSocketAnswerAPeer) {
    const uint16_t serverPort = LoopbackPeer_FreePort(SOCK_STREAM), udpPort = LoopbackPeer_FreePort(SOCK_DGRAM);
    ASSERT_NE(serverPort, 0);
    ASSERT_NE(udpPort, 0);
    uint16_t peerUdpPort = 0;
    const int peerUdp = Bound(SOCK_DGRAM, &peerUdpPort);
    ASSERT_GE(peerUdp, 0);
    std::string tcpAnswer, udpAnswer, peerError;
    std::thread peer([&] {
        const int c = LoopbackPeer_Connect(serverPort);
        if (c < 0) return void(peerError = "the game's server did not listen");
        const std::string ping("ping!\0", 6);
        send(c, ping.data(), ping.size(), 0);
        tcpAnswer = LoopbackPeer_ReadN(c, 6);
        // A datagram with the engine header arrives as its payload; the game answers the sender's address.
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(udpPort);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string datagram = Frame(std::string("udp hi\0", 7));
        sendto(peerUdp, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (LoopbackPeer_Ready(peerUdp)) {
            char b[256];
            const ssize_t n = recv(peerUdp, b, sizeof b, 0);
            if (n > 0) udpAnswer.assign(b, static_cast<size_t>(n));
        }
        close(c);  // the disconnect event ends the game
    });

    GameScript create = Create();
    create.Call("network_create_server_raw", {N(kTcp), N(serverPort), N(4)}, "server");
    create.Call("network_create_socket_ext", {N(kUdp), N(udpPort)}, "udp");
    GameScript network("on_network", false);
    network.StoreBuiltin("async_load", "map");
    network.Call("ds_map_find_value", {G("map"), S("type")}, "type");
    network.Call("ds_map_find_value", {G("map"), S("id")}, "id");
    network.IfEquals("type", 1);
    network.Print("connect server={0}", "ds_map_find_value", {G("map"), S("id")});
    network.Print("connect ip={0}", "ds_map_find_value", {G("map"), S("ip")});
    network.Print("connect port={0}", "ds_map_find_value", {G("map"), S("port")});
    network.End();
    network.IfEquals("type", 3);
    network.Call("ds_map_find_value", {G("map"), S("buffer")}, "in");
    network.Print("data text={0}", "buffer_read", {G("in"), N(kString)});
    network.Print("data ip={0}", "ds_map_find_value", {G("map"), S("ip")});
    network.Call("buffer_create", {N(16), N(kGrow), N(1)}, "out");
    network.Call("ds_map_find_value", {G("map"), S("server")}, "from_server");
    network.IfEquals("id", 1);  // the UDP socket: answer the datagram's sender
    network.Print("udp port={0}", "ds_map_find_value", {G("map"), S("port")});
    network.Call("ds_map_find_value", {G("map"), S("port")}, "peer_port");
    network.Call("buffer_write", {G("out"), N(kString), S("udp back")});
    network.Print("udp sent={0}", "network_send_udp_raw", {G("udp"), S("127.0.0.1"), G("peer_port"), G("out"), N(9)});
    network.Else();
    network.Call("show_debug_message", {S("data server={0}"), G("from_server")});
    network.Call("buffer_write", {G("out"), N(kString), S("pong!")});
    network.Print("tcp sent={0}", "network_send_raw", {G("id"), G("out"), N(6)});
    network.End();
    network.End();
    network.IfEquals("type", 2);
    network.Print("disconnect server={0}", "ds_map_find_value", {G("map"), S("id")});
    network.Call("network_destroy", {G("server")});
    network.Call("network_destroy", {G("udp")});
    network.Call("game_end", {});
    network.End();

    EntryRunResult r = Run(create, network);
    peer.join();
    close(peerUdp);
    EXPECT_EQ(peerError, "");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(tcpAnswer, std::string("pong!\0", 6));
    EXPECT_EQ(udpAnswer, std::string("udp back\0", 9));
    ExpectInOrder(r.output, {"connect server=0", "connect ip=127.0.0.1", "connect port=" + std::to_string(serverPort),
                             "data text=ping!", "data ip=127.0.0.1", "data server=0", "tcp sent=6", "data text=udp hi",
                             "data ip=127.0.0.1", "udp port=" + std::to_string(peerUdpPort), "udp sent=9",
                             "disconnect server=0"});
    EXPECT_EQ(r.output.find("no network event came"), std::string::npos) << r.output;
}

// A UDP socket connected to its peer (network_connect_raw) is left in blocking mode by the connect; with a receive
// time-out of 0 (none) a read of its empty queue would hold the frame for ever. The poll reads it only when a read
// cannot wait, so the peer's answer arrives and the game ends.
TEST_F(NetworkGame, AUdpSocketConnectedToItsPeerIsPolledWithoutWaiting) {
    uint16_t peerPort = 0;
    const int peerUdp = Bound(SOCK_DGRAM, &peerPort);
    ASSERT_GE(peerUdp, 0);
    std::string heard, peerError;
    std::thread peer([&] {
        if (!LoopbackPeer_Ready(peerUdp)) return void(peerError = "the game sent nothing");
        char b[256];
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const ssize_t got = recvfrom(peerUdp, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &n);
        if (got > 0) heard.assign(b, static_cast<size_t>(got));
        const std::string answer("back\0", 5);
        sendto(peerUdp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
    });

    GameScript create = Create();
    create.Call("network_create_socket", {N(kUdp)}, "udp");
    create.Call("network_set_timeout", {G("udp"), N(0), N(0)});
    create.Print("connect={0}", "network_connect_raw", {G("udp"), S("127.0.0.1"), N(peerPort)});
    create.Call("buffer_create", {N(16), N(kGrow), N(1)}, "out");
    create.Call("buffer_write", {G("out"), N(kString), S("hi")});
    create.Print("sent={0}", "network_send_udp_raw", {G("udp"), S("127.0.0.1"), N(peerPort), G("out"), N(3)});
    GameScript network("on_network", false);
    network.StoreBuiltin("async_load", "map");
    network.Call("ds_map_find_value", {G("map"), S("type")}, "type");
    network.IfEquals("type", 3);
    network.Call("ds_map_find_value", {G("map"), S("buffer")}, "in");
    network.Print("data text={0}", "buffer_read", {G("in"), N(kString)});
    network.Print("data port={0}", "ds_map_find_value", {G("map"), S("port")});
    network.Call("network_destroy", {G("udp")});
    network.Call("game_end", {});
    network.End();

    EntryRunResult r = Run(create, network);
    peer.join();
    close(peerUdp);
    EXPECT_EQ(peerError, "");
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(heard, std::string("hi\0", 3));
    ExpectInOrder(r.output, {"connect=0", "sent=3", "data text=back", "data port=" + std::to_string(peerPort)});
    EXPECT_EQ(r.output.find("no network event came"), std::string::npos) << r.output;
}

// The buffer of a data event belongs to the event and is freed after it; a game that deletes it there and creates a
// buffer of its own, which takes the same id, keeps its own: the next datagram's event still reads what it wrote.
TEST_F(NetworkGame, ABufferMadeInTheIdOfADeletedEventBufferOutlivesTheEvent) {
    uint16_t peerPort = 0;
    const int peerUdp = Bound(SOCK_DGRAM, &peerPort);
    ASSERT_GE(peerUdp, 0);
    std::string peerError;
    std::thread peer([&] {
        for (int round = 0; round < 2; ++round) {
            if (!LoopbackPeer_Ready(peerUdp)) return void(peerError = "the game sent nothing");
            char b[256];
            sockaddr_in from{};
            socklen_t n = sizeof from;
            if (recvfrom(peerUdp, b, sizeof b, 0, reinterpret_cast<sockaddr*>(&from), &n) <= 0) return;
            const std::string answer("back\0", 5);
            sendto(peerUdp, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), n);
        }
    });

    GameScript create = Create();
    create.Set("round", 0);
    create.Call("network_create_socket", {N(kUdp)}, "udp");
    create.Call("network_set_timeout", {G("udp"), N(0), N(0)});
    create.Call("network_connect_raw", {G("udp"), S("127.0.0.1"), N(peerPort)});
    create.Call("buffer_create", {N(16), N(kGrow), N(1)}, "out");
    create.Call("buffer_write", {G("out"), N(kString), S("hi")});
    create.Call("network_send_udp_raw", {G("udp"), S("127.0.0.1"), N(peerPort), G("out"), N(3)});
    GameScript network("on_network", false);
    network.StoreBuiltin("async_load", "map");
    network.Call("ds_map_find_value", {G("map"), S("type")}, "type");
    network.IfEquals("type", 3);
    network.IfEquals("round", 1);
    network.Print("kept exists={0}", "buffer_exists", {G("kept")});
    network.Call("buffer_seek", {G("kept"), N(0), N(0)});
    network.Print("kept text={0}", "buffer_read", {G("kept"), N(kString)});
    network.Call("network_destroy", {G("udp")});
    network.Call("game_end", {});
    network.End();
    network.IfEquals("round", 0);
    network.Call("ds_map_find_value", {G("map"), S("buffer")}, "in");
    network.Print("event buffer={0}", "real", {G("in")});
    network.Call("buffer_delete", {G("in")});
    network.Call("buffer_create", {N(16), N(kGrow), N(1)}, "kept");
    network.Print("own buffer={0}", "real", {G("kept")});
    network.Call("buffer_write", {G("kept"), N(kString), S("mine")});
    network.Set("round", 1);
    network.Call("network_send_udp_raw", {G("udp"), S("127.0.0.1"), N(peerPort), G("out"), N(3)});
    network.End();
    network.End();

    EntryRunResult r = Run(create, network);
    peer.join();
    close(peerUdp);
    EXPECT_EQ(peerError, "");
    ASSERT_EQ(r.status, 0) << r.output;
    const size_t event = r.output.find("event buffer="), own = r.output.find("own buffer=");
    ASSERT_NE(event, std::string::npos) << r.output;
    ASSERT_NE(own, std::string::npos) << r.output;
    // The fixture shows the fault only when the game's buffer took the event buffer's id.
    EXPECT_EQ(r.output.substr(event + 13, r.output.find('\n', event) - event - 13),
              r.output.substr(own + 11, r.output.find('\n', own) - own - 11));
    ExpectInOrder(r.output, {"kept exists=1", "kept text=mine"});
    EXPECT_EQ(r.output.find("no network event came"), std::string::npos) << r.output;
}

// 200 clients connect to a raw TCP server of the game while its Create event holds the game (it waits for a file
// the test writes once every connect is made): all 200 wait in the server's backlog, and the first network poll
// accepts every one of them, each greeted with "hi".
TEST_F(NetworkGame, AServerAcceptsABurstOf200ClientsInOnePoll) {
    constexpr int kClients = 200;
    const uint16_t port = LoopbackPeer_FreePort(SOCK_STREAM);
    ASSERT_NE(port, 0);
    std::vector<int> clients;
    std::vector<std::string> greetings;
    std::thread peer([&] {
        // The first connection waits for the server to listen; the rest are made at once after it.
        const int first = LoopbackPeer_Connect(port);
        clients = LoopbackPeer_ConnectBurst(port, kClients - 1);
        clients.insert(clients.begin(), first);
        std::ofstream(root / "go") << "go";
        greetings = LoopbackPeer_ReadEach(clients, 2);
        for (int fd : clients)
            if (fd >= 0) close(fd);
    });

    GameScript create = Create();
    create.Call("buffer_create", {N(16), N(kGrow), N(1)}, "hi");
    create.Call("buffer_write", {G("hi"), N(kString), S("hi")});
    create.Set("count", 0);
    create.Call("network_create_server_raw", {N(kTcp), N(port), N(kClients + 10)}, "server");
    // No network poll runs while the Create event does.
    create.Asm("hold:\n");
    create.Call("file_exists", {S("go")}, "go");
    create.Asm("    push.g.v global.go\n    conv.v.b\n    bf hold\n");
    GameScript network("on_network", false);
    network.StoreBuiltin("async_load", "map");
    network.Call("ds_map_find_value", {G("map"), S("type")}, "type");
    network.IfEquals("type", 1);
    network.IfEquals("count", 0);
    network.Print("first connect in frame={0}", "real", {G("frames")});
    network.End();
    network.Call("ds_map_find_value", {G("map"), S("socket")}, "client");
    network.Call("network_send_raw", {G("client"), G("hi"), N(2)});
    network.Asm("    push.v global.count\n    push.i 1\n    add.i.v\n    pop.v.v global.count\n");
    network.IfEquals("count", kClients);
    network.Print("last connect in frame={0}", "real", {G("frames")});
    network.Call("game_end", {});
    network.End();
    network.End();

    EntryRunResult r = Run(create, network);
    peer.join();
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(greetings.size(), size_t(kClients));
    for (int i = 0; i < kClients; ++i) EXPECT_EQ(greetings[size_t(i)], "hi") << "client " << i;
    const auto frameOf = [&r](const std::string& line) {
        const size_t at = r.output.find(line);
        return at == std::string::npos ? std::string("(none)")
                                       : r.output.substr(at + line.size(), r.output.find('\n', at) - at - line.size());
    };
    EXPECT_NE(frameOf("first connect in frame="), "(none)") << r.output;
    EXPECT_EQ(frameOf("first connect in frame="), frameOf("last connect in frame=")) << r.output;
    EXPECT_EQ(r.output.find("Client Refused"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("no network event came"), std::string::npos) << r.output;
}

TEST_F(NetworkGame, HttpRequestsOfAGameReachAServerAndTheirResultsTheHttpEvent) {
    uint16_t port = 0;
    const int listener = Bound(SOCK_STREAM, &port);
    ASSERT_GE(listener, 0);
    std::vector<std::string> requests;
    std::thread server([&] {
        for (int i = 0; i < 4 && LoopbackPeer_Ready(listener); ++i) {
            const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            std::string request;
            char b[4096];
            // The head, then as many body bytes as it announces.
            while (request.find("\r\n\r\n") == std::string::npos && LoopbackPeer_Ready(c)) {
                const ssize_t n = recv(c, b, sizeof b, 0);
                if (n <= 0) break;
                request.append(b, static_cast<size_t>(n));
            }
            const size_t head = request.find("\r\n\r\n");
            const size_t length = request.find("Content-Length: ");
            if (head != std::string::npos && length != std::string::npos && length < head) {
                const size_t want = std::stoul(request.substr(length + 16));
                while (request.size() < head + 4 + want && LoopbackPeer_Ready(c)) {
                    const ssize_t n = recv(c, b, sizeof b, 0);
                    if (n <= 0) break;
                    request.append(b, static_cast<size_t>(n));
                }
            }
            requests.push_back(request);
            const std::string body = i == 0   ? "got it"
                                     : i == 1 ? "posted"
                                     : i == 2 ? std::string(300000, 'z')
                                              : "saved text";
            const std::string response = "HTTP/1.1 " + std::string(i == 1 ? "201 Created" : "200 OK") +
                                         "\r\nContent-Length: " + std::to_string(body.size()) +
                                         "\r\nX-Reply: yes\r\nConnection: close\r\n\r\n" + body;
            send(c, response.data(), response.size(), 0);
            close(c);
        }
    });
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    GameScript create = Create();
    create.Print("bad scheme={0}", "http_get", {S("HTTP://127.0.0.1:" + std::to_string(port) + "/")});
    create.Call("http_get", {S(base + "/first?x=1")}, "get_id");
    create.Set("done", 0);
    GameScript network("on_network", false);
    network.StoreBuiltin("async_load", "map");
    network.Call("ds_map_find_value", {G("map"), S("id")}, "id");
    network.Call("ds_map_find_value", {G("map"), S("result")}, "result");
    network.Call("ds_map_find_value", {G("map"), S("http_status")}, "http_status");
    network.Call("ds_map_find_value", {G("map"), S("status")}, "status");
    network.Call("ds_map_find_value", {G("map"), S("response_headers")}, "headers");
    network.Call("ds_map_find_value", {G("headers"), S("X-Reply")}, "reply_header");
    network.Call("show_debug_message", {S("http result={0}"), G("result")});
    network.Call("show_debug_message", {S("http status={0}"), G("http_status")});
    network.Call("show_debug_message", {S("status={0}"), G("status")});
    network.Call("show_debug_message", {S("reply header={0}"), G("reply_header")});
    network.IfEquals("done", 0);
    network.Call("show_debug_message", {S("first id={0}"), G("id")});
    network.Call("show_debug_message", {S("asked id={0}"), G("get_id")});
    network.Call("ds_map_create", {}, "request_headers");
    network.Call("ds_map_add", {G("request_headers"), S("X-Game"), S("tavell test")});
    network.Call("http_request", {S(base + "/second"), S("POST"), G("request_headers"), S("body text")});
    network.Set("done", 1);
    network.Else();
    network.IfEquals("done", 1);
    // An empty grow buffer as the body: the response goes into it.
    network.Call("buffer_create", {N(0), N(kGrow), N(1)}, "into");
    network.Call("http_request", {S(base + "/third"), S("GET"), G("request_headers"), G("into")});
    network.Set("done", 2);
    network.Else();
    network.IfEquals("done", 2);
    network.Print("downloaded={0}", "ds_map_find_value", {G("map"), S("sizeDownloaded")});
    network.Print("buffer size={0}", "buffer_get_size", {G("into")});
    network.Print("last byte={0}", "buffer_peek", {G("into"), N(299999), N(1)});
    network.Call("http_get_file", {S(base + "/fourth"), S("one/two/got.txt")});
    network.Set("done", 3);
    network.Else();
    network.Call("game_end", {});
    network.End();
    network.End();
    network.End();

    EntryRunResult r = Run(create, network, 62);
    server.join();
    close(listener);
    ASSERT_EQ(r.status, 0) << r.output;
    ASSERT_EQ(requests.size(), 4u) << r.output;
    EXPECT_EQ(requests[0].rfind("GET /first?x=1 HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_EQ(requests[1].rfind("POST /second HTTP/1.1\r\n", 0), 0u) << requests[1];
    EXPECT_NE(requests[1].find("\r\nX-Game: tavell test\r\n"), std::string::npos) << requests[1];
    EXPECT_EQ(requests[1].substr(requests[1].size() - 9), "body text") << requests[1];
    ExpectInOrder(r.output, {"bad scheme=-1", "http result=got it", "http status=200", "status=0", "reply header=yes",
                             "first id=", "http result=posted", "http status=201", "status=0",
                             "http result=300000", "http status=200", "downloaded=300000", "last byte=122",
                             "http status=200", "status=0"});
    // http_get_file wrote the body into the save area, making both folders of its name.
    const fs::path saved = root / "xdg" / "NetworkGame" / "one" / "two" / "got.txt";
    EXPECT_EQ(EntryRun_ReadFile(saved), "saved text") << r.output;
    EXPECT_NE(r.output.find("http result=" + saved.string()), std::string::npos) << r.output;
    // The event's id is the one the call returned.
    const size_t first = r.output.find("first id="), asked = r.output.find("asked id=");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(asked, std::string::npos);
    EXPECT_EQ(r.output.substr(first + 9, r.output.find('\n', first) - first - 9),
              r.output.substr(asked + 9, r.output.find('\n', asked) - asked - 9));
    EXPECT_EQ(r.output.find("no network event came"), std::string::npos) << r.output;
}

TEST_F(NetworkGame, ALiveWallpaperTalksToItsHost) {
    // The host's port is fixed: the test needs it free.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(38183);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(listener, 1) != 0) {
        close(listener);
        GTEST_SKIP() << "port 38183 is in use";
    }
    std::vector<std::string> messages;
    std::thread host([&] {
        if (!LoopbackPeer_Ready(listener)) return;
        const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        auto sendMessage = [c](const std::string& text) {
            const std::string frame = U32(static_cast<uint32_t>(text.size())) + text;
            send(c, frame.data(), frame.size(), 0);
        };
        sendMessage("{\"type\": \"connected\"}");
        bool definition = false, config = false, subscriptions = false, updated = false;
        for (;;) {
            const std::string prefix = LoopbackPeer_ReadN(c, 4);
            if (prefix.size() < 4) break;
            const std::string text = LoopbackPeer_ReadN(c, ReadU32(prefix, 0));
            messages.push_back(text);
            definition |= text.find("\"config_definition\"") != std::string::npos;
            config |= text.find("\"type\":\"config\"") != std::string::npos;
            subscriptions |= text.find("\"subscriptions\"") != std::string::npos;
            if (definition && config && subscriptions && !updated) {
                updated = true;
                // Two messages in one send: both are handled, in order.
                const std::string one = "{\"type\": \"subscription_data\", \"value\": {\"media\": \"song\"}}";
                const std::string two = "{\"type\": \"config_update\", \"value\": {\"speed\": 9}}";
                const std::string both = U32(static_cast<uint32_t>(one.size())) + one +
                                         U32(static_cast<uint32_t>(two.size())) + two;
                send(c, both.data(), both.size(), 0);
            }
        }
        close(c);
    });

    // The subscriptions first: wallpaper_subscription_data has no value before them.
    GameScript create = Create();
    create.Call("json_parse", {S("[\"media\"]")}, "names");
    create.Call("wallpaper_set_subscriptions", {G("names")});
    create.Call("json_parse",
                {S("[{\"type\": \"slider\", \"name\": \"speed\", \"value\": 3}, {\"type\": \"section\", "
                   "\"name\": \"audio\", \"children\": [{\"name\": \"volume\", \"value\": true}]}]")},
                "definition");
    create.Call("wallpaper_set_config", {G("definition")});
    GameScript changed("on_network", false);
    changed.StoreBuiltin("wallpaper_config", "config");
    changed.Print("config={0}", "json_stringify", {G("config")});
    changed.StoreBuiltin("wallpaper_subscription_data", "data");
    changed.Print("data={0}", "json_stringify", {G("data")});
    changed.Call("variable_struct_get", {G("config"), S("speed")}, "speed");
    changed.IfEquals("speed", 9);
    changed.Call("game_end", {});
    changed.End();

    EntryRunResult r = Run(create, changed, 79, {"-wallpaper"});
    host.join();
    close(listener);
    ASSERT_EQ(r.status, 0) << r.output;
    // The defaults first (the bool as a number, the section as a struct), then the host's configuration, which
    // arrived after the subscription data.
    ExpectInOrder(r.output, {"\"audio\":{\"volume\":1.0}", "data={}", "config={\"speed\":9.0}",
                             "data={\"media\":\"song\"}"});
    EXPECT_NE(r.output.find("\"speed\":3.0"), std::string::npos) << r.output;
    bool sawSubscriber = false;
    for (const std::string& m : messages) sawSubscriber |= m.find("\"subscriber\":\"win_tavell\"") != std::string::npos;
    EXPECT_TRUE(sawSubscriber) << r.output;
    EXPECT_EQ(r.output.find("no network event came"), std::string::npos) << r.output;
}

// A send's size read from a struct runs its valueOf; when that deletes the buffer being sent, the send takes the
// buffer again and finds it gone: a broadcast is refused with its error, a send on a UDP socket connected to a
// local port sends nothing (-1). (Before, the send went on with the freed buffer.)
TEST_F(NetworkGame, ASizeWhoseValueOfDeletesTheBufferSendsNothing) {
    const std::string scripts = ".code bvl_Script_delete_b\n.script bvl_Script_delete_b\n" +
                                ScriptText::Body("buffer_delete(b)\nasm push.i 4\nasm conv.i.v\nasm ret.v\n");
    const std::string made = R"(
u = network_create_socket(1)
network_connect_raw(u, "127.0.0.1", 9)
b = buffer_create(4096, 1, 1)
buffer_fill(b, 0, 1, 7, 4096)
V = @@NewObject@@("valueOf", method(-1, 100000))
)";
    const struct {
        const char* call;
        const char* expected;
    } cases[] = {
        {"network_send_broadcast(u, 6510, b, V)", "Illegal Buffer ID"},
        {"print(network_send_raw(u, b, V))\nprint(\"done\")", "\n-1\ndone\n"},
        {"print(network_send_packet(u, b, V))\nprint(\"done\")", "\n-1\ndone\n"},
    };
    const std::string path = (root / "data.win").string();
    for (const auto& c : cases) {
        ASSERT_TRUE(ScriptGame_Write(path, made + c.call + "\n", scripts));
        const EntryRunResult r = EntryRun({"-headless", "-game", path}, root, Env());
        EXPECT_NE(r.output.find(c.expected), std::string::npos) << c.call << "\n" << r.output;
    }
}
