#pragma once
// The rollback session state that instance creation, change and destruction consult.
#include <cstdint>

// Set while managed objects may not be created, changed or destroyed (draw and destroy events before the
// rollback start event).
extern bool g_RollbackManagedLock;
// Set while a rollback game runs.
extern bool g_RollbackGameRunning;
// The current rollback frame number.
extern int64_t g_RollbackCurrentFrame;
// Managed instances whose destroy waits for the room to finish it.
extern int32_t g_RollbackDeferredDestroyCount;
// The rollback layer's last error text ("No error" when there is none).
const char* Rollback_LastError();
