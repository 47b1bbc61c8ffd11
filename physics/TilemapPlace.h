#pragma once
// Point and placement tests against the cells of a tilemap element, named by a tilemap ref (handle type
// 0x100000C, the element id). With a collection every hit adds the tilemap ref to it. A cell counts when it shows
// a tile; where the test is precise and the tileset's collision sprite has a per-pixel mask, only the set pixels
// of the tile's part of that mask count, seen through the cell's mirror, flip and quarter turns.
#include <cstdint>

class CInstance;
class DSList;

// The corners (top-left, top-right, bottom-right, bottom-left, as x, y pairs) of the collision sprite's area
// that a cell value shows: the tile_width x tile_height cell at (column, row) of the sprite, turned by the value's
// mirror (bit 28), flip (bit 29) and quarter turns (bits 30-31). A room point in the cell maps to the sprite as
// c0 + fx (c1 - c0) + fy (c3 - c0), fx and fy its fractions across the cell.
void Tilemap_GetTileCorners(float quad[8], uint32_t row, uint32_t column, int32_t tileWidth, int32_t tileHeight,
                            uint32_t cellValue);

// The position (x, y) of the tilemap element a ref names in the room that layer functions act on; false when
// the element is missing, is not a tilemap or has no cells.
bool Tilemap_ElementPosition(uint64_t tilemapRef, float* x, float* y);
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
