/*
 * Reads the monotonic clock, sleeps against that same clock, and counts the processors open to
 * this process. The functions share no state and need no particular order of calls.
 */
#include "os/kernel32/OS_Time.h"

#include <cerrno>
#include <ctime>
#include <sched.h>
#include <unistd.h>

bool OS_QueryPerformanceCounter(int64_t* count) {
    timespec ts;
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return false;
    *count = int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return true;
}

bool OS_QueryPerformanceFrequency(int64_t* frequency) {
    timespec ts;
    if (clock_getres(CLOCK_MONOTONIC, &ts) != 0) {
        *frequency = 0;
        return false;
    }
    *frequency = 1000000000;
    return true;
}

uint64_t OS_GetTickCount64() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000 + uint64_t(ts.tv_nsec) / 1000000;
}

void OS_SleepRelative100ns(int64_t hundredNanoseconds) {
    if (hundredNanoseconds <= 0) return;
    // An absolute due time keeps the total right when a signal interrupts the sleep.
    timespec due;
    clock_gettime(CLOCK_MONOTONIC, &due);
    // 15000000 units (1.5 s) from a clock at .7 s give ns = 1200000000, so one second carries
    // over: tv_sec grows by 1 + 1 and tv_nsec becomes 200000000, below the limit of one second.
    int64_t ns = due.tv_nsec + (hundredNanoseconds % 10000000) * 100;
    due.tv_sec += hundredNanoseconds / 10000000 + ns / 1000000000;
    due.tv_nsec = ns % 1000000000;
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr) == EINTR) {
    }
}

int64_t OS_TimeSeconds() { return int64_t(std::time(nullptr)); }

int32_t OS_GetLogicalProcessorCount() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    // Reached when the affinity mask cannot be read, as on machines with more processors than
    // cpu_set_t holds.
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int32_t(n) : 1;
}
