/*
 * Spreads jobs over per-worker ring queues and runs them on threads started on demand. Submit
 * picks a queue; AddJob takes a reference on the job's token, puts the job in the ring and starts
 * or wakes the thread. ThreadLoop repeats Update, which runs one job through RunOneJob or goes
 * idle and in time ends the thread. A finished job drops its token reference, and the last drop
 * lets dependent jobs start. The main-thread queue uses the same code without a thread, driven by
 * RunMainThreadJobs, which also releases stopped workers.
 */
#include "core/JobManager.h"

#include <cstdlib>
#include <cstring>

#include "core/MemoryManager.h"
#include "core/ConsoleOutput.h"
#include "core/Timing.h"
#include "os/kernel32/OS_Time.h"

JobManager* g_JobManager = nullptr;

namespace {

// Shared by all queues, so ids are unique across workers; the first job gets id 1.
std::atomic<uint64_t> s_jobCounter{0};

constexpr int32_t kInitialRingCapacity = 8;
constexpr int32_t kMaxProbes = 8;
// A worker whose queued jobs are all blocked retries after 250 microseconds.
constexpr int64_t kBlockedRetry100ns = 2500;
// A wait that times out leads back to the idle check in Update. 10000 ms equals the idle limit of
// 10,000,000 microseconds, so one full wait without a wake is about enough to end the thread.
constexpr uint32_t kIdleWaitMilliseconds = 10000;

void FreeJob(Job* job) {
    MemoryManager::Free(job->dependencies);
    MemoryManager::Free(job);
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// JobWorker

JobWorker::JobWorker(JobManager* owner, bool isThreaded, int32_t workerIndex)
    : manager(owner), threaded(isThreaded), capacity(kInitialRingCapacity), index(workerIndex) {
    ring = static_cast<Job**>(
        MemoryManager::AllocChecked(sizeof(Job*) * uint64_t(capacity), __FILE__, __LINE__, true));
}

JobWorker::~JobWorker() {
    // Jobs still queued are freed without being run. The walk starts at head and wraps, so it also
    // finds entries at the start of the ring.
    for (int32_t n = 0, i = head; n < count.load(); ++n, i = (i + 1) % capacity) FreeJob(ring[i]);
    MemoryManager::Free(ring);
}

// Join comes before the state is stored: the thread's own last store is Stopped, which could
// otherwise overwrite NoThread. Callers hold the worker's lock, which a thread past its last look
// at the queue no longer takes.
void JobWorker::ReapThread() {
    std::shared_ptr<Thread> t = ThreadRef();
    if (t) t->Join();
    SetThread(nullptr);
    state.store(kJobWorker_NoThread);
}

int64_t JobWorker::AddJob(JobFunction function, void* argument, int32_t token, const uint32_t* dependencies,
                          int32_t dependencyCount) {
    if (!function) return -1;
    // The job holds its token only when the token exists.
    if (token >= 0 && !manager->AcquireTaskToken(token)) token = -1;

    Job* job = static_cast<Job*>(MemoryManager::AllocChecked(sizeof(Job), __FILE__, __LINE__, true));
    job->id = s_jobCounter.fetch_add(1) + 1;
    job->function = function;
    job->argument = argument;
    job->token = token;
    job->dependencies = nullptr;
    job->dependencyCount = 0;
    // The list is copied, so the caller may pass the address of a local variable.
    if (dependencies && dependencyCount > 0) {
        job->dependencies = static_cast<uint32_t*>(MemoryManager::AllocChecked(
            sizeof(uint32_t) * uint64_t(dependencyCount), __FILE__, __LINE__, false));
        std::memcpy(job->dependencies, dependencies, sizeof(uint32_t) * size_t(dependencyCount));
        job->dependencyCount = dependencyCount;
    }
    // Kept in a local because the worker may run and free the job before this call returns.
    int64_t id = int64_t(job->id);

    // The thread object stays alive while this call holds its wake lock, even if it is reaped meanwhile.
    std::shared_ptr<Thread> wakeHolder = ThreadRef();
    if (wakeHolder) {
        while (state.load() == kJobWorker_Stopping) std::this_thread::yield();
        wakeHolder->WakeLock_Enter();
    }
    // An idle thread is woken after the worker's lock is left: its wake lock comes before that lock, and
    // this call holds it only when the thread was already there when the call began.
    std::shared_ptr<Thread> wakeTarget;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        int32_t n = count.load();
        // One slot always stays free, so head equals tail only when the ring is empty. With
        // capacity 8, the eighth job finds n = 7 and doubles the ring to 16.
        if (n >= capacity - 1) {
            int32_t oldCapacity = capacity;
            int32_t newCapacity = oldCapacity > 0 ? oldCapacity * 2 : 2;
            Job** grown = static_cast<Job**>(MemoryManager::Realloc(ring, sizeof(Job*) * uint64_t(newCapacity)));
            if (!grown) {
                grown = static_cast<Job**>(
                    MemoryManager::AllocChecked(sizeof(Job*) * uint64_t(newCapacity), __FILE__, __LINE__, true));
                std::memcpy(grown, ring, sizeof(Job*) * size_t(oldCapacity));
                MemoryManager::Free(ring);
            }
            ring = grown;
            capacity = newCapacity;
            // A wrapped ring: the entries before tail move to just past the old end.
            if (tail < head) {
                // Example: capacity 8, head 5, tail 4. Entries 0 to 3 are copied to 8 to 11 and
                // tail becomes 12, so the jobs run unbroken from 5 to 11.
                std::memcpy(ring + oldCapacity, ring, sizeof(Job*) * size_t(tail));
                tail += oldCapacity;
            }
        }
        ring[tail] = job;
        tail = (tail + 1) % capacity;
        n = count.fetch_add(1) + 1;
        if (n > highWater) highWater = n;

        // A thread that has stopped, or is past its last look at the queue, is waited for and replaced.
        int32_t s = state.load();
        if (s == kJobWorker_Stopped || s == kJobWorker_Stopping) ReapThread();

        s = state.load();
        if (s == kJobWorker_Idle) {
            wakeTarget = ThreadRef();
        } else if (s == kJobWorker_NoThread && threaded) {
            // A failed Start leaves its thread object set while the state stays NoThread, so the
            // next AddJob comes through here and clears it before trying again.
            if (std::shared_ptr<Thread> old = ThreadRef()) {
                g_DebugConsole.Output("Job worker thread %d being restarted incorrectly\n", index);
                old->RequestStop();
                old->Join();
                SetThread(nullptr);
            }
            auto t = std::make_shared<Thread>();
            SetThread(t);
            // The job is already counted and RunOneJob needs the lock held here, so the new thread
            // cannot move past Busy before this store.
            if (t->Start(ThreadLoop, this)) state.store(kJobWorker_Busy);
        }
    }
    if (wakeTarget) wakeTarget->Wake();
    if (wakeHolder) wakeHolder->WakeLock_Leave();
    return id;
}

// A stop request is looked at only between passes, so a job that has begun runs to its end first.
uint32_t JobWorker::ThreadLoop(void* p) {
    Thread* self = static_cast<Thread*>(p);
    JobWorker* worker = static_cast<JobWorker*>(self->argument);
    while (!self->StopRequested()) worker->Update(self);
    worker->state.store(kJobWorker_Stopped);
    return 0;
}

void JobWorker::Update(Thread* self) {
    if (count.load() > 0) {
        state.store(kJobWorker_Busy);
        // Nothing signals a worker when a token disappears, so blocked jobs are polled; the short
        // sleep keeps the thread from spinning. The main-thread queue has no self and returns at
        // once.
        if (!RunOneJob() && self) OS_SleepRelative100ns(kBlockedRetry100ns);
        return;
    }
    if (self) self->WakeLock_Enter();
    bool empty;
    {
        std::unique_lock<std::recursive_mutex> guard(lock);
        empty = count.load() == 0;
        if (empty) {
            int64_t now = Timing_Microseconds();
            // The first empty pass only notes the time; later ones measure from it. Running a job
            // sets Busy again, which restarts the measurement.
            if (state.load() != kJobWorker_Idle) {
                idleSince = now;
                state.store(kJobWorker_Idle);
            } else if (self && now - idleSince >= kJobWorkerIdleLimitMicroseconds) {
                // Set under the lock, so an AddJob that takes the lock afterwards sees that this
                // thread will not look at the queue again and replaces it.
                state.store(kJobWorker_Stopping);
                self->RequestStop();
                guard.unlock();
                self->WakeLock_Leave();
                return;
            }
        }
    }
    // Sleep only when the queue was seen empty under the lock: a job queued before that holds the wake
    // lock until it is in the ring, so its wake cannot be missed.
    if (self && empty && state.load() == kJobWorker_Idle) self->WaitForWake(kIdleWaitMilliseconds);
    if (self) self->WakeLock_Leave();
}

bool JobWorker::RunOneJob() {
    if (count.load() == 0) return true;
    Job* job = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        int32_t n = count.load();
        int32_t found = -1;
        // Oldest first from head. The manager's lock is taken inside the worker's lock here, so
        // code holding the manager's lock must not take a worker's lock.
        for (int32_t k = 0, i = head; k < n; ++k, i = (i + 1) % capacity) {
            Job* candidate = ring[i];
            bool runnable = true;
            for (int32_t d = 0; d < candidate->dependencyCount && runnable; ++d)
                if (manager->TaskTokenExists(candidate->dependencies[d])) runnable = false;
            if (runnable) {
                found = i;
                break;
            }
        }
        if (found < 0) return false;
        job = ring[found];
        // The head job fills the hole, so only head has to advance. With A, B, C, D queued and C
        // chosen, the order becomes B, A, D: jobs behind a blocked one do not keep strict queue
        // order.
        if (found != head) ring[found] = ring[head];
        ring[head] = nullptr;
        head = (head + 1) % capacity;
        count.fetch_sub(1);
    }
    runningJobId.store(job->id);
    // Runs outside the lock, so other threads can queue jobs here meanwhile. The token is released
    // only after the function returns; earlier, dependent jobs could start before this work is
    // done.
    job->function(job->argument);
    if (job->token >= 0) manager->ReleaseTaskToken(job->token);
    runningJobId.store(kJobIdNone);
    FreeJob(job);
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// JobManager

JobManager::JobManager(int32_t logicalProcessors) {
    workerCount = logicalProcessors - 2;
    if (workerCount < 1) workerCount = 1;
    workers = new JobWorker*[size_t(workerCount)];
    for (int32_t i = 0; i < workerCount; ++i) workers[i] = new JobWorker(this, true, i);
    mainThreadQueue = new JobWorker(this, false, -1);
    tokenMap.Alloc();
}

JobManager::~JobManager() {
    for (int32_t i = 0; i < workerCount; ++i) {
        if (std::shared_ptr<Thread> t = workers[i]->ThreadRef()) {
            t->RequestStop();
            t->Join();
        }
        delete workers[i];
    }
    delete[] workers;
    delete mainThreadQueue;
}

void JobManager::Init() {
    if (!g_JobManager) g_JobManager = new JobManager(OS_GetLogicalProcessorCount());
}

int64_t JobManager::Submit(JobFunction function, void* argument, int32_t token, const uint32_t* dependencies,
                           int32_t dependencyCount, bool mainThread) {
    if (workerCount == 0 || mainThread)
        return mainThreadQueue->AddJob(function, argument, token, dependencies, dependencyCount);
    // Up to 8 workers are looked at in turn; with more, 8 random picks are made, which may repeat.
    // Counts and states are read without the lock and are only hints, since AddJob checks the
    // state again under it. On equal counts the earlier pick stays.
    int32_t probes = workerCount < kMaxProbes ? workerCount : kMaxProbes;
    JobWorker* best = nullptr;
    int32_t bestCount = 0;
    for (int32_t k = 0; k < probes; ++k) {
        JobWorker* w = workerCount > kMaxProbes ? workers[std::rand() % workerCount] : workers[k];
        int32_t n = w->count.load();
        if (n == 0 && w->state.load() == kJobWorker_Idle)
            return w->AddJob(function, argument, token, dependencies, dependencyCount);
        if (!best || n < bestCount) {
            best = w;
            bestCount = n;
        }
    }
    return best->AddJob(function, argument, token, dependencies, dependencyCount);
}

int64_t JobManager::RunMainThreadJobs(int64_t budget) {
    int64_t deadline = Timing_Microseconds() + budget;
    if (mainThreadQueue->count.load() > 0) {
        // The deadline is checked after each pass, so one job is tried even with a budget of 0,
        // and a long job can overrun it. If all queued jobs are blocked, the loop polls until the
        // deadline.
        do {
            mainThreadQueue->Update(nullptr);
        } while (mainThreadQueue->count.load() > 0 && Timing_Microseconds() < deadline);
    }
    // One worker per call is looked at; a stopped thread is waited for and released.
    JobWorker* w = workers[reapCursor++ % uint32_t(workerCount)];
    if (w->state.load() == kJobWorker_Stopped) {
        std::shared_ptr<Thread> t = w->ThreadRef();
        // Taken before the worker's lock to keep the lock order.
        if (t) t->WakeLock_Enter();
        {
            std::lock_guard<std::recursive_mutex> guard(w->lock);
            // Checked again under the lock, because an AddJob may have replaced the thread since
            // the first look.
            if (w->state.load() == kJobWorker_Stopped) w->ReapThread();
        }
        if (t) t->WakeLock_Leave();
    }
    int64_t left = deadline - Timing_Microseconds();
    return left > 0 ? left : 0;
}

int32_t JobManager::CreateTaskToken() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    int32_t token = nextTaskToken.load();
    // Added as unsigned to avoid signed overflow: after 2147483647 the result is negative and
    // numbering restarts at 0, so a token is never mistaken for -1, no token.
    int32_t next = int32_t(uint32_t(token) + 1u);
    nextTaskToken.store(next < 0 ? 0 : next);
    tokenMap.Insert(uint32_t(token), 1);
    return token;
}

