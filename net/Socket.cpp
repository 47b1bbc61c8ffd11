/*
 * Keeps the table of socket slots and wraps the Winsock calls for creating, binding, connecting,
 * resolving, receiving and closing. The OS sockets are IPv6 ones that also carry IPv4, so
 * addresses travel as IPv6 blocks with IPv4 in mapped form and turn back into dotted text when
 * read. The table is guarded by one recursive lock shared with the reliable UDP code. Slots are
 * released through one path, which settles reliable UDP first and then deletes the objects.
 * Network_InitOnce has to run before any OS socket is made.
 */
#include "net/Socket.h"

#include <cstdlib>
#include <cstring>

#include "core/ConsoleOutput.h"
#include "io/Buffer.h"
#include "net/Multicast.h"
#include "net/NetworkHooks.h"
#include "net/ReliableUdp.h"
#include "net/SocketServer.h"
#include "net/WebSocketClient.h"
#include "os/kernel32/OS_Time.h"

NetworkHooks g_NetworkHooks;

SocketSlot g_SocketTable[kSocketTableSize];
int32_t g_network_connect_timeout = kDefaultConnectTimeoutMs;
uint8_t g_network_async_connect = 0;
uint8_t g_network_initialised = 0;
int32_t g_network_last_resolve_error = 0;

// The hook, when set, replaces the clock for the timers that call this. Otherwise the counter is
// taken to tick in nanoseconds: 3,000,000,000 becomes 3,000,000 microseconds.
int64_t Net_Microseconds() {
    if (g_NetworkHooks.microseconds) return g_NetworkHooks.microseconds();
    int64_t count = 0;
    OS_QueryPerformanceCounter(&count);
    return count / 1000;
}
// Both hooks are optional, and an unset one reads as false.
bool Net_NetworkDebug() { return g_NetworkHooks.networkDebug && g_NetworkHooks.networkDebug(); }
bool Net_LiveWallpaper() { return g_NetworkHooks.liveWallpaper && g_NetworkHooks.liveWallpaper(); }

// Built at the first call, so static objects elsewhere can use it whatever the order of their
// initialisation. It must be recursive because locked functions nest: FreeSocket holds it while
// ReliableUdp_ForgetSocket and the sends below that take it again.
std::recursive_mutex& Socket_Lock() {
    static std::recursive_mutex lock;
    return lock;
}

namespace {

int32_t SetOption(SOCKET s, int level, int name, int value) {
    return ws::setsockopt(s, level, name, &value, sizeof value);
}

// A mapped address has ten zero bytes and two 0xFF bytes in front; the last four are the IPv4
// address.
bool IsV4Mapped(const in6_addr& a) {
    static const uint8_t prefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    return std::memcmp(a.s6_addr, prefix, 12) == 0;
}

}  // namespace

// ---- the table ----

int32_t SocketTable_Alloc() {
    SocketLockGuard lock(Socket_Lock());
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        SocketSlot& slot = g_SocketTable[i];
        if (slot.used) continue;
        // Marked as used under the lock, so two callers cannot get the same id. The pointers start
        // as null and are the caller's to fill in.
        slot.used = 1;
        slot.socket = nullptr;
        slot.server = nullptr;
        slot.owner = nullptr;
        return i;
    }
    return -1;
}

void SocketTable_Clear() {
    SocketLockGuard lock(Socket_Lock());
    // Only forgets the pointers and deletes nothing. FreeAllSockets is the one that releases the
    // objects.
    for (SocketSlot& slot : g_SocketTable) slot = SocketSlot{};
}

// ---- one socket ----

Socket::Socket(int32_t socketKind) { Init(socketKind); }

