// The socket layer over POSIX sockets, in the shape of the Winsock 2 calls the networking code makes: SOCKET
// handles, the WSA error numbers of the calling thread, non-blocking mode and the waiting-bytes count through
// ioctlsocket, select over fd_set-like sets (done with poll(), so descriptors above 1023 work), and the address
// texts of WSAAddressToStringA. Sends never raise SIGPIPE. The address structures and constants are the
// system's own (sockaddr_in6, AF_INET6, IPPROTO_IPV6 ...), as winsock2.h and ws2tcpip.h give them on Windows.
//
//   ws::WSAStartup();
//   SOCKET s = ws::socket(AF_INET6, SOCK_STREAM, 0);
//   u_long on = 1;
//   ws::ioctlsocket(s, FIONBIO, &on);
//   if (ws::connect(s, addr, len) != 0 && ws::WSAGetLastError() != WSAEWOULDBLOCK) ...
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstdint>

using SOCKET = int;
using u_long = unsigned long;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
constexpr int WS_FD_SETSIZE = 1024;

// The error numbers WSAGetLastError reports, translated from errno.
enum : int {
    WSAEINTR = 10004,
    WSAEBADF = 10009,
    WSAEACCES = 10013,
    WSAEFAULT = 10014,
    WSAEINVAL = 10022,
    WSAEMFILE = 10024,
    WSAEWOULDBLOCK = 10035,
    WSAEINPROGRESS = 10036,
    WSAEALREADY = 10037,
    WSAENOTSOCK = 10038,
    WSAEDESTADDRREQ = 10039,
    WSAEMSGSIZE = 10040,
    WSAEPROTOTYPE = 10041,
    WSAENOPROTOOPT = 10042,
    WSAEPROTONOSUPPORT = 10043,
    WSAEOPNOTSUPP = 10045,
    WSAEAFNOSUPPORT = 10047,
    WSAEADDRINUSE = 10048,
    WSAEADDRNOTAVAIL = 10049,
    WSAENETDOWN = 10050,
    WSAENETUNREACH = 10051,
    WSAECONNABORTED = 10053,
    WSAECONNRESET = 10054,
    WSAENOBUFS = 10055,
    WSAEISCONN = 10056,
    WSAENOTCONN = 10057,
    WSAETIMEDOUT = 10060,
    WSAECONNREFUSED = 10061,
    WSAEHOSTUNREACH = 10065,
    WSASERVICE_NOT_FOUND = 10108,
};

// A set of sockets as select takes it: a count and the handles.
struct WS_FD_SET {
    unsigned int fd_count;
    SOCKET fd_array[WS_FD_SETSIZE];
};
void WS_FD_ZERO(WS_FD_SET* set);
// Appends the socket unless it is there already or the set is full.
void WS_FD_ADD(SOCKET s, WS_FD_SET* set);
bool WS_FD_ISSET(SOCKET s, const WS_FD_SET* set);

struct WS_TIMEVAL {
    long tv_sec;
    long tv_usec;
};

// What interfaces the IP helper reports: one entry per interface with its IPv6 index and whether it has a
// link-local (fe80::/10) unicast address.
struct WS_AdapterInfo {
    uint32_t ipv6Index;
    bool hasLinkLocal;
};

namespace ws {

// Always succeeds here (version 2.2 granted); kept so that the callers' start-up order stays as it is.
int WSAStartup();
// The last error of the calling thread as a WSA number (0 when none).
int WSAGetLastError();
void WSASetLastError(int error);

SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
// FIONBIO (argument: 1 non-blocking, 0 blocking) and FIONREAD (argument receives the bytes waiting).
int ioctlsocket(SOCKET s, unsigned long command, u_long* argument);
// SO_RCVTIMEO and SO_SNDTIMEO take a 32-bit count of milliseconds, as on Windows; every other option is passed on.
int setsockopt(SOCKET s, int level, int name, const void* value, int length);
int getsockopt(SOCKET s, int level, int name, void* value, int* length);
int bind(SOCKET s, const sockaddr* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr* address, int* length);
int connect(SOCKET s, const sockaddr* address, int length);
int send(SOCKET s, const void* data, int length, int flags);
int recv(SOCKET s, void* data, int length, int flags);
int sendto(SOCKET s, const void* data, int length, int flags, const sockaddr* to, int toLength);
int recvfrom(SOCKET s, void* data, int length, int flags, sockaddr* from, int* fromLength);
int getpeername(SOCKET s, sockaddr* address, int* length);
// The number of sockets ready in the given sets (the sets are reduced to the ready ones), 0 on time-out,
// SOCKET_ERROR on failure. A null time-out waits without limit.
int select(int unused, WS_FD_SET* read, WS_FD_SET* write, WS_FD_SET* error, const WS_TIMEVAL* timeout);

// getaddrinfo with its own error codes (0 on success).
int getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** result);
// The lookup getaddrinfo runs: the system's (null) or one a test puts in its place, for example one that holds a
// name without answering. Its lists are freed with freeaddrinfo, so a replacement makes them with the system's.
using AddressLookup = int (*)(const char* host, const char* service, const addrinfo* hints, addrinfo** result);
void SetAddressLookup(AddressLookup lookup);
void freeaddrinfo(addrinfo* list);
int getnameinfo(const sockaddr* address, int length, char* host, int hostLength, char* service, int serviceLength,
                int flags);
const char* inet_ntop(int family, const void* address, char* text, int size);
// The numeric text of a socket address with its port: "a.b.c.d:port", "[v6%scope]:port", or without the port
// when it is 0. 0 on success; SOCKET_ERROR when the text does not fit (length receives the size needed).
int WSAAddressToStringA(const sockaddr* address, int addressLength, char* text, uint32_t* length);

// A wake event: a descriptor that select takes in a read set and that reads as ready from the moment another
// thread sets it until it is closed, so that a thread waiting in select sees at once that it should stop.
// INVALID_SOCKET when none can be made.
SOCKET CreateWakeEvent();
void SetWakeEvent(SOCKET event);
void CloseWakeEvent(SOCKET event);

// The IPv6 interfaces of the machine (getifaddrs); at most capacity entries, the count is returned.
int GetAdaptersAddresses(WS_AdapterInfo* out, int capacity);
// Starts a thread that calls callback(context) whenever an IP interface or address changes (a netlink route
// socket); 0 on success, else an error number. Only one registration exists; a second call replaces the callback.
int NotifyIpInterfaceChange(void (*callback)(void* context), void* context);
// Stops the notification thread (shut-down and tests).
void CancelMibChangeNotify2();

}  // namespace ws
