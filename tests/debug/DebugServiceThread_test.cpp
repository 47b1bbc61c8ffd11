// The debugger's service thread: while the main thread is blocked (as in a modal dialog), the thread accepts the
// debugger, answers its handshake and its requests. The test's main thread only waits on its client socket.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "datafile/GEN8.h"
#include "debug/DebugPacket.h"
#include "debug/DebugServer.h"
#include "debug/DebugServerInternal.h"
#include "net/Handshake.h"
#include "script/vm/VM.h"

namespace {

// Gathers up to n bytes over as many recv calls as the stream needs. Twenty seconds of silence, an
// error or the peer closing ends the loop early, so the result can be shorter than n.
std::string ReadN(int fd, size_t n) {
    std::string out;
    char b[4096];
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 20000) != 1) break;
        const ssize_t r = recv(fd, b, std::min(sizeof b, n - out.size()), 0);
        if (r <= 0) break;
        out.append(b, static_cast<size_t>(r));
    }
    return out;
}

// Reads four bytes at offset at, lowest byte first: 18 00 00 00 in hex gives 24. Bytes past the
// end count as zero, so a short read shows up as a wrong value in the caller's check.
uint32_t Word(const std::string& s, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4 && at + i < s.size(); ++i) v |= uint32_t(uint8_t(s[at + i])) << (8 * i);
    return v;
}

}  // namespace

TEST(DebugServiceThread, ServesTheDebuggerWhileTheMainThreadIsBlocked) {
    // A free port for the server.
    const int probe = socket(AF_INET6, SOCK_STREAM, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_addr = in6addr_any;
    // The port is still zero here, so the system picks a free one, which getsockname then reads
    // back.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t n = sizeof a;
    getsockname(probe, reinterpret_cast<sockaddr*>(&a), &n);
    const uint16_t port = ntohs(a.sin6_port);
    close(probe);
    g_GeneralInfo.debuggerPort = port;
    // Cleared so that the check below proves the server set it.
    g_Debug.port = 0;
    ASSERT_TRUE(Debug_CreateServer());
    EXPECT_EQ(g_Debug.port, port);

    Debug_StartServiceThread();
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in c{};
    c.sin_family = AF_INET;
    c.sin_port = htons(port);
    c.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&c), sizeof c), 0);
    EXPECT_EQ(ReadN(fd, kGreetingSize).size(), size_t(kGreetingSize)) << "the thread greets";
    DebugReplyWriter w;
    for (uint32_t v : {kHandshakeWordA, kHandshakeWordB, uint32_t(kHandshakeReplySize), 0u}) w.U32(v);
    // The third word is the packet's length in bytes, six words of four; 77 is the tag looked for
    // in the answer. This request travels in the same send as the handshake reply.
    for (uint32_t v : {kDebugMagic, kDebugRequestMarker, 24u, 1u, 77u, 0u}) w.U32(v);
    send(fd, w.bytes.data(), w.bytes.size(), MSG_NOSIGNAL);
    EXPECT_EQ(Word(ReadN(fd, kHandshakeAckSize), 0), kHandshakeWordC);
    const std::string head = ReadN(fd, 8);
    ASSERT_EQ(head.size(), 8u);
    // The length at offset 4 includes the 8 bytes already read.
    const std::string status = head + ReadN(fd, Word(head, 4) - 8);
    EXPECT_EQ(Word(status, 8), 1u);
    EXPECT_EQ(Word(status, 16), 77u) << "the status tag is echoed";
    EXPECT_TRUE(Debug_IsConnected());
    // Stopped first, so that the ticks below do the serving.
    Debug_StopServiceThread();

    // Quit, then the debugger leaves: the main thread's ticks end the server.
    DebugReplyWriter quit;
    for (uint32_t v : {kDebugMagic, kDebugRequestMarker, 16u, 20u}) quit.U32(v);
    send(fd, quit.bytes.data(), quit.bytes.size(), MSG_NOSIGNAL);
    close(fd);
    // Bounded, so a server that stays up fails the check below instead of hanging the test.
    for (int i = 0; i < 20000 && g_VMDebug.serverExists; ++i) {
        Debug_Tick();
        usleep(1000);
    }
    EXPECT_EQ(g_VMDebug.serverExists, nullptr) << "the server is gone";
    EXPECT_FALSE(Debug_IsConnected());
}
