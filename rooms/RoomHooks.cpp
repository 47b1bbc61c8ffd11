/*
 * Defines the two hook tables; g_RoomHooks starts with null entries.
 */
#include "rooms/RoomHooks.h"

#include "rooms/RoomSequenceHooks.h"

RoomHooks g_RoomHooks = {};
RoomSequenceHooks g_RoomSequenceHooks = {};
