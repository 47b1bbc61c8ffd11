#include "game/Async.h"

#include <atomic>
#include <cstring>
#include <vector>

#include "core/MemoryManager.h"
#include "debug/DebugOverlay.h"
#include "ds/DSMap.h"
#include "game/EventPass.h"
#include "instances/CEvent.h"
#include "instances/Event.h"
#include "io/BufferTable.h"
#include "net/NetworkProcess.h"
#include "script/ZQBVLException.h"
#include "sequences/SequenceStep.h"


namespace {

AsyncRequest* g_requestHead = nullptr;
std::atomic<int32_t> g_nextRequestId{0};
// Posted events not yet in the list, newest first. Posting takes no lock: a poster may hold the data-structure
// lock (the order is the async-results lock first), and the delivery moves them into the list under its lock.
std::atomic<AsyncRequest*> g_postedIntake{nullptr};

// Kinds 60-80 whose bit (kind - 60) is set are delivered: 60-64, 66-75 and 80.
constexpr uint32_t kAsyncDeliveryMask = 0x10FFDF;

// Moves the posted events into the list, behind every request there, in posting order. Under the results lock.
void TakePosted() {
    AsyncRequest* newestFirst = g_postedIntake.exchange(nullptr, std::memory_order_acquire);
    AsyncRequest* oldestFirst = nullptr;
    while (newestFirst) {
        AsyncRequest* next = newestFirst->next;
        newestFirst->next = oldestFirst;
        oldestFirst = newestFirst;
        newestFirst = next;
    }
    if (!oldestFirst) return;
    AsyncRequest** tail = &g_requestHead;
    while (*tail) tail = &(*tail)->next;
    *tail = oldestFirst;
}

void Unlink(AsyncRequest* request) {
    for (AsyncRequest** p = &g_requestHead; *p; p = &(*p)->next) {
        if (*p == request) {
            *p = request->next;
            request->next = nullptr;
            return;
        }
    }
}

void DispatchAsyncGuarded(int32_t kind) {
    Exception_Guard([kind] { Event_DispatchAsync(kind); });
}

void ReportProgress(AsyncRequest* r) {
    const int32_t map = DSMap_CreateFromValues(5, "id", static_cast<double>(r->id), nullptr, "status", 1.0, nullptr,
                                               "url", 0.0, r->url ? r->url : "", "contentLength",
                                               static_cast<double>(r->contentLength), nullptr, "sizeDownloaded",
                                               static_cast<double>(r->sizeDownloaded), nullptr);
    const uint64_t serial = DSMap_Serial(map);
    g_AsyncLoad = map;
    DispatchAsyncGuarded(62);
    DSMap_DestroyIfSame(map, serial);
    g_AsyncLoad = -1;
}

void Deliver(AsyncRequest* r) {
    g_AsyncLoad = -1;
    if (r->process) {
        const int32_t kind = r->process(r, r->userData, &g_AsyncLoad);
        const int32_t map = g_AsyncLoad;
        const uint64_t serial = DSMap_Serial(map);
        if (kind >= 60) DispatchAsyncGuarded(kind);
        if (map >= 0) DSMap_DestroyIfSame(map, serial);
    }
    g_AsyncLoad = -1;
    if (r->cleanup) r->cleanup(r);
    delete r;
}

}  // namespace

int32_t Async_NextRequestId() { return g_nextRequestId.load(); }

std::atomic<int32_t>* Async_RequestIdCounter() { return &g_nextRequestId; }

std::recursive_mutex& AsyncResults_Lock() {
    static std::recursive_mutex lock;
    return lock;
}

AsyncRequest* Async_RequestListHead() {
    std::lock_guard<std::recursive_mutex> async(AsyncResults_Lock());
    TakePosted();
    return g_requestHead;
}

AsyncRequest::AsyncRequest(const char* urlText, int32_t size, AsyncProcessCallback processCallback,
                           AsyncCleanupCallback cleanupCallback, void* data, bool appendAtTail)
    : AsyncRequest(urlText, size, processCallback, cleanupCallback, data, kUnlinked) {
    std::lock_guard<std::recursive_mutex> async(AsyncResults_Lock());
    if (appendAtTail && g_requestHead) {
        AsyncRequest* last = g_requestHead;
        while (last->next) last = last->next;
        last->next = this;
    } else {
        next = g_requestHead;
        g_requestHead = this;
    }
}

AsyncRequest::AsyncRequest(const char* urlText, int32_t size, AsyncProcessCallback processCallback,
                           AsyncCleanupCallback cleanupCallback, void* data, UnlinkedTag) {
    // The response-header map is made under the data-structure lock alone, before the list is touched: no
    // thread ever holds the async-results lock while it waits for the data-structure lock, so a poster that
    // holds the data-structure lock cannot deadlock with the main thread.
    const int32_t map = DSMap_CreateFromValues(0);
    if (size > 0) {
        resultBuffer = static_cast<uint8_t*>(MemoryManager::Alloc(static_cast<uint64_t>(size), __FILE__, __LINE__, false));
        std::memset(resultBuffer, 0xFF, static_cast<size_t>(size));
    }
    bufferSize = size;
    process = processCallback;
    cleanup = cleanupCallback;
    userData = data;
    if (urlText) url = MemoryManager::StrDup(urlText);
    responseHeaders = map;
    id = g_nextRequestId++;
}

