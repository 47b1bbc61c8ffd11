#include "game/SavedGame.h"

// game_load does not exist yet: no load can be queued.
void Game_ProcessPendingSaveLoad() {}

// Saved games are not written or read yet: nothing is saved or loaded.
bool Game_Load(const char*) { return false; }

bool Game_Save(int32_t) { return false; }

void Game_QueueLoad(int32_t) {}