// Overwrites the OS handle and the owned pointers without releasing them, so it is meant for a
// socket that owns nothing yet.
void Socket::Init(int32_t socketKind) {
    os = INVALID_SOCKET;
    ioFlags = 0;
    addressLength = 0;
    state = kSocketState_New;
    debuggerConnection = connectPending = webSocketConnecting = 0;
    handshakeWanted = handshakeRequested = handshakeRunning = 0;
    reliable = raw = multicast = broadcastEnabled = dropPending = 0;
    receive.clear();
    sendBuffer.clear();
    eventBuffer.clear();
    assembly.clear();
    assembledLength = 0;
    handshakeState = 0;
    connectStart = 0;
    workBuffer = nullptr;
    webSocketProtocol = nullptr;
    webSocketClient = nullptr;
    owner = nullptr;
    kind = socketKind;
    receiveTimeout = sendTimeout = kSocketDefaultTimeoutMs;
    peerAddress[0] = 0;
    // Creating any socket therefore wipes the error left by an earlier lookup.
    g_network_last_resolve_error = 0;
}

// Drops the old content. A size of zero or less leaves the buffer empty, and ReliableUdp_Receive
// then grows it once bytes are waiting.
void Socket::SetReceiveBuffer(int32_t size) { receive.assign(size > 0 ? static_cast<size_t>(size) : 0, 0); }

Socket::~Socket() {
    WebSocketClient_Release(webSocketClient);
    webSocketClient = nullptr;
    delete workBuffer;
    // Released with free, unlike workBuffer, so this text has to come from the malloc family.
    std::free(webSocketProtocol);
    CloseOs();
    joinedInterfaces.clear();
    WebSocketUrl_Free(webSocketUrl);
}

void Socket::CloseOs() {
    // Makes a second close harmless: ReleaseSlot closes the socket first, and the destructor then
    // calls this again.
    if (os == INVALID_SOCKET) return;
    ws::closesocket(os);
    os = INVALID_SOCKET;
}

// Returns 0 on success. An OS socket that already exists is kept and just gets its options set
// again. After a failed option the handle stays open until CloseOs.
int32_t Socket::Create() {
    int type, protocol;
    switch (kind) {
        case eSocketType_tcp: case eSocketType_ws: case eSocketType_wss: type = SOCK_STREAM; protocol = 0; break;
        case eSocketType_udp: type = SOCK_DGRAM; protocol = IPPROTO_UDP; break;
        default: return -1;
    }
    if (os == INVALID_SOCKET) {
        os = ws::socket(AF_INET6, type, protocol);
        if (os == INVALID_SOCKET) {
            g_DebugConsole.Output("Error: Can't create socket\n");
            return -1;
        }
    }
    if (type == SOCK_STREAM) {
        if (int32_t r = SetOption(os, IPPROTO_TCP, TCP_NODELAY, 1)) {
            g_DebugConsole.Output("Error (0x%8x): Could not set socket option\n", ws::WSAGetLastError());
            return r;
        }
        // Lingering on with zero seconds makes the close drop the connection at once, here only
        // for debugger connections. The others close gracefully.
        linger l{debuggerConnection ? 1 : 0, 0};
        if (int32_t r = ws::setsockopt(os, SOL_SOCKET, SO_LINGER, &l, sizeof l)) {
            g_DebugConsole.Output("Error (0x%08x): Could not set socket option\n", ws::WSAGetLastError());
            return r;
        }
    }
    // Windows makes IPv6 sockets IPv6-only by default. Turning that off lets one socket reach IPv4
    // peers through mapped addresses, and it must happen before the bind or connect.
    if (int32_t r = SetOption(os, IPPROTO_IPV6, IPV6_V6ONLY, 0)) {
        g_DebugConsole.Output("Error attempting to set IPV6_V6ONLY\n");
        return r;
    }
    u_long on = 1;
    // A failure here is only logged; the socket then stays in blocking mode.
    if (ws::ioctlsocket(os, FIONBIO, &on) != 0) g_DebugConsole.Output("Error: Can't put socket into ASYNC mode\n");
    return SetTimeouts(receiveTimeout, sendTimeout);
}

