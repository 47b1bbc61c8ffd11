/*
 * Ends the process after an uncaught error: the exit code is stored, the report shown, the
 * processEnding hook run and the open streams flushed, in this order, because nothing runs after
 * OS_Process_Exit.
 */
#include "game/UncaughtError.h"

#include <cstdio>
#include <cstring>

#include "game/ProgramEntry.h"
#include "os/kernel32/OS_Process.h"
#include "script/Error.h"

void UncaughtError_Install() { g_ErrorHooks.uncaught = UncaughtError_EndGame; }

void UncaughtError_EndGame(const char* report, int32_t exitCode) {
    g_ExitCode = exitCode;
    if (report) Error_Show(report, true);
    if (g_ErrorHooks.processEnding) g_ErrorHooks.processEnding();
    // The console files of "-output" and "-debugoutput" are stdio streams too.
    std::fflush(nullptr);
    OS_Process_Exit(exitCode);
}

void UncaughtError_EndForNative(const char* what) {
    char text[kErrorMessageSize];
    // A text longer than the buffer is cut, not overrun.
    std::snprintf(text, sizeof text, "Unhandled native failure: %s\n", what ? what : "");
    UncaughtError_EndGame(text, 1);
}
