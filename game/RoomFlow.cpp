#include "game/RoomFlow.h"

int32_t g_PendingRoom = -1;

// No rooms are read yet: there is no first room to enter and nothing to end.
void Run_Start() {}
void Game_EndRun() {}
