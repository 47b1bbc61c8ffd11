#pragma once
// Room flow: the pending room acted on at the end of a tick, the start of the game run, its end and restart.
//
//   g_PendingRoom = 3;                     // room_goto: acted on after the frame
//   if (Frame_ProcessPendingRoom()) ...    // true: the game stopped running (-100, -400)
#include <cstdint>

#include "instances/PendingRoom.h"


// Acts on the pending room; true when the game stops running.
bool Frame_ProcessPendingRoom();
// Starts the game run with its first room (or the pending room); a restart keeps the carried instances that
// are not persistent.
void Run_Start(bool restart = false);
// Ends the game run: room end with the game-end events, every run-time room deleted.
void Game_EndRun();
// Game_EndRun has run since the run started (a game end asked for while a restart ended the run).
bool Game_RunEnded();
