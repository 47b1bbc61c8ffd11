#pragma once
// The life of a room: filling a run-time room from its asset, room start, room end, room switch, and the
// instances carried from one room to the next.
#include <cstdint>

#include "core/PointerArray.h"

class CRoom;
class CInstance;

// Set once the first room of the room order has been entered.
extern bool FirstRoomEntered;

// The instances leaving the current room for the next one, with the names of their layers (owned, or null).
struct CarriedInstanceList {
    PointerArray instances;
    OwningPointerArray layerNames;
    int32_t count = 0;
};
extern CarriedInstanceList CarriedInstances;

void Room_CopyFrom(CRoom* destination, const CRoom* source, bool createInstances);
// The room-start dummy instance (id 0, internal object type, in no list, a collector root): made by a room
// start when there is none, forgotten at every room end; camera scripts run with it as self.
extern CInstance* g_RoomStartDummy;
void Room_Start(int32_t roomIndex, bool gameStarting);
void Room_End(bool gameEnding);
void Room_Switch(int32_t roomIndex);
void Room_CarryInstance(CInstance* instance);
// Takes the carried instances out of a room being destroyed, keeping them alive for the next room.
void Room_ReleaseCarried(CRoom* room);
// Empties the carried instances; with unrootPersistent the persistent ones are dropped from the collector's
// roots and the others kept, otherwise everything is dropped.
void Room_ForgetCarried(bool restart);
// Empties the carried instances without touching them.
void Room_ForgetCarriedWithoutRoots();
// Resets the run-time room state (game data reset, a new run).
void Room_ResetRunState();
