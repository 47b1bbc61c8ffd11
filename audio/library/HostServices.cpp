/*
 * Routes memory, files, logging, mutexes and threads through replaceable tables of callbacks, and
 * keeps the clocks and the device change flag. Each setter installs either the host's functions or
 * the defaults, and the helpers and holder classes call whatever is installed at that moment.
 * Install the tables before anything is created through them: a block, mutex or thread is later
 * released through the current table, which must understand its handle. The mix clock builds on
 * the steady clock, whose source can be swapped.
 */
#include "audio/library/HostServices.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "audio/library/Audio_Main.h"
#include "os/kernel32/OS_Output.h"
#include "os/kernel32/OS_Time.h"

ZQAL_AllocatorCallbacks g_HostAllocator{};
ZQAL_FilesystemCallbacks g_HostFilesystem{};
ZQAL_LoggingCallbacks g_HostLogging{};
ZQAL_MutexCallbacks g_HostMutex{};
ZQAL_ThreadCallbacks g_HostThread{};

// ---- setters

ZQAL_Result ZQAL_SetAllocator(const ZQAL_AllocatorCallbacks* c) {
    // Null selects the defaults. Otherwise the host's table is taken whole or not at all: with one
    // function absent the call fails and the earlier table stays in force. The other setters
    // follow the same rule.
    if (c == nullptr) {
        g_HostAllocator = {DefaultAlloc, DefaultAllocAligned, std::free};
        return ZQAL_OK;
    }
    if (!c->alloc || !c->allocAligned || !c->free)
        return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "Required allocator function was not supplied\n");
    g_HostAllocator = *c;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_SetFilesystem(const ZQAL_FilesystemCallbacks* c) {
    if (c == nullptr) {
        g_HostFilesystem = {DefaultFileOpen, DefaultFileClose, DefaultFileRead, DefaultFileSeek, DefaultFileTell};
        return ZQAL_OK;
    }
    if (!c->open || !c->close || !c->read || !c->seek || !c->tell)
        return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "Required filesystem function was not supplied\n");
    g_HostFilesystem = *c;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_SetLogging(const ZQAL_LoggingCallbacks* c) {
    if (c == nullptr) {
        g_HostLogging = {DefaultLog};
        return ZQAL_OK;
    }
    if (!c->log) return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "Required logging function was not supplied\n");
    g_HostLogging = *c;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_SetMutex(const ZQAL_MutexCallbacks* c) {
    if (c == nullptr) {
        g_HostMutex = {DefaultMutexCreate, DefaultMutexDestroy, DefaultMutexLock, DefaultMutexUnlock};
        return ZQAL_OK;
    }
    if (!c->create || !c->destroy || !c->lock || !c->unlock)
        return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "Required mutex function was not supplied\n");
    g_HostMutex = *c;
    return ZQAL_OK;
}

ZQAL_Result ZQAL_SetThread(const ZQAL_ThreadCallbacks* c) {
    if (c == nullptr) {
        g_HostThread = {DefaultThreadCreate, DefaultThreadJoin, DefaultSleep, DefaultThreadStopRequested};
        return ZQAL_OK;
    }
    if (!c->create || !c->join || !c->sleep || !c->stopRequested)
        return ZQAL_SetLastError(ZQAL_INVALID_PARAMETER, "Required thread function was not supplied\n");
    g_HostThread = *c;
    return ZQAL_OK;
}

// ---- helpers over the slots

void* Host_Alloc(size_t size) { return g_HostAllocator.alloc ? g_HostAllocator.alloc(size) : nullptr; }

void Host_Free(void* pointer) {
    // Null is filtered out here, so a host's free function is not called with it.
    if (pointer != nullptr && g_HostAllocator.free) g_HostAllocator.free(pointer);
}

void Host_Log(int32_t level, const char* format, ...) {
    if (!g_HostLogging.log) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The text is already formatted, so it goes through "%s"; otherwise a percent sign in it would
    // be read as a format again. Text beyond 1023 characters is cut off.
    g_HostLogging.log(level, "%s", text);
}

// ---- defaults

void* DefaultAlloc(size_t size) { return std::calloc(1, size == 0 ? 1 : size); }
void* DefaultAllocAligned(size_t, size_t size) { return std::calloc(1, size == 0 ? 1 : size); }

