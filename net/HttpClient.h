#pragma once
// The HTTP client: each request runs on a worker thread of its own (at most 8 at a time; later ones wait) that
// connects, sends, reads the whole response into the request's result buffer and records the status and the
// response headers. The frame's asynchronous phase notices ended workers (Http_ProcessWorkers), starts waiting
// requests, and delivers each finished request through its process callback, which makes the event map.
//
//   Http_Get("http://example.org/", ResultText, nullptr, nullptr);   // false: it waits for a free worker
//   ...
//   Http_ProcessWorkers();    // every frame: finished requests become deliverable (HttpRequest::done)
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

class HttpRequest;

// Turns a finished request into its event: the event kind, with the map id set.
typedef int32_t (*HttpProcessCallback)(HttpRequest* request, void* userData, int32_t* mapId);
typedef void (*HttpCleanupCallback)(HttpRequest* request);

constexpr int32_t kHttpResultBufferSize = 131072;
constexpr int32_t kHttpMaxWorkers = 8;
constexpr int32_t kAsyncEvent_Http = 62;
// The most response bytes one request keeps; a longer body ends the read with an error.
constexpr int64_t kHttpMaxResponse = 1024ll * 1024 * 1024;

enum : int32_t {
    kHttpStatus_Started = 1,
    kHttpStatus_Reading = 3,
    kHttpStatus_Sending = 5,
    kHttpStatus_SendingPost = 6,
    kHttpStatus_Done = 7,
    kHttpStatus_WaitPost = 8,
    kHttpStatus_WaitGet = 9,
    kHttpStatus_WaitGeneral = 10,
};

enum class HttpKind { Get, Post, General };

class HttpRequest {
  public:
    HttpRequest(const char* url, HttpKind kind, HttpProcessCallback process, HttpCleanupCallback cleanup,
                void* userData);
    virtual ~HttpRequest();
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    int32_t id = -1;
    HttpKind kind;
    std::atomic<int32_t> status{kHttpStatus_Started};
    std::vector<uint8_t> result;  // its size is the capacity; first the body to send, then the response
    int32_t received = 0;
    int32_t bodyLength = 0;
    int64_t contentLength = -1;
    int32_t httpStatus = 200;
    std::atomic<bool> complete{false};
    std::string url;
    int32_t responseHeaders = -1;  // ds_map id, made with the request
    HttpProcessCallback process = nullptr;
    HttpCleanupCallback cleanup = nullptr;
    void* userData = nullptr;
    std::string error;  // empty when none
    uint32_t connectTimeout = 60000;
    std::string method, headers;
    bool noCookies = false;
    // Set by Http_ProcessWorkers once the worker has ended: the request may be delivered.
    std::atomic<bool> done{false};
    // Set by the worker when it returns.
    std::atomic<bool> workerFinished{false};
    bool workerStarted = false;
};

// The HTTP connect time-out in milliseconds (http_set_connect_timeout).
extern uint32_t g_HttpConnectTimeout;
// Set by the request built-ins: failed requests' error texts are then printed.
extern bool g_HttpUsed;

bool Http_Get(const char* url, HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData);
bool Http_Post(const char* url, const char* body, HttpProcessCallback process, HttpCleanupCallback cleanup,
               void* userData);
// body null: none; bodyLength -1: the body is a text of strlen bytes.
bool Http_Request(const char* url, const char* method, const char* headers, const uint8_t* body,
                  HttpProcessCallback process, HttpCleanupCallback cleanup, void* userData, uint32_t connectTimeout,
                  int32_t bodyLength, bool noCookies);
// The frame's reaping of ended workers and the start of waiting requests.
void Http_ProcessWorkers();
// Delivery: the process callback's event kind (below 60: none) and map, then the clean-up; the caller deletes
// the request with Http_DeleteRequest afterwards.
int32_t Http_Deliver(HttpRequest* request, int32_t* mapId);
void Http_Cleanup(HttpRequest* request);
// Deletes a request; one whose worker still runs is deleted by the worker when it ends.
void Http_DeleteRequest(HttpRequest* request);
// Adds every "name: value" line of a raw header text to the request's response-headers map.
void Http_SetResponseHeaders(HttpRequest* request, const char* text);
// Requests waiting for a worker, and workers running (tests).
int32_t Http_WaitingCount();
int32_t Http_RunningCount();
