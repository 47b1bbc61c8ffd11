/*
 * Runs a WebSocket connection on a thread of its own, while the owner exchanges messages with it
 * through two queues. Run connects (lookup, TCP, TLS if asked for), performs the HTTP upgrade,
 * publishes the outcome for State and Wait, then stays in Pump, which sends queued messages and
 * builds whole messages from incoming bytes until the connection ends or Stop is called. The
 * socket, TLS channel and frame buffers belong to that thread until it is joined; separate locks
 * guard state, sending, receiving and stopping. Released clients whose threads still run wait in a
 * list for WebSocketClient_Reap.
 */
#include "net/WebSocketClient.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/Base64.h"
#include "core/ConsoleOutput.h"
#include "net/NetworkHooks.h"
#include "net/Socket.h"
#include "net/WebSocket.h"
#include "os/winhttp/TlsChannel.h"
#include "os/winsock/Winsock.h"

const char kWebSocketUserAgent[] = "Brickvane";

namespace {

// Upgrade responses and the bodies of refused upgrades are read up to this size.
constexpr size_t kMaxResponseBytes = 16384;
// 20 ms: the longest single select wait, and so also the longest Pump waits for input before it
// looks at the send queue again.
constexpr int64_t kPollRoundUs = 20000;
// The close status of a connection ended for a protocol error, and the most payload a control frame may carry.
constexpr uint16_t kProtocolErrorStatus = 1002;
constexpr uint64_t kMaxControlPayload = 125;
// RSV1-3 of a frame's first byte: meaningful only with an extension, and the client asks for none.
constexpr uint8_t kReservedBits = 0x70;

// The body of a response sent in chunks (hexadecimal size line, data, line end; a size of 0 ends it), as far as
// raw holds it; *complete once the last chunk (or a line that is no size) has been reached.
std::string Dechunk(const std::string& raw, bool* complete) {
    std::string body;
    *complete = false;
    size_t at = 0;
    for (;;) {
        const size_t eol = raw.find("\r\n", at);
        if (eol == std::string::npos) return body;
        // The parse stops at the first character that is no hex digit, so a chunk extension after
        // ';' is ignored. In "5\r\nhello\r\n0\r\n\r\n" the size line ends at 1, the data starts at
        // 3, and the next size line is at 3 + 5 + 2 = 10, where the 0 ends the body.
        const unsigned long long size = std::strtoull(raw.c_str() + at, nullptr, 16);
        if (size == 0) {
            *complete = true;
            return body;
        }
        at = eol + 2;
        const size_t take = static_cast<size_t>(std::min<unsigned long long>(size, raw.size() - at));
        body.append(raw, at, take);
        if (take < size) return body;
        at += take + 2;
        if (at > raw.size()) return body;
    }
}

}  // namespace

// ---- addresses ----

WebSocketUrl* WebSocketUrl_Parse(const char* text, bool defaultSecure, std::string* error) {
    auto fail = [&]() -> WebSocketUrl* {
        if (error) *error = std::string("Invalid WebSocket URL '") + (text ? text : "") + "'";
        return nullptr;
    };
    if (!text) return fail();
    const std::string s = text;
    auto* url = new WebSocketUrl();
    size_t hostStart = 0;
    const size_t scheme = s.find("://");
    const size_t firstColon = s.find(':');
    if (scheme != std::string::npos && scheme == firstColon) {
        const std::string name = s.substr(0, scheme);
        if (name == "ws") url->secure = 0;
        else if (name == "wss") url->secure = 1;
        else {
            delete url;
            return fail();
        }
        hostStart = scheme + 1;
        while (hostStart < s.size() && s[hostStart] == '/') ++hostStart;
    } else {
        url->secure = defaultSecure ? 1 : 0;
    }
    size_t hostEnd = hostStart;
    while (hostEnd < s.size() && s[hostEnd] != ':' && s[hostEnd] != '/') ++hostEnd;
    url->host = s.substr(hostStart, hostEnd - hostStart);
    if (url->host.empty()) {
        delete url;
        return fail();
    }
    size_t at = hostEnd;
    url->port = url->secure ? 443 : 80;
    if (at < s.size() && s[at] == ':') {
        ++at;
        if (at >= s.size() || !std::isdigit(static_cast<unsigned char>(s[at]))) {
            delete url;
            return fail();
        }
        uint32_t port = 0;
        while (at < s.size() && std::isdigit(static_cast<unsigned char>(s[at]))) {
            port = port * 10 + static_cast<uint32_t>(s[at] - '0');
            // Checked after each digit, so port never gets beyond 655359 and cannot wrap: "70000"
            // is refused at its fifth digit.
            if (port > 65535) {
                delete url;
                return fail();
            }
            ++at;
        }
        url->port = static_cast<uint16_t>(port);
    }
    const std::string rest = s.substr(at);
    if (rest.empty()) url->path = "/";
    else if (rest[0] != '/') {
        delete url;
        return fail();
    } else url->path = rest;
    return url;
}

