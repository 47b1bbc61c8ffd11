/*
 * Runs script-created and debugger servers over two paths: a datagram server reads its one main
 * socket, while a stream server accepts connections on it and then reads each connection. Start
 * opens and binds the main socket and puts it in the SocketSet. Process then polls that set
 * without waiting, and the bytes read reach HandleMessage, where a stream connection's state
 * decides whether they are a handshake reply, an upgrade request or a message to post. Both poll
 * paths hold the socket lock. The client count and the set must change together whenever a
 * connection joins or leaves.
 */
#include "net/SocketServer.h"

#include <algorithm>
#include <cstring>

#include "core/ConsoleOutput.h"
#include "io/Buffer.h"
#include "net/Handshake.h"
#include "net/MessageFraming.h"
#include "net/NetworkEvents.h"
#include "net/NetworkHooks.h"
#include "net/Socket.h"
#include "script/Error.h"

// ---- the select bookkeeping ----

namespace {

// Closes the gap by shifting later handles down, so {5, 8, 9} without 8 becomes {5, 9}. The count
// falls only when the handle was found, which lets Remove pass sets that never held it.
void RemoveFromSet(WS_FD_SET& set, int32_t& count, SOCKET s) {
    for (unsigned i = 0; i < set.fd_count; ++i) {
        if (set.fd_array[i] != s) continue;
        for (unsigned j = i + 1; j < set.fd_count; ++j) set.fd_array[j - 1] = set.fd_array[j];
        set.fd_count--;
        count--;
        return;
    }
}

}  // namespace

SocketSet::SocketSet() {
    WS_FD_ZERO(&readMaster);
    WS_FD_ZERO(&writeMaster);
    WS_FD_ZERO(&errorMaster);
    WS_FD_ZERO(&readWork);
    WS_FD_ZERO(&writeWork);
    WS_FD_ZERO(&errorWork);
}

// The socket list sets the limit; the handle set mirrors it and skips a handle that it already
// has. A refused socket leaves everything unchanged.
bool SocketSet::Add(Socket* socket) {
    if (sockets.size() >= static_cast<size_t>(WS_FD_SETSIZE)) return false;
    if (!WS_FD_ISSET(socket->os, &readMaster) && readMaster.fd_count < static_cast<unsigned>(WS_FD_SETSIZE))
        WS_FD_ADD(socket->os, &readMaster);
    if (++readCount == 1) WS_FD_ZERO(&readWork);
    sockets.push_back(socket);
    return true;
}

// Handles are matched by socket->os, so a socket has to be removed while its os handle is still
// the one that was added. Moving the last entry into the hole changes the list order, which is why
// the poll loops walk a copy.
bool SocketSet::Remove(Socket* socket) {
    auto it = std::find(sockets.begin(), sockets.end(), socket);
    if (it == sockets.end()) return false;
    RemoveFromSet(readMaster, readCount, socket->os);
    RemoveFromSet(writeMaster, writeCount, socket->os);
    RemoveFromSet(errorMaster, errorCount, socket->os);
    // The working copy goes too: a later look at a removed socket must not find it ready.
    int32_t unused = 0;
    RemoveFromSet(readWork, unused, socket->os);
    *it = sockets.back();
    sockets.pop_back();
    return true;
}

// select overwrites the sets it is given with the ready sockets, so the masters are copied first
// and stay complete for the next poll. Sets without sockets are passed as null.
int32_t SocketSet::Select() {
    readWork = readMaster;
    writeWork = writeMaster;
    errorWork = errorMaster;
    WS_TIMEVAL zero{0, 0};
    return ws::select(0, readCount >= 1 ? &readWork : nullptr, writeCount >= 1 ? &writeWork : nullptr,
                      errorCount >= 1 ? &errorWork : nullptr, &zero);
}

bool SocketSet::IsReady(const Socket* socket) const { return WS_FD_ISSET(socket->os, &readWork); }

// ---- servers ----

SocketServer::SocketServer(bool rawServer) : buffer(65536, 0), raw(rawServer ? 1 : 0) { Network_InitOnce(); }

// The set holds plain pointers, so accepted connections are not deleted here. Their release is a
// separate step.
SocketServer::~SocketServer() {
    delete mainSocket;
    delete set;
}

