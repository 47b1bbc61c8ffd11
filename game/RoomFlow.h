#pragma once
// Room flow: the start and the end of the game run, and the pending room acted on at the end of a tick.
#include <cstdint>

// -1 nothing, a room index, -100 end the game, -200 restart, -300 load a saved game, -400 stop after an error.
extern int32_t g_PendingRoom;

// Starts the game: the first room.
void Run_Start();
// The game-end work after the main loop ended with the game no longer running.
void Game_EndRun();