void WebSocketUrl_Free(WebSocketUrl* url) { delete url; }

// ---- the client ----

WebSocketClient::WebSocketClient(int32_t socketId, const WebSocketUrl& url, const char* protocol)
    : id_(socketId), url_(url), protocol_(protocol ? protocol : ""), timeoutMs_(g_network_connect_timeout),
      wake_(ws::CreateWakeEvent()) {
    thread_ = std::thread([this] {
        Run();
        // The last touch of the record: once this is seen, deleting it joins a thread that has returned.
        finished_.store(true, std::memory_order_release);
    });
}

// The join has to come before the releases: until the thread returns it may still be using tls_,
// os_ and wake_. The channel goes before the socket it was created on.
WebSocketClient::~WebSocketClient() {
    Stop();
    if (thread_.joinable()) thread_.join();
    TlsChannel_Free(tls_);
    if (os_ >= 0) ws::closesocket(os_);
    ws::CloseWakeEvent(wake_);
}

void WebSocketClient::Stop() {
    std::lock_guard<std::mutex> guard(stopLock_);
    if (stop_) return;
    stop_ = true;
    ws::SetWakeEvent(wake_);
}

bool WebSocketClient::Stopped() {
    std::lock_guard<std::mutex> guard(stopLock_);
    return stop_;
}

// connected_ is never reset, so a connection that came up and was lost later still reads as
// Connected here; Closed() tells the two apart.
int32_t WebSocketClient::State() {
    std::lock_guard<std::mutex> guard(stateLock_);
    if (connected_) return kWebSocket_Connected;
    if (failed_) return kWebSocket_Failed;
    return kWebSocket_Connecting;
}

// The predicate is tested before sleeping, so an outcome reached earlier returns at once, and a
// spurious wake-up does not end the wait. If ms runs out first, the result is Connecting.
int32_t WebSocketClient::Wait(int32_t ms) {
    std::unique_lock<std::mutex> guard(stateLock_);
    auto ready = [this] { return connected_ || failed_; };
    if (ms < 0) stateChanged_.wait(guard, ready);
    else stateChanged_.wait_for(guard, std::chrono::milliseconds(ms), ready);
    if (connected_) return kWebSocket_Connected;
    if (failed_) return kWebSocket_Failed;
    return kWebSocket_Connecting;
}

// True means queued, not delivered. The wake event is not set here, so an idle Pump picks the
// message up when its current wait ends, within about 20 ms. A length of 0 or less queues an empty
// message.
bool WebSocketClient::Send(const uint8_t* bytes, int32_t length, bool text) {
    if (State() != kWebSocket_Connected) return false;
    if (Closed()) {
        g_DebugConsole.Output("Attempted to send packet on closed WebSocket\n");
        return false;
    }
    std::lock_guard<std::recursive_mutex> guard(sendLock_);
    Message m;
    if (length > 0) m.bytes.assign(bytes, bytes + length);
    m.text = text;
    sendQueue_.push_back(std::move(m));
    return true;
}

// Moving the message into handedOut_ keeps its bytes alive after the lock is released. closed_ is
// not consulted, so messages that arrived before the connection ended can still be taken.
bool WebSocketClient::Receive(const uint8_t** bytes, int32_t* length, bool* text) {
    std::lock_guard<std::recursive_mutex> guard(receiveLock_);
    if (received_.empty()) return false;
    handedOut_ = std::move(received_.front());
    received_.pop_front();
    *bytes = handedOut_.bytes.data();
    *length = static_cast<int32_t>(handedOut_.bytes.size());
    *text = handedOut_.text;
    return true;
}

bool WebSocketClient::Closed() {
    std::lock_guard<std::recursive_mutex> guard(receiveLock_);
    return closed_;
}

