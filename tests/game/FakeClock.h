#pragma once
// A clock that tests drive instead of the machine's: every reading costs a fixed time, every timer wait
// advances it by the time asked plus a fixed oversleep, and the waits are recorded. Installed for the life of
// the object (one at a time, installed on the main thread; its waits are recorded for the main thread only).
#include <atomic>
#include <cstdint>
#include <vector>

#include "core/Timing.h"

class FakeClock {
public:
    explicit FakeClock(int64_t start = 1000000, int64_t readCost = 0, int64_t oversleep = 0)
        : now_(start), readCost_(readCost), oversleep_(oversleep) {
        saved_ = g_TimingHooks;
        current_ = this;
        g_TimingHooks.microseconds = [] { return current_->Read(); };
        g_TimingHooks.waitMicroseconds = [](int64_t t) { current_->Wait(t); };
    }
    ~FakeClock() {
        g_TimingHooks = saved_;
        current_ = nullptr;
    }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    int64_t Now() const { return now_.load(); }
    void Advance(int64_t microseconds) { now_ += microseconds; }
    // The timer waits asked for so far (microseconds each).
    std::vector<int64_t> waits;

private:
    int64_t Read() { return now_.fetch_add(readCost_); }
    void Wait(int64_t t) {
        waits.push_back(t);
        now_ += t + oversleep_;
    }

    std::atomic<int64_t> now_;  // other threads may read it too
    int64_t readCost_, oversleep_;
    TimingHooks saved_;
    static inline FakeClock* current_ = nullptr;
};
