#pragma once
// Broadcast and multicast discovery. Sockets are IPv6 dual-stack, so a broadcast goes out to the IPv4 broadcast
// address (as ::ffff:255.255.255.255) and, with multicast discovery on, to the all-nodes group FF02::1 on every
// interface that has a link-local IPv6 address. A socket with multicast on also joins FF02::1 on those
// interfaces. The interface set is rebuilt after every notice of an IP interface change; the network poll then
// makes every multicast socket's joined set match it.
#include <cstdint>
#include <set>

class Socket;

// The shared interface set: IPv6 interface indices with a link-local unicast address.
extern std::set<uint32_t> g_MulticastInterfaces;

// 0 on success, -1 when SO_BROADCAST could not be set, -2 when a send failed, -3 when the IPv4 broadcast went
// out short.
int32_t Socket_SendBroadcast(Socket* socket, uint32_t port, const uint8_t* bytes, int32_t size);
// True when the set was rebuilt during this call (the changed flag was set).
bool Multicast_UpdateInterfaces();
// Leaves and joins FF02::1 until the socket's joined set equals the target.
void Multicast_JoinGroup(Socket* socket, const std::set<uint32_t>& target);
void Socket_SetMulticast(Socket* socket, bool on);
// The interface-change notice: only sets the changed flag (any thread).
void Network_OnInterfaceChange(void* context);