// Runs on the client's thread when Connect or Upgrade gives up. Clearing tls_ and os_ keeps the
// destructor from releasing them a second time.
void WebSocketClient::Fail() {
    TlsChannel_Free(tls_);
    tls_ = nullptr;
    if (os_ >= 0) ws::closesocket(os_);
    os_ = -1;
    std::lock_guard<std::mutex> guard(stateLock_);
    failed_ = true;
    stateChanged_.notify_all();
}

// True means that select reported something, an error included, so the caller's next socket call
// has to find out what. False covers a stop, the deadline and a failed select; Stopped() tells a
// stop from the others.
bool WebSocketClient::WaitReady(bool forWrite, int64_t deadlineUs) {
    for (;;) {
        if (Stopped()) return false;
        const int64_t now = Net_Microseconds();
        if (now >= deadlineUs) return false;
        // With 50 ms left the rounds are 20, 20 and 10 ms, so the stop flag is looked at between
        // them even without a wake event.
        const int64_t round = deadlineUs - now < kPollRoundUs ? deadlineUs - now : kPollRoundUs;
        WS_FD_SET readable, writable, error;
        WS_FD_ZERO(&readable);
        WS_FD_ZERO(&writable);
        WS_FD_ZERO(&error);
        WS_FD_ADD(os_, forWrite ? &writable : &readable);
        // Winsock reports a failed non-blocking connect through the error set rather than as
        // writable; without this a refused connect would wait for the deadline.
        WS_FD_ADD(os_, &error);
        if (wake_ >= 0) WS_FD_ADD(wake_, &readable);
        WS_TIMEVAL tv{0, static_cast<long>(round)};
        const int r = ws::select(0, &readable, forWrite ? &writable : nullptr, &error, &tv);
        if (r < 0) return false;
        if (wake_ >= 0 && WS_FD_ISSET(wake_, &readable)) return false;
        if (r > 0) return true;
    }
}

// Gives plain sockets the same results as the TLS channel, a positive count or a kTls_ code, so
// callers need one set of checks.
int WebSocketClient::Read(void* data, int size) {
    if (tls_) return TlsChannel_Read(tls_, data, size);
    const int r = ws::recv(os_, data, size, 0);
    if (r > 0) return r;
    if (r == 0) return kTls_Closed;
    return ws::WSAGetLastError() == WSAEWOULDBLOCK ? kTls_WantRead : kTls_Error;
}

// One deadline covers the whole buffer, however many partial writes it takes. timeoutMs_ is
// widened before the multiplication, since above 2,147,483 ms the product no longer fits 32 bits.
bool WebSocketClient::WriteAll(const uint8_t* data, size_t size) {
    const int64_t deadline = Net_Microseconds() + static_cast<int64_t>(timeoutMs_) * 1000;
    while (size > 0) {
        const int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
        int r;
        if (tls_) r = TlsChannel_Write(tls_, data, chunk);
        else {
            r = ws::send(os_, data, chunk, 0);
            if (r < 0) r = ws::WSAGetLastError() == WSAEWOULDBLOCK ? kTls_WantWrite : kTls_Error;
        }
        if (r > 0) {
            data += r;
            size -= static_cast<size_t>(r);
            continue;
        }
        // TLS may need to read before it can go on writing, so the direction to wait in comes from
        // the result, not from this being a write.
        if (r == kTls_WantRead || r == kTls_WantWrite) {
            if (!WaitReady(r == kTls_WantWrite, deadline)) return false;
            continue;
        }
        return false;
    }
    return true;
}