AsyncRequest::~AsyncRequest() {
    {
        std::lock_guard<std::recursive_mutex> async(AsyncResults_Lock());
        MemoryManager::Free(resultBuffer);
        MemoryManager::Free(url);
        resultBuffer = nullptr;
        url = nullptr;
    }
    if (responseHeaders >= 0) DSMap_Destroy(responseHeaders);
}

void Async_PostEventMapBuffer(int32_t map, int32_t buffer, int32_t kind) {
    auto* payload = static_cast<AsyncEventPayload*>(
        MemoryManager::Alloc(sizeof(AsyncEventPayload), __FILE__, __LINE__, false));
    *payload = {map, kind, buffer, buffer >= 0 ? Buffer_SerialOf(buffer) : 0};
    AsyncRequest* r = new AsyncRequest(nullptr, 0, Async_EventMapGet, Async_EventMapFree, payload,
                                       AsyncRequest::kUnlinked);
    r->status = kAsyncStatus_Complete;
    r->next = g_postedIntake.load(std::memory_order_relaxed);
    while (!g_postedIntake.compare_exchange_weak(r->next, r, std::memory_order_release, std::memory_order_relaxed)) {
    }
}

void Async_PostEventMap(int32_t map, int32_t kind) { Async_PostEventMapBuffer(map, -1, kind); }

int32_t Async_EventMapGet(AsyncRequest*, void* data, int32_t* mapId) {
    auto* payload = static_cast<AsyncEventPayload*>(data);
    // The map goes to the delivery, which destroys it whatever the kind. The payload forgets it, so that the
    // cleanup does not destroy its id a second time: by then a poster on another thread may have been given
    // that id for a new map.
    *mapId = payload->map;
    payload->map = -1;
    return payload->kind;
}

void Async_EventMapFree(AsyncRequest* request) {
    auto* payload = static_cast<AsyncEventPayload*>(request->userData);
    if (payload == nullptr) return;
    if (payload->map >= 0) DSMap_Destroy(payload->map);
    if (payload->buffer >= 0) Buffer_FreeIndexIfSerial(payload->buffer, payload->bufferSerial);
    MemoryManager::Free(payload);
    request->userData = nullptr;
}

void Async_ProcessResults() {
    Http_ProcessWorkers();
    DebugOverlay_RunCallbacks();

    // Every active request's per-pass work runs first, outside the lock (only the main thread unlinks or
    // deletes requests, so the ones collected stay alive); a request that its work finishes is delivered by the
    // same pass.
    std::vector<AsyncRequest*> working;
    {
        std::lock_guard<std::recursive_mutex> async(AsyncResults_Lock());
        for (AsyncRequest* r = g_requestHead; r; r = r->next)
            if (r->active && r->poll) working.push_back(r);
    }
    for (AsyncRequest* r : working) r->poll(r);

    // The walk of the request list is worked out under the lock: it reports the active requests in progress,
    // and a completed request is taken off the list, after which the walk starts again at the head. Its results
    // are delivered after the lock is left, in the same order, so that a worker holding the data-structure lock
    // while it posts cannot deadlock with the delivery.
    enum Action { kProgress, kComplete };
    std::vector<std::pair<Action, AsyncRequest*>> actions;
    {
        std::lock_guard<std::recursive_mutex> async(AsyncResults_Lock());
        TakePosted();
        AsyncRequest* r = g_requestHead;
        while (r) {
            AsyncRequest* next = r->next;
            if (r->active) {
                if (r->status == kAsyncStatus_InProgress && r->process) {
                    actions.push_back({kProgress, r});
                } else if (r->status == kAsyncStatus_Complete) {
                    Unlink(r);
                    actions.push_back({kComplete, r});
                    r = g_requestHead;
                    continue;
                }
            }
            r = next;
        }
    }
    for (auto& [action, r] : actions) {
        switch (action) {
        case kProgress: ReportProgress(r); break;
        case kComplete: Deliver(r); break;
        }
    }
}

void Event_DispatchAsync(int32_t kind) {
    if (kind < 60 || kind > 80 || !((kAsyncDeliveryMask >> (kind - 60)) & 1)) return;
    SequenceInstance_RunSubEvent(EVENT_OTHER, kind);
    EventPass_ForEach(EVENT_OTHER, kind, [kind](CInstance* inst, int32_t objectIndex) {
        PerformEvent(inst, inst, objectIndex, EVENT_OTHER, kind);
    });
}

void Async_FreeAll() {
    AsyncRequest* r;
    {
        std::lock_guard<std::recursive_mutex> async(AsyncResults_Lock());
        TakePosted();
        r = g_requestHead;
        g_requestHead = nullptr;
    }
    while (r) {
        AsyncRequest* next = r->next;
        if (r->cleanup) r->cleanup(r);
        delete r;
        r = next;
    }
}
