#pragma once
// Saved games as the frame uses them.

// Runs a saved-game load queued by game_load or game_load_buffer.
void Game_ProcessPendingSaveLoad();
