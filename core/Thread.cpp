#include "core/Thread.h"

#include <chrono>
#include <system_error>

// The wake object is made with the thread object, so it exists before the thread runs and for anyone who
// finds the object before it is started.
Thread::Thread() {
    flagsLock = new std::mutex();
    wake = new ThreadWakeObject();
}

Thread::~Thread() {
    if (handle) {
        if (handle->joinable()) handle->detach();
        delete handle;
    }
    delete wake;
    delete flagsLock;
}

void Thread::ThreadProc(Thread* t) {
    uint32_t code = t->entry(t->passSelf ? static_cast<void*>(t) : t->argument);
    t->exitCode = code;
    t->running.store(0);
}

bool Thread::Start(EntryFunction entryFunction, void* arg) {
    entry = entryFunction;
    argument = arg;
    running.store(1);
    try {
        handle = new std::thread(ThreadProc, this);
    } catch (const std::system_error& e) {
        lastError = uint32_t(e.code().value());
        running.store(0);
        return false;
    }
    // Threads start at the normal priority; there is nothing to change.
    return true;
}

void Thread::Wake() {
    if (!wake) return;
    std::lock_guard<std::recursive_mutex> guard(wake->lock);
    if (waiting.load()) {
        wake->condition.notify_all();
        waiting.store(0);
    }
}

void Thread::RequestStop() {
    // The request is set before the wake, and WaitForWake tests it under the wake lock, so a thread
    // about to sleep never misses it.
    {
        std::lock_guard<std::mutex> guard(*flagsLock);
        stopRequested = 1;
    }
    Wake();
}

bool Thread::StopRequested() {
    std::lock_guard<std::mutex> guard(*flagsLock);
    return stopRequested != 0;
}

void Thread::Join() {
    if (handle && handle->joinable() && handle->get_id() != std::this_thread::get_id()) handle->join();
}

void Thread::WakeLock_Enter() {
    wake->lock.lock();
    wake->holdCount.fetch_add(1);
}

void Thread::WakeLock_Leave() {
    wake->holdCount.fetch_sub(1);
    wake->lock.unlock();
}

void Thread::WaitForWake(uint32_t milliseconds) {
    // The condition variable releases the lock once; every nested hold above one is given up first.
    while (wake->holdCount.load() > 1) WakeLock_Leave();
    if (StopRequested()) return;
    waiting.store(1);
    std::unique_lock<std::recursive_mutex> lock(wake->lock, std::adopt_lock);
    wake->holdCount.fetch_sub(1);
    wake->condition.wait_for(lock, std::chrono::milliseconds(milliseconds));
    wake->holdCount.fetch_add(1);
    lock.release();
    waiting.store(0);
}
