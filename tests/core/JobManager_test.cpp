#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/ConsoleOutput.h"
#include "core/JobManager.h"
#include "game/CommandLine.h"
#include "core/Timing.h"
#include "script/Error.h"
#include "script/ScriptObject.h"
#include "script/ScriptString.h"
#include "script/ZQBVLException.h"
#include "tests/core/WaitFor.h"
#include "tests/game/FakeClock.h"

namespace {

// Jobs append their number to a shared record.
struct Record {
    std::mutex lock;
    std::vector<int> order;
    std::atomic<int> done{0};
};
struct Entry {
    Record* record;
    int number;
    int sleepMicroseconds;
};
void RecordJob(void* p) {
    Entry* e = static_cast<Entry*>(p);
    if (e->sleepMicroseconds) std::this_thread::sleep_for(std::chrono::microseconds(e->sleepMicroseconds));
    {
        std::lock_guard<std::mutex> guard(e->record->lock);
        e->record->order.push_back(e->number);
    }
    e->record->done.fetch_add(1);
}

// Collects the console lines printed while it lives.
struct ConsoleCapture {
    static std::mutex lock;
    static std::string text;
    ConsoleCapture() {
        std::lock_guard<std::mutex> guard(lock);
        text.clear();
        Console_SetOutputHook([](const char* line) {
            std::lock_guard<std::mutex> g(lock);
            text += line;
        });
    }
    ~ConsoleCapture() { Console_SetOutputHook(nullptr); }
    std::string Text() {
        std::lock_guard<std::mutex> guard(lock);
        return text;
    }
};
std::mutex ConsoleCapture::lock;
std::string ConsoleCapture::text;

}  // namespace

TEST(JobManager, WorkerCountFromProcessorCount) {
    const int cases[][2] = {{1, 1}, {2, 1}, {3, 1}, {4, 2}, {10, 8}, {15, 13}};
    for (auto& c : cases) {
        JobManager m(c[0]);
        EXPECT_EQ(m.workerCount, c[1]) << c[0] << " processors";
        for (int i = 0; i < m.workerCount; ++i) {
            EXPECT_TRUE(m.workers[i]->threaded);
            EXPECT_EQ(m.workers[i]->index, i);
            EXPECT_EQ(m.workers[i]->state.load(), kJobWorker_NoThread);
            EXPECT_EQ(m.workers[i]->capacity, 8);
        }
        EXPECT_FALSE(m.mainThreadQueue->threaded);
        EXPECT_EQ(m.mainThreadQueue->index, -1);
    }
}

TEST(JobManager, GroupUnderOneTokenRunsBeforeItsFollowUp) {
    JobManager m(6);
    Record record;
    constexpr int kGroup = 40;
    std::vector<Entry> entries;
    entries.reserve(kGroup + 1);
    int32_t token = m.CreateTaskToken();
    for (int i = 0; i < kGroup; ++i) {
        entries.push_back({&record, i, 300 * (i % 4)});
        ASSERT_GE(m.Submit(RecordJob, &entries.back(), token, nullptr, 0, false), 0);
    }
    m.ReleaseTaskToken(token);
    entries.push_back({&record, 1000, 0});
    uint32_t dependency = uint32_t(token);
    ASSERT_GE(m.Submit(RecordJob, &entries.back(), -1, &dependency, 1, false), 0);

    ASSERT_TRUE(WaitFor([&] { return record.done.load() == kGroup + 1; }, 10000));
    std::lock_guard<std::mutex> guard(record.lock);
    ASSERT_EQ(record.order.size(), size_t(kGroup + 1));
    EXPECT_EQ(record.order.back(), 1000);
    EXPECT_FALSE(m.TaskTokenExists(uint32_t(token)));
}

TEST(JobManager, FollowUpWaitsWhileTheTokenIsHeld) {
    // The follow-up is queued first, on the main-thread queue, while the group's token is still held.
    JobManager m(3);
    Record record;
    Entry follow{&record, 1, 0};
    int32_t token = m.CreateTaskToken();
    uint32_t dependency = uint32_t(token);
    m.mainThreadQueue->AddJob(RecordJob, &follow, -1, &dependency, 1);
    EXPECT_EQ(m.RunMainThreadJobs(2000), 0);  // blocked: spun on until the deadline
    EXPECT_EQ(record.done.load(), 0);
    m.ReleaseTaskToken(token);
    m.RunMainThreadJobs(0);
    EXPECT_EQ(record.done.load(), 1);
}