int32_t Socket::SetTimeouts(uint32_t receiveMs, uint32_t sendMs) {
    // Stored before the OS calls, so the values are remembered even when setting them fails, and a
    // later Create applies them.
    receiveTimeout = receiveMs;
    sendTimeout = sendMs;
    if (int32_t r = ws::setsockopt(os, SOL_SOCKET, SO_RCVTIMEO, &receiveMs, 4)) return r;
    return ws::setsockopt(os, SOL_SOCKET, SO_SNDTIMEO, &sendMs, 4);
}

// Closing then discards unsent data and resets the connection instead of shutting it down in
// order.
int32_t Socket::SetHardClose() {
    linger l{1, 0};
    if (ws::setsockopt(os, SOL_SOCKET, SO_LINGER, &l, sizeof l) != 0) {
        g_DebugConsole.Output("Error (0x%08x): Could not set socket option\n", ws::WSAGetLastError());
        return -1;
    }
    return 0;
}

int32_t Socket::Bind(const sockaddr_in6* address) {
    int32_t r = ws::bind(os, reinterpret_cast<const sockaddr*>(address), sizeof(sockaddr_in6));
    if (r >= 0) return r;
    g_DebugConsole.Output("Error (0x%8x): Can't bind port\n", ws::WSAGetLastError());
    g_DebugConsole.Output("Setting SO_REUSEADDR and retrying...");
    // Set only after a plain bind has failed, so the port is not shared unless it has to be. The
    // result of the second attempt is what the caller gets.
    SetOption(os, SOL_SOCKET, SO_REUSEADDR, 1);
    r = ws::bind(os, reinterpret_cast<const sockaddr*>(address), sizeof(sockaddr_in6));
    if (r < 0) g_DebugConsole.Output("Error (0x%8x): Can't bind port even with SO_REUSEADDR\n", ws::WSAGetLastError());
    return r;
}

// Returns 0 when connected or, with asynchronous connects on, when the attempt is merely under
// way. The failures after the connect call close the OS socket.
int32_t Socket::ConnectTcp(const char* host, uint32_t port) {
    uint8_t* block = Socket_ResolveAddress(host);
    if (!block) return -1;
    auto* address = reinterpret_cast<sockaddr_in6*>(block);
    address->sin6_port = htons(static_cast<uint16_t>(port));
    uint32_t textLength = sizeof peerAddress;
    if (ws::WSAAddressToStringA(reinterpret_cast<sockaddr*>(address), sizeof(sockaddr_in6), peerAddress,
                                &textLength) != 0) {
        g_DebugConsole.Output("Socket WSAAddressToStringA failed\n");
        delete[] block;
        return SOCKET_ERROR;
    }
    peerPort = port;
    if (os == INVALID_SOCKET) Create();
    SetOption(os, IPPROTO_TCP, TCP_NODELAY, 1);
    // Replaces the graceful close that Create set for ordinary sockets.
    SetHardClose();
    SetOption(os, IPPROTO_IPV6, IPV6_V6ONLY, 0);
    u_long on = 1;
    if (ws::ioctlsocket(os, FIONBIO, &on) != 0)
        g_DebugConsole.Output("ioctlsocket failed with error: %ld\n", static_cast<long>(ws::WSAGetLastError()));

    int32_t r = ws::connect(os, reinterpret_cast<sockaddr*>(address), sizeof(sockaddr_in6));
    delete[] block;
    g_network_last_resolve_error = r;
    if (r != 0) {
        const int error = ws::WSAGetLastError();
        // On a non-blocking socket this error is the normal answer and means that the connection
        // is still being made.
        if (error != WSAEWOULDBLOCK) {
            g_DebugConsole.Output("Socket(%d): Connection to %s failed (%u)\n", id, host, error);
            CloseOs();
            return r;
        }
    }
    // The socket stays non-blocking, and Socket_CheckConnect tells later how the attempt ended.
    // connectStart records when it began.
    if (g_network_async_connect) {
        connectPending = 1;
        connectStart = Net_Microseconds();
        return 0;
    }
    WS_FD_SET writable, failed;
    WS_FD_ZERO(&writable);
    WS_FD_ZERO(&failed);
    WS_FD_ADD(os, &writable);
    WS_FD_ADD(os, &failed);
    // Split into whole seconds and the rest: 3500 ms are 3,500,000 microseconds, so 3 s and
    // 500,000 us. The 64-bit product cannot overflow.
    const int64_t us = static_cast<int64_t>(g_network_connect_timeout) * 1000;
    WS_TIMEVAL timeout{static_cast<long>(us / 1000000), static_cast<long>(us % 1000000)};
    // Winsock reports a finished connect in the write set and a failed one in the exception set,
    // so both are watched. It ignores the first argument.
    const int ready = ws::select(0, nullptr, &writable, &failed, &timeout);
    if (ready <= 0) {
        g_DebugConsole.Output("Socket(%d): Connection to %s failed (timeout)\n", id, host);
        CloseOs();
        return -1;
    }
    if (WS_FD_ISSET(os, &writable)) {
        // A connected socket goes back to blocking mode, where the send and receive time-outs
        // apply.
        u_long off = 0;
        ws::ioctlsocket(os, FIONBIO, &off);
        return 0;
    }
    if (WS_FD_ISSET(os, &failed)) {
        int error = 0, length = sizeof error;
        if (ws::getsockopt(os, SOL_SOCKET, SO_ERROR, &error, &length) == 0)
            g_DebugConsole.Output("Socket(%d): Connection to %s failed (%u)\n", id, host, error);
        else
            g_DebugConsole.Output("Socket(%d): Connection to %s failed (unknown error)\n", id, host);
        CloseOs();
        return -1;
    }
    return 0;
}

