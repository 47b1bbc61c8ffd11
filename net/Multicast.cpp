/*
 * Sends a packet to all hosts nearby and keeps sockets in the IPv6 all-nodes group on the right
 * interfaces. A change notice only raises a flag; Multicast_UpdateInterfaces later rebuilds the
 * shared interface set from it, and Multicast_JoinGroup brings a socket's memberships in line with
 * a given set. Socket_SendBroadcast uses the same set to send one multicast copy per interface.
 */
#include "net/Multicast.h"

#include <atomic>
#include <cstring>

#include "core/ConsoleOutput.h"
#include "net/Socket.h"

// Interface indexes of the adapters that have a link-local address, as of the last rebuild.
std::set<uint32_t> g_MulticastInterfaces;

namespace {

// Set at start so that the first poll builds the interface set.
std::atomic<int32_t> g_interfacesChanged{1};

// Builds FF02::1, the link-local group of all nodes. The address is the same on every link, so its
// users must also name an interface.
in6_addr AllNodes() {
    in6_addr a{};
    a.s6_addr[0] = 0xFF;
    a.s6_addr[1] = 0x02;
    a.s6_addr[15] = 0x01;
    return a;
}

}  // namespace

// Touches only the atomic flag and leaves the set alone, so it can be called while the set is in
// use.
void Network_OnInterfaceChange(void*) { g_interfacesChanged.exchange(1); }

// Returns 0, or -1 if broadcasting could not be enabled, -2 if a send failed, -3 if the broadcast
// went out short. The multicast part runs even after a broadcast failure; its success does not
// clear an earlier code, but its failure replaces it with -2.
int32_t Socket_SendBroadcast(Socket* socket, uint32_t port, const uint8_t* bytes, int32_t size) {
    int32_t result = 0;
    if (size < 0) size = 0;
    if (!socket->broadcastEnabled) {
        int on = 1;
        if (ws::setsockopt(socket->os, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0) {
            socket->broadcastEnabled = 1;
        } else {
            g_DebugConsole.Output("Error setting SO_BROADCAST option (%u)\n", ws::WSAGetLastError());
            result = -1;
        }
    }
    if (result == 0) {
        sockaddr_in6 to{};
        to.sin6_family = AF_INET6;
        to.sin6_port = htons(static_cast<uint16_t>(port));
        to.sin6_addr.s6_addr[10] = 0xFF;
        to.sin6_addr.s6_addr[11] = 0xFF;
        std::memset(&to.sin6_addr.s6_addr[12], 0xFF, 4);
        const int r = ws::sendto(socket->os, bytes, size, static_cast<int>(socket->ioFlags),
                                 reinterpret_cast<sockaddr*>(&to), sizeof to);
        if (r < 0) {
            g_DebugConsole.Output("Error sending broadcast message to 255.255.255.255:%d (%u)\n",
                                  static_cast<int>(port), ws::WSAGetLastError());
            result = -2;
        } else if (r < size) {
            result = -3;
        }
    }
    if (socket->multicast) {
        for (uint32_t index : g_MulticastInterfaces) {
            sockaddr_in6 to{};
            to.sin6_family = AF_INET6;
            to.sin6_port = htons(static_cast<uint16_t>(port));
            to.sin6_addr = AllNodes();
            to.sin6_scope_id = index;
            if (ws::sendto(socket->os, bytes, size, static_cast<int>(socket->ioFlags), reinterpret_cast<sockaddr*>(&to),
                           sizeof to) < 0) {
                g_DebugConsole.Output("Failed to send multicast message to [FF02::1%%%u]:%d: (%u)\n", index,
                                      static_cast<int>(port), ws::WSAGetLastError());
                result = -2;
            }
        }
    }
    return result;
}

bool Multicast_UpdateInterfaces() {
    // The flag is cleared before the adapters are listed: a change that arrives meanwhile sets it
    // again and leads to another rebuild on the next call.
    if (g_interfacesChanged.exchange(0) == 0) return false;
    g_MulticastInterfaces.clear();
    WS_AdapterInfo adapters[256];
    const int n = ws::GetAdaptersAddresses(adapters, 256);
    for (int i = 0; i < n; ++i)
        if (adapters[i].hasLinkLocal) g_MulticastInterfaces.insert(adapters[i].ipv6Index);
    // Sockets are not touched here; their memberships stay as they were until Multicast_JoinGroup
    // runs for them.
    return true;
}

// Applies only the difference: with {2, 3} joined and {3, 5} wanted, it leaves 2, keeps 3 and
// joins 5.
void Multicast_JoinGroup(Socket* socket, const std::set<uint32_t>& target) {
    for (auto it = socket->joinedInterfaces.begin(); it != socket->joinedInterfaces.end();) {
        if (target.count(*it)) {
            ++it;
            continue;
        }
        ipv6_mreq m{};
        m.ipv6mr_multiaddr = AllNodes();
        m.ipv6mr_interface = *it;
        if (ws::setsockopt(socket->os, IPPROTO_IPV6, IPV6_LEAVE_GROUP, &m, sizeof m) != 0)
            g_DebugConsole.Output("[Socket %d] Failed to leave multicast group FF02::1%%%u (error code %u)\n",
                                  socket->id, *it, ws::WSAGetLastError());
        // Forgotten even if leaving failed, so a vanished interface is not tried again. erase
        // returns the next position, since the old iterator is no longer valid.
        it = socket->joinedInterfaces.erase(it);
    }
    for (uint32_t index : target) {
        if (socket->joinedInterfaces.count(index)) continue;
        ipv6_mreq m{};
        m.ipv6mr_multiaddr = AllNodes();
        m.ipv6mr_interface = index;
        // Only a successful join is recorded, so a failed one is tried again on the next call.
        if (ws::setsockopt(socket->os, IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, &m, sizeof m) == 0)
            socket->joinedInterfaces.insert(index);
        else
            g_DebugConsole.Output("[Socket %d] Failed to join multicast group FF02::1%%%u (error code %u)\n",
                                  socket->id, index, ws::WSAGetLastError());
    }
}

// The flag is stored for every kind of socket, but only UDP sockets change memberships. Switching
// off passes an empty set, which leaves every joined group.
void Socket_SetMulticast(Socket* socket, bool on) {
    socket->multicast = on ? 1 : 0;
    if (socket->kind != eSocketType_udp) return;
    if (on) Multicast_JoinGroup(socket, g_MulticastInterfaces);
    else Multicast_JoinGroup(socket, std::set<uint32_t>());
}