// The deadline is taken before the lookup, so time spent resolving shortens what is left for the
// TCP connect and the TLS handshake. On failure os_ and tls_ stay as they are, and Run calls Fail
// to release them.
bool WebSocketClient::Connect() {
    const int64_t deadline = Net_Microseconds() + static_cast<int64_t>(timeoutMs_) * 1000;
    int32_t resolveError = 0;
    uint8_t* block = Socket_ResolveAddressQuiet(url_.host.c_str(), &resolveError);
    // A client released during the lookup goes no further (and reports nothing: its socket may be another's now).
    if (Stopped()) {
        delete[] block;
        return false;
    }
    if (!block) {
        g_DebugConsole.Output("Socket(%d): WebSocket connection failed (error code %u)\n", id_,
                              static_cast<unsigned>(resolveError));
        return false;
    }
    auto* address = reinterpret_cast<sockaddr_in6*>(block);
    address->sin6_port = htons(url_.port);
    os_ = ws::socket(AF_INET6, SOCK_STREAM, 0);
    if (os_ < 0) {
        delete[] block;
        g_DebugConsole.Output("Socket(%d): WebSocket connection failed (error code %u)\n", id_, ws::WSAGetLastError());
        return false;
    }
    int off = 0, on = 1;
    // With V6ONLY off, the IPv6 socket can also reach IPv4 peers through mapped addresses, so one
    // kind of socket serves both.
    ws::setsockopt(os_, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    ws::setsockopt(os_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    // Must precede connect: a blocking connect would heed neither the deadline nor Stop.
    u_long nonBlocking = 1;
    ws::ioctlsocket(os_, FIONBIO, &nonBlocking);
    int r = ws::connect(os_, reinterpret_cast<sockaddr*>(address), sizeof(sockaddr_in6));
    delete[] block;
    if (r != 0 && ws::WSAGetLastError() != WSAEWOULDBLOCK) {
        g_DebugConsole.Output("Socket(%d): WebSocket connection failed (error code %u)\n", id_, ws::WSAGetLastError());
        return false;
    }
    if (r != 0) {
        if (!WaitReady(true, deadline)) {
            if (Stopped()) return false;
            g_DebugConsole.Output("Socket(%d): WebSocket connection failed (error code %u)\n", id_, WSAETIMEDOUT);
            return false;
        }
        // A finished wait says only that the attempt is over; SO_ERROR holds its result, 0 for
        // success.
        int error = 0, length = sizeof error;
        ws::getsockopt(os_, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            g_DebugConsole.Output("Socket(%d): WebSocket connection failed (error code %u)\n", id_, error);
            return false;
        }
    }
    if (url_.secure) {
        tls_ = TlsChannel_Create(os_, url_.host.c_str());
        if (!tls_) {
            g_DebugConsole.Output("Socket(%d): Error opening WebSocket connection (error code %u)\n", id_, 0u);
            return false;
        }
        for (;;) {
            const int h = TlsChannel_Handshake(tls_);
            if (h == kTls_Done) break;
            if (h == kTls_Error || !WaitReady(h == kTls_WantWrite, deadline)) {
                if (Stopped()) return false;
                g_DebugConsole.Output("Socket(%d): Secure connection to %s failed (%s)\n", id_, url_.host.c_str(),
                                      h == kTls_Error ? TlsChannel_LastError(tls_) : "timeout");
                return false;
            }
        }
    }
    return true;
}

// Uses a time-out of its own rather than what Connect left over. Frame bytes that arrive together
// with the response head are handed to Pump through incoming_.
bool WebSocketClient::Upgrade() {
    const int64_t deadline = Net_Microseconds() + static_cast<int64_t>(timeoutMs_) * 1000;
    uint8_t nonce[16];
    OS_RandomBytes(nonce, sizeof nonce);
    char key[32];
    base64_encode(nonce, 16, key, sizeof key);
    // Host names the port unless it is the scheme's own: wss on 8443 gives ":8443", wss on 443
    // gives nothing, ws on 443 gives ":443".
    const bool defaultPort = url_.port == (url_.secure ? 443 : 80);
    std::string request = "GET " + url_.path + " HTTP/1.1\r\nHost: " + url_.host +
                          (defaultPort ? std::string() : ":" + std::to_string(url_.port)) +
                          "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + key +
                          "\r\nSec-WebSocket-Version: 13\r\nUser-Agent: " + kWebSocketUserAgent + "\r\n";
    if (!protocol_.empty()) request += "Sec-WebSocket-Protocol: " + protocol_ + "\r\n";
    request += "\r\n";
    if (!WriteAll(reinterpret_cast<const uint8_t*>(request.data()), request.size())) {
        if (Stopped()) return false;
        g_DebugConsole.Output("Socket(%d): Error opening WebSocket connection (error code %u)\n", id_,
                              ws::WSAGetLastError());
        return false;
    }
    // The response head, up to its empty line; bytes behind it are the first frames.
    std::string head;
    char chunk[4096];
    size_t headEnd = std::string::npos;
    while ((headEnd = head.find("\r\n\r\n")) == std::string::npos) {
        if (head.size() > kMaxResponseBytes) {
            g_DebugConsole.Output("Socket(%d): Bad response (error code %u)\n", id_, 0u);
            return false;
        }
        const int r = Read(chunk, sizeof chunk);
        if (r > 0) {
            head.append(chunk, static_cast<size_t>(r));
            continue;
        }
        if ((r == kTls_WantRead || r == kTls_WantWrite) && WaitReady(r == kTls_WantWrite, deadline)) continue;
        if (Stopped()) return false;
        g_DebugConsole.Output("Socket(%d): Bad response (error code %u)\n", id_, ws::WSAGetLastError());
        return false;
    }
    incoming_.assign(head.begin() + static_cast<long>(headEnd + 4), head.end());
    // Keeps the line end of the last header line, so that the lookup below finds an end for each
    // line and stops when at + 2 reaches the size.
    head.resize(headEnd + 2);
    unsigned status = 0;
    if (std::sscanf(head.c_str(), "HTTP/%*d.%*d %u", &status) != 1) {
        g_DebugConsole.Output("Socket(%d): Error getting response status code (error code %u)\n", id_, 0u);
        return false;
    }
    // Header lines by lower-cased name.
    auto header = [&head](const char* wanted) -> std::string {
        // Starting at the first line end skips the status line. The first matching header wins,
        // and an absent header looks the same as an empty one.
        size_t at = head.find("\r\n");
        while (at != std::string::npos && at + 2 < head.size()) {
            const size_t start = at + 2, end = head.find("\r\n", start);
            const std::string line = head.substr(start, end - start);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string name = line.substr(0, colon);
                for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (name == wanted) {
                    size_t v = colon + 1;
                    while (v < line.size() && (line[v] == ' ' || line[v] == '\t')) ++v;
                    size_t e = line.size();
                    while (e > v && (line[e - 1] == ' ' || line[e - 1] == '\t')) --e;
                    return line.substr(v, e - v);
                }
            }
            at = end;
        }
        return std::string();
    };
    if (status != 101) {
        g_DebugConsole.Output("Socket(%d): Bad HTTP response code from server (%u)\n", id_, status);
        // The body, as far as it is announced (or until the peer closes), or up to its last chunk when it comes in
        // chunks; each line printed.
        std::string body(incoming_.begin(), incoming_.end());
        std::string encoding = header("transfer-encoding");
        for (char& c : encoding) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const bool chunked = encoding.find("chunked") != std::string::npos;
        const std::string lengthText = header("content-length");
        const size_t announced = chunked || lengthText.empty() ? kMaxResponseBytes
                                                               : std::strtoul(lengthText.c_str(), nullptr, 10);
        const size_t want = announced < kMaxResponseBytes ? announced : kMaxResponseBytes;
        std::string decoded;
        // Decodes the raw body from its start after each read, so no chunk state has to be carried
        // over when a size line or its data is split between reads.
        auto complete = [&] {
            bool last = false;
            if (chunked) decoded = Dechunk(body, &last);
            return last || body.size() >= want;
        };
        // Tested before reading, so a body that came in whole with the head does not wait for the
        // peer. A time-out or close ends the loop, and what has arrived is printed.
        while (!complete()) {
            const int r = Read(chunk, sizeof chunk);
            if (r > 0) {
                body.append(chunk, static_cast<size_t>(r));
                continue;
            }
            if ((r == kTls_WantRead || r == kTls_WantWrite) && WaitReady(r == kTls_WantWrite, deadline)) continue;
            break;
        }
        if (chunked) body = decoded;
        if (body.size() > want) body.resize(want);
        size_t at = 0;
        while (at < body.size()) {
            size_t end = body.find('\n', at);
            if (end == std::string::npos) end = body.size();
            std::string line = body.substr(at, end - at);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            g_DebugConsole.Output("Socket(%d): %s\n", id_, line.c_str());
            at = end + 1;
        }
        return false;
    }
    char expected[30];
    WebSocket_AcceptKey(key, static_cast<uint32_t>(std::strlen(key)), expected);
    if (header("sec-websocket-accept") != expected) {
        g_DebugConsole.Output("Socket(%d): WebSocket upgrade failed (error code %u)\n", id_, 0u);
        return false;
    }
    return true;
}

// Each round checks for a stop, sends what is queued, decodes what is buffered and only then waits
// for input. On return the socket stays open for the destructor to close.
void WebSocketClient::Pump() {
    std::vector<uint8_t> chunk(16384);
    uint8_t mask[4];
    auto sendFrame = [&](uint8_t first, const uint8_t* payload, uint64_t length) {
        OS_RandomBytes(mask, sizeof mask);
        std::vector<uint8_t> frame;
        WebSocket_EncodeFrame(&frame, first, payload, length, mask);
        return WriteAll(frame.data(), frame.size());
    };
    auto lost = [&]() {
        g_DebugConsole.Output("Socket(%d) - Lost connection to %s\n", id_, url_.host.c_str());
        std::lock_guard<std::recursive_mutex> guard(receiveLock_);
        closed_ = true;
    };
    // A frame no server may send ends the connection with a close frame of status 1002.
    auto refuse = [&](const char* what) {
        g_DebugConsole.Output("Socket(%d): WebSocket protocol error (%s)\n", id_, what);
        // Network byte order: 1002 is 0x03EA, so the bytes are 03 and EA.
        const uint8_t status[2] = {kProtocolErrorStatus >> 8, kProtocolErrorStatus & 0xFF};
        sendFrame(kWebSocketFin | kWebSocketOp_Close, status, sizeof status);
        lost();
    };
    bool fragmented = false;  // a data message has begun and its final frame has not come
    for (;;) {
        if (Stopped()) return;
        // Queued messages go out oldest first, each as one frame of its own type.
        for (;;) {
            Message m;
            {
                // The lock covers just the removal, so Send on another thread does not wait while
                // the frame is written.
                std::lock_guard<std::recursive_mutex> guard(sendLock_);
                if (sendQueue_.empty()) break;
                m = std::move(sendQueue_.front());
                sendQueue_.pop_front();
            }
            if (!sendFrame(kWebSocketFin | (m.text ? kWebSocketOp_Text : kWebSocketOp_Binary), m.bytes.data(),
                           m.bytes.size())) {
                if (Stopped()) return;
                g_DebugConsole.Output("WinHttpWebSocketSend: %u\n", ws::WSAGetLastError());
                lost();
                return;
            }
        }
        // Frames already read are taken before waiting for more.
        bool progress = false;
        for (;;) {
            WebSocketFrameHeader h;
            if (!WebSocket_DecodeHeader(incoming_.data(), incoming_.size(), &h)) break;
            // Judged from the header alone, so an oversized payload is refused before it is
            // buffered. The parts of a split message collected so far count too, and the first
            // comparison keeps that sum from wrapping. Opcodes 3 to 7 and 11 to 15 are reserved.
            if (h.payloadLength > kWebSocketMaxPayload || assembly_.size() + h.payloadLength > kWebSocketMaxPayload ||
                (h.opcode >= 3 && h.opcode <= 7) || h.opcode >= 11) {
                g_DebugConsole.Output("Socket(%d): Unknown WebSocket opcode %d (header is 0x%x, length is %d)\n", id_,
                                      h.opcode, incoming_[0], static_cast<int>(incoming_.size()));
                lost();
                return;
            }
            const bool control = h.opcode >= kWebSocketOp_Close;
            const bool data = h.opcode == kWebSocketOp_Text || h.opcode == kWebSocketOp_Binary;
            const char* refused = nullptr;
            // A server must not mask its frames, and control frames must come whole because they
            // may arrive between the parts of a split message.
            if (h.masked) refused = "masked frame";
            else if (incoming_[0] & kReservedBits) refused = "reserved bits set";
            else if (control && (!h.fin || h.payloadLength > kMaxControlPayload))
                refused = "split or oversized control frame";
            else if (h.opcode == kWebSocketOp_Continuation && !fragmented) refused = "continuation without a message";
            else if (data && fragmented) refused = "new message inside a split one";
            if (refused) {
                refuse(refused);
                return;
            }
            // The rest of the payload has not arrived; the frame stays in incoming_ and its header
            // is decoded again after the next read.
            if (incoming_.size() < h.headerLength + h.payloadLength) break;
            const uint8_t* body = incoming_.data() + h.headerLength;
            const size_t n = static_cast<size_t>(h.payloadLength);
            std::vector<uint8_t> payload(body, body + n);
            incoming_.erase(incoming_.begin(), incoming_.begin() + static_cast<long>(h.headerLength + n));
            progress = true;
            if (h.opcode == kWebSocketOp_Close) {
                // Answers with the peer's two status bytes and drops its reason text; a close
                // without a status is answered with an empty one.
                sendFrame(kWebSocketFin | kWebSocketOp_Close, payload.data(), payload.size() >= 2 ? 2 : 0);
                lost();
                return;
            }
            if (h.opcode == kWebSocketOp_Ping) {
                // The pong repeats the ping's payload. assembly_ and fragmented are left alone, so
                // a ping between two parts does not disturb the message being collected.
                sendFrame(kWebSocketFin | kWebSocketOp_Pong, payload.data(), payload.size());
                continue;
            }
            if (h.opcode == kWebSocketOp_Pong) continue;
            // The first frame of a message carries its type, and continuations keep assemblyText_.
            // A text frame "Hel" without fin, followed by a continuation "lo" with fin, becomes
            // one text message "Hello".
            if (h.opcode != kWebSocketOp_Continuation) {
                assembly_.clear();
                assemblyText_ = h.opcode == kWebSocketOp_Text;
            }
            assembly_.insert(assembly_.end(), payload.begin(), payload.end());
            fragmented = !h.fin;
            if (h.fin) {
                std::lock_guard<std::recursive_mutex> guard(receiveLock_);
                Message m;
                // The swap leaves assembly_ empty, so the size check starts from 0 for the next
                // message.
                m.bytes.swap(assembly_);
                m.text = assemblyText_;
                received_.push_back(std::move(m));
            }
        }
        if (progress) continue;
        // Bytes the TLS channel already holds do not make the socket readable, so waiting on the
        // socket could leave them lying until more arrive.
        if (!tls_ || !TlsChannel_Pending(tls_)) {
            if (!WaitReady(false, Net_Microseconds() + kPollRoundUs)) continue;
        }
        const int r = Read(chunk.data(), static_cast<int>(chunk.size()));
        if (r > 0) {
            incoming_.insert(incoming_.end(), chunk.begin(), chunk.begin() + r);
        } else if (r == kTls_Closed || r == kTls_Error) {
            lost();
            return;
        }
    }
}

// Connected is published only after the upgrade has succeeded, so Send refuses messages until
// frames may travel on the connection.
void WebSocketClient::Run() {
    if (Stopped()) return;
    if (!Connect() || !Upgrade()) {
        Fail();
        return;
    }
    g_DebugConsole.Output("Socket(%d): WebSocket connection established\n", id_);
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        connected_ = true;
        stateChanged_.notify_all();
    }
    Pump();
}

