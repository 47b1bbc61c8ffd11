/*
 * Makes one pass over the socket table under the socket lock, checking the timeouts of sockets,
 * processing servers and reading client sockets, and then runs the reliable-UDP timers while the
 * lock is still held.
 */
#include "net/NetworkProcess.h"

#include "net/Handshake.h"
#include "net/MessageFraming.h"
#include "net/Multicast.h"
#include "net/ReliableUdp.h"
#include "net/Socket.h"
#include "net/SocketServer.h"
#include "net/WebSocketClient.h"

void Network_Process() {
    const bool changed = Multicast_UpdateInterfaces();
    SocketLockGuard lock(Socket_Lock());
    for (int32_t i = 0; i < kSocketTableSize; ++i) {
        SocketSlot& slot = g_SocketTable[i];
        if (!slot.used) continue;
        if (Socket* s = slot.socket) {
            if (changed && s->multicast) Multicast_JoinGroup(s, g_MulticastInterfaces);
            Socket_CheckTimeout(s);
        }
        if (SocketServer* server = slot.server) {
            if (changed && server->mainSocket && server->mainSocket->multicast)
                Multicast_JoinGroup(server->mainSocket, g_MulticastInterfaces);
            server->Process();
            continue;
        }
        // Connections accepted by a server are read by their server.
        Socket* s = slot.socket;
        // Skips slots without a socket or a receive buffer, connections that their server reads,
        // and sockets whose connect or handshake is still under way.
        if (!s || s->receive.empty() || s->owner || s->connectPending || s->webSocketConnecting || s->handshakeRunning)
            continue;
        if (SocketType_IsStream(s->kind)) Socket_ReceiveStream(s, nullptr);
        else if (SocketType_IsDatagram(s->kind)) ReliableUdp_Receive(s);
    }
    ReliableUdp_ProcessTimers();
    // WebSocket clients released since, once their threads have ended.
    WebSocketClient_Reap(false);
}