// Polls without waiting: 1 when connected, 0 while undecided, -1 when failed. It neither closes
// the socket nor changes its state, which is left to the caller.
int32_t Socket_CheckConnect(Socket* socket) {
    WS_FD_SET writable, failed;
    WS_FD_ZERO(&writable);
    WS_FD_ZERO(&failed);
    WS_FD_ADD(socket->os, &writable);
    WS_FD_ADD(socket->os, &failed);
    WS_TIMEVAL zero{0, 0};
    // A select error also gives 0 here and so reads as still undecided.
    if (ws::select(0, nullptr, &writable, &failed, &zero) != 1) return 0;
    if (WS_FD_ISSET(socket->os, &writable)) return 1;
    int error = 0, length = sizeof error;
    if (ws::getsockopt(socket->os, SOL_SOCKET, SO_ERROR, &error, &length) == 0)
        g_DebugConsole.Output("Socket(%d): Connection failed (%u)\n", socket->id, error);
    else
        g_DebugConsole.Output("Socket(%d): Connection failed (unknown error)\n", socket->id);
    return -1;
}

// Resolves and records the error code in the global, where success writes 0. The caller owns the
// block and releases it with delete[].
uint8_t* Socket_ResolveAddress(const char* host) {
    int32_t error = 0;
    uint8_t* block = Socket_ResolveAddressQuiet(host, &error);
    g_network_last_resolve_error = error;
    return block;
}