int32_t SocketServer::Start(int32_t serverKind, uint32_t port, int32_t max, bool debuggerServer) {
    maxClients = max;
    kind = serverKind;
    debugger = debuggerServer ? 1 : 0;
    // Kinds 3 to 5 pass this test but have no operating-system socket, so they end at the
    // INVALID_SOCKET test below. Every failure after the main socket is made leaves mainSocket
    // null, which turns Process into a no-op.
    if (serverKind < 0 || serverKind > 7 || serverKind == eSocketType_bluetooth) return -1;
    delete mainSocket;
    mainSocket = new Socket(serverKind);
    if (debuggerServer) mainSocket->debuggerConnection = 1;
    mainSocket->Create();
    if (mainSocket->os == INVALID_SOCKET) {
        g_DebugConsole.Output("Error: Can't open main server socket\n");
        delete mainSocket;
        mainSocket = nullptr;
        return -1;
    }
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_addr = in6addr_any;
    any.sin6_port = htons(static_cast<uint16_t>(port));
    int32_t r = mainSocket->Bind(&any);
    if (r < 0) {
        g_DebugConsole.Output("cannot bind port ");
        delete mainSocket;
        mainSocket = nullptr;
        return r;
    }
    if (SocketType_IsStream(serverKind)) {
        r = ws::listen(mainSocket->os, kServerListenBacklog);
        if (r != 0) {
            g_DebugConsole.Output("Error: Can't listen to socket\n");
            g_DebugConsole.Output("cannot listen on selected port");
            delete mainSocket;
            mainSocket = nullptr;
            return r;
        }
    } else {
        // A datagram server has no per-client sockets, so its main socket carries the work buffer
        // itself.
        mainSocket->workBuffer = new GeneralBuffer(workBufferSize, kBufferType_Grow, 1);
    }
    // On the main socket this field holds the server's own port; AcceptOne copies it into each
    // connection.
    mainSocket->peerPort = port;
    delete set;
    set = new SocketSet();
    set->Add(mainSocket);
    return 0;
}

void SocketServer::Process() {
    if (!mainSocket) return;
    if (SocketType_IsStream(kind)) {
        ProcessStream();
        return;
    }
    SocketLockGuard lock(Socket_Lock());
    // Zero ready sockets and a failed select both end the poll here.
    if (set->Select() < 1) return;
    const std::vector<Socket*> ready = set->sockets;
    for (Socket* s : ready) {
        if (!set->IsReady(s)) continue;
        for (;;) {
            // The buffer grows in steps of 32768 before the read, so that the waiting bytes fit:
            // 100000 waiting bytes take it from 65536 through 98304 to 131072. It never shrinks
            // again.
            const uint32_t waiting = Socket_BytesWaiting(s);
            while (waiting > buffer.size()) buffer.resize(buffer.size() + 32768);
            const char* address;
            uint32_t port;
            const int32_t r = Socket_ReceiveFrom(s, buffer.data(), static_cast<int32_t>(buffer.size()), &address, &port);
            // An empty datagram reads as 0 waiting bytes: it is taken and dropped, so it cannot hold up the ones
            // behind it; a read that finds nothing ends the loop.
            if (r < 1) {
                if (r == 0) continue;
                break;
            }
            // The address points into a text shared by all receives, so it is copied before the
            // message is handled. The main socket thus describes the sender of the latest datagram
            // only.
            std::snprintf(s->peerAddress, sizeof s->peerAddress, "%s", address);
            s->peerPort = port;
            s->otherPort = port;
            HandleMessage(s, buffer.data(), r, kMessageType_None);
        }
    }
}

// Deleting here would pull the socket from under the read that is still using it, so it is only
// marked, and ProcessStream releases it after the read. The count falls only if the socket was
// still in the set, so a second call does not count it twice.
void SocketServer::DropConnection(Socket* connection) {
    if (set && set->Remove(connection)) clients--;
    connection->dropPending = 1;
}

namespace {

// Takes ownership of the connection and deletes it. It is meant for connections that have neither
// a slot nor a place in the set, so there is no count to undo. The peer name is read while the
// socket is still open.
void Refuse(Socket* connection) {
    Socket_GetPeerName(connection);
    g_DebugConsole.Output("Client Refused: %s\n", connection->peerAddress);
    if (ws::send(connection->os, kHandshakeRefusal, sizeof kHandshakeRefusal, 0) != sizeof kHandshakeRefusal)
        g_DebugConsole.Output("send error");
    connection->CloseOs();
    delete connection;
}

// A connection dropped during its read is released now: its slot, or the socket itself when it has none.
void ReleaseDropped(Socket* connection) {
    if (FreeSocketObject(connection) < 0) delete connection;
}

}  // namespace

