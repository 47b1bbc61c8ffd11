#include "instances/TilemapPlace.h"

// Tilemap elements and their cells are not built yet: no tilemap has a cell to hit.
bool Tilemap_PointPlace(float, float, uint64_t, DSList*) { return false; }

bool Tilemap_InstancePlace(CInstance*, float, float, uint64_t, DSList*) { return false; }

bool Tilemap_CollisionRect(float, float, float, float, uint64_t, DSList*, bool, bool) { return false; }

bool Tilemap_CollisionLine(float, float, float, float, uint64_t, DSList*, bool) { return false; }
