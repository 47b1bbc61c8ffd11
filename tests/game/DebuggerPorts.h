#pragma once
// Test tooling: five consecutive TCP ports held listening for the length of a test, so that a game allowed to be
// debugged finds every port its debugger server tries taken, cannot start the server and runs without waiting
// for a debugger.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

struct DebuggerPorts {
    std::vector<int> held;
    uint16_t first = 0;  // the first of the five (0 when they could not be taken)

    DebuggerPorts() {
        for (int attempt = 0; attempt < 50 && held.size() < 5; ++attempt) {
            Release();
            const int probe = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in6 a{};
            a.sin6_family = AF_INET6;
            a.sin6_addr = in6addr_any;
            socklen_t n = sizeof a;
            bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
            getsockname(probe, reinterpret_cast<sockaddr*>(&a), &n);
            first = ntohs(a.sin6_port);
            close(probe);
            for (int k = 0; k < 5 && first + k <= 65535; ++k) {
                const int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
                a.sin6_port = htons(static_cast<uint16_t>(first + k));
                if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 1) != 0) {
                    close(fd);
                    break;
                }
                held.push_back(fd);
            }
        }
        if (held.size() < 5) {
            Release();
            first = 0;
        }
    }
    ~DebuggerPorts() { Release(); }
    DebuggerPorts(const DebuggerPorts&) = delete;
    DebuggerPorts& operator=(const DebuggerPorts&) = delete;
    void Release() {
        for (int fd : held) close(fd);
        held.clear();
    }
};
