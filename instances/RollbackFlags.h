#pragma once
// The state of rollback play that instance creation, change and destruction consult (rollback multiplayer
// keeps it up to date).
#include <cstdint>

// Set while managed objects may not be created, changed or destroyed (the draw, and the step before the
// rollback start event); the reason is Rollback_LastError().
extern bool g_RollbackManagedLock;
// Set while a rollback game is active: managed instances are destroyed with deferral and kept out of the bulk
// collision insertions.
extern bool g_RollbackGameRunning;
// The current rollback frame number (the instance layer's copy).
extern int64_t g_RollbackCurrentFrame;
// The last frame the session confirmed (-1 none).
extern int64_t g_RollbackConfirmedFrame;
// Managed instances whose destroy waits for the room to finish it.
extern int32_t g_RollbackDeferredDestroyCount;
// The reason text of the managed-objects lock ("No error" when there is none).
const char* Rollback_LastError();