TEST(JobManager, SubmitProbesWorkersInOrderAndPicksTheLeastLoaded) {
    // Jobs blocked on a held token stay queued, so each worker's count shows where Submit put them.
    JobManager m(10);
    ASSERT_EQ(m.workerCount, 8);
    Record record;
    std::vector<Entry> entries(9, Entry{&record, 0, 0});
    int32_t token = m.CreateTaskToken();
    uint32_t dependency = uint32_t(token);
    for (int i = 0; i < 8; ++i) {
        m.Submit(RecordJob, &entries[i], -1, &dependency, 1, false);
        EXPECT_EQ(m.workers[i]->count.load(), 1) << "job " << i;
    }
    m.Submit(RecordJob, &entries[8], -1, &dependency, 1, false);
    EXPECT_EQ(m.workers[0]->count.load(), 2);
    m.ReleaseTaskToken(token);
    EXPECT_TRUE(WaitFor([&] { return record.done.load() == 9; }, 10000));
}

TEST(JobManager, RingDoublesWhenFullAndKeepsOrderAcrossTheWrap) {
    JobManager m(3);
    JobWorker* q = m.mainThreadQueue;
    Record record;
    std::vector<Entry> entries;
    entries.reserve(32);
    for (int i = 0; i < 5; ++i) {
        entries.push_back({&record, i, 0});
        q->AddJob(RecordJob, &entries.back(), -1, nullptr, 0);
    }
    m.RunMainThreadJobs(1000000);
    ASSERT_EQ(record.done.load(), 5);
    ASSERT_EQ(q->head, 5);

    // Seven queued jobs wrap the ring of 8 (head 5, tail 4); the eighth doubles it.
    int32_t token = m.CreateTaskToken();
    uint32_t dependency = uint32_t(token);
    for (int i = 5; i < 12; ++i) {
        entries.push_back({&record, i, 0});
        q->AddJob(RecordJob, &entries.back(), -1, &dependency, 1);
    }
    EXPECT_EQ(q->capacity, 8);
    EXPECT_LT(q->tail, q->head);
    entries.push_back({&record, 12, 0});
    q->AddJob(RecordJob, &entries.back(), -1, &dependency, 1);
    EXPECT_EQ(q->capacity, 16);
    EXPECT_EQ(q->count.load(), 8);
    EXPECT_EQ(q->highWater, 8);

    m.ReleaseTaskToken(token);
    m.RunMainThreadJobs(1000000);
    ASSERT_EQ(record.done.load(), 13);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(record.order[size_t(i)], i);
}

namespace {
// A main-thread job that takes 2 ms of the fake clock.
struct ClockedEntry {
    Record* record;
    FakeClock* clock;
};
void ClockedJob(void* p) {
    ClockedEntry* e = static_cast<ClockedEntry*>(p);
    e->clock->Advance(2000);
    e->record->done.fetch_add(1);
}
}  // namespace

TEST(JobManager, MainThreadQueueKeepsItsBudget) {
    JobManager m(3);
    Record record;
    FakeClock clock(1000000, 1);
    std::vector<ClockedEntry> entries(40, ClockedEntry{&record, &clock});

    // Budget 0: one pass, one job, nothing left.
    for (auto& e : entries) m.Submit(ClockedJob, &e, -1, nullptr, 0, true);
    EXPECT_EQ(m.RunMainThreadJobs(0), 0);
    EXPECT_EQ(record.done.load(), 1);

    // 10 ms with jobs of 2 ms: five start before the deadline, and the call ends with the one that reached it.
    int64_t begin = clock.Now();
    EXPECT_EQ(m.RunMainThreadJobs(10000), 0);
    int64_t spent = clock.Now() - begin;
    EXPECT_EQ(record.done.load() - 1, 5);
    EXPECT_GE(spent, 10000);
    EXPECT_LT(spent, 10000 + 100);  // the readings' cost

    // A budget larger than the remaining work is handed back, less what the work took (34 jobs of 2 ms).
    const int64_t left = m.RunMainThreadJobs(10000000);
    EXPECT_LE(left, 10000000 - 34 * 2000);
    EXPECT_GT(left, 10000000 - 34 * 2000 - 500);
    EXPECT_EQ(record.done.load(), 40);
    // An empty queue costs nothing.
    EXPECT_GT(m.RunMainThreadJobs(5000), 4900);
}