// Returns a new zeroed block that starts with a sockaddr_in6, or null. The global error is not
// touched, so background lookups leave it alone.
uint8_t* Socket_ResolveAddressQuiet(const char* host, int32_t* error) {
    *error = 0;
    if (!host) return nullptr;
    // Skips the name lookup and fixes the result to the IPv4 loopback address.
    if (std::strcmp(host, "localhost") == 0) host = "127.0.0.1";
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_ALL | AI_ADDRCONFIG;
    addrinfo* list = nullptr;
    int r = ws::getaddrinfo(host, nullptr, &hints, &list);
    if (r != 0) {
        // A machine whose only addresses are loopback ones answers nothing with the address-configuration
        // filter, not even for numeric hosts: ask once more without it.
        hints.ai_flags = AI_ALL;
        r = ws::getaddrinfo(host, nullptr, &hints, &list);
    }
    *error = r;
    // Null comes with the resolver's code here, but with error 0 for a null host or a list without
    // a usable address. Callers therefore have to test the pointer and not just the error.
    if (r != 0) return nullptr;
    sockaddr_in6 v6{}, v4{};
    bool haveV6 = false, haveV4 = false;
    // When the list holds several addresses of one family, the last one is kept.
    for (addrinfo* a = list; a; a = a->ai_next) {
        if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ai_addr);
            if (IsV4Mapped(in6->sin6_addr)) {
                v4 = *in6;
                haveV4 = true;
            } else {
                v6 = *in6;
                haveV6 = true;
            }
        } else if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            const auto* in4 = reinterpret_cast<const sockaddr_in*>(a->ai_addr);
            // Builds the mapped form by hand: zeros, 0xFF in bytes 10 and 11, then the four IPv4
            // bytes from byte 12.
            v4 = sockaddr_in6{};
            v4.sin6_family = AF_INET6;
            v4.sin6_addr.s6_addr[10] = 0xFF;
            v4.sin6_addr.s6_addr[11] = 0xFF;
            std::memcpy(&v4.sin6_addr.s6_addr[12], &in4->sin_addr, 4);
            haveV4 = true;
        }
    }
    ws::freeaddrinfo(list);
    if (!haveV4 && !haveV6) return nullptr;
    auto* block = new uint8_t[kSocketAddressBlock]();
    // IPv4 wins when a host has both kinds. The whole structure is copied, so the scope id of a
    // link-local IPv6 address survives.
    sockaddr_in6 chosen = haveV4 ? v4 : v6;
    chosen.sin6_port = 0;
    std::memcpy(block, &chosen, sizeof chosen);
    return block;
}

// AddPending and Socket_ReceiveFrom both get their text from here, and reliable UDP matches
// acknowledgements by comparing the two. A change of format has to reach both sides alike.
bool Socket_AddressToText(const sockaddr* address, char* text, int32_t size) {
    if (size < 1) return false;
    text[0] = 0;
    // The 16 extra bytes leave room for the percent sign and a scope id of up to ten digits.
    char buf[INET6_ADDRSTRLEN + 16];
    if (address->sa_family == AF_INET) {
        if (!ws::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, buf, sizeof buf))
            return false;
    } else if (address->sa_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(address);
        if (IsV4Mapped(a->sin6_addr)) {
            if (!ws::inet_ntop(AF_INET, &a->sin6_addr.s6_addr[12], buf, sizeof buf)) return false;
        } else {
            if (!ws::inet_ntop(AF_INET6, &a->sin6_addr, buf, INET6_ADDRSTRLEN)) return false;
            // Link-local addresses share their first ten bits: 0xFE, then a second byte from 0x80
            // to 0xBF. Such an address is only unique per interface, so the scope id is added to
            // the text.
            const bool linkLocal = a->sin6_addr.s6_addr[0] == 0xFE && (a->sin6_addr.s6_addr[1] & 0xC0) == 0x80;
            if (linkLocal) {
                const size_t n = std::strlen(buf);
                std::snprintf(buf + n, sizeof buf - n, "%%%u", a->sin6_scope_id);
            }
        }
    } else {
        return false;
    }
    // Text longer than the caller's buffer is cut, and the result is still true.
    std::snprintf(text, static_cast<size_t>(size), "%s", buf);
    return true;
}

