#include "net/Handshake.h"

#include <cstring>
#include <thread>

#include "core/ConsoleOutput.h"
#include "net/MessageFraming.h"
#include "net/NetworkEvents.h"
#include "net/NetworkHooks.h"
#include "net/Socket.h"
#include "net/SocketServer.h"
#include "net/WebSocket.h"
#include "net/WebSocketClient.h"

// 17 ASCII characters and a zero byte.
const uint8_t kHandshakeGreeting[kGreetingSize] = {'B', 'V', 'S', ':', 'T', 'A', 'V', 'E', 'L',
                                                   'L', ':', 'H', 'E', 'L', 'L', 'O', '!', 0};
const char kHandshakeRefusal[6] = {'B', 'V', ':', 'B', 'Y', 'E'};

namespace {

int64_t TimeoutUs() { return static_cast<int64_t>(g_network_connect_timeout) * 1000; }

// One handshake message: a binary WebSocket message on WebSocket sockets, else one send.
bool SendHandshakeBytes(Socket* socket, const uint8_t* bytes, int32_t n) {
    if (SocketType_IsWebSocket(socket->kind)) return WebSocket_Send(socket, bytes, n, false, false) == n;
    return ws::send(socket->os, bytes, n, static_cast<int>(socket->ioFlags)) == n;
}

void DeleteClient(Socket* socket) {
    Socket_FreeWebSocket(socket);
}

// A server that cannot take the connection sends its refusal in place of the greeting and closes. The two differ
// within their first six bytes, so the refusal is known as soon as those wait, rather than after the time-out that
// the eighteen greeting bytes, which never come, would run into. A WebSocket server refuses before the upgrade,
// which the client's upgrade already fails on.
bool Refused(Socket* socket) {
    constexpr int32_t n = sizeof kHandshakeRefusal;
    if (SocketType_IsWebSocket(socket->kind) || Socket_BytesWaiting(socket) < static_cast<uint32_t>(n)) return false;
    char head[n];
    return ws::recv(socket->os, head, n, MSG_PEEK) == n && std::memcmp(head, kHandshakeRefusal, n) == 0;
}

}  // namespace

void Network_ProcessServers() {
    SocketLockGuard lock(Socket_Lock());
    for (SocketSlot& slot : g_SocketTable)
        if (slot.used && slot.server) slot.server->Process();
}

int32_t ConnectWrap(Socket* socket, const char* target, uint32_t port, bool handshake) {
    const bool webSocket = SocketType_IsWebSocket(socket->kind);
    const char* host = target;
    if (webSocket) {
        WebSocketUrl* url = WebSocketUrl_Parse(target, socket->kind == eSocketType_wss);
        if (!url) {
            g_DebugConsole.Output("Unable to parse WebSocket URL '%s'\n", target);
            return -1;
        }
        WebSocketUrl_Free(socket->webSocketUrl);
        socket->webSocketUrl = url;
        if (socket->kind == eSocketType_wss && !url->secure) {
            g_DebugConsole.Output(
                "Socket type is eSocketType_wss, but URL (%s) is insecure - upgrading to wss://\n", target);
            url->secure = 1;
            if (url->port == 80) url->port = 443;
        }
        if (port != 0) url->port = static_cast<uint16_t>(port);
        host = url->host.c_str();
        port = url->port;
    }
    socket->handshakeWanted = socket->handshakeRequested = handshake ? 1 : 0;
    socket->connectStart = Net_Microseconds();

    if (!webSocket) {
        const int32_t r = socket->ConnectTcp(host, port);
        if (r != 0) {
            const int32_t shown = r < 1 ? r : -1;
            g_DebugConsole.Output("Socket ConnectWrap failed error:%d\n", shown);
            return shown;
        }
    } else {
        Socket_CreateWebSocket(socket);
    }

    if (g_network_async_connect) {
        g_DebugConsole.Output("ConnectWrap with g_network_async_connect setting handshake state to %d %d\n",
                              handshake ? 1 : 0, socket->id);
        return 0;
    }

    if (webSocket) {
        g_DebugConsole.Output("Socket(%d): Waiting for synchronous connection to %s to complete...\n", socket->id,
                              socket->webSocketUrl->host.c_str());
        int32_t outcome = kWebSocket_Connecting;
        while (Net_Microseconds() < socket->connectStart + TimeoutUs()) {
            outcome = socket->webSocketClient->Wait(50);
            if (outcome != kWebSocket_Connecting) break;
            Network_ProcessServers();
        }
        socket->webSocketConnecting = 0;
        if (outcome != kWebSocket_Connected) {
            DeleteClient(socket);
            return -1;
        }
    }

    if (handshake) {
        socket->handshakeState = 0;
        int32_t r;
        while ((r = ProcessBVSHandshake(socket)) == kHandshake_InProgress) {
            Network_ProcessServers();
            std::this_thread::yield();
        }
        if (r == kHandshake_Failed) {
            DeleteClient(socket);
            socket->CloseOs();
            return -1;
        }
    }
    g_DebugConsole.Output("Socket(%d): Synchronous connection completed\n", socket->id);
    return 0;
}

