/*
 * Carries Winsock-shaped calls to their POSIX counterparts and turns the outcome into WSA numbers.
 * Most calls pass through Result, which leaves the translated errno in a per-thread variable for
 * WSAGetLastError. select is rebuilt on poll, and a wake event is an eventfd that can sit in its
 * read set. Interface changes are watched by one background thread that listens on a netlink
 * socket and is ended through a pipe.
 */
#include "os/winsock/Winsock.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Kept per thread, so a failure on one thread never shows on another. A later success through
// Result resets it to 0, so callers read it before their next socket call.
thread_local int t_lastError = 0;

// Maps errno to the WSA number. A closed descriptor (EBADF) counts as "not a socket", a broken
// pipe as a reset connection, and an errno without a case becomes WSAEINVAL.
int Translate(int e) {
    switch (e) {
        case 0: return 0;
        case EINTR: return WSAEINTR;
        case EBADF: return WSAENOTSOCK;
        case EACCES: case EPERM: return WSAEACCES;
        case EFAULT: return WSAEFAULT;
        case EINVAL: return WSAEINVAL;
        case EMFILE: case ENFILE: return WSAEMFILE;
        case EAGAIN: return WSAEWOULDBLOCK;
        // A non-blocking connect that has started reports "would block" on Windows.
        case EINPROGRESS: return WSAEWOULDBLOCK;
        case EALREADY: return WSAEALREADY;
        case ENOTSOCK: return WSAENOTSOCK;
        case EDESTADDRREQ: return WSAEDESTADDRREQ;
        case EMSGSIZE: return WSAEMSGSIZE;
        case EPROTOTYPE: return WSAEPROTOTYPE;
        case ENOPROTOOPT: return WSAENOPROTOOPT;
        case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
        case EOPNOTSUPP: return WSAEOPNOTSUPP;
        case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
        case EADDRINUSE: return WSAEADDRINUSE;
        case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
        case ENETDOWN: return WSAENETDOWN;
        case ENETUNREACH: return WSAENETUNREACH;
        case ECONNABORTED: return WSAECONNABORTED;
        case ECONNRESET: case EPIPE: return WSAECONNRESET;
        case ENOBUFS: case ENOMEM: return WSAENOBUFS;
        case EISCONN: return WSAEISCONN;
        case ENOTCONN: return WSAENOTCONN;
        case ETIMEDOUT: return WSAETIMEDOUT;
        case ECONNREFUSED: return WSAECONNREFUSED;
        case EHOSTUNREACH: return WSAEHOSTUNREACH;
        default: return WSAEINVAL;
    }
}

// Records errno as the thread's WSA error and passes the result through.
template <typename T>
T Result(T r) {
    // errno is read straight after the system call, before another library call can change it.
    t_lastError = r < 0 ? Translate(errno) : 0;
    return r;
}

}  // namespace

void WS_FD_ZERO(WS_FD_SET* set) { set->fd_count = 0; }

void WS_FD_ADD(SOCKET s, WS_FD_SET* set) {
    // A full set drops the socket without a sign; WS_FD_ISSET tells afterwards whether it went in.
    if (WS_FD_ISSET(s, set) || set->fd_count >= static_cast<unsigned>(WS_FD_SETSIZE)) return;
    set->fd_array[set->fd_count++] = s;
}

bool WS_FD_ISSET(SOCKET s, const WS_FD_SET* set) {
    for (unsigned i = 0; i < set->fd_count; ++i)
        if (set->fd_array[i] == s) return true;
    return false;
}

