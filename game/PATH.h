#pragma once
// The game data file's path chunk handed to the path table's reader.

// Registers the PATH reader of the chunk walk.
void Path_RegisterChunk();
