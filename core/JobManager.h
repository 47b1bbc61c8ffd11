// The job manager: a pool of worker threads plus one queue that only the main thread works off.
//
//   g_JobManager->Submit(DecodePage, page, -1, nullptr, 0, false);    // any worker
//   g_JobManager->Submit(Apply, result, -1, nullptr, 0, true);        // main thread, before a frame
//
// A group of jobs under one task token, and a follow-up that starts only after all of them:
//   int32_t token = g_JobManager->CreateTaskToken();                  // reference count 1
//   for (Page* p : pages) g_JobManager->Submit(DecodePage, p, token, nullptr, 0, false);
//   g_JobManager->ReleaseTaskToken(token);                            // drop the creating reference
//   uint32_t dep = uint32_t(token);
//   g_JobManager->Submit(FinishGroup, group, -1, &dep, 1, false);     // waits until the token is gone
//
// Lock order: a worker thread's wake lock, then the worker's lock, then the manager's lock (a worker's
// thread-pointer lock is a leaf under any of them).
// Jobs run off the main thread (except the main-thread queue) and must not touch script objects.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "core/IntMap.h"
#include "core/Thread.h"

// A job function; it receives the job's argument.
using JobFunction = void (*)(void* argument);

// One queued job (freed once it has run).
struct Job {
    uint64_t id;
    JobFunction function;
    void* argument;
    int32_t token;            // the task token the job holds, -1 for none
    uint32_t* dependencies;   // tokens that must be gone before the job may start
    int32_t dependencyCount;
};

enum JobWorkerState : int32_t {
    kJobWorker_NoThread = 0,
    kJobWorker_Busy = 1,
    kJobWorker_Idle = 2,
    kJobWorker_Stopping = 3,
    kJobWorker_Stopped = 4,
};

constexpr uint64_t kJobIdNone = ~uint64_t(0);
// A worker idle this long ends its thread.
constexpr int64_t kJobWorkerIdleLimitMicroseconds = 10000000;

class JobManager;

// One worker thread's queue, or the main-thread queue (threaded false, index -1).
class JobWorker {
  public:
    JobWorker(JobManager* manager, bool threaded, int32_t index);
    ~JobWorker();
    JobWorker(const JobWorker&) = delete;
    JobWorker& operator=(const JobWorker&) = delete;

    // Queues a job on this worker (starting or waking its thread); the job id, or -1 without a function.
    int64_t AddJob(JobFunction function, void* argument, int32_t token, const uint32_t* dependencies,
                   int32_t dependencyCount);
    // One pass: run a job when one is queued, else go idle (a worker thread sleeps until woken).
    // self is the worker's own thread, null for the main-thread queue.
    void Update(Thread* self);
    // Runs the first job whose dependencies are all gone; false when jobs are queued but none may run.
    bool RunOneJob();
    // The entry function of every worker thread (receives its Thread; the worker is its argument).
    static uint32_t ThreadLoop(void* thread);

    JobManager* manager;
    bool threaded;
    std::shared_ptr<Thread> thread;   // null while none runs; read and replaced under threadLock
    Job** ring;
    int32_t head = 0;
    int32_t tail = 0;
    std::atomic<int32_t> count{0};
    int32_t capacity;
    int32_t highWater = 0;            // the largest count seen
    int32_t index;
    std::atomic<int32_t> state{kJobWorker_NoThread};
    std::atomic<uint64_t> runningJobId{kJobIdNone};
    std::recursive_mutex lock;        // guards the ring, head, tail, capacity, highWater, idleSince
    int64_t idleSince = -1;
    mutable std::mutex threadLock;    // guards the thread pointer only; nothing else is taken under it

    // The thread object, kept alive by the copy while the caller uses it.
    std::shared_ptr<Thread> ThreadRef() const {
        std::lock_guard<std::mutex> guard(threadLock);
        return thread;
    }
    void SetThread(std::shared_ptr<Thread> t) {
        std::lock_guard<std::mutex> guard(threadLock);
        thread.swap(t);
    }
    // Waits for the (ending) thread, drops it and sets state 0.
    void ReapThread();
};

class JobManager {
  public:
    // Workers: logicalProcessors - 2, at least 1; no thread starts until a job is queued.
    explicit JobManager(int32_t logicalProcessors);
    // Stops and waits for every worker thread, frees the jobs still queued.
    ~JobManager();
    JobManager(const JobManager&) = delete;
    JobManager& operator=(const JobManager&) = delete;

    // Makes the global job manager from the machine's processor count.
    static void Init();

    // Queues a job on an idle or the least-loaded worker, or on the main-thread queue when asked or
    // when there are no workers. The job id, or -1 without a function.
    int64_t Submit(JobFunction function, void* argument, int32_t token, const uint32_t* dependencies,
                   int32_t dependencyCount, bool mainThread);
    // Runs main-thread jobs within the budget; returns the time left of it (never negative).
    int64_t RunMainThreadJobs(int64_t budgetMicroseconds);

    // A new task token with reference count 1.
    int32_t CreateTaskToken();
    // Adds one reference; false (and the error raised) when the token does not exist.
    bool AcquireTaskToken(int32_t token);
    // Drops one reference; the token disappears with its last one.
    void ReleaseTaskToken(int32_t token);
    // True while the token exists (under the manager's lock).
    bool TaskTokenExists(uint32_t token);

    JobWorker** workers;
    int32_t workerCount;
    JobWorker* mainThreadQueue;
    std::atomic<int32_t> nextTaskToken{0};
    IntMap<int32_t> tokenMap{8};      // token -> reference count
    std::recursive_mutex lock;        // guards tokenMap
    uint32_t reapCursor = 0;          // the worker looked at by the next RunMainThreadJobs
};

// The global job manager (null until start-up makes it).
extern JobManager* g_JobManager;