int32_t Socket_ReadExact(Socket* socket, uint8_t* destination, int32_t n) {
    if (SocketType_IsWebSocket(socket->kind)) {
        if (!socket->webSocketClient) return 0;
        const uint8_t* bytes;
        int32_t length;
        bool text;
        if (!socket->webSocketClient->Receive(&bytes, &length, &text)) return 1;
        if (length != n) return 0;
        std::memcpy(destination, bytes, static_cast<size_t>(n));
        return 2;
    }
    if (Socket_BytesWaiting(socket) < static_cast<uint32_t>(n)) return 1;
    return ws::recv(socket->os, destination, n, static_cast<int>(socket->ioFlags)) == n ? 2 : 0;
}

int32_t ProcessBVSHandshake(Socket* socket) {
    const int64_t now = Net_Microseconds();
    auto timedOut = [&](int step) {
        if ((now - socket->handshakeStepTime) / 1000 > g_network_connect_timeout) {
            g_DebugConsole.Output("Socket(%d): Handshake step %d timed out (start=%lld, now=%lld).\n", socket->id, step,
                                  static_cast<long long>(socket->handshakeStepTime), static_cast<long long>(now));
            return true;
        }
        return false;
    };
    switch (socket->handshakeState) {
        case 0:
            socket->handshakeStepTime = now;
            if (socket->handshakeRequested) {
                g_DebugConsole.Output("Starting BVS handshake for socket(%d) at t=%lld\n", socket->id,
                                      static_cast<long long>(now));
                socket->handshakeState = 1;
                return kHandshake_InProgress;
            }
            g_DebugConsole.Output("ProcessBVSHandshake shouldn't happen %d\n", socket->id);
            return kHandshake_Done;
        case 1: {
            uint8_t greeting[kGreetingSize];
            const int32_t r = Socket_ReadExact(socket, greeting, kGreetingSize);
            if (r == 1 && Refused(socket)) {
                g_DebugConsole.Output("Socket(%d): Handshake step 1 failed (refused by server).\n", socket->id);
                return kHandshake_Failed;
            }
            if (r == 0 || (r == 2 && std::memcmp(greeting, kHandshakeGreeting, kGreetingSize) != 0)) {
                g_DebugConsole.Output("Socket(%d): Handshake step 1 failed (format mismatch).\n", socket->id);
                return kHandshake_Failed;
            }
            if (r == 2) {
                uint8_t reply[kHandshakeReplySize];
                Frame_WriteU32(reply, kHandshakeWordA);
                Frame_WriteU32(reply + 4, kHandshakeWordB);
                Frame_WriteU32(reply + 8, kHandshakeReplySize);
                Frame_WriteU32(reply + 12, 0);
                SendHandshakeBytes(socket, reply, kHandshakeReplySize);
                g_DebugConsole.Output("Socket(%d): Handshake step 1 completed.\n", socket->id);
                socket->handshakeStepTime = now;
                socket->handshakeState = 3;
            }
            return timedOut(1) ? kHandshake_Failed : kHandshake_InProgress;
        }
        case 3: {
            uint8_t ack[kHandshakeAckSize];
            const int32_t r = Socket_ReadExact(socket, ack, kHandshakeAckSize);
            if (r == 2) {
                const uint32_t w0 = Frame_ReadU32(ack), w1 = Frame_ReadU32(ack + 4), w2 = Frame_ReadU32(ack + 8);
                if (w0 == kHandshakeWordC && w1 == kHandshakeWordD && w2 == kHandshakeAckSize) {
                    g_DebugConsole.Output("ProcessBVSHandshakeData2 returning true %d\n", socket->id);
                    g_DebugConsole.Output("Socket(%d): Handshake completed.\n", socket->id);
                    return kHandshake_Done;
                }
                g_DebugConsole.Output("ProcessBVSHandshakeData2 failed SIG1 %d SIG2 %d Size %d\n", static_cast<int>(w0),
                                      static_cast<int>(w1), static_cast<int>(w2));
                g_DebugConsole.Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", socket->id);
                return kHandshake_Failed;
            }
            if (r == 0) {
                g_DebugConsole.Output("Socket(%d): Handshake step 2 failed (format mismatch).\n", socket->id);
                return kHandshake_Failed;
            }
            return timedOut(2) ? kHandshake_Failed : kHandshake_InProgress;
        }
        default: return kHandshake_InProgress;
    }
}

