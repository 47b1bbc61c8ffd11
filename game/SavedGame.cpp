#include "game/SavedGame.h"

// game_load does not exist yet: no load can be queued.
void Game_ProcessPendingSaveLoad() {}
