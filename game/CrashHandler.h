#pragma once
// The player's crash report: a fatal signal prints what the interpreter was running, writes a dump file
// named by a fresh UUID when crash dumps are on, and ends the process with status 1.
#include <cstddef>

#include "os/kernel32/OS_Crash.h"

constexpr size_t kCrashDumpPathSize = 1024;

// Installs the fatal-signal handler (once per process; later calls only keep it installed).
void CrashHandler_Install();
// Crash dumps on or off, full or normal, and the "-minidumpdir" directory (null or "": the save area).
void CrashHandler_Configure(bool dumps, bool full, const char* dumpDir);
// The save area, used for dumps when no dump directory was given.
void CrashHandler_SetSaveDirectory(const char* saveDir);
// The dump file's path for a UUID: "<dir><uuid>.dmp" when dir ends in '/' or '\\', else "<dir>/<uuid>.dmp";
// with no directory at all the file goes to the working directory. False when the path does not fit.
bool CrashHandler_DumpPath(const char* dir, const char* uuid, char* out, size_t size);
// Writes the dump (signal, native backtrace, script call stack); info may be null. Async-signal-safe.
void CreateMiniDump(const OS_CrashInfo* info);
// The unhandled-fault handler: reports, dumps when asked, ends the process with status 1. A stack overflow while
// the interpreter runs is reported as the interpreter's instead: "Stack Overflow detected!!! exiting...", the
// code's name in a message box (headless: the error "Stack overflow detected - %s"), status 1, no dump.
[[noreturn]] void OnUnhandledException(const OS_CrashInfo& info);
// The fatal report of the run-time library: "Error type %d at %s line %d in %s", then status 1.
[[noreturn]] void OnFatalError(int type, const char* file, int line, const char* text);
