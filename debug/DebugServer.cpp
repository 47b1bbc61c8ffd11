#include "debug/DebugServer.h"

// No debugger server exists yet: it cannot start.
bool Debug_CreateServer() { return false; }
void Debug_Tick() {}
