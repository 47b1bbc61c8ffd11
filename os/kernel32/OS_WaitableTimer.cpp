/*
 * Wraps a one-shot timerfd in an object that remembers whether it fired and whether its routine is
 * still owed. Setting it arms the descriptor; once that is readable, OS_WaitableTimer_Fired turns
 * the expiry into the signalled flag and may run the routine. OS_WaitableTimer_IsSignalled looks
 * at the flag alone, so an expiry shows there only after the Fired step.
 */
#include "os/kernel32/OS_WaitableTimer.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

struct OS_WaitableTimer {
    int fd;
    bool manualReset;
    bool signalled;
    void (*routine)(void*);
    void* argument;
    bool routinePending;
};

OS_WaitableTimer* OS_WaitableTimer_Create(bool manualReset) {
    int fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd < 0) return nullptr;
    return new OS_WaitableTimer{fd, manualReset, false, nullptr, nullptr, false};
}

int OS_WaitableTimer_Set(OS_WaitableTimer* timer, int64_t dueTime100ns, void (*routine)(void*), void* argument) {
    if (!timer || dueTime100ns > 0) return EINVAL;
    // -333333 units become 33333300 ns.
    int64_t ns = -dueTime100ns * 100;
    if (ns <= 0) ns = 1;  // a zero it_value would disarm the timer instead of firing it now
    itimerspec spec{};
    spec.it_value.tv_sec = ns / 1000000000;
    spec.it_value.tv_nsec = ns % 1000000000;
    // Drop an expiry that was not seen yet, as setting a Windows timer resets its state.
    uint64_t expiries = 0;
    // The descriptor is non-blocking, so the loop stops as soon as no expiry is left.
    while (read(timer->fd, &expiries, sizeof(expiries)) > 0) {
    }
    if (timerfd_settime(timer->fd, 0, &spec, nullptr) != 0) return errno;
    timer->signalled = false;
    timer->routine = routine;
    timer->argument = argument;
    timer->routinePending = routine != nullptr;
    return 0;
}

void OS_WaitableTimer_Close(OS_WaitableTimer* timer) {
    if (!timer) return;
    close(timer->fd);
    delete timer;
}

int OS_WaitableTimer_Descriptor(const OS_WaitableTimer* timer) { return timer ? timer->fd : -1; }

bool OS_WaitableTimer_IsSignalled(OS_WaitableTimer* timer, bool consume) {
    if (!timer || !timer->signalled) return false;
    if (consume && !timer->manualReset) timer->signalled = false;
    return true;
}

bool OS_WaitableTimer_Fired(OS_WaitableTimer* timer, bool alertable) {
    if (!timer) return false;
    uint64_t expiries = 0;
    if (read(timer->fd, &expiries, sizeof(expiries)) == ssize_t(sizeof(expiries)) && expiries > 0)
        timer->signalled = true;
    if (!alertable || !timer->signalled || !timer->routinePending) return false;
    // Cleared before the call, so that a routine which sets the timer again keeps its new pending
    // mark.
    timer->routinePending = false;
    timer->routine(timer->argument);
    return true;
}
