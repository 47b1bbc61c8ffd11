/*
 * Holds the rollback flags at their idle values and turns a null lock reason into fixed text.
 */
#include "instances/RollbackFlags.h"

#include "script/VariableAccess.h"

bool g_RollbackManagedLock = false;
bool g_RollbackGameRunning = false;
int64_t g_RollbackCurrentFrame = 0;
int64_t g_RollbackConfirmedFrame = -1;
int32_t g_RollbackDeferredDestroyCount = 0;

const char* Rollback_LastError() { return g_ManagedObjects.reason ? g_ManagedObjects.reason : "No error"; }
