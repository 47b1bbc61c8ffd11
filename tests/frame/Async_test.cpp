// Asynchronous requests and events: posting from worker threads, delivery in order to every instance with its
// map as async_load, the delivery mask, progress reports and the walk that restarts at the head, and a poster
// that holds the data-structure lock while the main thread delivers.
#include "tests/frame/FrameFixture.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

using namespace frametest;

namespace {

ObjectDef Receiver() { return {"receiver", {{EVENT_OTHER, 72, ""}, {EVENT_OTHER, 62, ""}, {EVENT_OTHER, 65, ""}}}; }

// Ends the process when the test hangs (a deadlock) instead of letting the run time out silently.
struct Watchdog {
    std::atomic<bool> done{false};
    std::thread t;
    explicit Watchdog(int seconds) : t([this, seconds] {
        for (int i = 0; i < seconds * 100 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done) {
            std::fprintf(stderr, "async delivery deadlocked\n");
            std::_Exit(3);
        }
    }) {}
    ~Watchdog() {
        done = true;
        t.join();
    }
};

}  // namespace

class AsyncTest : public FrameTest {};

TEST_F(AsyncTest, EventFromWorkerReachesEveryInstanceWithItsMap) {
    Build({Receiver(), {"other", {}}}, {{{0}, {1}, {0}}});
    std::vector<int32_t> ids;
    for (CInstance* i = First(); i; i = i->roomNext)
        if (i->object_index == 0) ids.push_back(i->id);
    int32_t map = -1;
    std::thread worker([&map] {
        map = DSMap_CreateFromValues(2, "status", 3.0, nullptr, "id", 7.0, nullptr);
        Async_PostEventMap(map, 72);
    });
    worker.join();
    EXPECT_EQ(g_AsyncLoad, -1);
    Async_ProcessResults();
    ASSERT_EQ(g_log.size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(g_log[k].self, ids[k]);
        EXPECT_EQ(g_log[k].asyncLoad, map);
        EXPECT_EQ(g_log[k].status, 3.0);
    }
    EXPECT_EQ(DSMap_Get(map), nullptr);  // freed after the delivery
    EXPECT_EQ(g_AsyncLoad, -1);
    EXPECT_EQ(Async_RequestListHead(), nullptr);
}

TEST_F(AsyncTest, EventsArriveInPostingOrderAndUndeliveredKindsStillFreeTheirMaps) {
    Build({Receiver()}, {{{0}}});
    const int32_t a = DSMap_CreateFromValues(1, "status", 1.0, nullptr);
    const int32_t skipped = DSMap_CreateFromValues(1, "status", 9.0, nullptr);
    const int32_t b = DSMap_CreateFromValues(1, "status", 2.0, nullptr);
    Async_PostEventMap(a, 72);
    Async_PostEventMap(skipped, 65);  // accepted, delivered to nobody
    Async_PostEventMap(b, 72);
    Async_ProcessResults();
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0].status, 1.0);
    EXPECT_EQ(g_log[1].status, 2.0);
    EXPECT_EQ(DSMap_Get(a), nullptr);
    EXPECT_EQ(DSMap_Get(skipped), nullptr);
    EXPECT_EQ(DSMap_Get(b), nullptr);
    EXPECT_EQ(DSMap_LiveCount(), 0);
}

TEST_F(AsyncTest, OnlyTheKindsOfTheDeliveryMaskReachInstances) {
    const std::vector<int32_t> kinds = {59, 60, 64, 65, 66, 75, 76, 79, 80, 81};
    ObjectDef o{"o", {}};
    for (int32_t k : kinds) o.events.push_back({EVENT_OTHER, k, ""});
    Build({o}, {{{0}}});
    for (int32_t k : kinds) Async_PostEventMap(DSMap_CreateFromValues(0), k);
    Async_ProcessResults();
    std::vector<int32_t> delivered;
    for (const Entry& e : g_log) delivered.push_back(e.number);
    EXPECT_EQ(delivered, (std::vector<int32_t>{60, 64, 66, 75, 80}));
    EXPECT_EQ(DSMap_LiveCount(), 0);
}

TEST_F(AsyncTest, InstanceCreatedByTheEventDoesNotReceiveIt) {
    ObjectDef o{"o", {{EVENT_OTHER, 72, kHookCode}}};
    Build({o}, {{{0}}});
    g_hook = [](CInstance*) {
        if (Room_Current()->activeInstances.count < 2) Instance_CreateDepth(0, 0, 0, 0, nullptr, nullptr);
    };
    Async_PostEventMap(DSMap_CreateFromValues(0), 72);
    Async_ProcessResults();
    EXPECT_EQ(g_log.size(), 1u);
    EXPECT_EQ(Room_Current()->activeInstances.count, 2);
}

TEST_F(AsyncTest, EventPostedWhileRoomChangeIsPendingIsStillDelivered) {
    Build({Receiver()}, {{{0}}, {}});
    Async_PostEventMap(DSMap_CreateFromValues(1, "status", 4.0, nullptr), 72);
    g_PendingRoom = 1;
    Async_ProcessResults();
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0].status, 4.0);
    g_PendingRoom = -1;
}

