/*
 * Defines the pending room request, which starts out as none.
 */
#include "instances/PendingRoom.h"

int32_t g_PendingRoom = kPendingRoom_None;