namespace ws {

int WSAStartup() { return 0; }
int WSAGetLastError() { return t_lastError; }
void WSASetLastError(int error) { t_lastError = error; }

// SOCK_CLOEXEC keeps the descriptor from leaking into a program started with exec.
SOCKET socket(int family, int type, int protocol) { return Result(::socket(family, type | SOCK_CLOEXEC, protocol)); }

int closesocket(SOCKET s) { return Result(::close(s)); }

int ioctlsocket(SOCKET s, unsigned long command, u_long* argument) {
    if (command == static_cast<unsigned long>(FIONBIO)) {
        // The present flags are read first so that only O_NONBLOCK changes and the others survive.
        int flags = ::fcntl(s, F_GETFL, 0);
        if (flags < 0) return Result(-1);
        flags = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
        return Result(::fcntl(s, F_SETFL, flags));
    }
    if (command == static_cast<unsigned long>(FIONREAD)) {
        // The kernel writes an int here, while u_long is 8 bytes on 64-bit Linux; handing over the
        // argument itself would leave its upper half unset.
        int waiting = 0;
        const int r = Result(::ioctl(s, FIONREAD, &waiting));
        *argument = r < 0 ? 0 : static_cast<u_long>(waiting);
        return r;
    }
    // No system call ran, so there is no errno to translate and the error is set by hand.
    t_lastError = WSAEINVAL;
    return SOCKET_ERROR;
}

int setsockopt(SOCKET s, int level, int name, const void* value, int length) {
    // A length of 4 marks the millisecond form; a caller that passes a timeval, which is longer,
    // goes on to the plain call below.
    if (level == SOL_SOCKET && (name == SO_RCVTIMEO || name == SO_SNDTIMEO) && length == 4) {
        uint32_t ms;
        std::memcpy(&ms, value, 4);
        // 2500 ms becomes 2 s and 500000 µs; 0 ms becomes a zero timeval, which means no time-out.
        timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
        return Result(::setsockopt(s, level, name, &tv, sizeof tv));
    }
    return Result(::setsockopt(s, level, name, value, static_cast<socklen_t>(length)));
}

int getsockopt(SOCKET s, int level, int name, void* value, int* length) {
    socklen_t l = static_cast<socklen_t>(*length);
    const int r = Result(::getsockopt(s, level, name, value, &l));
    *length = static_cast<int>(l);
    // SO_ERROR answers with an errno value: callers expect the WSA number.
    if (r == 0 && level == SOL_SOCKET && name == SO_ERROR && l == 4) {
        // After a non-blocking connect was refused the option holds ECONNREFUSED, and the caller
        // gets 10061; 0 stays 0.
        int e;
        std::memcpy(&e, value, 4);
        e = Translate(e);
        std::memcpy(value, &e, 4);
    }
    return r;
}

int bind(SOCKET s, const sockaddr* address, int length) {
    return Result(::bind(s, address, static_cast<socklen_t>(length)));
}

int listen(SOCKET s, int backlog) {
    // On Windows a bind with SO_REUSEADDR takes a port whose closed connections still linger (TIME_WAIT,
    // FIN_WAIT); here those connections must carry the flag too, and they take it from their listener. Set once
    // the listener is bound, it changes nothing of that bind; an open listener still holds its port.
    const int on = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    return Result(::listen(s, backlog));
}

SOCKET accept(SOCKET s, sockaddr* address, int* length) {
    socklen_t l = length ? static_cast<socklen_t>(*length) : 0;
    // As on Windows, an accepted socket is non-blocking when the listening one is.
    const int listening = ::fcntl(s, F_GETFL, 0);
    // Linux does not hand O_NONBLOCK down from the listener, so it is copied here. accept4 sets
    // both flags as it makes the socket, leaving no moment in which it lacks them.
    const int flags = SOCK_CLOEXEC | (listening >= 0 && (listening & O_NONBLOCK) ? SOCK_NONBLOCK : 0);
    const SOCKET r = Result(::accept4(s, address, length ? &l : nullptr, flags));
    if (length) *length = static_cast<int>(l);
    return r;
}

int connect(SOCKET s, const sockaddr* address, int length) {
    return Result(::connect(s, address, static_cast<socklen_t>(length)));
}

int send(SOCKET s, const void* data, int length, int flags) {
    // Without MSG_NOSIGNAL a send to a peer that has closed could end the process with SIGPIPE;
    // with it the call fails with EPIPE, reported as WSAECONNRESET.
    return static_cast<int>(Result(::send(s, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL)));
}

int recv(SOCKET s, void* data, int length, int flags) {
    // On a stream 0 means the peer has ended its side; that is no error, and the thread's last
    // error is then 0.
    return static_cast<int>(Result(::recv(s, data, static_cast<size_t>(length), flags)));
}

int sendto(SOCKET s, const void* data, int length, int flags, const sockaddr* to, int toLength) {
    return static_cast<int>(
        Result(::sendto(s, data, static_cast<size_t>(length), flags | MSG_NOSIGNAL, to, static_cast<socklen_t>(toLength))));
}

int recvfrom(SOCKET s, void* data, int length, int flags, sockaddr* from, int* fromLength) {
    socklen_t l = fromLength ? static_cast<socklen_t>(*fromLength) : 0;
    const int r =
        static_cast<int>(Result(::recvfrom(s, data, static_cast<size_t>(length), flags, from, fromLength ? &l : nullptr)));
    if (fromLength) *fromLength = static_cast<int>(l);
    return r;
}

int getpeername(SOCKET s, sockaddr* address, int* length) {
    socklen_t l = static_cast<socklen_t>(*length);
    const int r = Result(::getpeername(s, address, &l));
    *length = static_cast<int>(l);
    return r;
}

// Works in three steps: gather the sockets of all sets into poll entries, wait, then cut each set
// down to its ready members. With no sockets at all it simply sleeps for the time-out.
int select(int, WS_FD_SET* read, WS_FD_SET* write, WS_FD_SET* error, const WS_TIMEVAL* timeout) {
    // One poll entry per distinct socket; each set keeps only its ready members afterwards.
    std::vector<pollfd> fds;
    auto entry = [&fds](SOCKET s) -> pollfd& {
        // A socket in both the read and the write set gets one entry with POLLIN and POLLOUT
        // joined. The reference returned holds only until the next push_back, so callers use it at
        // once.
        for (pollfd& p : fds)
            if (p.fd == s) return p;
        fds.push_back({s, 0, 0});
        return fds.back();
    };
    if (read)
        for (unsigned i = 0; i < read->fd_count; ++i) entry(read->fd_array[i]).events |= POLLIN;
    if (write)
        for (unsigned i = 0; i < write->fd_count; ++i) entry(write->fd_array[i]).events |= POLLOUT;
    if (error)
        for (unsigned i = 0; i < error->fd_count; ++i) entry(error->fd_array[i]).events |= POLLPRI;
    // A negative time-out is invalid, as in Winsock; poll would take it as no time-out and wait for ever.
    if (timeout && (timeout->tv_sec < 0 || timeout->tv_usec < 0)) {
        t_lastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    // 1 s and 500000 µs give 1500 ms; a remainder below one millisecond is dropped, and -1 makes
    // poll wait without limit.
    const int ms = timeout ? static_cast<int>(timeout->tv_sec * 1000 + timeout->tv_usec / 1000) : -1;
    const int r = Result(::poll(fds.data(), fds.size(), ms));
    // On failure, such as an interrupting signal (WSAEINTR), the caller's sets are left as they
    // were. On a time-out the code goes on, and the reductions empty the sets.
    if (r < 0) return SOCKET_ERROR;
    auto ready = [&fds](SOCKET s) -> short {
        for (const pollfd& p : fds)
            if (p.fd == s) return p.revents;
        return 0;
    };
    int count = 0;
    // Packs the ready sockets to the front of the set in place; kept never passes i, so no unread
    // member is overwritten. A socket ready in two sets adds 2 to the count.
    auto reduce = [&](WS_FD_SET* set, short mask, short unless) {
        if (!set) return;
        unsigned kept = 0;
        for (unsigned i = 0; i < set->fd_count; ++i) {
            const short r = ready(set->fd_array[i]);
            if ((r & mask) && !(r & unless)) set->fd_array[kept++] = set->fd_array[i];
        }
        set->fd_count = kept;
        count += static_cast<int>(kept);
    };
    // As on Windows, a connect that failed shows in the error set only, never as writable; a readable socket
    // also counts when the peer hung up, so that the read sees the end of the stream.
    reduce(read, POLLIN | POLLHUP | POLLERR, 0);
    reduce(write, POLLOUT, POLLERR);
    // poll reports POLLERR, POLLHUP and POLLNVAL even when not asked for, which is why the
    // requests above leave them out. A descriptor that is not open shows up here through POLLNVAL.
    reduce(error, POLLERR | POLLPRI | POLLNVAL, 0);
    return count;
}

namespace {
// Atomic, so that the lookup can be swapped while other threads resolve names.
std::atomic<AddressLookup> g_addressLookup{nullptr};
}

int getaddrinfo(const char* host, const char* service, const addrinfo* hints, addrinfo** result) {
    // Loaded once, so the pointer tested is the pointer called. The result is an EAI code, and the
    // thread's last error is not touched.
    if (AddressLookup lookup = g_addressLookup.load()) return lookup(host, service, hints, result);
    return ::getaddrinfo(host, service, hints, result);
}

void SetAddressLookup(AddressLookup lookup) { g_addressLookup.store(lookup); }

SOCKET CreateWakeEvent() {
    // The counter starts at 0, which reads as not ready. Non-blocking mode keeps SetWakeEvent from
    // ever waiting in its write.
    const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (fd < 0) t_lastError = Translate(errno);
    return fd < 0 ? INVALID_SOCKET : fd;
}

// Adds 1 to the counter, which makes the descriptor readable. Nothing here reads it back, so it
// stays ready for every waiting thread, and setting it again does no harm. The write's result can
// be dropped: a counter too full to take more is already ready.
void SetWakeEvent(SOCKET event) {
    if (event == INVALID_SOCKET) return;
    const uint64_t one = 1;
    (void)!::write(event, &one, sizeof one);
}

void CloseWakeEvent(SOCKET event) {
    // Closed without Result, so that cleaning up leaves the thread's last error as it was.
    if (event != INVALID_SOCKET) ::close(event);
}

void freeaddrinfo(addrinfo* list) {
    if (list) ::freeaddrinfo(list);
}

int getnameinfo(const sockaddr* address, int length, char* host, int hostLength, char* service, int serviceLength,
                int flags) {
    return ::getnameinfo(address, static_cast<socklen_t>(length), host, static_cast<socklen_t>(hostLength), service,
                         static_cast<socklen_t>(serviceLength), flags);
}

const char* inet_ntop(int family, const void* address, char* text, int size) {
    return ::inet_ntop(family, address, text, static_cast<socklen_t>(size));
}

int WSAAddressToStringA(const sockaddr* address, int, char* text, uint32_t* length) {
    char host[INET6_ADDRSTRLEN + 16] = {0};
    char out[96];
    uint16_t port = 0;
    if (address->sa_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(address);
        ::inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
        port = ntohs(a->sin_port);
        if (port) std::snprintf(out, sizeof out, "%s:%u", host, port);
        else std::snprintf(out, sizeof out, "%s", host);
    } else if (address->sa_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(address);
        ::inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
        port = ntohs(a->sin6_port);
        // The 16 extra bytes hold the "%" and a scope number of up to ten digits.
        char scoped[sizeof host + 16];
        if (a->sin6_scope_id) std::snprintf(scoped, sizeof scoped, "%s%%%u", host, a->sin6_scope_id);
        else std::snprintf(scoped, sizeof scoped, "%s", host);
        // The brackets part the address's own colons from the port's: fe80::1 with scope 2 and
        // port 80 gives "[fe80::1%2]:80", and with port 0 "fe80::1%2".
        if (port) std::snprintf(out, sizeof out, "[%s]:%u", scoped, port);
        else std::snprintf(out, sizeof out, "%s", scoped);
    } else {
        t_lastError = WSAEINVAL;
        return SOCKET_ERROR;
    }
    const uint32_t need = static_cast<uint32_t>(std::strlen(out)) + 1;
    if (need > *length) {
        *length = need;
        t_lastError = WSAEFAULT;
        return SOCKET_ERROR;
    }
    std::memcpy(text, out, need);
    *length = need;
    t_lastError = 0;
    return 0;
}

// getifaddrs lists one node per address, so an interface with several IPv6 addresses turns up
// repeatedly and is merged by its index. A failure returns 0, just like a machine without IPv6
// interfaces.
int GetAdaptersAddresses(WS_AdapterInfo* out, int capacity) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return 0;
    int n = 0;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET6 || !a->ifa_name) continue;
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(a->ifa_addr);
        // Tests the top ten bits: fe80 to febf pass (0xbf & 0xc0 is 0x80), fec0 does not.
        const bool linkLocal = in6->sin6_addr.s6_addr[0] == 0xfe && (in6->sin6_addr.s6_addr[1] & 0xc0) == 0x80;
        const uint32_t index = ::if_nametoindex(a->ifa_name);
        // Index 0 means the name no longer belongs to an interface, for example one removed since
        // the list was made.
        if (index == 0) continue;
        int i = 0;
        while (i < n && out[i].ipv6Index != index) ++i;
        if (i == n) {
            // Goes on rather than stopping when out is full, as a later node may still give a
            // recorded interface its link-local flag.
            if (n >= capacity) continue;
            out[n++] = {index, false};
        }
        out[i].hasLinkLocal = out[i].hasLinkLocal || linkLocal;
    }
    ::freeifaddrs(list);
    return n;
}

