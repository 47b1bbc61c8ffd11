#pragma once
// Sockets and the socket table. Every endpoint that game code or the remote debugger uses is a Socket; every
// socket or server that game code names lives in one table of 1,024 slots whose index is the script-visible id.
// Operating-system sockets are IPv6 dual-stack (IPv4 peers appear as ::ffff:a.b.c.d) and non-blocking.
//
//   std::lock_guard<std::recursive_mutex> lock(Socket_Lock());
//   int32_t id = SocketTable_Alloc();
//   Socket* s = new Socket(eSocketType_tcp);
//   g_SocketTable[id].socket = s;  s->id = id;
//   s->ConnectTcp("localhost", 6510);     // waits up to the connect time-out unless g_network_async_connect
//   FreeSocket(id);
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

#include "os/winsock/Winsock.h"

class Buffer;
class SocketServer;
class WebSocketClient;
struct WebSocketUrl;

enum eSocketType : int32_t {
    eSocketType_tcp = 0,
    eSocketType_udp = 1,
    eSocketType_bluetooth = 2,  // refused everywhere
    eSocketType_3 = 3,          // no operating-system socket; a stream kind for the receive path
    eSocketType_4 = 4,          // no operating-system socket; datagram kinds for the receive path
    eSocketType_5 = 5,
    eSocketType_ws = 6,
    eSocketType_wss = 7,
};

// Kinds 0, 3, 6 and 7.
inline bool SocketType_IsStream(int32_t kind) { return kind >= 0 && kind < 8 && ((0xC9 >> kind) & 1); }
inline bool SocketType_IsDatagram(int32_t kind) { return kind == 1 || kind == 4 || kind == 5; }
inline bool SocketType_IsWebSocket(int32_t kind) { return kind == eSocketType_ws || kind == eSocketType_wss; }

// States of a server-side connection.
enum : uint32_t {
    kSocketState_New = 0,
    kSocketState_AwaitReply = 1,
    kSocketState_Connected = 2,
    kSocketState_Closed = 3,
    kSocketState_AwaitUpgrade = 4,
};

constexpr int32_t kSocketTableSize = 1024;
constexpr int32_t kSocketReceiveBufferSize = 65536;
constexpr int32_t kAcceptedReceiveBufferSize = 4096;
constexpr uint32_t kSocketDefaultTimeoutMs = 120;
constexpr int32_t kDefaultConnectTimeoutMs = 50000;
// Addresses travel in 128-byte blocks, as Winsock's SOCKADDR_STORAGE.
constexpr int32_t kSocketAddressBlock = 128;

class Socket {
  public:
    explicit Socket(int32_t kind);
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Every field back to its first state (the os socket is forgotten, not closed).
    void Init(int32_t kind);
    // A zeroed receive buffer of size bytes (none for 0).
    void SetReceiveBuffer(int32_t size);
    // Makes the operating-system socket: 0, the failing call's result, or -1 for a kind without one.
    int32_t Create();
    int32_t SetTimeouts(uint32_t receiveMs, uint32_t sendMs);
    // SO_LINGER {on, 0}: closing resets the connection at once. 0 or -1.
    int32_t SetHardClose();
    int32_t Bind(const sockaddr_in6* address);
    // 0 when connected or a non-blocking connect has started; -1 or the connect call's result on failure.
    int32_t ConnectTcp(const char* host, uint32_t port);
    // Closes the os socket when there is one.
    void CloseOs();