namespace {

// Released clients whose threads had not ended yet.
std::mutex g_retiredLock;
// The list owns its clients: one put here is deleted by WebSocketClient_Reap alone, so that has to
// be called now and then.
std::vector<WebSocketClient*> g_retired;

}  // namespace

void WebSocketClient_Release(WebSocketClient* client) {
    if (!client) return;
    client->Stop();
    if (client->Finished()) {
        delete client;
        return;
    }
    std::lock_guard<std::mutex> guard(g_retiredLock);
    g_retired.push_back(client);
}

size_t WebSocketClient_Reap(bool wait) {
    std::vector<WebSocketClient*> done;
    size_t left;
    {
        std::lock_guard<std::mutex> guard(g_retiredLock);
        // Clients to keep move to the front. Without wait, a list of running, finished, running
        // keeps two and returns 2; with wait the test is false for each, so the whole list is
        // deleted and 0 is returned.
        auto ended = std::stable_partition(g_retired.begin(), g_retired.end(),
                                           [wait](WebSocketClient* c) { return !wait && !c->Finished(); });
        done.assign(ended, g_retired.end());
        g_retired.erase(ended, g_retired.end());
        left = g_retired.size();
    }
    // Outside the lock: with wait, a deletion waits for its thread.
    for (WebSocketClient* c : done) delete c;
    return left;
}

// Replaces a client the socket already has. Without an address the socket is left with no client
// and webSocketConnecting unchanged.
void Socket_CreateWebSocket(Socket* socket) {
    WebSocketClient_Release(socket->webSocketClient);
    socket->webSocketClient = nullptr;
    if (!socket->webSocketUrl) return;
    socket->webSocketClient = new WebSocketClient(socket->id, *socket->webSocketUrl, socket->webSocketProtocol);
    socket->webSocketConnecting = 1;
}

void Socket_FreeWebSocket(Socket* socket) {
    WebSocketClient_Release(socket->webSocketClient);
    socket->webSocketClient = nullptr;
    socket->webSocketConnecting = 0;
}
