#include "rooms/RoomHooks.h"

RoomHooks g_RoomHooks = {};