int32_t DefaultFileOpen(const char* path, void* user, ZQAL_FileOpenSuccess onSuccess, ZQAL_FileOpenFailure onFailure) {
    // A null path counts as a failed open. Either way the caller receives what its own callback
    // returned.
    std::FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (f == nullptr) return onFailure(user);
    return onSuccess(f, user);
}
int32_t DefaultFileClose(void* file) { return std::fclose(static_cast<std::FILE*>(file)); }
size_t DefaultFileRead(void* buffer, size_t elementSize, size_t count, void* file) {
    // The result counts whole elements, not bytes: with 10 bytes left and an element size of 4 it
    // is 2.
    return std::fread(buffer, elementSize, count, static_cast<std::FILE*>(file));
}
int32_t DefaultFileSeek(void* file, int64_t offset, int32_t origin) {
    return std::fseek(static_cast<std::FILE*>(file), long(offset), origin);
}
int64_t DefaultFileTell(void* file) { return std::ftell(static_cast<std::FILE*>(file)); }

void DefaultLog(int32_t, const char* format, ...) {
    va_list args;
    va_start(args, format);
    OS_Output_PrintV(format, args);
    va_end(args);
}

// Recursive, so a thread that holds the lock may take it again, and must unlock it as many times
// as it locked it.
void* DefaultMutexCreate() { return new std::recursive_mutex(); }
void DefaultMutexDestroy(void* handle) { delete static_cast<std::recursive_mutex*>(handle); }
void DefaultMutexLock(void* handle) { static_cast<std::recursive_mutex*>(handle)->lock(); }
void DefaultMutexUnlock(void* handle) { static_cast<std::recursive_mutex*>(handle)->unlock(); }

namespace {

struct DefaultThreadObject {
    std::thread thread;
    uint32_t id = 0;
    std::atomic<uint8_t> stop{0};
};

// Carries the function and argument to the new thread, which takes ownership and deletes it.
struct DefaultThreadStart {
    void* argument;
    ZQAL_ThreadFunction function;
};

uint32_t DefaultThreadEntry(DefaultThreadStart* start) {
    // Copied and freed before the call, since the function may run for as long as the thread
    // lives.
    DefaultThreadStart s = *start;
    delete start;
    s.function(s.argument);
    return 0;
}

std::atomic<uint32_t> s_threadIds{0};

}  // namespace

void DefaultThreadCreate(void** outHandle, ZQAL_ThreadFunction function, void* argument) {
    auto* object = new DefaultThreadObject();
    auto* start = new DefaultThreadStart{argument, function};
    try {
        object->thread = std::thread(DefaultThreadEntry, start);
    } catch (...) {
        // No thread took over the start record, so both objects are freed here. The caller gets an
        // exception and its handle is left unwritten.
        delete start;
        delete object;
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    }
    object->id = ++s_threadIds;
    *outHandle = object;
}

// Asks the thread to stop, waits for it and frees the object, so the handle is dead afterwards.
// The thread must poll for the stop, or the wait does not end until its function returns by
// itself. A thread that joins itself gets an exception, and the object is kept.
void DefaultThreadJoin(void* handle) {
    auto* object = static_cast<DefaultThreadObject*>(handle);
    if (object == nullptr) return;
    if (object->thread.joinable()) {
        object->stop.exchange(1);
        if (object->thread.get_id() == std::this_thread::get_id())
            throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
        object->thread.join();
        object->id = 0;
    }
    delete object;
}

void DefaultSleep(int32_t milliseconds) {
    if (milliseconds <= 0) return;
    std::this_thread::sleep_until(std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds));
}

bool DefaultThreadStopRequested(void* handle) {
    return static_cast<DefaultThreadObject*>(handle)->stop.load() != 0;
}

// ---- holders

HostMutex::HostMutex() : m_handle(g_HostMutex.create ? g_HostMutex.create() : nullptr) {}
HostMutex::~HostMutex() {
    if (m_handle && g_HostMutex.destroy) g_HostMutex.destroy(m_handle);
}
// A mutex made while no create function was installed has no handle, and locking it does nothing.
void HostMutex::Lock() {
    if (m_handle) g_HostMutex.lock(m_handle);
}
void HostMutex::Unlock() {
    if (m_handle) g_HostMutex.unlock(m_handle);
}

HostThread::HostThread(ZQAL_ThreadFunction function, void* argument) {
    void* handle = nullptr;
    if (g_HostThread.create) g_HostThread.create(&handle, function, argument);
    m_handle.store(handle);
}

void HostThread::Swap(HostThread& other) {
    // The exchange is several separate steps, not one atomic one, so two threads must not swap the
    // same holder at once.
    if (&other == this) return;
    void* h = m_handle.load();
    m_handle.store(other.m_handle.load());
    other.m_handle.store(h);
}

