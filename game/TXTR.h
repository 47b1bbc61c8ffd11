#pragma once
// The game data file's texture chunks handed to their graphics readers: TXTR (the pages, read with the TPAG list
// kept by the walk), TGIN (texture groups) and EMBI (embedded images).
#include "datafile/GameData.h"

// The TXTR reader of the chunk walk.
bool TXTR_LoadChunk(const ChunkView& chunk);
// Registers the TGIN and EMBI readers.
void Texture_RegisterChunks();
// Forgets everything the texture chunks made from the image (pages, groups, embedded images).
void Texture_ResetChunks();
