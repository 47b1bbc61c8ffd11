#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/Thread.h"
#include "tests/core/WaitFor.h"

namespace {

struct Probe {
    std::atomic<void*> received{nullptr};
    std::atomic<bool> woke{false};
};

uint32_t RecordArgument(void* p) {
    static_cast<Probe*>(static_cast<Thread*>(p)->argument)->received = p;
    return 7;
}

uint32_t RecordPlainArgument(void* p) {
    static_cast<Probe*>(p)->received = p;
    return 9;
}

// Sleeps on its wake object until woken or asked to stop; uses the wake object as its very first act.
uint32_t SleepUntilWoken(void* p) {
    Thread* self = static_cast<Thread*>(p);
    Probe* probe = static_cast<Probe*>(self->argument);
    while (!self->StopRequested()) {
        self->WakeLock_Enter();
        self->WaitForWake(10000);
        self->WakeLock_Leave();
        probe->woke = true;
    }
    return 0;
}

}  // namespace

TEST(Thread, EntryReceivesItselfOrTheArgument) {
    Probe probe;
    Thread passSelf;
    ASSERT_TRUE(passSelf.Start(RecordArgument, &probe));
    passSelf.Join();
    EXPECT_EQ(probe.received.load(), static_cast<void*>(&passSelf));
    EXPECT_EQ(passSelf.exitCode, 7u);
    EXPECT_FALSE(passSelf.IsRunning());

    Probe plain;
    Thread withArgument;
    withArgument.passSelf = 0;
    ASSERT_TRUE(withArgument.Start(RecordPlainArgument, &plain));
    withArgument.Join();
    EXPECT_EQ(plain.received.load(), static_cast<void*>(&plain));
    EXPECT_EQ(withArgument.exitCode, 9u);
}

TEST(Thread, WakeObjectUsableFromTheFirstInstructionAndStopIsPrompt) {
    // A thread that sleeps on its wake object at once, then is asked to stop: it must end well before its
    // 10-second wait runs out, however the request and its sleep interleave.
    for (int round = 0; round < 50; ++round) {
        Probe probe;
        Thread t;
        ASSERT_TRUE(t.Start(SleepUntilWoken, &probe));
        if (round % 2) std::this_thread::sleep_for(std::chrono::microseconds(200));
        auto begin = std::chrono::steady_clock::now();
        t.RequestStop();
        t.Join();
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2)) << "round " << round;
    }
}

TEST(Thread, WakeEndsTheWait) {
    Probe probe;
    Thread t;
    ASSERT_TRUE(t.Start(SleepUntilWoken, &probe));
    ASSERT_TRUE(WaitFor([&] { return t.waiting.load() == 1; }, 2000));
    t.Wake();
    EXPECT_TRUE(WaitFor([&] { return probe.woke.load(); }, 2000));
    t.RequestStop();
    t.Join();
}

TEST(Thread, NestedHoldsAreGivenUpBeforeSleeping) {
    // The wake lock taken three times by the sleeper: another thread must still get it while it waits.
    struct Nested {
        static uint32_t Run(void* p) {
            Thread* self = static_cast<Thread*>(p);
            self->WakeLock_Enter();
            self->WakeLock_Enter();
            self->WakeLock_Enter();
            self->WaitForWake(10000);
            self->WakeLock_Leave();
            return self->wake->holdCount.load();
        }
    };
    Thread t;
    ASSERT_TRUE(t.Start(Nested::Run, nullptr));
    ASSERT_TRUE(WaitFor([&] { return t.waiting.load() == 1; }, 2000));
    t.WakeLock_Enter();  // would block for 10 s if the sleeper kept its nested holds
    t.WakeLock_Leave();
    t.Wake();
    t.Join();
    EXPECT_EQ(t.exitCode, 0u);
}
