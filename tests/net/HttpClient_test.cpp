// The HTTP client's workers and requests that are never delivered, as the end of a game or a restart deletes
// every request: one deleted while its worker still runs (against a server of the test that answers only when
// the test lets it) must leave the maps of the game that follows alone, though its worker then reads the response
// and ends on its own; a download's copy of its path is released with it.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "ds/DS.h"
#include "ds/DSMap.h"
#include "io/FileHooks.h"
#include "net/HttpClient.h"
#include "net/HttpFunctions.h"
#include "net/NetworkHooks.h"
#include "script/RValue.h"
#include "tests/game/LoopbackPeer.h"

namespace {

HttpRequest* g_linked = nullptr;
int32_t LinkRequest(HttpRequest* request) {
    g_linked = request;
    return 1;
}

// The save area of the download: the system's temporary folder (nothing is written there).
const std::string& TempSaveArea() {
    static const std::string area = "/tmp/";
    return area;
}

}  // namespace

TEST(HttpClient, ARequestDeletedWhileItsWorkerRunsLeavesTheMapsOfTheNextGameAlone) {
    uint16_t port = 0;
    const int listener = LoopbackPeer_Bound(4, &port);
    ASSERT_GE(listener, 0);
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    // The server takes the request, then holds its answer until the test writes to the pipe.
    std::thread server([&] {
        if (!LoopbackPeer_Ready(listener)) return;
        const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        std::string request;
        char b[4096];
        while (request.find("\r\n\r\n") == std::string::npos && LoopbackPeer_Ready(c)) {
            const ssize_t got = recv(c, b, sizeof b, 0);
            if (got <= 0) break;
            request.append(b, static_cast<size_t>(got));
        }
        if (LoopbackPeer_Ready(release[0])) {
            const std::string response =
                "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Reply: yes\r\nConnection: close\r\n\r\nok";
            send(c, response.data(), response.size(), 0);
        }
        close(c);
    });

    g_NetworkHooks.linkHttpRequest = LinkRequest;
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/held";
    ASSERT_TRUE(Http_Get(url.c_str(), nullptr, nullptr, nullptr));
    ASSERT_NE(g_linked, nullptr);
    const int32_t headers = g_linked->responseHeaders;
    ASSERT_GE(headers, 0);
    Http_DeleteRequest(g_linked);
    // The game's maps go, as the end of a game destroys them all, and the next game's first map takes the
    // lowest free id: the one the request's headers map had.
    DSMap_Destroy(headers);
    int32_t next;
    {
        DSLockGuard ds(DS_Lock());
        next = DSMap_CreateFromValues(0);
        DSMap_AddString(next, "mine", "kept");
    }
    ASSERT_EQ(next, headers);

    ASSERT_EQ(write(release[1], "x", 1), 1);
    // The worker reads the answer and, its request abandoned, deletes it and leaves the table.
    for (int i = 0; i < 20000 && Http_RunningCount() > 0; ++i) usleep(1000);
    EXPECT_EQ(Http_RunningCount(), 0);
    server.join();
    {
        DSLockGuard ds(DS_Lock());
        DSMap* map = DSMap_Get(next);
        ASSERT_NE(map, nullptr);
        EXPECT_EQ(map->Find("X-Reply"), nullptr);
        EXPECT_NE(map->Find("mine"), nullptr);
    }
    DSMap_Destroy(next);
    g_NetworkHooks.linkHttpRequest = nullptr;
    close(listener);
    close(release[0]);
    close(release[1]);
}

TEST(HttpClient, ADownloadNeverDeliveredReleasesItsPathCopy) {
    // A port where nothing listens: the worker fails at once and the request waits for a delivery that never comes.
    uint16_t port = 0;
    const int bound = LoopbackPeer_Bound(-1, &port);
    ASSERT_GE(bound, 0);
    g_NetworkHooks.linkHttpRequest = LinkRequest;
    g_FileHooks.saveArea = TempSaveArea;
    g_linked = nullptr;
    RValue args[2] = {RValue_Undefined(), RValue_Undefined()};
    RValue_SetString(&args[0], ("http://127.0.0.1:" + std::to_string(port) + "/file").c_str());
    RValue_SetString(&args[1], "download.txt");
    RValue result = RValue_Undefined();
    F_HttpGetFile(result, nullptr, nullptr, 2, args);
    ASSERT_NE(g_linked, nullptr);
    HttpRequest* r = g_linked;
    EXPECT_NE(r->userData, nullptr);
    // What the end of a game does with a request still in its list: the clean-up, then the deletion.
    Http_Cleanup(r);
    EXPECT_EQ(r->userData, nullptr);
    Http_DeleteRequest(r);
    for (int i = 0; i < 20000 && Http_RunningCount() > 0; ++i) usleep(1000);
    EXPECT_EQ(Http_RunningCount(), 0);
    for (RValue& v : args) RValue_Free(&v);
    RValue_Free(&result);
    g_NetworkHooks.linkHttpRequest = nullptr;
    g_FileHooks.saveArea = nullptr;
    close(bound);
}
