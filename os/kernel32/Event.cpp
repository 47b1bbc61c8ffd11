/*
 * Builds events from a flag under a mutex and a condition variable: setting raises the flag and
 * wakes the waiters, and a successful wait consumes it unless the event is manual-reset.
 */
#include "os/kernel32/Event.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

struct OS_Event {
    std::mutex lock;
    std::condition_variable signal;
    bool set = false;
    bool manualReset = false;
};

HANDLE CreateEventExW(const void*, const char16_t*, uint32_t flags, uint32_t) {
    auto* e = new OS_Event();
    e->manualReset = (flags & CREATE_EVENT_MANUAL_RESET) != 0;
    e->set = (flags & CREATE_EVENT_INITIAL_SET) != 0;
    return e;
}

bool SetEvent(HANDLE e) {
    if (e == nullptr) return false;
    {
        std::lock_guard<std::mutex> hold(e->lock);
        e->set = true;
    }
    // Wakes every waiter, but on an auto-reset event the first to retake the lock clears the flag
    // and the others keep waiting.
    e->signal.notify_all();
    return true;
}

bool ResetEvent(HANDLE e) {
    if (e == nullptr) return false;
    std::lock_guard<std::mutex> hold(e->lock);
    e->set = false;
    return true;
}

uint32_t WaitForSingleObject(HANDLE e, uint32_t milliseconds) {
    if (e == nullptr) return WAIT_TIMEOUT;
    std::unique_lock<std::mutex> hold(e->lock);
    auto ready = [e] { return e->set; };
    // The flag is tested before sleeping, so an earlier set is not missed and 0 milliseconds
    // merely polls.
    if (milliseconds == INFINITE)
        e->signal.wait(hold, ready);
    else if (!e->signal.wait_for(hold, std::chrono::milliseconds(milliseconds), ready))
        return WAIT_TIMEOUT;
    if (!e->manualReset) e->set = false;
    return WAIT_OBJECT_0;
}

bool CloseHandle(HANDLE e) {
    delete e;
    return e != nullptr;
}
