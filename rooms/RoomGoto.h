#pragma once
// Room and game-end requests: each only sets the pending room, which the main tick acts on after the frame.
#include <cstdint>

// The built-in variable transition_kind (room transition kind).
extern int32_t g_TransitionKind;
// Set while the game-end scripts run (game_end does nothing then).
extern bool g_GameEndRunning;

void Room_Goto(int32_t room);
void Room_GotoPrevious();
void Room_GotoNext();
// Runs the game-end scripts once and requests the end of the game (-100).
void Game_End();
