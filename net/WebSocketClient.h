#pragma once
// WebSocket client sockets (kinds 6 ws and 7 wss). Each owns one WebSocketClient, which connects, upgrades and
// then reads and writes frames on a thread of its own (TLS for wss, with the peer's certificate and name
// verified); the main thread asks it for its state, waits on it during synchronous connects, hands it messages to
// send and takes the messages it received, one whole message per call.
//
//   WebSocketUrl* url = WebSocketUrl_Parse("wss://example.org:8443/chat?room=1", false);
//   WebSocketClient* c = new WebSocketClient(id, *url, nullptr);
//   if (c->Wait(5000) == kWebSocket_Connected) c->Send(bytes, n, false);
//   WebSocketClient_Release(c);  // returns at once; the thread is joined once it has ended
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Socket;

struct WebSocketUrl {
    uint32_t secure = 0;
    std::string host;
    uint16_t port = 80;
    std::string path = "/";  // always begins with '/', query included
};

// A new record, or null (with error, when given, "Invalid WebSocket URL '<url>'") for a URL that does not parse.
WebSocketUrl* WebSocketUrl_Parse(const char* url, bool defaultSecure, std::string* error = nullptr);
void WebSocketUrl_Free(WebSocketUrl* url);

enum : int32_t {
    kWebSocket_Connecting = 0,
    kWebSocket_Connected = 1,
    kWebSocket_Failed = 2,
};

// The user agent of the upgrade request.
extern const char kWebSocketUserAgent[];

class WebSocketClient {
  public:
    // Starts connecting at once; the connect is bounded by the connect time-out.
    WebSocketClient(int32_t socketId, const WebSocketUrl& url, const char* protocol);
    // Stops the thread and waits for it: a lookup or a wait under way delays this, so the owner releases a
    // client with WebSocketClient_Release instead.
    virtual ~WebSocketClient();
    WebSocketClient(const WebSocketClient&) = delete;
    WebSocketClient& operator=(const WebSocketClient&) = delete;

    virtual int32_t State();
    // Waits up to ms (negative: no limit) for the connect outcome.
    virtual int32_t Wait(int32_t ms);
    // Queues one message; false when not connected or closed.
    virtual bool Send(const uint8_t* bytes, int32_t length, bool text);
    // The oldest whole message received; the bytes stay valid until the next call.
    virtual bool Receive(const uint8_t** bytes, int32_t* length, bool* text);
    virtual bool Closed();

    // Asks the thread to stop and wakes it from any wait on the network; a lookup under way still runs out.
    void Stop();
    // True once the thread has left everything it does: deleting the client then does not wait.
    bool Finished() const { return finished_.load(std::memory_order_acquire); }

  private:
    struct Message {
        std::vector<uint8_t> bytes;
        bool text = false;
    };
    void Run();
    bool Connect();
    bool Upgrade();
    void Pump();
    void Fail();
    bool Stopped();
    // Transport: plain socket or TLS; the waits end at once when the client is stopped (the wake event), and
    // poll in short rounds as well, for a client that could not make its wake event.
    int Read(void* data, int size);
    bool WriteAll(const uint8_t* data, size_t size);
    bool WaitReady(bool forWrite, int64_t deadlineUs);

    int32_t id_;
    WebSocketUrl url_;
    std::string protocol_;
    int32_t timeoutMs_;

    std::mutex stateLock_;
    std::condition_variable stateChanged_;
    bool connected_ = false, failed_ = false;

    std::recursive_mutex receiveLock_;
    std::deque<Message> received_;
    Message handedOut_;
    bool closed_ = false;

    std::recursive_mutex sendLock_;
    std::deque<Message> sendQueue_;

    int os_ = -1;
    struct TlsChannel* tls_ = nullptr;
    std::vector<uint8_t> incoming_;  // bytes read and not yet framed
    std::vector<uint8_t> assembly_;
    bool assemblyText_ = false;
    bool stop_ = false;
    std::mutex stopLock_;
    int wake_ = -1;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

// Stops the client and deletes it without waiting for its thread: a client whose thread is still in a lookup or
// a wait is kept aside and deleted by a later WebSocketClient_Reap, so that the game's frame never waits on it.
void WebSocketClient_Release(WebSocketClient* client);
// Deletes the released clients whose threads have ended, or with wait all of them (at shut-down); returns how
// many are still kept aside.
size_t WebSocketClient_Reap(bool wait);

// Makes the socket's client from its id, address and protocol text and sets WebSocket connecting.
void Socket_CreateWebSocket(Socket* socket);
// Deletes the client and clears WebSocket connecting.
void Socket_FreeWebSocket(Socket* socket);
