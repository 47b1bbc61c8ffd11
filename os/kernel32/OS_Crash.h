#pragma once
// Crash reporting over the platform: fatal signals caught on an alternate stack, and the few
// async-signal-safe services a crash report is written with (raw file writes, UUIDs, a backtrace).
#include <cstddef>
#include <cstdint>

// What the fatal signal reported.
struct OS_CrashInfo {
    int signal;            // signal number
    int code;              // si_code
    const void* address;   // faulting address (si_addr)
    const char* name;      // "SIGSEGV", ...
    // The fault lies in the guard region just below the stack of the thread that installed the handler: that
    // thread ran out of stack.
    bool stackOverflow;
};

// Called on the alternate stack; must use only async-signal-safe calls and should end the process
// (OS_Crash_Exit). A second fault while it runs ends the process with status 1.
typedef void (*OS_CrashHandler)(const OS_CrashInfo& info);

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT on an alternate signal stack, so
// that a stack overflow is reported too, and notes the calling thread's stack to tell its overflow from other
// faults. Installing again replaces the handler. False when the platform refused (the report is then the
// system's own).
bool OS_Crash_Install(OS_CrashHandler handler);

// A fresh random (version 4) UUID in its 36-character text form plus NUL. Async-signal-safe.
void OS_Crash_MakeUuid(char out[37]);

// Raw file descriptors for the report; every call here is async-signal-safe.
constexpr int kOS_CrashStdout = 1;
// Creates (or truncates) a file for writing, readable and writable by this user only (0600); -1 on failure,
// with the error in *error.
int OS_Crash_CreateFile(const char* path, int* error);
// Makes the directory and every missing one above it, each for this user only (0700); errors are ignored.
void OS_Crash_MakeDirectory(const char* path);
void OS_Crash_Close(int fd);
// Writes the whole text (or n bytes) to fd, retrying short writes.
void OS_Crash_Write(int fd, const char* text);
void OS_Crash_WriteN(int fd, const char* data, size_t n);
// Writes the value in decimal, or in hexadecimal with a fixed number of digits (0: as many as needed).
void OS_Crash_WriteDecimal(int fd, int64_t value);
void OS_Crash_WriteHex(int fd, uint64_t value, int digits);
// Writes the native call stack of the calling thread, one frame a line.
void OS_Crash_WriteBacktrace(int fd);
// Ends the process at once with the status.
[[noreturn]] void OS_Crash_Exit(int status);
