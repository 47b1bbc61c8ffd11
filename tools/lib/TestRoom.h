#pragma once
// Set-up shared by tests and benchmarks that run a room without the room flow: the room made the only kept room
// and the current one, as entering it would leave them.
#include "rooms/CRoom.h"

inline void TestRoom_SetCurrent(CRoom* room) {
    RoomList_Resize(&KeptRooms, 1);
    KeptRooms.items[0] = room;
    g_CurrentRoomIndex = 0;
}
