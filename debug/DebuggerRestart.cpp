#include "debug/DebuggerRestart.h"

// The debugger protocol's restart command is not served yet, so no such restart is ever pending.
bool Debug_RestartPending() { return false; }
