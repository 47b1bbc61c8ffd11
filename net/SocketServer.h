#pragma once
// Socket servers: a listening stream socket that turns each incoming connection into a socket of its own (TCP or
// WebSocket), or one datagram socket (UDP). Polled once per frame: a zero-time-out select tells which sockets to
// read; new connections are accepted (refused with "BV:BYE" when the server is full), greeted for the handshake,
// and their messages go to HandleMessage, which answers the handshake, upgrades WebSocket connections, hands the
// debugger's packets to the debugger and posts everything else as networking events.
//
//   int32_t id = NetworkServer_Create(eSocketType_tcp, 6510, 32, false);   // a slot of the socket table, or -1
//   ...
//   g_SocketTable[id].server->Process();                                 // the network poll does this
#include <cstdint>
#include <vector>

#include "os/winsock/Winsock.h"

class Socket;

// The select bookkeeping of one server: the sockets it reads, the main socket first. Only the read set is used.
class SocketSet {
  public:
    SocketSet();
    // False when the set holds 1,024 sockets.
    bool Add(Socket* socket);
    // False when the socket is not in the set; the last socket moves into its place.
    bool Remove(Socket* socket);
    // The select result over a working copy of the read set (zero time-out).
    int32_t Select();
    bool IsReady(const Socket* socket) const;

    WS_FD_SET readMaster, writeMaster, errorMaster;
    WS_FD_SET readWork, writeWork, errorWork;
    int32_t readCount = 0, writeCount = 0, errorCount = 0;
    std::vector<Socket*> sockets;
};

class SocketServer {
  public:
    explicit SocketServer(bool raw);
    ~SocketServer();
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;

    // 0 on success, else negative or the failing call's result.
    int32_t Start(int32_t kind, uint32_t port, int32_t maxClients, bool debugger);
    void Process();
    void ProcessStream();
    void HandleMessage(Socket* connection, const uint8_t* message, int32_t length, int32_t type);
    // Answers a WebSocket upgrade request (state 4), or drops the connection.
    void HandleWebSocketUpgrade(Socket* connection, const uint8_t* request, int32_t length);
    // Takes a connection out of the set (one client less) and marks it for release once its read is over.
    void DropConnection(Socket* connection);
    // Accepts one waiting connection (or refuses it when the server is full); false when none was waiting.
    bool AcceptOne();

    Socket* mainSocket = nullptr;
    SocketSet* set = nullptr;
    std::vector<uint8_t> buffer;  // datagram receive buffer
    int32_t workBufferSize = 131072;
    int32_t id = 0;
    uint8_t raw = 0;
    int32_t kind = 0;
    int32_t maxClients = 1014;
    int32_t clients = 0;
    uint8_t debugger = 0;
    // When set, a new connection whose peer address (as text) it refuses is closed at once.
    bool (*peerAllowed)(const char* address) = nullptr;
};

constexpr int32_t kServerMaxClients = 1014;
// The listen backlog of every stream server, and the most connections one poll takes from it: room for as many
// waiting connections as a server can have clients, so that a burst of clients connecting at once waits to be
// accepted (or refused) instead of timing out.
constexpr int32_t kServerListenBacklog = kServerMaxClients;

// The core of network_create_server and network_create_server_raw: a server id, or -1.
int32_t NetworkServer_Create(int32_t kind, uint32_t port, int32_t maxClients, bool raw);
