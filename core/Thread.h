// The engine's native thread object: a system thread with a stop request, a running flag and a wake
// object through which other threads wake it while it sleeps.
//
//   Thread* t = new Thread();
//   t->Start(Entry, arg);          // Entry receives t itself (pass-self), or arg when passSelf is 0
//   ...  inside Entry: while (!t->StopRequested()) { ... }
//   t->RequestStop(); t->Join(); delete t;
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

// A recursive lock, a condition variable and the count of holds of the lock currently taken.
struct ThreadWakeObject {
    std::recursive_mutex lock;
    std::condition_variable_any condition;
    std::atomic<uint32_t> holdCount{0};
};

class Thread {
  public:
    // Takes one pointer (the thread itself or the argument), returns the exit code.
    using EntryFunction = uint32_t (*)(void* argument);

    // Not running, pass-self set, the flags lock and the wake object made.
    Thread();
    // Releases the handle without waiting (a thread still running is left to end on its own), then the
    // wake object and the flags lock. Callers that need the thread finished call RequestStop and Join.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Stores function and argument, sets running and starts the system thread.
    // False when the thread cannot be made (lastError holds the system error, running is clear).
    bool Start(EntryFunction entry, void* argument);
    // Wakes the thread when it sleeps on its wake object.
    void Wake();
    // Sets the stop request and wakes the thread.
    void RequestStop();
    // The stop request, read under the flags lock.
    bool StopRequested();
    // Waits for the system thread to end; returns at once when it was never started or already joined.
    void Join();
    bool IsRunning() const { return running.load() != 0; }

    // The wake object's lock, counted in holdCount.
    void WakeLock_Enter();
    void WakeLock_Leave();
    // Called by the thread itself with the wake lock held: gives up all but one hold, marks itself
    // waiting and sleeps on the condition variable for at most the given time, or until Wake; returns
    // at once when a stop was requested. The lock is held once on return.
    void WaitForWake(uint32_t milliseconds);

    std::thread* handle = nullptr;  // null until started
    uint32_t lastError = 0;         // system error code of a failed start
    uint8_t stopRequested = 0;      // guarded by flagsLock
    std::atomic<uint8_t> running{0};
    uint8_t passSelf = 1;
    void* argument = nullptr;
    EntryFunction entry = nullptr;
    std::mutex* flagsLock = nullptr;
    std::atomic<uint32_t> waiting{0};
    ThreadWakeObject* wake = nullptr;  // never null
    uint32_t exitCode = 0;  // the entry function's result, valid after Join

  private:
    static void ThreadProc(Thread* thread);
};