TEST(JobManager, TaskTokenReferenceCounts) {
    JobManager m(3);
    int32_t a = m.CreateTaskToken();
    int32_t b = m.CreateTaskToken();
    EXPECT_EQ(b, a + 1);
    EXPECT_TRUE(m.AcquireTaskToken(a));
    m.ReleaseTaskToken(a);
    EXPECT_TRUE(m.TaskTokenExists(uint32_t(a)));
    m.ReleaseTaskToken(a);
    EXPECT_FALSE(m.TaskTokenExists(uint32_t(a)));

    // The counter starts again at 0 instead of turning negative.
    m.nextTaskToken = 0x7FFFFFFF;
    EXPECT_EQ(m.CreateTaskToken(), 0x7FFFFFFF);
    EXPECT_EQ(m.nextTaskToken.load(), 0);
}

TEST(JobManager, TokenMisuseIsReportedAndChangesNothing) {
    // Errors are printed, with no dialog, and none of them ends the game.
    g_CommandLine.headless = true;
    JobManager m(3);
    ConsoleCapture capture;
    Record record;
    Entry e{&record, 1, 0};
    // A token that was never made: the acquire message; the job still runs and holds no token.
    g_ErrorGameEnding = false;
    EXPECT_GE(m.Submit(RecordJob, &e, 77, nullptr, 0, true), 0);
    g_ErrorGameEnding = false;
    m.RunMainThreadJobs(0);
    EXPECT_EQ(record.done.load(), 1);
    g_ErrorGameEnding = false;
    m.ReleaseTaskToken(78);
    g_ErrorGameEnding = false;
    std::string text = capture.Text();
    EXPECT_NE(text.find("JobManager::AcquireTaskToken() - token 77 doesn't exist"), std::string::npos) << text;
    EXPECT_EQ(text.find("token 77 doesn't exist\n", text.find("ReleaseTaskToken")), std::string::npos) << text;
    EXPECT_NE(text.find("JobManager::ReleaseTaskToken() - token 78 doesn't exist"), std::string::npos) << text;
    EXPECT_EQ(m.Submit(nullptr, &e, -1, nullptr, 0, false), -1);
}

TEST(JobManager, IdleWorkersEndTheirThreadsAndStartAgain) {
    // Two managers idle side by side (10 s each): one is reaped by RunMainThreadJobs, the other by the
    // next AddJob. Neither restart prints the restart message.
    ConsoleCapture capture;
    JobManager reapedByFrame(3), reapedBySubmit(3);
    Record record;
    std::vector<Entry> entries(4, Entry{&record, 0, 0});
    reapedByFrame.Submit(RecordJob, &entries[0], -1, nullptr, 0, false);
    reapedBySubmit.Submit(RecordJob, &entries[1], -1, nullptr, 0, false);
    ASSERT_TRUE(WaitFor([&] { return record.done.load() == 2; }, 5000));
    // A worker turns idle on its next pass after its job, which may come after the job's own count.
    EXPECT_TRUE(WaitFor([&] { return reapedByFrame.workers[0]->state.load() == kJobWorker_Idle; }, 5000));

    ASSERT_TRUE(WaitFor(
        [&] {
            return reapedByFrame.workers[0]->state.load() == kJobWorker_Stopped &&
                   reapedBySubmit.workers[0]->state.load() == kJobWorker_Stopped;
        },
        15000));
    reapedByFrame.RunMainThreadJobs(0);
    EXPECT_EQ(reapedByFrame.workers[0]->state.load(), kJobWorker_NoThread);
    EXPECT_EQ(reapedByFrame.workers[0]->ThreadRef(), nullptr);

    reapedByFrame.Submit(RecordJob, &entries[2], -1, nullptr, 0, false);
    reapedBySubmit.Submit(RecordJob, &entries[3], -1, nullptr, 0, false);
    EXPECT_TRUE(WaitFor([&] { return record.done.load() == 4; }, 5000));
    EXPECT_EQ(capture.Text().find("being restarted incorrectly"), std::string::npos);
}