namespace {

// State of the single watch. A joinable thread means it has been started; the mutex guards the
// thread and the pipe. The watcher reads callback and context as atomics without the mutex,
// because a cancel holds the mutex while it joins the thread, and taking it there would deadlock.
struct ChangeNotice {
    std::mutex lock;
    std::thread thread;
    int stopPipe[2] = {-1, -1};
    std::atomic<void (*)(void*)> callback{nullptr};
    std::atomic<void*> context{nullptr};
    // A watch still running when the process ends is stopped here, so its thread is joined before exit.
    ~ChangeNotice() {
        // Destroying a std::thread that is still joinable would call std::terminate.
        if (!thread.joinable()) return;
        const char c = 1;
        (void)!::write(stopPipe[1], &c, 1);
        thread.join();
    }
};

ChangeNotice& Notice() {
    static ChangeNotice n;
    return n;
}

// Runs on the watch thread until the stop pipe has something to read. It owns the netlink socket
// and closes it on the way out; the pipe stays with ChangeNotice.
void WatchRoutes(int netlink, int stop) {
    char buf[8192];
    for (;;) {
        pollfd fds[2] = {{netlink, POLLIN, 0}, {stop, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Stop is looked at first, so a steady flow of changes cannot hold up a cancel.
        if (fds[1].revents) break;
        if (fds[0].revents & POLLIN) {
            // The message is read only to empty the queue; its arrival alone is the news, so the
            // content is not parsed.
            if (::recv(netlink, buf, sizeof buf, 0) <= 0) continue;
            // The callback runs on this thread and must not call CancelMibChangeNotify2, which
            // would have the thread join itself.
            if (auto cb = Notice().callback.load()) cb(Notice().context.load());
        } else if (fds[0].revents) {
            break;
        }
    }
    ::close(netlink);
}

}  // namespace

int NotifyIpInterfaceChange(void (*callback)(void* context), void* context) {
    ChangeNotice& n = Notice();
    std::lock_guard<std::mutex> guard(n.lock);
    // Set before the thread starts, so that its first event finds both. With a watch already
    // running, this exchange is all that happens.
    n.callback = callback;
    n.context = context;
    if (n.thread.joinable()) return 0;
    const int netlink = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (netlink < 0) return errno;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    // Asks for link changes and for IPv4 and IPv6 address changes; changes of routes alone are not
    // reported.
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_IFADDR;
    if (::bind(netlink, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::pipe2(n.stopPipe, O_CLOEXEC) != 0) {
        // Saved before close, which may overwrite errno.
        const int e = errno;
        ::close(netlink);
        return e;
    }
    n.thread = std::thread(WatchRoutes, netlink, n.stopPipe[0]);
    return 0;
}

void CancelMibChangeNotify2() {
    ChangeNotice& n = Notice();
    std::lock_guard<std::mutex> guard(n.lock);
    // Cleared first, so that an event handled from here on calls nothing. A callback already
    // running is waited for by the join, so after return the context is no longer in use.
    n.callback = nullptr;
    if (!n.thread.joinable()) return;
    const char c = 1;
    (void)!::write(n.stopPipe[1], &c, 1);
    // The pipe is closed only after the join, since the watcher polls its read end until then.
    n.thread.join();
    ::close(n.stopPipe[0]);
    ::close(n.stopPipe[1]);
    n.stopPipe[0] = n.stopPipe[1] = -1;
}

}  // namespace ws
