#pragma once
// The game data file's sprite chunk handed to the sprite table's reader.
#include "datafile/GameData.h"

// Registers the SPRT reader of the chunk walk.
void Sprite_RegisterChunk();
// Gives the room drawing the sprite drawing of instances.
void Sprite_InstallHooks();
// Destroys the sprites the chunk made (before the image goes).
void Sprite_ResetChunk();
