#pragma once
// Test tooling for a peer in the test that talks to the player (or to this program) over loopback TCP: a port
// that was free a moment ago, bounded waits for bytes, and a connection that retries while the other side's server
// starts. The sockets are closed on exec: the player is forked while the peer thread makes them, and a copy held
// open in the player would keep a closed connection from ending.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

constexpr int kLoopbackWaitMs = 20000;

// A port of the kind (SOCK_STREAM or SOCK_DGRAM) free on every address, as the system's dual-stack sockets bind.
// It is taken below the system's range of ephemeral ports when there is room there: a port the system hands out
// to a bind of port 0 or to an outgoing connection (of this test or of one running beside it) could otherwise
// land on it between this check and the game's own bind. Each process starts at its own place in the range.
inline bool LoopbackPeer_Binds(int type, uint16_t port, uint16_t* bound = nullptr) {
    const int fd = socket(AF_INET6, type | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    a.sin6_port = htons(port);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    if (ok && bound) {
        socklen_t n = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        *bound = ntohs(a.sin6_port);
    }
    close(fd);
    return ok;
}
inline uint16_t LoopbackPeer_FreePort(int type = SOCK_STREAM) {
    constexpr uint32_t kSpan = 12000;
    uint32_t low = 32768;
    if (FILE* f = fopen("/proc/sys/net/ipv4/ip_local_port_range", "r")) {
        if (fscanf(f, "%u", &low) != 1) low = 32768;
        fclose(f);
    }
    if (low > kSpan + 1024) {
        static std::atomic<uint32_t> next{static_cast<uint32_t>(getpid()) * 7919u};
        for (int tries = 0; tries < 256; ++tries) {
            const uint16_t port = static_cast<uint16_t>(low - kSpan + (next++ % kSpan));
            if (LoopbackPeer_Binds(type, port)) return port;
        }
    }
    uint16_t port = 0;
    return LoopbackPeer_Binds(type, 0, &port) ? port : 0;
}

// A socket of this test (SOCK_STREAM or SOCK_DGRAM) on 127.0.0.1, at a port the system picks (*port), listening
// with the given backlog, or bound only for a backlog below 0 (a port where nothing answers); -1 when it cannot
// be made.
inline int LoopbackPeer_Bound(int backlog, uint16_t* port, int type = SOCK_STREAM) {
    const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        (backlog >= 0 && listen(fd, backlog) != 0) || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(a.sin_port);
    return fd;
}

// True when bytes (or the end of the stream) arrive within the wait.
inline bool LoopbackPeer_Ready(int fd, int waitMs = kLoopbackWaitMs) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, waitMs) == 1;
}

// Exactly n bytes, or fewer when the peer closes or nothing comes within a wait.
inline std::string LoopbackPeer_ReadN(int fd, size_t n, int waitMs = kLoopbackWaitMs) {
    std::string out;
    char b[65536];
    while (out.size() < n && LoopbackPeer_Ready(fd, waitMs)) {
        const ssize_t r = recv(fd, b, std::min(sizeof b, n - out.size()), 0);
        if (r <= 0) break;
        out.append(b, static_cast<size_t>(r));
    }
    return out;
}

// A connection to 127.0.0.1:port, tried up to attempts times 50 ms apart (each with a new socket); -1 when none.
inline int LoopbackPeer_Connect(uint16_t port, int attempts = 400) {
    for (int i = 0; i < attempts; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
        if (fd >= 0) close(fd);
        if (i + 1 < attempts) usleep(50000);
    }
    return -1;
}

// n connections to 127.0.0.1:port, all started before any is waited for (non-blocking connects), then each waited
// for until it is made or the wait runs out: their descriptors, -1 for one that was not made.
inline std::vector<int> LoopbackPeer_ConnectBurst(uint16_t port, int n, int waitMs = kLoopbackWaitMs) {
    std::vector<int> fds(static_cast<size_t>(n), -1);
    std::vector<pollfd> pending;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < n; ++i) {
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 || errno == EINPROGRESS) {
            fds[static_cast<size_t>(i)] = fd;
            pending.push_back({fd, POLLOUT, 0});
        } else {
            close(fd);
        }
    }
    const auto drop = [&fds](int fd) {
        for (int& f : fds)
            if (f == fd) {
                close(f);
                f = -1;
            }
    };
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!pending.empty()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || poll(pending.data(), pending.size(), static_cast<int>(left.count())) <= 0) break;
        for (size_t i = pending.size(); i-- > 0;) {
            if (!pending[i].revents) continue;
            int error = 0;
            socklen_t length = sizeof error;
            getsockopt(pending[i].fd, SOL_SOCKET, SO_ERROR, &error, &length);
            // A reset comes only after the connection was made (a server that refuses at once may close hard).
            if (error != 0 && error != ECONNRESET) drop(pending[i].fd);
            pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Connections still pending when the wait ran out were not made.
    for (const pollfd& p : pending) drop(p.fd);
    return fds;
}

// Up to n bytes from each connection of a burst (as LoopbackPeer_ReadN), all within one wait; "(not connected)" for a
// connection that was not made.
inline std::vector<std::string> LoopbackPeer_ReadEach(const std::vector<int>& fds, size_t n,
                                                      int waitMs = kLoopbackWaitMs) {
    std::vector<std::string> out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (int fd : fds) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        out.push_back(fd < 0 ? "(not connected)"
                             : LoopbackPeer_ReadN(fd, n, static_cast<int>(std::max<int64_t>(left.count(), 0))));
    }
    return out;
}
