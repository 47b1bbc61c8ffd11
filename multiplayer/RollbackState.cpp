#include "multiplayer/RollbackState.h"

// No rollback session exists yet: nothing is locked and no game runs.
bool g_RollbackManagedLock = false;
bool g_RollbackGameRunning = false;
int64_t g_RollbackCurrentFrame = 0;
int32_t g_RollbackDeferredDestroyCount = 0;

const char* Rollback_LastError() { return "No error"; }