TEST_F(AsyncTest, RequestInProgressReportsAgainAfterEachCompletedOneBehindIt) {
    Build({Receiver()}, {{{0}}});
    auto process = [](AsyncRequest*, void*, int32_t*) -> int32_t { return 62; };
    // The list: the request in progress first (pushed at the head last), then two posted events.
    Async_PostEventMap(DSMap_CreateFromValues(1, "status", 10.0, nullptr), 72);
    Async_PostEventMap(DSMap_CreateFromValues(1, "status", 11.0, nullptr), 72);
    AsyncRequest* progress = new AsyncRequest("http://example.invalid/x", 16, process, nullptr, nullptr, false);
    progress->status = kAsyncStatus_InProgress;
    progress->contentLength = 100;
    progress->sizeDownloaded = 40;
    EXPECT_EQ(Async_RequestListHead(), progress);
    EXPECT_EQ(progress->resultBuffer[0], 0xFF);
    Async_ProcessResults();
    // progress, first event, progress, second event, progress.
    std::vector<std::pair<int32_t, double>> seen;
    for (const Entry& e : g_log) seen.push_back({e.number, e.status});
    std::vector<std::pair<int32_t, double>> expected = {{62, 1.0}, {72, 10.0}, {62, 1.0}, {72, 11.0}, {62, 1.0}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Async_RequestListHead(), progress);  // still in progress
    EXPECT_EQ(DSMap_LiveCount(), 1);               // only its response-header map
}

// The event code destroys async_load and makes a map of its own, which takes the freed id: the delivery frees only
// the event's map, never the game's, both for a completed event and for a progress report.
TEST_F(AsyncTest, AMapTheGameMakesInPlaceOfTheDestroyedEventMapSurvivesTheDelivery) {
    ObjectDef o{"o", {{EVENT_OTHER, 62, kHookCode}, {EVENT_OTHER, 72, kHookCode}}};
    Build({o}, {{{0}}});
    static int32_t made;
    g_hook = [](CInstance*) {
        const int32_t event = g_AsyncLoad;
        DSMap_Destroy(event);
        made = DSMap_CreateFromValues(1, "kept", 5.0, nullptr);
        EXPECT_EQ(made, event) << "the new map takes the freed id";
    };
    for (const bool inProgress : {false, true}) {
        SCOPED_TRACE(inProgress ? "progress report" : "completed event");
        made = -1;
        if (inProgress) {
            auto process = [](AsyncRequest*, void*, int32_t*) -> int32_t { return 62; };
            // Left in the list for the clean-up to free.
            AsyncRequest* progress = new AsyncRequest("http://example.invalid/x", 0, process, nullptr, nullptr, false);
            progress->status = kAsyncStatus_InProgress;
        } else {
            Async_PostEventMap(DSMap_CreateFromValues(0), 72);
        }
        Async_ProcessResults();
        ASSERT_GE(made, 0);
        DSMap* m = DSMap_Get(made);
        ASSERT_NE(m, nullptr);
        EXPECT_NE(m->Find("kept"), nullptr);
        DSMap_Destroy(made);
        // Left: the response-header map of the request still in progress.
        EXPECT_EQ(DSMap_LiveCount(), inProgress ? 1 : 0);
    }
    g_hook = nullptr;
}

TEST_F(AsyncTest, PosterHoldingTheDataStructureLockDoesNotDeadlockTheDelivery) {
    ObjectDef o{"o", {{EVENT_OTHER, 72, kHookCode}}};
    Build({o}, {{{0}}});
    static std::atomic<int> stage{0};
    stage = 0;
    // The event code waits until the worker holds the data-structure lock and is posting; the delivery then
    // destroys the event's map, which needs that lock.
    g_hook = [](CInstance*) {
        if (stage == 0) {
            stage = 1;
            while (stage < 2) std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    Async_PostEventMap(DSMap_CreateFromValues(0), 72);
    std::thread worker([] {
        while (stage < 1) std::this_thread::yield();
        std::lock_guard<std::recursive_mutex> ds(DS_Lock());
        stage = 2;
        Async_PostEventMap(DSMap_CreateFromValues(1, "status", 1.0, nullptr), 72);
    });
    {
        Watchdog watchdog(10);
        Async_ProcessResults();
        worker.join();
    }
    EXPECT_EQ(g_log.size(), 1u);
    g_hook = nullptr;
    Async_ProcessResults();  // the worker's event, in the next pass
    EXPECT_EQ(g_log.size(), 2u);
}

// Posters on several threads, some inside the data-structure lock, while the main thread delivers: every event
// arrives once, with its own map (the ids of delivered maps are reused by the posters), in each poster's order.
TEST_F(AsyncTest, EventsPostedFromManyThreadsWhileDeliveringAllArriveInEachPostersOrder) {
    Build({Receiver()}, {{{0}}});
    constexpr int kThreads = 4, kEach = 200;
    std::atomic<int> started{0};
    std::vector<std::thread> posters;
    for (int t = 0; t < kThreads; ++t)
        posters.emplace_back([t, &started] {
            ++started;
            for (int i = 0; i < kEach; ++i) {
                // Half of them post from inside the data-structure lock.
                std::unique_lock<std::recursive_mutex> ds(DS_Lock(), std::defer_lock);
                if (i % 2) ds.lock();
                Async_PostEventMap(DSMap_CreateFromValues(1, "status", double(t * 1000 + i), nullptr), 72);
            }
        });
    {
        Watchdog watchdog(20);
        while (started < kThreads) std::this_thread::yield();
        while (g_log.size() < size_t(kThreads * kEach)) {
            Async_ProcessResults();
            std::this_thread::yield();
        }
        for (std::thread& p : posters) p.join();
    }
    ASSERT_EQ(g_log.size(), size_t(kThreads * kEach));
    int next[kThreads] = {};
    for (const Entry& e : g_log) {
        const int t = int(e.status) / 1000, i = int(e.status) % 1000;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        EXPECT_EQ(i, next[t]++) << "thread " << t;
    }
    EXPECT_EQ(DSMap_LiveCount(), 0);
}