void Socket_CheckTimeout(Socket* socket) {
    const int64_t now = Net_Microseconds();
    const int64_t elapsed = now - socket->connectStart;
    const int64_t limit = TimeoutUs();
    if (socket->connectPending) {
        switch (Socket_CheckConnect(socket)) {
            case 0:
                if (elapsed > limit) {
                    g_DebugConsole.Output("Socket(%d): Socket connection timed out (start=%lld, now=%lld)\n",
                                          socket->id, static_cast<long long>(socket->connectStart),
                                          static_cast<long long>(now));
                    socket->connectPending = 0;
                    socket->CloseOs();
                    Network_EventConnectResult(socket->id, false);
                }
                return;
            case 1:
                socket->connectPending = 0;
                if (SocketType_IsWebSocket(socket->kind)) {
                    Socket_CreateWebSocket(socket);
                } else if (socket->handshakeWanted) {
                    socket->handshakeState = 0;
                    socket->handshakeRunning = 1;
                } else {
                    Network_EventConnectResult(socket->id, true);
                }
                break;
            default:
                socket->connectPending = 0;
                socket->CloseOs();
                Network_EventConnectResult(socket->id, false);
                return;
        }
    }
    if (socket->webSocketConnecting && socket->webSocketClient) {
        switch (socket->webSocketClient->State()) {
            case kWebSocket_Connecting:
                if (elapsed > limit) {
                    g_DebugConsole.Output("Socket(%d): WebSocket connection timed out (start=%lld, now=%lld)\n",
                                          socket->id, static_cast<long long>(socket->connectStart),
                                          static_cast<long long>(now));
                    DeleteClient(socket);
                    Network_EventConnectResult(socket->id, false);
                }
                return;
            case kWebSocket_Connected:
                socket->webSocketConnecting = 0;
                if (socket->handshakeWanted) {
                    socket->handshakeState = 0;
                    socket->handshakeRunning = 1;
                } else {
                    Network_EventConnectResult(socket->id, true);
                }
                break;
            default:
                DeleteClient(socket);
                Network_EventConnectResult(socket->id, false);
                return;
        }
    }
    if (socket->handshakeRunning) {
        switch (ProcessBVSHandshake(socket)) {
            case kHandshake_InProgress: break;
            case kHandshake_Done:
                socket->handshakeRunning = 0;
                Network_EventConnectResult(socket->id, true);
                break;
            default:
                DeleteClient(socket);
                socket->CloseOs();
                socket->handshakeRunning = 0;
                Network_EventConnectResult(socket->id, false);
                break;
        }
    }
}

bool Handshake_SendGreeting(SocketServer* server, Socket* connection) {
    if (server->kind == eSocketType_ws)
        return WebSocket_Send(connection, kHandshakeGreeting, kGreetingSize, false, false) == kGreetingSize;
    return ws::send(connection->os, kHandshakeGreeting, kGreetingSize, static_cast<int>(connection->ioFlags)) ==
           kGreetingSize;
}

void Handshake_CheckReply(SocketServer* server, Socket* connection, const uint8_t* reply, int32_t length) {
    if (length >= 12 && Frame_ReadU32(reply) == kHandshakeWordA && Frame_ReadU32(reply + 4) == kHandshakeWordB &&
        Frame_ReadU32(reply + 8) == kHandshakeReplySize) {
        uint8_t ack[kHandshakeAckSize];
        Frame_WriteU32(ack, kHandshakeWordC);
        Frame_WriteU32(ack + 4, kHandshakeWordD);
        Frame_WriteU32(ack + 8, kHandshakeAckSize);
        if (server->kind == eSocketType_ws) WebSocket_Send(connection, ack, kHandshakeAckSize, false, false);
        else ws::send(connection->os, ack, kHandshakeAckSize, static_cast<int>(connection->ioFlags));
        if (connection->debuggerConnection) {
            if (g_NetworkHooks.debuggerConnected) g_NetworkHooks.debuggerConnected(connection);
        } else {
            Network_EventConnect(server->id, connection->id, connection->peerPort, connection->otherPort,
                                 connection->peerAddress, true);
        }
        connection->state = kSocketState_Connected;
        return;
    }
    g_DebugConsole.Output("ERROR: login failed\n");
    server->DropConnection(connection);
}