void SocketServer::ProcessStream() {
    SocketLockGuard lock(Socket_Lock());
    const int32_t r = set->Select();
    if (r == 0) return;
    if (r < 0) Network_ReportWSAError();
    // Accepting appends to the set and releasing reorders it, so the loop walks a copy. A
    // connection accepted during this pass is first read in a later one.
    const std::vector<Socket*> ready = set->sockets;
    for (Socket* s : ready) {
        if (!set->IsReady(s)) continue;
        if (s != mainSocket) {
            const bool read = Socket_ReceiveStream(s, this);
            // Tested before the read result, because a dropped connection has already left the set
            // and the client count. It gets neither the disconnect line nor the disconnect event.
            if (s->dropPending) {
                ReleaseDropped(s);
                continue;
            }
            if (read) continue;
            g_DebugConsole.Output("Client(%d) Disconnected: %s\n", s->id, s->peerAddress);
            // The event is posted after the release, so everything it needs is copied out first.
            const uint32_t state = s->state, peerPort = s->peerPort, otherPort = s->otherPort;
            const int32_t connectionId = s->id;
            char address[64];
            std::memcpy(address, s->peerAddress, sizeof address);
            // Debugger connections have no table slot, so their teardown is done by hand. The hook
            // runs while the socket is still whole, and the set entry goes before the handle is
            // closed because it is found by that handle.
            if (s->debuggerConnection) {
                if (g_NetworkHooks.debuggerDisconnected) g_NetworkHooks.debuggerDisconnected(s);
                g_OutputConsole.Output("Debugger disconnected\n");
                clients--;
                set->Remove(s);
                s->CloseOs();
                s->state = kSocketState_Closed;
                delete s;
            } else {
                FreeSocketObject(s);
                // States 2, 3 and 4 post a disconnect event; a connection lost in state 0 or 1,
                // before its handshake was answered, ends silently.
                if (state > kSocketState_AwaitReply)
                    Network_EventConnect(id, connectionId, peerPort, otherPort, address, false);
            }
            continue;
        }

        // The main socket: every connection waiting in the backlog.
        for (int32_t n = 0; n < kServerListenBacklog && AcceptOne(); ++n) {
        }
    }
}

// A refused connection also returns true, so one refusal does not stop the caller from emptying
// the backlog.
bool SocketServer::AcceptOne() {
    // accept reads this as the room available and writes back the length used, so it is set afresh
    // for each call.
    int addressLength = sizeof mainSocket->addressStorage;
    const SOCKET accepted =
        ws::accept(mainSocket->os, reinterpret_cast<sockaddr*>(mainSocket->addressStorage), &addressLength);
    mainSocket->addressLength = addressLength;
    if (accepted == INVALID_SOCKET) {
        // An empty backlog is the end of the burst, not an error.
        if (ws::WSAGetLastError() != WSAEWOULDBLOCK) Network_ReportWSAError();
        return false;
    }
    Socket* connection = new Socket(kind);
    connection->os = accepted;
    connection->SetReceiveBuffer(kAcceptedReceiveBufferSize);
    connection->owner = this;
    connection->raw = raw;
    // With maxClients 32, the connection that arrives while 32 are counted is refused.
    if (clients >= maxClients) {
        Refuse(connection);
        return true;
    }
    if (peerAllowed) {
        Socket_GetPeerName(connection);
        if (!peerAllowed(connection->peerAddress)) {
            g_DebugConsole.Output("Connection from %s refused\n", connection->peerAddress);
            Refuse(connection);
            return true;
        }
    }
    // Stays -1 for a debugger connection, which takes no slot and keeps id 0.
    int32_t slot = -1;
    if (debugger) {
        connection->debuggerConnection = 1;
    } else {
        slot = SocketTable_Alloc();
        if (slot < 0) {
            Refuse(connection);
            return true;
        }
        g_SocketTable[slot].owner = this;
        g_SocketTable[slot].socket = connection;
    }
    clients++;
    set->Add(connection);
    Socket_GetPeerName(connection);
    g_DebugConsole.Output("Client(%d) Connected: %s\n", slot, connection->peerAddress);
    // The connection's peerPort is the server's listening port; the client's own port is in
    // otherPort.
    connection->peerPort = mainSocket->peerPort;
    if (slot >= 0) connection->id = slot;
    if (debugger) connection->workBuffer = new GeneralBuffer(workBufferSize, kBufferType_Grow, 1);
    // A plain server greets and waits in state 1, a WebSocket server waits in state 4 for the
    // upgrade request, and a raw one goes straight to state 2 and posts its connect event at once.
    // A WebSocket server takes the upgrade path even when raw is set.
    if (!raw && kind != eSocketType_ws) {
        connection->state = kSocketState_AwaitReply;
        if (!Handshake_SendGreeting(this, connection)) {
            g_DebugConsole.Output("send error");
            // Nothing more can come of a connection that missed its greeting: it is released at once.
            set->Remove(connection);
            clients--;
            if (slot >= 0) FreeSocketObject(connection);
            else delete connection;
            return true;
        }
    }
    if (kind == eSocketType_ws) {
        connection->state = kSocketState_AwaitUpgrade;
    } else if (raw) {
        connection->state = kSocketState_Connected;
        Network_EventConnect(id, connection->id, connection->peerPort, connection->otherPort,
                             connection->peerAddress, true);
    }
    return true;
}