TEST(JobManager, ManySubmittersManyJobs) {
    // Submissions from several threads while workers run and go idle: every job runs exactly once.
    JobManager m(8);
    constexpr int kThreads = 4, kPerThread = 2000;
    std::atomic<int> ran{0};
    auto job = [](void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); };
    std::vector<std::thread> submitters;
    for (int t = 0; t < kThreads; ++t)
        submitters.emplace_back([&] {
            for (int i = 0; i < kPerThread; ++i) {
                m.Submit(job, &ran, -1, nullptr, 0, false);
                if (i % 500 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    for (auto& s : submitters) s.join();
    EXPECT_TRUE(WaitFor([&] { return ran.load() == kThreads * kPerThread; }, 20000));

    // One job at a time with pauses, so that each lands on a worker that is going idle or asleep.
    for (int i = 0; i < 1000; ++i) {
        m.Submit(job, &ran, -1, nullptr, 0, false);
        std::this_thread::sleep_for(std::chrono::microseconds(i % 7 * 40));
    }
    EXPECT_TRUE(WaitFor([&] { return ran.load() == kThreads * kPerThread + 1000; }, 20000));
}

TEST(JobManager, ConcurrentFirstSubmissionsStartTheWorkerOnce) {
    // Several threads submit to a worker that has no thread yet; they meet it while it is being started.
    auto job = [](void* p) { static_cast<std::atomic<int>*>(p)->fetch_add(1); };
    for (int round = 0; round < 100; ++round) {
        JobManager m(3);
        std::atomic<int> ran{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> submitters;
        for (int t = 0; t < 4; ++t)
            submitters.emplace_back([&] {
                while (!go.load()) {
                }
                for (int i = 0; i < 5; ++i) m.Submit(job, &ran, -1, nullptr, 0, false);
            });
        go = true;
        for (auto& s : submitters) s.join();
        ASSERT_TRUE(WaitFor([&] { return ran.load() == 20; }, 5000)) << "round " << round;
    }
}

namespace {
struct TokenJob {
    JobManager* manager;
    std::atomic<bool> done{false};
};
void ReleaseUnknownToken(void* p) {
    TokenJob* job = static_cast<TokenJob*>(p);
    job->manager->ReleaseTaskToken(4242);
    job->done = true;
}
}  // namespace

// An error on a worker throws nothing there (it would end the process): it is printed and waits for the main
// thread, which raises it as its own, where script exceptions can be caught.
TEST(JobManager, AnErrorOnAWorkerIsHandedToTheMainThread) {
    g_CommandLine.headless = true;
    JobManager m(2);
    ConsoleCapture capture;
    TokenJob job{&m};
    ASSERT_GE(m.Submit(ReleaseUnknownToken, &job, -1, nullptr, 0, false), 0);
    ASSERT_TRUE(WaitFor([&] { return job.done.load(); }, 30000));
    EXPECT_NE(capture.Text().find("JobManager::ReleaseTaskToken() - token 4242 doesn't exist\n"), std::string::npos)
        << capture.Text();
    ASSERT_EQ(Error_DeferredCount(), 1);

    const bool savedThrows = g_ErrorThrows;
    g_ErrorThrows = true;
    bool thrown = false;
    try {
        Error_RaiseDeferred();
    } catch (const ZQBVLException& e) {
        RValue* message = e.Value().obj ? e.Value().obj->FindProperty("message") : nullptr;
        ASSERT_NE(message, nullptr);
        EXPECT_STREQ(ScriptString_Text(message->str), "JobManager::ReleaseTaskToken() - token 4242 doesn't exist\n");
        thrown = true;
    }
    g_ErrorThrows = savedThrows;
    EXPECT_TRUE(thrown);
    EXPECT_EQ(Error_DeferredCount(), 0);
    Error_RaiseDeferred();  // nothing left: nothing raised
}
