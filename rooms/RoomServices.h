#pragma once
// What the instances use of the rooms, in one header: the room record and the current room, the room's instance
// lists, the layer operations on instance elements, and the pending room change. The instances include no other
// header of rooms/; the rooms build on the instances freely.
#include "rooms/CRoom.h"
#include "rooms/PendingRoom.h"
#include "rooms/RoomInstances.h"
#include "rooms/layers/LayerOperations.h"
