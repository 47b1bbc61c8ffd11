// Maps made and filled on worker threads while the main thread runs the map built-ins: the pool and every map
// change only under the data-structure lock (run under ThreadSanitizer in build-tsan).
#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "tests/ds/DSFixture.h"

namespace {

class ThreadsTest : public DSTest {};

TEST_F(ThreadsTest, WorkersMakeMapsWhileTheMainThreadRunsMapBuiltins) {
    constexpr int kWorkers = 4;
    constexpr int kMapsEach = 300;
    std::mutex idsLock;
    std::vector<int32_t> ids;
    std::atomic<int> done{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int i = 0; i < kMapsEach; ++i) {
                const std::string url = "http://host/" + std::to_string(w) + "/" + std::to_string(i);
                const int32_t id = DSMap_CreateFromValues(3, "id", double(w * kMapsEach + i), nullptr, "status", 0.0,
                                                          nullptr, "url", 0.0, url.c_str());
                DSMap_AddReal(id, "worker", double(w));
                DSMap_AddString(id, "note", "filled on a worker");
                if (i % 3 == 0) {
                    DSMap_Destroy(id);  // some go again at once
                    continue;
                }
                std::lock_guard<std::mutex> hold(idsLock);
                ids.push_back(id);
            }
            ++done;
        });
    }
    // The main thread's own maps, through the built-ins, meanwhile.
    int rounds = 0;
    while (done < kWorkers || rounds < 50) {
        RValue m = Call("ds_map_create", {});
        for (int k = 0; k < 20; ++k) Do("ds_map_add", {Dup(m), Num(k), Str("v")});
        EXPECT_EQ(Real("ds_map_size", {Dup(m)}), 20);
        EXPECT_EQ(Text("ds_map_find_value", {Dup(m), Num(7)}), "v");
        Do("ds_map_delete", {Dup(m), Num(7)});
        Do("ds_map_destroy", {m});
        Do("ds_exists", {Num(rounds % 16), Num(1)});
        ++rounds;
    }
    for (std::thread& t : workers) t.join();
    ASSERT_EQ(ids.size(), size_t(kWorkers * (kMapsEach - kMapsEach / 3)));
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());  // every map got an id of its own
    for (int32_t id : ids) {
        DSMap* m = DSMap_Get(id);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->Count(), 5);
        EXPECT_NE(m->Find("url"), nullptr);
        DSMap_Destroy(id);
    }
    EXPECT_EQ(DSMap_LiveCount(), 0);
    EXPECT_EQ(errors.Take(), "");
}

}  // namespace