    SOCKET os = INVALID_SOCKET;
    int32_t kind = eSocketType_tcp;
    uint32_t ioFlags = 0;
    int32_t addressLength = 0;
    uint8_t addressStorage[kSocketAddressBlock] = {};
    uint32_t state = kSocketState_New;
    uint8_t debuggerConnection = 0;
    uint8_t connectPending = 0;
    uint8_t webSocketConnecting = 0;
    uint8_t handshakeWanted = 0;
    uint8_t handshakeRequested = 0;
    uint8_t handshakeRunning = 0;
    uint8_t reliable = 0;
    uint8_t raw = 0;
    uint8_t multicast = 0;
    uint8_t broadcastEnabled = 0;
    // A server dropped this connection while one of its messages was handled; the server releases it once the
    // read is over.
    uint8_t dropPending = 0;
    uint32_t handshakeState = 0;
    int64_t handshakeStepTime = 0;
    int64_t connectStart = 0;
    Buffer* workBuffer = nullptr;  // owned
    std::vector<uint8_t> receive;  // its size is the receive buffer's size
    std::vector<uint8_t> sendBuffer;
    std::vector<uint8_t> eventBuffer;
    std::vector<uint8_t> partialMessage;  // capacity = its size
    int32_t partialPending = 0;
    std::vector<uint8_t> partialFrame;
    int32_t partialFrameLength = 0;
    int32_t id = 0;
    char peerAddress[64] = {};
    uint32_t peerPort = 0;
    uint32_t otherPort = 0;
    uint32_t receiveTimeout = kSocketDefaultTimeoutMs;
    uint32_t sendTimeout = kSocketDefaultTimeoutMs;
    char* webSocketProtocol = nullptr;  // owned
    WebSocketUrl* webSocketUrl = nullptr;
    WebSocketClient* webSocketClient = nullptr;
    SocketServer* owner = nullptr;
    std::vector<uint8_t> assembly;
    int32_t assembledLength = 0;
    uint8_t assemblyText = 0;
    std::set<uint32_t> joinedInterfaces;
};

struct SocketSlot {
    uint8_t used = 0;
    Socket* socket = nullptr;
    SocketServer* server = nullptr;
    SocketServer* owner = nullptr;
};

extern SocketSlot g_SocketTable[kSocketTableSize];

// The connect time-out in milliseconds (network_set_config option 0).
extern int32_t g_network_connect_timeout;
// Connects do not wait (network_set_config option 1; the asynchronous connect built-ins set it for their call).
extern uint8_t g_network_async_connect;
extern uint8_t g_network_initialised;
// The result of the last name resolution, and of the last connect call.
extern int32_t g_network_last_resolve_error;

// The socket lock (re-entrant): the table, every socket and server reachable from it, the reliable-UDP lists and
// every network built-in. Taken before the data-structure lock.
std::recursive_mutex& Socket_Lock();
using SocketLockGuard = std::lock_guard<std::recursive_mutex>;

// Under the lock: the first free slot, marked used with its pointers cleared; -1 when all are taken.
int32_t SocketTable_Alloc();
// Clears every slot (the registrar of the built-ins, and tests).
void SocketTable_Clear();

// 1 connected, 0 still pending, -1 failed.
int32_t Socket_CheckConnect(Socket* socket);
// A new zeroed 128-byte block (delete[] it) holding the IPv6 address of the host (IPv4 answers preferred, as
// IPv4-mapped addresses), port 0; null when the host does not resolve.
uint8_t* Socket_ResolveAddress(const char* host);
// The same without touching the last resolve error (any thread): error receives the resolver's result.
uint8_t* Socket_ResolveAddressQuiet(const char* host, int32_t* error);
// Numeric text of an IPv4 or IPv6 address; IPv4-mapped addresses as dotted IPv4, link-local ones with "%scope".
bool Socket_AddressToText(const sockaddr* address, char* text, int32_t size);
// One datagram into the buffer; the sender's text points into one static text shared by all calls.
int32_t Socket_ReceiveFrom(Socket* socket, uint8_t* buffer, int32_t size, const char** address, uint32_t* port);
// The peer's address text and port (into the other port).
void Socket_GetPeerName(Socket* socket);
// The waiting-bytes count (FIONREAD); 0 on error.
uint32_t Socket_BytesWaiting(Socket* socket);
// True when a read would not wait: data, an empty datagram or a pending error (zero-time-out select).
bool Socket_ReadReady(Socket* socket);

// Releases a slot (a server with every connection it accepted); prints a line for an id above 1023.
void FreeSocket(int32_t id);
// Releases the slot holding that socket; its id, or -1 when no slot holds it.
int32_t FreeSocketObject(Socket* socket);
void FreeAllSockets();

// Starts the socket layer and the interface-change notice; always 0.
int32_t Network_Init();
// Network_Init once, when the initialised flag is clear.
void Network_InitOnce();
// Prints the text of the calling thread's last socket error, for the errors that have one.
void Network_ReportWSAError();
