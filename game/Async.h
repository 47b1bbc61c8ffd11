#pragma once
// Asynchronous requests and events: work that finishes outside the step (HTTP, networking, loading, dialogs,
// extensions) reaches the game as an asynchronous event of kind 60-80 with a ds_map visible to scripts as
// async_load. Requests are made on any thread; the step's asynchronous phase delivers them on the main thread.
//
//   int32_t map = DSMap_CreateFromValues(1, "status", 0.0, nullptr);
//   Async_PostEventMap(map, 72);      // any thread: the map belongs to the event now
//   ...
//   Async_ProcessResults();           // the step: every instance's Save-Load event runs with async_load = map
#include <atomic>
#include <cstdint>
#include <mutex>

#include "instances/Event.h"

class AsyncRequest;

// Turns a finished request into an event: returns the event kind and may set the map id.
typedef int32_t (*AsyncProcessCallback)(AsyncRequest* request, void* userData, int32_t* mapId);
typedef void (*AsyncCleanupCallback)(AsyncRequest* request);
typedef void (*AsyncPollCallback)(AsyncRequest* request);

enum : int32_t {
    kAsyncStatus_Pending = 1,
    kAsyncStatus_InProgress = 3,
    kAsyncStatus_Complete = 7,
};

class AsyncRequest {
  public:
    // Links the request into the list (at the tail when asked, else at the head) under the async-results lock
    // and makes its response-header map under the data-structure lock (never both at once).
    AsyncRequest(const char* url, int32_t bufferSize, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                 void* userData, bool appendAtTail);
    // The same without linking it (posted events reach the list through the posting intake).
    enum UnlinkedTag { kUnlinked };
    AsyncRequest(const char* url, int32_t bufferSize, AsyncProcessCallback process, AsyncCleanupCallback cleanup,
                 void* userData, UnlinkedTag);
    virtual ~AsyncRequest();
    AsyncRequest(const AsyncRequest&) = delete;
    AsyncRequest& operator=(const AsyncRequest&) = delete;

    AsyncRequest* next = nullptr;
    uint8_t* resultBuffer = nullptr;  // bufferSize bytes of 0xFF, or null
    void* userData = nullptr;
    char* url = nullptr;
    AsyncProcessCallback process = nullptr;
    AsyncCleanupCallback cleanup = nullptr;
    AsyncPollCallback poll = nullptr;
    uint8_t active = 1;
    int32_t status = kAsyncStatus_Pending;
    int32_t id = 0;
    int32_t reserved1 = 0;
    int32_t httpStatus = 200;
    int32_t responseHeaders = -1;  // ds_map id
    int32_t reserved2 = 0;
    int32_t bufferSize = 0;
    int32_t sizeDownloaded = 0;
    int32_t contentLength = -1;
};

// The payload of a posted event (the request's user data).
struct AsyncEventPayload {
    int32_t map;
    int32_t kind;
    int32_t buffer;  // -1 none
    uint64_t bufferSerial;  // the posted buffer's, so that a buffer the game made in its id since is not freed
};

// The id the next request will take (the asynchronous request counter).
int32_t Async_NextRequestId();
// The counter itself (native extensions are handed its address).
std::atomic<int32_t>* Async_RequestIdCounter();
// The async-results lock (recursive: event code may start a request during a delivery). Lock order: the
// async-results lock before the data-structure lock; no code here holds both.
std::recursive_mutex& AsyncResults_Lock();
// The head of the request list, posted events taken in (read under the lock).
AsyncRequest* Async_RequestListHead();

// Posts an event with a map (and a buffer); both are freed after the delivery. Any thread, holding any lock:
// posting takes none (the event joins the list at the next delivery pass, in posting order).
void Async_PostEventMap(int32_t map, int32_t kind);
void Async_PostEventMapBuffer(int32_t map, int32_t buffer, int32_t kind);
// The process and cleanup callbacks of posted events.
int32_t Async_EventMapGet(AsyncRequest* request, void* payload, int32_t* mapId);
void Async_EventMapFree(AsyncRequest* request);

// The step's asynchronous phase.
void Async_ProcessResults();
// Delivers one asynchronous event (kinds 60-64, 66-75 and 80) to the sequences and to every instance that has it.
void Event_DispatchAsync(int32_t kind);
// Deletes every request without delivering it (shut-down).
void Async_FreeAll();

// g_AsyncLoad (instances/Event.h): the map id of the event being delivered; -1 outside deliveries.
