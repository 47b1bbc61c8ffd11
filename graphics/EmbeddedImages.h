// The embedded images of the game data file (EMBI): named texture page entries the engine looks up by name, among
// them the "fallbacktexture" that pages not loaded yet may draw meanwhile.
#pragma once

#include <cstdint>
#include <vector>

#include "graphics/DataChunk.h"

struct TPE;

struct EmbeddedImage {
    const char* name; // inside the game data
    TPE* entry;
};
extern std::vector<EmbeddedImage> g_EmbeddedImages;
// The first embedded image whose name contains "fallbacktexture", or none.
extern TPE* g_FallbackTexture;

// Reads EMBI (version 1: a count, then pairs of offsets of a name and a texture page entry); a chunk of another
// version holds nothing. False when an entry lies outside the file.
bool EmbeddedImages_Load(const GR_DataChunk& chunk, GR_ReadError* error);
void EmbeddedImages_Free();