void HostThread::Join() {
    void* h = m_handle.load();
    if (h == nullptr) return;
    g_HostThread.join(h);
    // Cleared only after the join. The running thread reads its stop request through this handle,
    // and with null it would see none and the join could wait forever. Once cleared, a second Join
    // does nothing.
    m_handle.store(nullptr);
}

bool HostThread::StopRequested() const {
    void* h = m_handle.load();
    return h != nullptr && g_HostThread.stopRequested(h);
}

void HostThread::Sleep(int32_t milliseconds) {
    if (g_HostThread.sleep) g_HostThread.sleep(milliseconds);
}

// ---- steady clock

namespace {

// Null means the system's performance counter; SteadyClock_SetSource can put another clock in its
// place.
std::atomic<int64_t (*)()> s_clockSource{nullptr};

// The performance counter in nanoseconds: counter x 100 at exactly 10 MHz, else whole seconds x 10^9 plus the
// remainder scaled.
int64_t SystemNowNs() {
    int64_t count = 0, frequency = 0;
    if (!OS_QueryPerformanceCounter(&count) || !OS_QueryPerformanceFrequency(&frequency) || frequency <= 0) return 0;
    if (frequency == 10000000) return count * 100;
    // Splitting off whole seconds keeps the products within 64 bits, where count times 10^9 would
    // overflow after about 9.2 x 10^9 counts. At 3 MHz a count of 4500000 gives 1 s plus 1500000 x
    // 10^9 / 3000000, so 1500000000 ns.
    return count / frequency * 1000000000 + count % frequency * 1000000000 / frequency;
}

}  // namespace

int64_t SteadyClock_NowNs() {
    int64_t (*source)() = s_clockSource.load(std::memory_order_acquire);
    return source ? source() : SystemNowNs();
}

void SteadyClock_SetSource(int64_t (*now)()) { s_clockSource.store(now, std::memory_order_release); }

// ---- device change flag

namespace {
// Zero while a signal waits to be consumed. Several signals before a consume merge into one.
std::atomic<uint32_t> s_deviceCurrent{1};
// Drops to 0 at the first signal and stays there until DeviceChange_Reset; consuming a signal does
// not raise it.
std::atomic<uint8_t> s_noChangeSeen{1};
}  // namespace

uint32_t DeviceChange_Signal() {
    // The result is 1 for the first signal since the last consume and 0 when one was already
    // waiting.
    const uint32_t previous = s_deviceCurrent.exchange(0);
    s_noChangeSeen.store(0, std::memory_order_relaxed);
    return previous;
}

// Reading and rearming are one atomic step, so just one caller gets true for a signal.
bool DeviceChange_Consume() { return s_deviceCurrent.exchange(1) == 0; }
uint8_t DeviceChange_IsPending() { return s_noChangeSeen.load(std::memory_order_relaxed); }

void DeviceChange_Reset() {
    s_deviceCurrent.store(1);
    s_noChangeSeen.store(1);
}

// ---- mix clock

namespace {
std::atomic<int64_t> s_mixOrigin{0};
double s_mixRemainder = 0.0;  // only the mixing thread of the one open device touches it
}  // namespace

void MixClock_Start(int64_t baseTimeNs, uint32_t frames, uint32_t frequency) {
    // Integer division: 100000 frames at 48000 Hz put the origin 2 s after the base time, and
    // fewer than 48000 leave it at the base time.
    const int64_t wholeSeconds = frequency ? int64_t(frames / frequency) : 0;
    s_mixOrigin.store(baseTimeNs + wholeSeconds * 1000000000, std::memory_order_relaxed);
}

uint32_t MixClock_WaitFrames(uint32_t frames, uint32_t frequency) {
    if (frequency == 0) return 0;  // no clock to wait on
    for (;;) {
        // Time is measured from the origin on each call, and waiting does not move that origin;
        // MixClock_Start does.
        const int64_t elapsed = SteadyClock_NowNs() - s_mixOrigin.load(std::memory_order_relaxed);
        const double due = double(elapsed) / 1e9 * double(frequency) + s_mixRemainder;
        const double whole = due > 0 ? double(int64_t(due)) : 0.0;
        if (whole >= double(frames)) {
            // Returns the frames due beyond those asked for and carries the fraction to the next
            // call. Asked for 256 frames 10.01 ms after the origin at 48000 Hz, with no remainder,
            // 480.48 are due: it returns 224 and keeps 0.48.
            s_mixRemainder = due - whole;
            return uint32_t(whole - double(frames));
        }
        HostThread::Sleep(1);
    }
}

void MixClock_Reset() {
    s_mixOrigin.store(0);
    // The remainder is not atomic, so reset only while no mixing thread is waiting on the clock.
    s_mixRemainder = 0.0;
}
