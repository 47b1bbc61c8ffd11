#pragma once
// Point and placement tests against the cells of a tilemap element, named by a tilemap ref (handle type
// 0x100000C, the element id). With a collection every hit adds the tilemap ref to it.
#include <cstdint>

class CInstance;
class DSList;

// Whether the point lies on a non-empty cell of the tilemap.
bool Tilemap_PointPlace(float x, float y, uint64_t tilemapRef, DSList* collection);
// Whether self, placed at (x, y), overlaps a non-empty cell of the tilemap.
bool Tilemap_InstancePlace(CInstance* self, float x, float y, uint64_t tilemapRef, DSList* collection);
// Whether the rectangle (or, with ellipse set, the ellipse inscribed in it) meets a non-empty cell of the tilemap.
bool Tilemap_CollisionRect(float x1, float y1, float x2, float y2, uint64_t tilemapRef, DSList* collection,
                           bool precise, bool ellipse);
// Whether the line meets a non-empty cell of the tilemap.
bool Tilemap_CollisionLine(float x1, float y1, float x2, float y2, uint64_t tilemapRef, DSList* collection,
                           bool precise);
