// The audio library's host services: the five callback tables that the host installs before the library starts
// (allocation, files, logging, mutexes, threads), their standard-library defaults, the mutex and thread holders the
// rest of the library uses, the steady clock, the output-device change flag and the mix clock.
//
//   ZQAL_SetAllocator(nullptr); ... ZQAL_SetThread(nullptr);     // defaults, or the host's own tables
//   HostMutex m;  { HostMutexLock hold(m); ... }
//   HostThread t(Entry, arg);  while (!t.StopRequested()) ...;  t.Join();
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

using ZQAL_Result = uint32_t;

using ZQAL_FileOpenSuccess = int32_t (*)(void* file, void* user);
using ZQAL_FileOpenFailure = int32_t (*)(void* user);
using ZQAL_ThreadFunction = uint32_t (*)(void* argument);

struct ZQAL_AllocatorCallbacks {
    void* (*alloc)(size_t size);
    void* (*allocAligned)(size_t alignment, size_t size);
    void (*free)(void* pointer);
};

// open calls exactly one of its two functions and returns what that function returns. read, seek and tell have
// the meaning of fread, fseek and ftell.
struct ZQAL_FilesystemCallbacks {
    int32_t (*open)(const char* path, void* user, ZQAL_FileOpenSuccess onSuccess, ZQAL_FileOpenFailure onFailure);
    int32_t (*close)(void* file);
    size_t (*read)(void* buffer, size_t elementSize, size_t count, void* file);
    int32_t (*seek)(void* file, int64_t offset, int32_t origin);
    int64_t (*tell)(void* file);
};

struct ZQAL_LoggingCallbacks {
    void (*log)(int32_t level, const char* format, ...);
};

struct ZQAL_MutexCallbacks {
    void* (*create)();
    void (*destroy)(void* handle);
    void (*lock)(void* handle);
    void (*unlock)(void* handle);
};

struct ZQAL_ThreadCallbacks {
    void (*create)(void** outHandle, ZQAL_ThreadFunction function, void* argument);
    void (*join)(void* handle);
    void (*sleep)(int32_t milliseconds);
    bool (*stopRequested)(void* handle);
};

// Each setter installs the table (null: the defaults); 0, or 3 with the last error set when an entry is missing
// (the slots then keep what they held).
ZQAL_Result ZQAL_SetAllocator(const ZQAL_AllocatorCallbacks* callbacks);
ZQAL_Result ZQAL_SetFilesystem(const ZQAL_FilesystemCallbacks* callbacks);
ZQAL_Result ZQAL_SetLogging(const ZQAL_LoggingCallbacks* callbacks);
ZQAL_Result ZQAL_SetMutex(const ZQAL_MutexCallbacks* callbacks);
ZQAL_Result ZQAL_SetThread(const ZQAL_ThreadCallbacks* callbacks);

// The installed slots (all empty until the setters ran).
extern ZQAL_AllocatorCallbacks g_HostAllocator;
extern ZQAL_FilesystemCallbacks g_HostFilesystem;
extern ZQAL_LoggingCallbacks g_HostLogging;
extern ZQAL_MutexCallbacks g_HostMutex;
extern ZQAL_ThreadCallbacks g_HostThread;

// Allocation and logging through the slots. Host_Alloc gives zeroed memory with the defaults and the engine's
// allocator alike; Host_Free of null does nothing.
void* Host_Alloc(size_t size);
void Host_Free(void* pointer);
// Logs through the host at the level (1 core reports, 2 errors, 3 warnings, 4 notes, 5 verbose); nothing while
// no logger is installed.
void Host_Log(int32_t level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The standard-library defaults, also usable by a host that wraps them.
void* DefaultAlloc(size_t size);
void* DefaultAllocAligned(size_t alignment, size_t size);
int32_t DefaultFileOpen(const char* path, void* user, ZQAL_FileOpenSuccess onSuccess, ZQAL_FileOpenFailure onFailure);
int32_t DefaultFileClose(void* file);
size_t DefaultFileRead(void* buffer, size_t elementSize, size_t count, void* file);
int32_t DefaultFileSeek(void* file, int64_t offset, int32_t origin);
int64_t DefaultFileTell(void* file);
void DefaultLog(int32_t level, const char* format, ...);
void* DefaultMutexCreate();
void DefaultMutexDestroy(void* handle);
void DefaultMutexLock(void* handle);
void DefaultMutexUnlock(void* handle);
void DefaultThreadCreate(void** outHandle, ZQAL_ThreadFunction function, void* argument);
void DefaultThreadJoin(void* handle);
void DefaultSleep(int32_t milliseconds);
bool DefaultThreadStopRequested(void* handle);

// One host mutex; every locked region takes it through HostMutexLock.
class HostMutex {
  public:
    HostMutex();
    ~HostMutex();
    HostMutex(const HostMutex&) = delete;
    HostMutex& operator=(const HostMutex&) = delete;
    void Lock();
    void Unlock();

  private:
    void* m_handle;
};

class HostMutexLock {
  public:
    explicit HostMutexLock(HostMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~HostMutexLock() { m_mutex.Unlock(); }
    HostMutexLock(const HostMutexLock&) = delete;
    HostMutexLock& operator=(const HostMutexLock&) = delete;

  private:
    HostMutex& m_mutex;
};

// One host thread, or nothing.
class HostThread {
  public:
    HostThread() = default;
    HostThread(ZQAL_ThreadFunction function, void* argument);
    ~HostThread() { Join(); }
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;
    void Reset() { Join(); }
    void Swap(HostThread& other);
    // Asks the thread to stop and waits for it; an empty holder does nothing.
    void Join();
    bool StopRequested() const;
    bool IsRunning() const { return m_handle.load() != nullptr; }
    static void Sleep(int32_t milliseconds);

  private:
    // Atomic: the thread itself polls StopRequested through its holder, which may be published after it starts.
    std::atomic<void*> m_handle{nullptr};
};

// The steady clock in nanoseconds (the performance counter). Tests replace the source with a clock of their own;
// null puts the system clock back.
int64_t SteadyClock_NowNs();
void SteadyClock_SetSource(int64_t (*now)());

// Output-device change flag: raised by the endpoint notifications, consumed by the library tick.
uint32_t DeviceChange_Signal();
bool DeviceChange_Consume();
// 1 until the first change is signalled in this run.
uint8_t DeviceChange_IsPending();

// Mix clock: where the timing of the last mixed block left off, so a newly opened device continues it.
void MixClock_Start(int64_t baseTimeNs, uint32_t frames, uint32_t frequency);
// Waits in 1 ms steps until at least the requested frames are due since the origin; returns the frames due
// beyond the request.
uint32_t MixClock_WaitFrames(uint32_t frames, uint32_t frequency);
// Back to the start-of-run state (origin and remainder 0; no device change seen).
void MixClock_Reset();
void DeviceChange_Reset();