// The states apply to stream connections only, so a datagram server goes straight to the packet
// tests. The length is tested before any header word is read.
void SocketServer::HandleMessage(Socket* connection, const uint8_t* message, int32_t length, int32_t type) {
    const bool datagram = SocketType_IsDatagram(kind);
    if (!datagram && connection->state == kSocketState_AwaitUpgrade) {
        HandleWebSocketUpgrade(connection, message, length);
        return;
    }
    if (!datagram && connection->state == kSocketState_AwaitReply) {
        Handshake_CheckReply(this, connection, message, length);
        return;
    }
    if (!datagram && connection->state != kSocketState_Connected) return;
    if (length >= 8 && Frame_ReadU32(message) == kDebugPacketMagic && Frame_ReadU32(message + 4) == kDebugPacketMarker &&
        connection->debuggerConnection) {
        if (connection->workBuffer) connection->workBuffer->Seek(kBufferSeek_Start, 0);
        if (g_NetworkHooks.debuggerPacket)
            g_NetworkHooks.debuggerPacket(connection, connection->workBuffer, message, length);
        return;
    }
    // A debugger connection has no socket id to post under: other messages on it are dropped.
    if (connection->debuggerConnection) return;
    // A framed datagram starts with three 32-bit words: magic, header size and payload length. A
    // payload of 20 needs at least 32 bytes, and bytes beyond it are cut off. The sum is made in
    // 64 bits so that a huge length word cannot wrap round and pass. A datagram that fails the
    // test is posted whole.
    if (datagram && length >= 12 && Frame_ReadU32(message) == kFrameMagic &&
        Frame_ReadU32(message + 4) == kFrameHeaderSize &&
        static_cast<int64_t>(length) >= static_cast<int64_t>(Frame_ReadU32(message + 8)) + 12) {
        const int32_t payload = static_cast<int32_t>(Frame_ReadU32(message + 8));
        message += 12;
        length = payload;
    }
    Socket_PostData(connection, length, message, type);
}

// Arguments are checked before a slot is taken, so those failures leave nothing to undo. A
// maxClients of 1 to 1014 is accepted.
int32_t NetworkServer_Create(int32_t kind, uint32_t port, int32_t maxClients, bool raw) {
    SocketLockGuard lock(Socket_Lock());
    Network_InitOnce();
    if (maxClients >= kServerMaxClients + 1) {
        Error_Raise("Maximum number of clients for server must be less than %d on this platform", kServerMaxClients);
        return -1;
    }
    if (maxClients < 1) {
        Error_Raise("Maximum number of clients for server cannot be less than 1");
        return -1;
    }
    if (kind == eSocketType_bluetooth) {
        Error_Raise("Error: Bluetooth not yet implemented");
        return -1;
    }
    if (kind == eSocketType_wss) {
        Error_Raise("Error: WSS not yet implemented");
        return -1;
    }
    const int32_t slot = SocketTable_Alloc();
    if (slot < 0) {
        Error_Raise("Cannot allocate anymore sockets");
        return -1;
    }
    SocketServer* server = new SocketServer(raw);
    g_SocketTable[slot].server = server;
    if (server->Start(kind, port, maxClients, false) != 0) {
        // Start has already removed its main socket, so the server and its slot are all that is
        // left to give back.
        delete server;
        g_SocketTable[slot] = SocketSlot{};
        return -1;
    }
    // The ids are set last because the main socket exists only once Start has succeeded.
    server->id = slot;
    server->mainSocket->id = slot;
    return slot;
}