int32_t Socket_ReceiveFrom(Socket* socket, uint8_t* buffer, int32_t size, const char** address, uint32_t* port) {
    // Shared by all sockets and overwritten by each call, so a caller that needs the sender later
    // has to copy the text.
    static char s_sender[256];
    sockaddr_storage from{};
    int fromLength = sizeof from;
    const int32_t r = ws::recvfrom(socket->os, buffer, size, static_cast<int>(socket->ioFlags),
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Cleared first, so a failed receive hands back an empty address and port 0 instead of the
    // previous sender.
    s_sender[0] = 0;
    *port = 0;
    if (r >= 0) {
        Socket_AddressToText(reinterpret_cast<sockaddr*>(&from), s_sender, sizeof s_sender);
        if (from.ss_family == AF_INET) *port = ntohs(reinterpret_cast<sockaddr_in*>(&from)->sin_port);
        else if (from.ss_family == AF_INET6) *port = ntohs(reinterpret_cast<sockaddr_in6*>(&from)->sin6_port);
    }
    *address = s_sender;
    return r;
}

void Socket_GetPeerName(Socket* socket) {
    sockaddr_storage peer{};
    int length = sizeof peer;
    // On failure the address and port already stored stay as they are.
    if (ws::getpeername(socket->os, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return;
    // Through the same rules as every other address text: IPv4-mapped peers read as dotted IPv4.
    Socket_AddressToText(reinterpret_cast<sockaddr*>(&peer), socket->peerAddress, sizeof socket->peerAddress);
    // Goes into otherPort; peerPort, which the connect and receive paths set, is not changed.
    if (peer.ss_family == AF_INET) socket->otherPort = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
        socket->otherPort = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
}

// A closed socket, a failed query and an empty queue all give 0, so 0 alone does not prove that
// there is nothing to read.
uint32_t Socket_BytesWaiting(Socket* socket) {
    if (socket->os == INVALID_SOCKET) return 0;
    u_long waiting = 0;
    if (ws::ioctlsocket(socket->os, FIONREAD, &waiting) != 0) return 0;
    return static_cast<uint32_t>(waiting);
}

// True when a receive would return at once, which includes an empty datagram.
bool Socket_ReadReady(Socket* socket) {
    if (socket->os == INVALID_SOCKET) return false;
    WS_FD_SET readable;
    WS_FD_ZERO(&readable);
    WS_FD_ADD(socket->os, &readable);
    WS_TIMEVAL zero{0, 0};
    return ws::select(0, &readable, nullptr, nullptr, &zero) == 1;
}

// ---- release ----

namespace {

// Expects Socket_Lock to be held and the id to be in range. An unused slot is left alone, so a
// repeated release does nothing.
void ReleaseSlot(int32_t id) {
    SocketSlot& slot = g_SocketTable[id];
    if (!slot.used) return;
    // Must run while the slot is still marked as used: the last acknowledgements go out through
    // SlotSocket, which refuses an unused slot.
    ReliableUdp_ForgetSocket(id);
    slot.used = 0;
    if (SocketServer* server = slot.server) {
        for (SocketSlot& other : g_SocketTable) {
            // Releasing a server takes along the client sockets that it owns in other slots.
            if (other.owner != server) continue;
            if (other.socket) {
                // The client count drops only for a socket that really was in the set.
                if (server->set && server->set->Remove(other.socket)) server->clients--;
                delete other.socket;
            }
            other = SocketSlot{};
        }
        // Deleted after the loop, which still uses the server's set and count.
        delete server;
    }
    if (Socket* socket = slot.socket) {
        // A client released by itself leaves its server's set first, or the server would keep a
        // pointer to a deleted socket.
        if (socket->owner && socket->owner->set && socket->owner->set->Remove(socket)) socket->owner->clients--;
        socket->CloseOs();
        socket->state = kSocketState_Closed;
        delete socket;
    }
    slot.socket = nullptr;
    slot.server = nullptr;
    slot.owner = nullptr;
}

}  // namespace

void FreeSocket(int32_t id) {
    // The unsigned comparison catches both ends at once: -1 becomes 4294967295 and fails like an
    // id past the table.
    if (static_cast<uint32_t>(id) > static_cast<uint32_t>(kSocketTableSize - 1)) {
        g_DebugConsole.Output("FreeSocket: Specified socket %d invalid\n", id);
        return;
    }
    SocketLockGuard lock(Socket_Lock());
    ReleaseSlot(id);
}

// Finds the slot by pointer and returns its former id. A socket that is in no slot gives -1 and is
// not deleted.
int32_t FreeSocketObject(Socket* socket) {
    SocketLockGuard lock(Socket_Lock());
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        if (g_SocketTable[i].used && g_SocketTable[i].socket == socket) {
            ReleaseSlot(i);
            return i;
        }
    }
    return -1;
}

void FreeAllSockets() {
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        // Taken anew for each slot, so other threads can get the lock between two releases.
        SocketLockGuard lock(Socket_Lock());
        ReleaseSlot(i);
    }
    // Comes after the loop because the socket destructors there hand their WebSocket clients to
    // WebSocketClient_Release.
    WebSocketClient_Reap(true);
}

// ---- start-up and errors ----

int32_t Network_Init() {
    if (ws::WSAStartup() != 0) {
        g_DebugConsole.Output("Error: Cant init winsock\n");
        return 0;
    }
    // A failed registration is logged and start-up goes on without the change events.
    if (int r = ws::NotifyIpInterfaceChange(Network_OnInterfaceChange, nullptr))
        g_DebugConsole.Output("Unable to register for network interface change events (%u)\n", r);
    return 0;
}

void Network_InitOnce() {
    if (g_network_initialised) return;
    if (Network_Init() == 0) g_network_initialised = 1;
}

// Must be called right after the failed call, since a further Winsock call on this thread can
// replace the error code. Codes outside the list print nothing.
void Network_ReportWSAError() {
    const char* line = nullptr;
    switch (ws::WSAGetLastError()) {
        case WSAEINTR: line = "Error (WSAEINTR): interrupted system call\n"; break;
        case WSAEBADF: line = "Error (WSAEBADF): bad file number\n"; break;
        case WSAEACCES: line = "Error (WSAEACCES): permission denied\n"; break;
        case WSAEFAULT: line = "Error (WSAEFAULT): bad address\n"; break;
        case WSAEINVAL: line = "Error (WSAEINVAL): invalid argument\n"; break;
        case WSAEMFILE: line = "Error (WSAEMFILE): too many open files\n"; break;
        case WSAEWOULDBLOCK: line = "Error (WSAEWOULDBLOCK): operation would block\n"; break;
        case WSAEINPROGRESS: line = "Error (WSAEINPROGRESS): operation now in progress\n"; break;
        case WSAEALREADY: line = "Error (WSAEALREADY): operation already in progress\n"; break;
        case WSAENOTSOCK: line = "Error (WSAENOTSOCK): socket operation on non-socket\n"; break;
        case WSAEDESTADDRREQ: line = "Error (WSAEDESTADDRREQ): destination address required\n"; break;
        case WSAEMSGSIZE: line = "Error (WSAEMSGSIZE): message too long\n"; break;
        case WSAEPROTOTYPE: line = "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"; break;
        case WSAENOPROTOOPT: line = "Error (WSAENOPROTOOPT): bad protocol option\n"; break;
        case WSAEPROTONOSUPPORT: line = "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"; break;
        case WSAEOPNOTSUPP: line = "Error (WSAEOPNOTSUPP): operation not supported on socket\n"; break;
        case WSAETIMEDOUT: line = "Error (WSAETIMEDOUT): Connection timed out.\n"; break;
        case WSAECONNREFUSED: line = "Error (WSAECONNREFUSED): Connection refused.\n"; break;
        case WSASERVICE_NOT_FOUND: line = "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"; break;
        default: break;
    }
    if (line) g_DebugConsole.Output("%s", line);
}
