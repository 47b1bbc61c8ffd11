/*
 * Connects the engine to the audio library: it passes in memory, logging, mutex and thread
 * services, starts and stops the library, and filters the calls made to it. Audio_Init has to come
 * first, since Audio_Guard refuses until g_AudioState is up and refuses again after Audio_Quit.
 * Results of library calls go through Audio_CheckResult, which prints or raises the library's last
 * error.
 */
#include "audio/Audio.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "audio/AudioBus.h"
#include "core/ConsoleOutput.h"
#include "core/MemoryManager.h"
#include "core/Thread.h"
#include "script/Error.h"

int32_t g_AudioState = kAudioState_None;
AudioHooks g_AudioHooks;
bool g_AudioThrowOnError = false;

namespace {

std::vector<const char*> s_warnedCallers;  // callers already warned in this run (names are literals)

// ---- host services

void* EngineAlloc(size_t size) { return size == 0 ? nullptr : MemoryManager::Alloc(size, __FILE__, __LINE__, true); }

// The memory manager's aligned form carries the marker its Free recognises inside the block.
void* EngineAllocAligned(size_t alignment, size_t size) {
    // An alignment of 0 is taken as 1, meaning no special alignment.
    if (size == 0) return nullptr;
    return MemoryManager::AllocAligned(size, alignment ? alignment : 1, __FILE__, __LINE__, false);
}

void EngineFree(void* p) { MemoryManager::Free(p); }

// Messages of the library are text: they are written as they stand.
void EngineLog(int32_t, const char* format, ...) {
    char text[1024] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    g_DebugConsole.Output("%s", text);
}

// Recursive, so a thread that already holds the mutex can lock it again without blocking itself.
void* EngineMutexCreate() { return new std::recursive_mutex(); }
void EngineMutexDestroy(void* m) { delete static_cast<std::recursive_mutex*>(m); }
void EngineMutexLock(void* m) { static_cast<std::recursive_mutex*>(m)->lock(); }
void EngineMutexUnlock(void* m) { static_cast<std::recursive_mutex*>(m)->unlock(); }

struct ThreadStart {
    ZQAL_ThreadFunction function;
    void* argument;
};

uint32_t EngineThreadEntry(void* record) {
    // The record is copied and freed before the function runs, as that call may last as long as
    // the thread.
    const ThreadStart start = *static_cast<ThreadStart*>(record);
    delete static_cast<ThreadStart*>(record);
    start.function(start.argument);
    return 0;
}

void EngineThreadCreate(void** out, ZQAL_ThreadFunction function, void* argument) {
    auto* record = new ThreadStart{function, argument};
    auto* thread = new Thread();
    thread->passSelf = 0;
    *out = thread;
    // A started thread frees the record itself in EngineThreadEntry. If the start fails that entry
    // does not run, so it is freed here. The Thread object stays with the caller through out until
    // EngineThreadJoin deletes it.
    if (!thread->Start(EngineThreadEntry, record)) delete record;
}

void EngineThreadJoin(void* handle) {
    auto* thread = static_cast<Thread*>(handle);
    if (thread == nullptr) return;
    // The stop request has to come before the join; a thread that loops until
    // EngineThreadStopRequested says so would otherwise keep the join waiting.
    thread->RequestStop();
    thread->Join();
    delete thread;
}

void EngineThreadSleep(int32_t milliseconds) {
    if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}
bool EngineThreadStopRequested(void* handle) { return handle && static_cast<Thread*>(handle)->StopRequested(); }

}  // namespace