bool JobManager::AcquireTaskToken(int32_t token) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        // The entry pointer is valid only under the lock, since an insert or removal can move
        // entries.
        if (auto* e = tokenMap.FindEntry(uint32_t(token))) {
            e->value += 1;
            return true;
        }
    }
    Core_RaiseError("JobManager::AcquireTaskToken() - token %d doesn't exist\n", token);
    return false;
}

void JobManager::ReleaseTaskToken(int32_t token) {
    bool found = false;
    int32_t count = 0;
    {
        std::lock_guard<std::recursive_mutex> guard(lock);
        if (auto* e = tokenMap.FindEntry(uint32_t(token))) {
            found = true;
            count = e->value;
            // Removing the entry, not lowering the count, is what lets dependent jobs start.
            if (count == 1) {
                tokenMap.Remove(uint32_t(token));
                return;
            }
            if (count > 1) {
                e->value = count - 1;
                return;
            }
        }
    }
    // Reported outside the lock: the error routine may throw.
    if (found)
        Core_RaiseError("JobManager::ReleaseTaskToken() - token %d has invalid refcount %d - have you missed an acquire?\n",
                    token, count - 1);
    else
        Core_RaiseError("JobManager::ReleaseTaskToken() - token %d doesn't exist\n", token);
}

// The count plays no part: a token that was never created reads the same as a finished one, so a
// dependency on it does not block.
bool JobManager::TaskTokenExists(uint32_t token) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return tokenMap.FindEntry(token) != nullptr;
}
