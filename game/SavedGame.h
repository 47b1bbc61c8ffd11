#pragma once
// Saved games as the frame and the game built-ins use them.
#include <cstdint>

// Runs a saved-game load queued by game_load or game_load_buffer (at the start of a frame); true when one was
// queued and every section of it read back.
bool Game_ProcessPendingSaveLoad();
// game_load: loads the saved game of that file name from the save area, else from beside the game; false when
// nothing was loaded.
bool Game_Load(const char* fileName);
// Writes the saved game into the buffer at its position; false when it was not written.
bool Game_Save(int32_t bufferId);
// game_load_buffer: loads the saved game in the buffer at the start of the next frame; false when the id names
// no buffer or a game_load is already waiting.
bool Game_QueueLoad(int32_t bufferId);
// Forgets a load still queued when the game's run ends (and deletes the buffer game_load read its file into): a
// load belongs to the game that asked for it, not to the game the player runs next.
void Game_ForgetQueuedLoad();
