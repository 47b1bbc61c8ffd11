#pragma once
// Tilesets of the BGND chunk, as the layer update reads them.
#include <cstdint>

// The animation of a tileset: frame length in microseconds and frames per tile; false when the index names
// no tileset.
bool Tileset_GetAnimation(int32_t index, float* frameLengthMicros, int32_t* framesPerTile);
