/*
 * Reads the pending-restart flag and clears it together with the VM's breakpoint suspension.
 */
#include "debug/DebuggerRestart.h"

#include "debug/DebugServerInternal.h"
#include "script/vm/VM.h"

bool Debug_RestartPending() { return g_Debug.restartPending; }

void Debug_RestartDone() {
    g_Debug.restartPending = false;
    g_VMBreakpointsSuspended = false;
}