bool Audio_Init() {
    if (g_AudioHooks.noAudio) return false;
    if (g_AudioState == kAudioState_Up) return true;  // started once per run
    // The callback tables are static so that their addresses stay valid after this function
    // returns.
    static const ZQAL_AllocatorCallbacks allocator{EngineAlloc, EngineAllocAligned, EngineFree};
    static const ZQAL_LoggingCallbacks logging{EngineLog};
    static const ZQAL_MutexCallbacks mutexes{EngineMutexCreate, EngineMutexDestroy, EngineMutexLock, EngineMutexUnlock};
    static const ZQAL_ThreadCallbacks threads{EngineThreadCreate, EngineThreadJoin, EngineThreadSleep,
                                              EngineThreadStopRequested};
    Audio_CheckResult(ZQAL_SetAllocator(&allocator));
    Audio_CheckResult(ZQAL_SetFilesystem(nullptr));  // binary reads through the standard library
    Audio_CheckResult(ZQAL_SetLogging(&logging));
    Audio_CheckResult(ZQAL_SetMutex(&mutexes));
    Audio_CheckResult(ZQAL_SetThread(&threads));
    Audio_CheckResult(ZQAL_Init());
    // Set before the main bus is made, so that guarded calls made from there on are let through.
    g_AudioState = kAudioState_Up;
    AudioBus_MakeMain();
    return true;
}

void Audio_Quit() {
    if (g_AudioHooks.noAudio || g_AudioState == kAudioState_Quit) return;
    if (g_AudioState == kAudioState_None) {
        Audio_WarnUninitialised("Audio_Quit");
        return;
    }
    AudioBus_ReleaseAll();
    Audio_CheckResult(ZQAL_Quit());
    // Group data blocks the library gave up while shutting down are the engine's to free.
    void* data = nullptr;
    while (ZQAL_GroupPollReleasedData(&data) == ZQAL_OK) MemoryManager::Free(data);
    // Audio_Quit returns at once in this state, so a second call does nothing.
    g_AudioState = kAudioState_Quit;
}

bool Audio_EngineIsAvailable() {
    if (!Audio_Guard("Audio_EngineIsAvailable")) return false;
    uint8_t out = 0;
    Audio_CheckResult(ZQAL_EngineIsAvailable(&out));
    return out != 0;
}

bool Audio_Guard(const char* operation) {
    if (g_AudioHooks.noAudio) return false;
    if (g_AudioState != kAudioState_Up) {
        Audio_WarnUninitialised(operation);
        return false;
    }
    return true;
}

// Hands the code back unchanged, so a caller can report a failure and still branch on it.
// ZQAL_NOTHING_PENDING counts as no error. g_AudioThrowOnError turns invalid operations, invalid
// handles, out-of-range values and unknown codes into raised errors; the other failures are
// printed either way.
ZQAL_Result Audio_CheckResult(ZQAL_Result code) {
    switch (code) {
    case ZQAL_OK:
    case ZQAL_NOTHING_PENDING: break;
    case ZQAL_FAILED:
    case ZQAL_NOT_INITIALISED:
    case ZQAL_INVALID_PARAMETER:
    case ZQAL_INVALID_INSTANCE: g_DebugConsole.Output("Error: %s", ZQAL_GetLastError()); break;
    case ZQAL_INVALID_OPERATION:
    case ZQAL_INVALID_HANDLE:
    case ZQAL_OUT_OF_RANGE:
        if (g_AudioThrowOnError)
            Error_Raise("%s", ZQAL_GetLastError());
        else
            g_DebugConsole.Output("Error: %s", ZQAL_GetLastError());
        break;
    default:
        if (g_AudioThrowOnError)
            Error_Raise("Unknown zqal error - please report this as a bug!\n");
        else
            g_DebugConsole.Output("Error: %s", "Unknown zqal error - please report this as a bug!\n");
        break;
    }
    return code;
}

// Names are compared by text, so the same operation refused from two places warns once. The
// pointer is stored without a copy and has to outlive the list.
void Audio_WarnUninitialised(const char* caller) {
    for (const char* c : s_warnedCallers)
        if (std::strcmp(c, caller) == 0) return;
    s_warnedCallers.push_back(caller);
    g_DebugConsole.Output("Warning: Prevented call into an uninitialised zqal from %s\n", caller);
}

void Audio_ResetWarnings() { s_warnedCallers.clear(); }
