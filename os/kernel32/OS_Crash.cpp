#include "os/kernel32/OS_Crash.h"

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "os/kernel32/OS_Output.h"

namespace {

std::atomic<OS_CrashHandler> g_handler{nullptr};
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// The alternate stack: large enough for the report and the backtrace.
constexpr size_t kAltStackSize = 256 * 1024;
alignas(16) char g_altStack[kAltStackSize];

const char* SignalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

volatile sig_atomic_t g_inHandler = 0;

// The lowest address the installing thread's stack may use (0: unknown). A fault from below it up to the reach
// is taken for that stack's overflow: the kernel keeps an unmapped gap of 1 MiB under a stack, and a large frame
// may step a little past it. The slack above covers the rounding of the bound to pages.
uintptr_t g_stackLow = 0;
constexpr uintptr_t kStackOverflowReach = 2u << 20;
constexpr uintptr_t kStackOverflowSlack = 64u << 10;

void NoteStack() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &low, &size) == 0) g_stackLow = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attr);
}

bool IsStackOverflow(int sig, const void* address) {
    if ((sig != SIGSEGV && sig != SIGBUS) || g_stackLow == 0) return false;
    const uintptr_t a = reinterpret_cast<uintptr_t>(address);
    return a < g_stackLow + kStackOverflowSlack && a + kStackOverflowReach >= g_stackLow;
}

void OnSignal(int sig, siginfo_t* info, void*) {
    // A fault while the report is being written (a damaged frame chain, say) still ends with status 1.
    if (g_inHandler) _exit(1);
    g_inHandler = 1;
    OS_Output_FlushFromSignal();
    const void* address = info ? info->si_addr : nullptr;
    OS_CrashInfo crash{sig, info ? info->si_code : 0, address, SignalName(sig), IsStackOverflow(sig, address)};
    OS_CrashHandler handler = g_handler.load();
    if (handler) handler(crash);
    // A handler that returned: the signal's default action ends the process.
    signal(sig, SIG_DFL);
    raise(sig);
}

}  // namespace

bool OS_Crash_Install(OS_CrashHandler handler) {
    g_handler.store(handler);
    NoteStack();
    // The first call of backtrace loads its unwinder; doing it here keeps the signal path free of loading.
    void* frames[4];
    (void)backtrace(frames, 4);

    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, nullptr) != 0) return false;
    struct sigaction sa{};
    sa.sa_sigaction = OnSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    bool ok = true;
    for (int sig : kSignals) ok = sigaction(sig, &sa, nullptr) == 0 && ok;
    return ok;
}

void OS_Crash_MakeUuid(char out[37]) {
    unsigned char b[16];
    size_t got = 0;
    while (got < sizeof b) {
        ssize_t n = getrandom(b + got, sizeof b - got, GRND_NONBLOCK);
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    if (got < sizeof b) {
        // No entropy available: mix the clock and the process id instead (still unique per crash).
        struct timespec ts{};
        clock_gettime(CLOCK_REALTIME, &ts);
        uint64_t x = static_cast<uint64_t>(ts.tv_sec) * 1000000007ull ^ static_cast<uint64_t>(ts.tv_nsec) ^
                     (static_cast<uint64_t>(getpid()) << 40);
        for (size_t i = got; i < sizeof b; ++i) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            b[i] = static_cast<unsigned char>(x);
        }
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    static const char kHex[] = "0123456789abcdef";
    size_t o = 0;
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) out[o++] = '-';
        out[o++] = kHex[b[i] >> 4];
        out[o++] = kHex[b[i] & 15];
    }
    out[o] = '\0';
}

int OS_Crash_CreateFile(const char* path, int* error) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (error) *error = fd < 0 ? errno : 0;
    return fd;
}

void OS_Crash_MakeDirectory(const char* path) {
    // In a buffer of its own (no allocation in a fault handler): each '/' after the first byte ends a level.
    char level[4096];
    size_t n = 0;
    for (; path[n] != '\0' && n + 1 < sizeof level; ++n) {
        if (path[n] == '/' && n > 0) {
            level[n] = '\0';
            (void)mkdir(level, 0700);
        }
        level[n] = path[n];
    }
    level[n] = '\0';
    if (n > 0) (void)mkdir(level, 0700);
}

void OS_Crash_Close(int fd) {
    if (fd >= 0) close(fd);
}

void OS_Crash_WriteN(int fd, const char* data, size_t n) {
    // What the player had buffered for standard output comes first.
    if (fd == STDOUT_FILENO || fd == STDERR_FILENO) OS_Output_FlushFromSignal();
    while (n > 0) {
        ssize_t w = write(fd, data, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += w;
        n -= static_cast<size_t>(w);
    }
}

void OS_Crash_Write(int fd, const char* text) {
    if (text) OS_Crash_WriteN(fd, text, strlen(text));
}

void OS_Crash_WriteDecimal(int fd, int64_t value) {
    char buf[24];
    int i = sizeof buf;
    uint64_t v = value < 0 ? 0ull - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    do {
        buf[--i] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    if (value < 0) buf[--i] = '-';
    OS_Crash_WriteN(fd, buf + i, sizeof buf - static_cast<size_t>(i));
}

void OS_Crash_WriteHex(int fd, uint64_t value, int digits) {
    static const char kHex[] = "0123456789abcdef";
    char buf[16];
    int n = 0;
    do {
        buf[15 - n++] = kHex[value & 15];
        value >>= 4;
    } while (value && n < 16);
    while (n < digits && n < 16) buf[15 - n++] = '0';
    OS_Crash_WriteN(fd, buf + 16 - n, static_cast<size_t>(n));
}

void OS_Crash_WriteBacktrace(int fd) {
    void* frames[64];
    int n = backtrace(frames, 64);
    backtrace_symbols_fd(frames, n, fd);
}

void OS_Crash_Exit(int status) {
    OS_Output_FlushFromSignal();
    _exit(status);
}
