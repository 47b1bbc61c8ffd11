#include "instances/TilemapPlace.h"

// Tilemap elements and their cells are not built yet: no tilemap has a cell to hit.
bool Tilemap_PointPlace(float, float, uint64_t, DSList*) { return false; }

bool Tilemap_InstancePlace(CInstance*, float, float, uint64_t, DSList*) { return false; }
