#include "os/kernel32/OS_Output.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

constexpr size_t kBufferSize = 64 * 1024;
char s_buffer[kBufferSize];
size_t s_used = 0;
// A flag rather than a mutex: the crash path tests it from a signal handler.
std::atomic<bool> s_busy{false};

void Lock() {
    while (s_busy.exchange(true, std::memory_order_acquire)) std::this_thread::yield();
}
void Unlock() { s_busy.store(false, std::memory_order_release); }

void WriteAll(const char* data, size_t length) {
    while (length > 0) {
        const ssize_t n = write(STDOUT_FILENO, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // a closed or full output loses the text, as an unbuffered write would
        data += n;
        length -= size_t(n);
    }
}

void FlushLocked() {
    WriteAll(s_buffer, s_used);
    s_used = 0;
}

bool s_buffered = false;
// Text never waits long: a thread started with the buffering writes out what has waited kMaxDelayNs, so that a
// frame that runs long (or never ends) still shows what it printed.
constexpr int64_t kMaxDelayNs = 50'000'000;
int64_t s_firstBufferedNs = 0;  // when the buffer last became non-empty
bool s_flusherStarted = false;

int64_t NowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void FlushLateText() {
    for (;;) {
        const timespec pause = {0, kMaxDelayNs};
        nanosleep(&pause, nullptr);
        Lock();
        if (s_used > 0 && NowNs() - s_firstBufferedNs >= kMaxDelayNs) FlushLocked();
        Unlock();
    }
}
// From the exit on, texts are written at once: what the last destructors print is not left in the buffer.
bool s_exiting = false;
void FlushAtExit() {
    Lock();
    s_exiting = true;
    FlushLocked();
    Unlock();
}
const bool s_flushAtExit = std::atexit(FlushAtExit) == 0;

}  // namespace

void OS_Output_Write(const char* text, size_t length) {
    (void)s_flushAtExit;
    Lock();
    if (s_used + length > kBufferSize) FlushLocked();
    if (!s_buffered || s_exiting || length > kBufferSize) {
        WriteAll(text, length);
    } else {
        if (s_used == 0) s_firstBufferedNs = NowNs();
        std::memcpy(s_buffer + s_used, text, length);
        s_used += length;
    }
    Unlock();
}

void OS_Output_PrintV(const char* format, va_list args) {
    char text[1024];
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    if (n >= 0 && size_t(n) < sizeof text) {
        OS_Output_Write(text, size_t(n));
    } else if (n >= 0) {
        std::string longer(size_t(n) + 1, '\0');
        std::vsnprintf(longer.data(), longer.size(), format, again);
        OS_Output_Write(longer.data(), size_t(n));
    }
    va_end(again);
}

void OS_Output_Print(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OS_Output_PrintV(format, args);
    va_end(args);
}

void OS_Output_ErrorV(const char* format, va_list args) {
    OS_Output_Flush();
    std::vfprintf(stderr, format, args);
    std::fflush(stderr);
}

void OS_Output_Error(const char* format, ...) {
    va_list args;
    va_start(args, format);
    OS_Output_ErrorV(format, args);
    va_end(args);
}

void OS_Output_SetBuffered(bool on) {
    Lock();
    s_buffered = on;
    if (!on) FlushLocked();
    const bool start = on && !s_flusherStarted;
    s_flusherStarted |= on;
    Unlock();
    // It sleeps for the life of the process and holds nothing that exit would destroy.
    if (start) std::thread(FlushLateText).detach();
}

void OS_Output_Flush() {
    Lock();
    FlushLocked();
    Unlock();
}

void OS_Output_FlushFromSignal() {
    if (s_busy.exchange(true, std::memory_order_acquire)) return;
    FlushLocked();
    Unlock();
}
