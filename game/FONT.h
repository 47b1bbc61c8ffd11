#pragma once
// The game data file's font chunk handed to the font table's reader, and the fonts' start and end with the game.
#include "datafile/GameData.h"

// Starts FreeType (emptying the font table) and registers the FONT reader of the chunk walk.
void Font_RegisterChunk();
// Finds the SDF shaders of the game data (after the chunks are read).
void Font_ChunksRead();
// Destroys the fonts the chunk made and forgets the SDF shaders (before the image goes).
void Font_ResetChunk();
