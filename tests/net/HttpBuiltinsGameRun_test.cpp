// The HTTP built-ins of posts and settings in a game run through the player: http_post_string sends its text as
// a POST's body to a small server in the test and its answer reaches the HTTP event under the id the call gave;
// a URL of another scheme is refused without an event; the connect time-out is kept within its limits and the
// cross-origin setting is nothing here. The event's map and its response headers' map are gone after the event,
// and fifty posts made one after the other leave the memory as it was. Requests that cannot connect end at the
// connect time-out with a failed event; one whose server never answers does not. An answer cut short is a failed
// event that keeps its status code and what arrived.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/ds/ScriptText.h"
#include "tests/game/LoopbackPeer.h"
#include "tests/input/InputGame.h"

namespace {

// One request read whole: its head and as many body bytes as its Content-Length announces.
std::string ReadRequest(int c) {
    std::string request;
    char b[4096];
    while (request.find("\r\n\r\n") == std::string::npos && LoopbackPeer_Ready(c)) {
        const ssize_t n = recv(c, b, sizeof b, 0);
        if (n <= 0) return request;
        request.append(b, size_t(n));
    }
    const size_t head = request.find("\r\n\r\n"), length = request.find("Content-Length: ");
    if (head == std::string::npos || length == std::string::npos || length > head) return request;
    const size_t want = std::stoul(request.substr(length + 16));
    while (request.size() < head + 4 + want && LoopbackPeer_Ready(c)) {
        const ssize_t n = recv(c, b, sizeof b, 0);
        if (n <= 0) break;
        request.append(b, size_t(n));
    }
    return request;
}

// The HTTP event's script: its map into global.map, and the line "event id <id> status <status> http <code>
// result [<result>] url [<url>]" printed.
const char* const kPrintEvent =
    "asm push.v builtin.async_load\nasm pop.v.v global.map\n"
    "print(\"event id {0} status {1} http {2} result [{3}] url [{4}]\", "
    "ds_map_find_value(map, \"id\"), ds_map_find_value(map, \"status\"), "
    "ds_map_find_value(map, \"http_status\"), ds_map_find_value(map, \"result\"), "
    "ds_map_find_value(map, \"url\"))\n";

// How many times the text holds what.
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(HttpBuiltinsGameRun, APostedStringAndTheSettings) {
    uint16_t port = 0;
    const int listener = LoopbackPeer_Bound(4, &port);
    ASSERT_GE(listener, 0);
    std::string request;
    std::thread server([&] {
        if (!LoopbackPeer_Ready(listener)) return;
        const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        request = ReadRequest(c);
        const std::string response =
            "HTTP/1.1 202 Accepted\r\nContent-Length: 11\r\nConnection: close\r\n\r\nposted back";
        send(c, response.data(), response.size(), MSG_NOSIGNAL);
        close(c);
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/post/here?q=1";
    InputGame g;
    g.On(0, 0,
         ScriptText::Body("frames = 0\nseen = 0\nmap = -1\nheaders = -1\n"
                          "print(\"timeout {0}\", http_get_connect_timeout())\n"
                          "http_set_connect_timeout(0)\nprint(\"timeout {0}\", http_get_connect_timeout())\n"
                          "http_set_connect_timeout(10000000)\nprint(\"timeout {0}\", http_get_connect_timeout())\n"
                          "http_set_connect_timeout(2500)\nprint(\"timeout {0}\", http_get_connect_timeout())\n"
                          "origin = http_set_request_crossorigin(\"use-credentials\")\n"
                          "print(\"origin [{0}] [{1}]\", origin, http_get_request_crossorigin())\n"
                          "refused = http_post_string(\"HTTP://127.0.0.1:" + std::to_string(port) +
                          "/\", \"no\")\n"
                          "print(\"refused {0}\", refused)\n"
                          "posted = http_post_string(\"" + url + "\", \"name=tavell&score=12\")\n"
                          "print(\"posted {0}\", posted)"));
    // Three frames after the event: whether its map and the response headers' map are still there.
    g.On(3, 0,
         Asm_Count("frames") + "    push.v global.seen\n    push.i 0\n    set.i.v gt\n    bf not_seen\n" +
             Asm_Count("seen") + "    push.v global.seen\n    push.i 4\n    set.i.v eq\n    bf not_seen\n" +
             ScriptText::Body("print(\"later {0} {1}\", ds_exists(map, 1), ds_exists(headers, 1))\ngame_end()") +
             "not_seen:\n" + Asm_EndAt("frames", 600, "go_on"));
    g.On(7, 62,
         ScriptText::Body(std::string(kPrintEvent) +
                          "headers = ds_map_find_value(map, \"response_headers\")\n"
                          "print(\"headers {0} {1}\", ds_exists(headers, 1), ds_map_find_value(headers, "
                          "\"Content-Length\"))\nseen = 1"));
    EntryRunResult r = g.Run({"-noaudio"});
    server.join();
    close(listener);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(request.rfind("POST /post/here?q=1 HTTP/1.1\r\n", 0), 0u) << request;
    ASSERT_GE(request.size(), 20u) << request;
    EXPECT_EQ(request.substr(request.size() - 20), "name=tavell&score=12") << request;
    const size_t posted = r.output.find("posted ");
    ASSERT_NE(posted, std::string::npos) << r.output;
    const std::string id = r.output.substr(posted + 7, r.output.find('\n', posted) - posted - 7);
    for (const std::string& line :
         {std::string("timeout 60000"), std::string("timeout 1"), std::string("timeout 600000"),
          std::string("timeout 2500"), std::string("origin [undefined] []"), std::string("refused -1"),
          "event id " + id + " status 0 http 202 result [posted back] url [" + url + "]",
          std::string("headers 1 11"), std::string("later 0 0")})
        EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << line << "\n" << r.output;
    // The refused post made no request: one event only.
    EXPECT_EQ(r.output.find("event id", r.output.find("event id") + 1), std::string::npos) << r.output;
}

// Fifty posts one after the other, each made when the answer to the one before arrived: the memory the player
// holds at the tenth answer is what it holds at the thirtieth and the fiftieth (each request has a result buffer
// of 128 KB, a URL and a headers map of its own).
TEST(HttpBuiltinsGameRun, PostsOneAfterAnotherKeepMemoryFlat) {
    uint16_t port = 0;
    const int listener = LoopbackPeer_Bound(8, &port);
    ASSERT_GE(listener, 0);
    int served = 0;
    std::thread server([&] {
        while (served < 50 && LoopbackPeer_Ready(listener)) {
            const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            ReadRequest(c);
            const std::string response = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
            send(c, response.data(), response.size(), MSG_NOSIGNAL);
            close(c);
            ++served;
        }
    });
    const std::string post = "id = http_post_string(\"http://127.0.0.1:" + std::to_string(port) + "/\", \"n\")\n";
    InputGame g;
    g.On(0, 0, ScriptText::Body("frames = 0\nanswers = 0\n" + post));
    g.On(3, 0, Asm_Count("frames") + Asm_EndAt("frames", 1200, "go_on"));
    g.On(7, 62,
         Asm_Count("answers") + Asm_ReportMemoryWhen("answers", {10, 30, 50}) +
             "    push.v global.answers\n    push.i 50\n    set.i.v lt\n    bf last\n" +
             ScriptText::Body(post) + "    b posted\nlast:\n" + Asm_Call("game_end", {}) + "posted:\n");
    EntryRunResult r = g.Run({"-noaudio"});
    if (served < 50) shutdown(listener, SHUT_RDWR);
    server.join();
    close(listener);
    ASSERT_EQ(r.status, 0) << r.output;
    const std::vector<long long> memory = InputGame_MemoryReports(r.output);
    ASSERT_EQ(memory.size(), 3u) << r.output;
    for (size_t k = 1; k < memory.size(); ++k) EXPECT_LT(memory[k] - memory[0], 1 << 19) << r.output;
}

// The connect time-out of http_set_connect_timeout reaches every kind of request made while it holds, and only the
// connect: a server whose queue of connections is full takes no connection, and each of a GET, a POST, a general
// request, a general request into an empty buffer and a download to it ends with its HTTP event once the 300 ms are
// over, though the time-out was set to its largest right after the calls. Each event is failed (status -1) with
// http_status 200, as no response was read; a text result is empty, a buffer result is the buffer's position 0 with
// no bytes received, and a download names its path and writes no file. A request to a server that takes the
// connection but never answers gets no event from the time-out: the game ends with it in flight after 120 frames
// (two seconds at the least, as frames are paced by the room speed), and the player still ends cleanly.
TEST(HttpBuiltinsGameRun, TheConnectTimeOutEndsRequestsThatCannotConnectAndOnlyThose) {
    uint16_t fullPort = 0, silentPort = 0;
    const int full = LoopbackPeer_Bound(0, &fullPort), silent = LoopbackPeer_Bound(4, &silentPort);
    ASSERT_GE(full, 0);
    ASSERT_GE(silent, 0);
    // The first connection fills the queue of a backlog of 0; a second is not taken while the first waits there.
    std::vector<int> filler = LoopbackPeer_ConnectBurst(fullPort, 2, 300);
    ASSERT_GE(filler[0], 0);
    ASSERT_LT(filler[1], 0) << "the system took a connection beyond the backlog";
    std::string heldRequest;
    std::thread server([&] {
        if (!LoopbackPeer_Ready(silent)) return;
        const int c = accept4(silent, nullptr, nullptr, SOCK_CLOEXEC);
        heldRequest = ReadRequest(c);
        // No answer: the connection stays open until the player goes.
        while (LoopbackPeer_Ready(c)) {
            char b[256];
            if (recv(c, b, sizeof b, 0) <= 0) break;
        }
        close(c);
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(fullPort);
    InputGame g;
    g.On(0, 0,
         ScriptText::Body("frames = 0\nseen = 0\nhttp_set_connect_timeout(300)\n"
                          "held = http_get(\"http://127.0.0.1:" + std::to_string(silentPort) + "/held\")\n"
                          "a = http_get(\"" + url + "/get\")\n"
                          "b = http_post_string(\"" + url + "/post\", \"x=1\")\n"
                          "c = http_request(\"" + url + "/general\", \"PUT\", ds_map_create(), \"body\")\n"
                          "into = buffer_create(0, 1, 1)\n"
                          "d = http_request(\"" + url + "/buffer\", \"GET\", ds_map_create(), into)\n"
                          "e = http_get_file(\"" + url + "/file\", \"failed/got.txt\")\n"
                          "http_set_connect_timeout(600000)\n"
                          "print(\"ids {0} {1} {2} {3} {4} {5}\", held, a, b, c, d, e)"));
    // The game ends at frame 120 once the five events came, or gives up at frame 1800.
    g.On(3, 0,
         Asm_Count("frames") + "    push.v global.frames\n    push.i 120\n    set.i.v ge\n    bf go_on\n" +
             "    push.v global.seen\n    push.i 5\n    set.i.v ge\n    bf give_up\n" +
             ScriptText::Body("print(\"ended with {0} events\", seen)\ngame_end()") + "give_up:\n" +
             Asm_EndAt("frames", 1800, "go_on"));
    g.On(7, 62,
         ScriptText::Body(std::string(kPrintEvent) +
                          "print(\"sizes {0} {1} headers {2} of {3}\", ds_map_find_value(map, \"contentLength\"), "
                          "ds_map_find_value(map, \"sizeDownloaded\"), "
                          "ds_map_size(ds_map_find_value(map, \"response_headers\")), "
                          "ds_map_find_value(map, \"id\"))") +
             Asm_Count("seen"));
    EntryRunResult r = g.Run({"-noaudio"});
    server.join();
    for (int fd : filler)
        if (fd >= 0) close(fd);
    close(full);
    close(silent);
    ASSERT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(heldRequest.rfind("GET /held HTTP/1.1\r\n", 0), 0u) << heldRequest;
    const size_t ids = r.output.find("ids ");
    ASSERT_NE(ids, std::string::npos) << r.output;
    double id[6] = {};
    ASSERT_EQ(std::sscanf(r.output.c_str() + ids, "ids %lf %lf %lf %lf %lf %lf", &id[0], &id[1], &id[2], &id[3],
                          &id[4], &id[5]),
              6)
        << r.output;
    const std::string path = (g.SaveArea() / "failed" / "got.txt").string();
    struct Case {
        int request;
        std::string where, result, sizes;
    };
    const std::vector<Case> cases = {{1, "/get", "", "undefined undefined"},
                                     {2, "/post", "", "undefined undefined"},
                                     {3, "/general", "", "undefined undefined"},
                                     {4, "/buffer", "0", "0 0"},
                                     {5, "/file", path, "undefined undefined"}};
    for (const Case& c : cases) {
        const std::string n = std::to_string(int(id[c.request]));
        const std::string event = "event id " + n + " status -1 http 200 result [" + c.result + "] url [" + url +
                                  c.where + "]\nsizes " + c.sizes + " headers 0 of " + n + "\n";
        EXPECT_NE(r.output.find(event), std::string::npos) << event << r.output;
    }
    EXPECT_NE(r.output.find("ended with 5 events\n"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("event id " + std::to_string(int(id[0])) + " "), std::string::npos) << r.output;
    EXPECT_FALSE(std::filesystem::exists(path)) << r.output;
    // Each failure is reported once the game has used an HTTP built-in.
    const std::string timedOut = "HttpError:HttpSendRequest: The operation timed out\n";
    EXPECT_EQ(Occurrences(r.output, timedOut), 5u) << r.output;
}

// The HTTP event of an answer that ends before its body does, and of one whose body is empty, for a text result
// and for a result into an empty buffer: an answer cut short is failed (status -1) but keeps its status code and
// gives what arrived (the text, or the bytes in the buffer and their count); an empty body that arrived whole is
// a success with nothing in it.
TEST(HttpBuiltinsGameRun, AnAnswerCutShortFailsWithWhatArrivedAndAnEmptyOneSucceeds) {
    uint16_t port = 0;
    const int listener = LoopbackPeer_Bound(8, &port);
    ASSERT_GE(listener, 0);
    std::thread server([&] {
        for (int i = 0; i < 4 && LoopbackPeer_Ready(listener); ++i) {
            const int c = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            const std::string request = ReadRequest(c);
            const std::string response =
                request.find(" /cut") != std::string::npos
                    ? "HTTP/1.1 203 Non-Authoritative Information\r\nContent-Length: 100\r\n\r\n0123456789"
                    : "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(c, response.data(), response.size(), MSG_NOSIGNAL);
            close(c);
        }
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(port);
    InputGame g;
    g.On(0, 0,
         ScriptText::Body("frames = 0\nseen = 0\ncut = buffer_create(0, 1, 1)\nempty = buffer_create(0, 1, 1)\n"
                          "http_get(\"" + url + "/cut/text\")\n"
                          "http_request(\"" + url + "/cut/buffer\", \"GET\", -1, cut)\n"
                          "http_get(\"" + url + "/empty/text\")\n"
                          "http_request(\"" + url + "/empty/buffer\", \"GET\", -1, empty)"));
    g.On(3, 0, Asm_Count("frames") + Asm_EndAt("frames", 1200, "go_on"));
    g.On(7, 62,
         ScriptText::Body("asm push.v builtin.async_load\nasm pop.v.v global.map\n"
                          "print(\"event {0} status {1} http {2} result [{3}] sizes {4} {5}\", "
                          "ds_map_find_value(map, \"url\"), ds_map_find_value(map, \"status\"), "
                          "ds_map_find_value(map, \"http_status\"), ds_map_find_value(map, \"result\"), "
                          "ds_map_find_value(map, \"contentLength\"), ds_map_find_value(map, \"sizeDownloaded\"))") +
             Asm_Count("seen") + "    push.v global.seen\n    push.i 4\n    set.i.v ge\n    bf wait\n" +
             ScriptText::Body("print(\"cut buffer {0} {1} {2}\", buffer_tell(cut), buffer_peek(cut, 0, 1), "
                              "buffer_peek(cut, 9, 1))\nprint(\"empty buffer {0}\", buffer_tell(empty))\n"
                              "game_end()") +
             "wait:\n");
    EntryRunResult r = g.Run({"-noaudio"});
    if (r.output.find("cut buffer") == std::string::npos) shutdown(listener, SHUT_RDWR);
    server.join();
    close(listener);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const std::string& line : {
             "event " + url + "/cut/text status -1 http 203 result [0123456789] sizes undefined undefined",
             "event " + url + "/cut/buffer status -1 http 203 result [10] sizes 10 10",
             "event " + url + "/empty/text status 0 http 200 result [] sizes undefined undefined",
             "event " + url + "/empty/buffer status 0 http 200 result [0] sizes 0 0",
             std::string("cut buffer 10 48 57"), std::string("empty buffer 0")})
        EXPECT_NE(r.output.find(line + "\n"), std::string::npos) << line << "\n" << r.output;
    // The two answers cut short are reported as a connection that ended, by the read of their bodies.
    const std::string ended =
        "HttpError:InternetReadFile: The connection with the server was terminated abnormally\n";
    EXPECT_EQ(Occurrences(r.output, ended), 2u) << r.output;
    EXPECT_EQ(r.output.find("HttpError:HttpSendRequest"), std::string::npos) << r.output;
}
